// The game as the playthrough runs it: the data file the build makes, the
// compiled game's link record, a save area of its own written before the
// start, seed 0 and the fixed frame time of 16,667 us (delta_time and the
// null audio device's clock). A Driver plays pilot legs on it.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/support/game_run.h"
#include "tools/routefind/pilot/pilot.h"
#include "tools/routefind/pilot/platformer.h"

namespace playthrough {

inline constexpr int64_t kFrameTime = 16667;

// The number a save file's JSON text holds for a member, or NaN.
double Member(const std::string& json, const std::string& name);
// The members of `expected` whose number the save file's text does not hold,
// each as "name is N, not M".
std::vector<std::string> MembersOtherThan(const std::string& json,
                                          const std::vector<std::pair<std::string, double>>& expected);

// The committed route (tests/playthrough/route.txt) up to its line `last`,
// with `extra` after it.
std::string CommittedRoute(int32_t last = std::numeric_limits<int32_t>::max(), const std::string& extra = "");

// Whether the presence file's text lists that key on a line of its own
// (lines end in CR LF).
bool Lists(const std::string& presence, const std::string& key);

class PlaythroughRun : public game_test::RunBase {
  protected:
    void SetUp() override;

    // The folder of the game's save files.
    static std::string SaveFolder();
    static void WriteSaveFile(const std::string& name, const std::string& text);
    // The file's text, or "<missing>".
    static std::string ReadSaveFile(const std::string& name);
    static bool SaveFileExists(const std::string& name);

    // Starts the game (a new harness) after writing save.rodoro when
    // `save` is not empty and presence.rodoro when `presence` is not empty.
    void Boot(const std::string& save = "", const std::string& presence = "");
    // Ends the run as closing the game does: the save files stay.
    void EndRun();
    // Ends the run and empties the save area.
    void Shutdown();

    // Compares with tests/playthrough/golden/NAME.png.
    static pilot::ShotCheck Goldens();
    // Whether the frame drawn last matches the golden NAME.png.
    static ::testing::AssertionResult FrameMatches(const std::string& name);

    // Waits (no keys) until the room of that name is current; false after
    // max_frames.
    bool WaitForRoom(const std::string& room, int32_t max_frames);

    route::Route route;
    std::unique_ptr<pilot::Driver> driver;
};

} // namespace playthrough
