// "-record" writes one frame of input per step; "-playback" of that file
// gives the next run the same keyboard, whatever its own window reports.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/value/ref_array.h"
#include "engine/input/state/input_record.h"
#include "engine/runner/host/game_folders.h"
#include "engine/testing/test_harness.h"
#include "platform/window.h"
#include "tests/input/support/game_file.h"
#include "tests/runner/support/builtin_call.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSteps = 24;
constexpr int32_t A = 65;

// The save area of the last run.
std::string g_saveArea;

// keyboard_check and keyboard_check_pressed of A after each step, as "hp".
std::string TraceRun(const std::vector<std::string>& arguments, bool type) {
    RunnerHarness harness({input_test::GameFile(), arguments, 3, 1000000});
    EXPECT_TRUE(harness.Start());
    g_saveArea = GetSavePrePend();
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

// A recording lands in the save area, whatever folder the name gives.
TEST(InputRecordTest, PlaybackReproducesTheRecordedKeyboard) {
    const std::string recorded = TraceRun({"-record", "keys.rec"}, true);
    EXPECT_NE(recorded.find("HP"), std::string::npos) << recorded;
    const std::string file = g_saveArea + "keys.rec";
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(fs::file_size(file), size_t(kSteps) * kInputRecordFrameSize);

    // The playback run types nothing, and what its window reports is ignored.
    EXPECT_EQ(TraceRun({"-playback", "keys.rec"}, false), recorded);
    // Both options share one file name, the last given; playback wins.
    EXPECT_EQ(TraceRun({"-record", "keys.rec.2", "-playback", "keys.rec"}, true), recorded);
    EXPECT_FALSE(fs::exists(g_saveArea + "keys.rec.2"));
    EXPECT_EQ(fs::file_size(file), size_t(kSteps) * kInputRecordFrameSize);

    // A file shipped beside the game plays back when the save area has none.
    fs::copy_file(file, input_test::TestFolder() / "shipped.rec", fs::copy_options::overwrite_existing);
    EXPECT_EQ(TraceRun({"-playback", "shipped.rec"}, false), recorded);
    fs::remove(file);
}

// The file name goes through the file sandbox: names in the game's folders
// land in the save area, names that leave them record nothing.
TEST(InputRecordTest, TheRecordFileNameStaysInsideTheGamesFolders) {
    const std::string game_folder = input_test::TestFolder().string();
    const struct {
        std::string name;
        std::string saved; // "" when refused
    } cases[] = {
        {"sub/../moved.rec", "moved.rec"},
        {game_folder + "/full.rec", "full.rec"},
        {"../../zr_escaped.rec", ""},
        {"/tmp/zr_escaped.rec", ""},
    };
    const fs::path escaped = fs::current_path() / "../../zr_escaped.rec";
    for (const auto& c : cases) {
        TraceRun({"-record", c.name}, false);
        if (c.saved.empty()) continue;
        EXPECT_TRUE(fs::exists(g_saveArea + c.saved)) << c.name;
        fs::remove(g_saveArea + c.saved);
    }
    EXPECT_FALSE(fs::exists(escaped));
    EXPECT_FALSE(fs::exists("/tmp/zr_escaped.rec"));
    EXPECT_FALSE(fs::exists(game_folder + "/full.rec"));
    fs::remove(escaped);
    fs::remove("/tmp/zr_escaped.rec");
}

// Writing keyboard_lastchar stores the text's first byte as a signed char,
// in the input state and in each recorded frame from then on.
TEST(InputRecordTest, KeyboardLastCharStoresTheFirstByteAsASignedChar) {
    const struct {
        const char* text;
        int32_t code;
    } cases[] = {{"\xE2\x82\xAC!", -30}, {"A", 65}, {"\xC3\xA9", -61}, {"", 0}, {"~x", 126}};
    RunnerHarness harness({input_test::GameFile(), {"-record", "lastchar.rec"}, 3, 1000000});
    ASSERT_TRUE(harness.Start());
    const std::string file = GetSavePrePend() + "lastchar.rec";
    const BuiltinVariableEntry* row = Variable_BuiltIn_Entry(Variable_BuiltIn_Find("keyboard_lastchar"));
    ASSERT_NE(row, nullptr);
    for (const auto& c : cases) {
        RValue text;
        RValue_SetString(&text, c.text);
        row->setter(nullptr, ARRAY_INDEX_NONE, &text);
        RValue_Free(&text);
        EXPECT_EQ(harness.StepFrames(1), 1);
        EXPECT_EQ(IO_GetLastChar(), c.code) << c.text;
    }
    harness.End();
    std::ifstream in(file, std::ios::binary);
    for (const auto& c : cases) {
        std::vector<char> frame(kInputRecordFrameSize);
        ASSERT_TRUE(in.read(frame.data(), std::streamsize(frame.size()))) << c.text;
        int32_t recorded = 0;
        std::memcpy(&recorded, frame.data(), sizeof recorded);
        EXPECT_EQ(recorded, c.code) << c.text;
    }
    in.close();
    fs::remove(file);
}

TEST(InputRecordTest, PlaybackOfAMissingFileCutsTheKeyboardOff) {
    const std::string trace = TraceRun({"-playback", "missing.rec"}, true);
    EXPECT_EQ(trace.find('H'), std::string::npos) << trace;
    EXPECT_EQ(TraceRun({}, true).find('H') != std::string::npos, true) << "without playback the keys arrive";
}

} // namespace
