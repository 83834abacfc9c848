/*
 * Drives one run of the game at a time for the playthrough tests and reads back what it leaves
 * behind: save files, and drawn frames checked against golden pictures. Boot writes the save
 * files, starts a harness and binds a driver to it and to a cleared route, so these three belong
 * to the same run. EndRun drops the run but keeps the files, which lets a following Boot resume
 * from them; Shutdown removes the save folder as well. The free functions search the files' text
 * directly, without parsing it.
 */
#include "tests/playthrough/support/playthrough_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "game/link/game_link.h"
#include "tests/support/golden_image.h"

namespace playthrough {

namespace {

// Any key set: the pilot waits.
class Idle : public pilot::Bot {
  public:
    route::KeySet Next(const pilot::GameView&) override { return 0; }
};

} // namespace

double Member(const std::string& json, const std::string& name) {
    // The quotes and the colon are part of the search, so a name can't match inside a longer one.
    // They are also the 3 added below: for `fast` the number starts 4 + 3 = 7 characters after the
    // match.
    const size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
    return std::stod(json.substr(at + name.size() + 3));
}

std::vector<std::string> MembersOtherThan(const std::string& json,
                                          const std::vector<std::pair<std::string, double>>& expected) {
    std::vector<std::string> other;
    for (const auto& [name, value] : expected) {
        const double held = Member(json, name);
        // NaN equals nothing, so a member that is absent from the text is listed as well.
        if (held == value) continue;
        std::ostringstream text;
        text << name << " is " << held << ", not " << value;
        other.push_back(text.str());
    }
    return other;
}

std::string CommittedRoute(int32_t last, const std::string& extra) {
    std::ifstream in(std::string(ZR_SOURCE_DIR) + "/tests/playthrough/route.txt", std::ios::binary);
    std::string line, text;
    // Stops at the end of the file too, so the default `last` takes every line.
    for (int32_t n = 1; n <= last && std::getline(in, line); ++n)
        text += line + "\n";
    return text + extra;
}

bool Lists(const std::string& presence, const std::string& key) {
    std::istringstream lines(presence);
    // getline removes only the LF, so the CR is still on the line when it is compared. Comparing
    // whole lines keeps a key from matching one it merely begins.
    for (std::string line; std::getline(lines, line);)
        if (line == key || line == key + "\r") return true;
    return false;
}

void PlaythroughRun::SetUp() {
    const std::vector<std::string>& missing = game_test::UnregisteredBuiltins();
    // The skip returns from SetUp here, before the save area is set up, and the test's body does
    // not run.
    if (!missing.empty())
        GTEST_SKIP() << "the game calls builtins the engine does not register: " << missing[0];
    IsolateSaveArea();
}

std::string PlaythroughRun::SaveFolder() {
    // XDG_DATA_HOME has to be set before this is called, as a string can't be built from a null
    // pointer.
    return std::string(std::getenv("XDG_DATA_HOME")) + "/rodoro";
}

void PlaythroughRun::WriteSaveFile(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(SaveFolder());
    std::ofstream(SaveFolder() + "/" + name, std::ios::binary) << text;
}

std::string PlaythroughRun::ReadSaveFile(const std::string& name) {
    std::ifstream in(SaveFolder() + "/" + name, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool PlaythroughRun::SaveFileExists(const std::string& name) {
    return std::filesystem::exists(SaveFolder() + "/" + name);
}

void PlaythroughRun::Boot(const std::string& save, const std::string& presence) {
    // An empty argument leaves a file from an earlier run in place rather than deleting it. The
    // files must be there before the harness starts for the game to begin from them.
    if (!save.empty()) WriteSaveFile("save.rodoro", save);
    if (!presence.empty()) WriteSaveFile("presence.rodoro", presence);
    Game_Install();
    RunnerHarness::Settings settings;
    settings.game_file = game_test::DataFile();
    settings.seed = 0;
    settings.frame_time = kFrameTime;
    harness = std::make_unique<RunnerHarness>(settings);
    ASSERT_TRUE(harness->Start());
    CatchErrors();
    // Clears what an earlier run recorded, so a test that wants to replay its route copies it
    // before booting again.
    route = route::Route{};
    route.frame_us = kFrameTime;
    driver = std::make_unique<pilot::Driver>(harness.get(), &route);
}

void PlaythroughRun::EndRun() {
    // The driver holds a plain pointer to the harness, so it goes first.
    driver.reset();
    harness.reset();
}

void PlaythroughRun::Shutdown() {
    EndRun();
    std::filesystem::remove_all(SaveFolder());
}

pilot::ShotCheck PlaythroughRun::Goldens() {
    return
        [](const std::string& name, const std::vector<uint8_t>& rgba, int32_t w, int32_t h) -> std::string {
            // An empty result means a match, so a missing frame has to return some text to count
            // as a failure.
            if (rgba.empty()) return "no frame drawn";
            ::testing::AssertionResult r =
                MatchesGolden("tests/playthrough/golden/" + name + ".png", rgba, w, h, 2);
            return r ? std::string() : std::string(r.message());
        };
}

::testing::AssertionResult PlaythroughRun::FrameMatches(const std::string& name) {
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> frame = RunnerHarness::FramePixels(&w, &h);
    const std::string failure = Goldens()(name, frame, w, h);
    if (failure.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failure;
}

bool PlaythroughRun::WaitForRoom(const std::string& room, int32_t max_frames) {
    Idle idle;
    return driver->Leg(idle, max_frames, [&](const pilot::GameView& v) { return v.room_name == room; });
}

} // namespace playthrough
