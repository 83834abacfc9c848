// "-record" writes one frame of input per step; "-playback" of that file
// gives the next run the same keyboard, whatever its own window reports.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/state/input_record.h"
#include "engine/testing/test_harness.h"
#include "platform/window.h"
#include "tests/input/support/game_file.h"
#include "tests/runner/support/builtin_call.h"

namespace {

constexpr int32_t kSteps = 24;
constexpr int32_t A = 65;

// keyboard_check and keyboard_check_pressed of A after each step, as "hp".
std::string TraceRun(const std::vector<std::string>& arguments, bool type) {
    RunnerHarness harness({input_test::GameFile(), arguments, 3, 1000000});
    EXPECT_TRUE(harness.Start());
    std::string trace;
    for (int32_t step = 0; step < kSteps; ++step) {
        if (type && (step == 3 || step == 11)) platform::Window_PostKey(A, true);
        if (type && (step == 7 || step == 12)) platform::Window_PostKey(A, false);
        EXPECT_EQ(harness.StepFrames(1), 1);
        RValue held = test_support::CallBuiltin("keyboard_check", {RValue(double(A))});
        RValue pressed = test_support::CallBuiltin("keyboard_check_pressed", {RValue(double(A))});
        trace += held.real != 0 ? 'H' : '.';
        trace += pressed.real != 0 ? 'P' : '.';
        trace += ' ';
    }
    harness.End();
    return trace;
}

TEST(InputRecordTest, PlaybackReproducesTheRecordedKeyboard) {
    const std::string file = (input_test::TestFolder() / "keys.rec").string();
    const std::string recorded = TraceRun({"-record", file}, true);
    EXPECT_NE(recorded.find("HP"), std::string::npos) << recorded;
    EXPECT_EQ(std::filesystem::file_size(file), size_t(kSteps) * kInputRecordFrameSize);

    // The playback run types nothing, and what its window reports is ignored.
    EXPECT_EQ(TraceRun({"-playback", file}, false), recorded);
    // Both options share one file name, the last given; playback wins.
    EXPECT_EQ(TraceRun({"-record", file + ".2", "-playback", file}, true), recorded);
    EXPECT_FALSE(std::filesystem::exists(file + ".2"));
    EXPECT_EQ(std::filesystem::file_size(file), size_t(kSteps) * kInputRecordFrameSize);
}

TEST(InputRecordTest, PlaybackOfAMissingFileCutsTheKeyboardOff) {
    const std::string missing = (input_test::TestFolder() / "missing.rec").string();
    const std::string trace = TraceRun({"-playback", missing}, true);
    EXPECT_EQ(trace.find('H'), std::string::npos) << trace;
    EXPECT_EQ(TraceRun({}, true).find('H') != std::string::npos, true) << "without playback the keys arrive";
}

} // namespace
