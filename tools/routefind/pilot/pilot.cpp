/*
 * Turns key sets into key events and steps the game one frame at a time, either led by a bot or
 * from a stored route. In Driver::Leg, NoteRoom reads a fresh view, the done condition is tested
 * on it, the bot picks keys from it, and Frame records, presses and steps. Route_Play repeats such
 * a recording and checks rooms, screens and pictures on the way. Both press through a KeyFeed,
 * which remembers what is down.
 */
#include "tools/routefind/pilot/pilot.h"

#include <cstdio>

#include "engine/input/state/input_state.h"
#include "engine/testing/test_harness.h"

namespace pilot {

using route::KeySet;
using route::Step;

// Sends changes only: going from Left to Left and Z sends one key-down for Z. An empty set lets go
// of everything held.
void KeyFeed::Hold(KeySet keys) {
    for (int32_t k = 0; k < route::kKeyCount; ++k) {
        const KeySet bit = KeySet(1u << k);
        const bool was = (m_held & bit) != 0, is = (keys & bit) != 0;
        if (is && !was) IO_OnKeyDown(route::kKeys[k].virtual_key, false);
        if (was && !is) IO_OnKeyUp(route::kKeys[k].virtual_key);
    }
    m_held = keys;
}

bool View_IsMultiScreen(const GameView& view) {
    return view.room_width > kScreenWidth || view.room_height > kScreenHeight;
}

// `out` may be null: the driver then plays without recording, as each use of the writer tests
// m_route first.
Driver::Driver(RunnerHarness* harness, route::Route* out) : m_harness(harness), m_route(out), m_writer(out) {}

// Also refreshes m_view, so it has to run before the view is used. A line is recorded only when
// the room's name or, in a room of several screens, her screen changes.
void Driver::NoteRoom() {
    m_view = View_Read();
    const bool multi = View_IsMultiScreen(m_view) && m_view.hero.present;
    const bool moved = multi && (m_view.screen_column != m_lastColumn || m_view.screen_row != m_lastRow);
    if (m_view.room_name == m_lastRoom && !moved) return;
    m_lastRoom = m_view.room_name;
    // Stored as -1 while she is away, so her return to a room of several screens is recorded
    // again.
    m_lastColumn = multi ? m_view.screen_column : -1;
    m_lastRow = multi ? m_view.screen_row : -1;
    if (m_route != nullptr) m_writer.Room(m_view.room_name, multi, m_view.screen_column, m_view.screen_row);
}

void Driver::Frame(KeySet keys) {
    if (m_route != nullptr) m_writer.Frame(keys);
    // Keys go down before the step so that this very frame sees them. The callback runs after it,
    // on the finished frame.
    m_keys.Hold(keys);
    m_harness->StepFrames(1);
    ++m_frames;
    if (m_onFrame) m_onFrame();
}

bool Driver::Leg(Bot& bot, int32_t max_frames, const std::function<bool(const GameView&)>& done) {
    for (int32_t n = 0;; ++n) {
        NoteRoom();
        // Tested before the frame limit, so success on the last allowed frame still counts; a
        // limit of 0 only tests the present state.
        if (done(m_view)) return true;
        if (n >= max_frames || !m_harness->Running()) return false;
        Frame(bot.Next(m_view));
    }
}

void Driver::Hold(KeySet keys, int32_t frames) {
    for (int32_t n = 0; n < frames && m_harness->Running(); ++n) {
        NoteRoom();
        Frame(keys);
    }
    // Takes note of what the last frame did, such as a room change, and leaves m_view up to date.
    NoteRoom();
}

void Driver::Shot(const std::string& name) {
    // Puts any room change into the route ahead of the shot.
    NoteRoom();
    if (m_route != nullptr) m_writer.Shot(name);
}

std::string View_Where(const GameView& v) {
    std::string s = v.room_name;
    if (View_IsMultiScreen(v) && v.hero.present)
        s += " " + std::to_string(v.screen_column) + "," + std::to_string(v.screen_row);
    return s;
}

std::string View_Point(double x, double y) {
    char text[64];
    // %g keeps six significant digits: 1234.5678 prints as 1234.57.
    std::snprintf(text, sizeof text, "(%g, %g)", x, y);
    return text;
}

// `failure` must not be null; it is written only when the result is false.
bool Route_Play(RunnerHarness* harness, const route::Route& r, const ShotCheck& shots, std::string* failure,
                const std::function<void()>& each_frame) {
    KeyFeed keys;
    int64_t frame = 0;
    // Reads a fresh view for the message and lets go of all keys, so a failed route leaves none
    // held.
    auto fail = [&](const Step& s, const std::string& what) {
        const GameView v = View_Read();
        *failure = "route line " + std::to_string(s.line) + " (" + View_Where(v) + ", frame " +
                   std::to_string(frame) + "): " + what;
        keys.Hold(0);
        return false;
    };
    for (const Step& s : r.steps) {
        switch (s.kind) {
        case Step::Kind::kHold:
            for (int32_t n = 0; n < s.frames; ++n) {
                if (!harness->Running()) return fail(s, "the run ended");
                keys.Hold(s.keys);
                harness->StepFrames(1);
                ++frame;
                if (each_frame) each_frame();
            }
            break;
        case Step::Kind::kRoom:
        case Step::Kind::kScreen: {
            const GameView v = View_Read();
            // A screen step names no room, so the message borrows the current one and only the
            // screen can fail.
            std::string want = s.kind == Step::Kind::kRoom ? s.name : v.room_name;
            if (s.has_screen) want += " " + std::to_string(s.column) + "," + std::to_string(s.row);
            const bool room_ok = s.kind == Step::Kind::kScreen || v.room_name == s.name;
            const bool screen_ok =
                !s.has_screen || (v.hero.present && v.screen_column == s.column && v.screen_row == s.row);
            if (!room_ok || !screen_ok) return fail(s, "expected " + want + ", diverged");
            break;
        }
        case Step::Kind::kShot: {
            int32_t w = 0, h = 0;
            const std::vector<uint8_t> pixels = RunnerHarness::FramePixels(&w, &h);
            // An empty answer means the picture is right; without a checker each shot passes.
            const std::string why = shots ? shots(s.name, pixels, w, h) : std::string();
            if (!why.empty()) return fail(s, "shot " + s.name + ": " + why);
            break;
        }
        }
    }
    keys.Hold(0);
    return true;
}

} // namespace pilot
