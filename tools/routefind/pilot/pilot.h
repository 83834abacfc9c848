// Driving the game frame by frame through the in-process harness.
//
// A Bot chooses the keys held in the next frame from what it sees of the
// game (GameView, read-only). A Driver runs bots leg by leg: before every
// frame it reads the view, writes a room line to the route whenever the room
// or screen changed, asks the bot, appends the keys to the route and hands
// them to the engine as key messages (a key goes down when it joins the held
// set and up when it leaves it), then runs the frame. Route_Play replays a
// route open-loop the same way and checks its room, screen and shot lines.
//
// The harness must run on a fixed frame time with the route's seed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/routefind/pilot/game_view.h"
#include "tools/routefind/route_file.h"

class RunnerHarness;

namespace pilot {

class Bot {
  public:
    virtual ~Bot() = default;
    virtual route::KeySet Next(const GameView& view) = 0;
    // What it heads for now, in words, for the report of a leg that finds
    // no way ("" when the leg's name says it all).
    virtual std::string Goal() const { return std::string(); }
};

// Sends the key messages that turn the held set into `keys`.
class KeyFeed {
  public:
    void Hold(route::KeySet keys);
    route::KeySet Held() const { return m_held; }

  private:
    route::KeySet m_held = 0;
};

// A room line is due when the room changed, or the screen in a room larger
// than one screen.
bool View_IsMultiScreen(const GameView& view);
// Her room, and her screen in a room larger than one screen ("rmSnow 2,1").
std::string View_Where(const GameView& view);
// A place in the room as "(x, y)".
std::string View_Point(double x, double y);

class Driver {
  public:
    // `out` receives the route (may be null).
    Driver(RunnerHarness* harness, route::Route* out);

    // Runs frames with `bot` choosing the keys until `done` holds for the view
    // before a frame; false when max_frames ran first or the run ended.
    bool Leg(Bot& bot, int32_t max_frames, const std::function<bool(const GameView&)>& done);
    // Holds fixed keys for n frames.
    void Hold(route::KeySet keys, int32_t frames);
    // Appends a shot line (the frame is compared when the route is played).
    void Shot(const std::string& name);
    // Called after every frame this driver runs.
    void OnFrame(std::function<void()> callback) { m_onFrame = std::move(callback); }

    int64_t Frames() const { return m_frames; }
    const GameView& LastView() const { return m_view; }

  private:
    void Frame(route::KeySet keys);
    void NoteRoom();

    RunnerHarness* m_harness;
    route::Route* m_route;
    route::RouteWriter m_writer;
    KeyFeed m_keys;
    GameView m_view;
    std::string m_lastRoom;
    int32_t m_lastColumn = -1, m_lastRow = -1;
    int64_t m_frames = 0;
    std::function<void()> m_onFrame;
};

// Compares a drawn frame (RGBA rows from the top) with the golden of that
// name; "" when it matches, else why not.
using ShotCheck = std::function<std::string(const std::string& name, const std::vector<uint8_t>& rgba,
                                            int32_t w, int32_t h)>;

// Plays a route open-loop from the harness's current frame. False at the
// first room, screen or shot line that does not hold, with a message naming
// the route line, the room and screen and the frame; `each_frame` runs after
// every frame.
bool Route_Play(RunnerHarness* harness, const route::Route& r, const ShotCheck& shots, std::string* failure,
                const std::function<void()>& each_frame = {});

} // namespace pilot
