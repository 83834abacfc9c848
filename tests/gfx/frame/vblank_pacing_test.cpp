// Frame pacing on displays of other refresh rates, through the engine run by
// the harness on a tool-built game: the platform reports 75 or 144 Hz and
// plays the display (each present that waits ends at the next vertical blank
// of the fake clock). With vertical sync the present paces the frames and
// the frame loop follows the display's rate; without it the frame loop
// sleeps as it always did.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/runner/base/frame_state.h"
#include "engine/runner/data/data_format.h"
#include "engine/testing/test_harness.h"
#include "platform/window.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/support/console_recorder.h"

namespace {

namespace fs = std::filesystem;

// The display the platform plays: blanks every 1/rate seconds of the fake
// clock; a present that waits ends at the next one (or `slow` blanks later,
// a display whose waits run long).
struct PacedDisplay {
    static inline FakeClock* clock = nullptr;
    static inline double period = 0;
    static inline int32_t slow = 0;
    static inline std::vector<int32_t> intervals;
    static void Presented(int32_t interval) {
        intervals.push_back(interval);
        if (interval == 0 || clock == nullptr) return;
        const double next = (std::floor(double(clock->Now()) / period) + 1 + slow) * period;
        clock->Set(int64_t(std::ceil(next)));
    }
};

struct Case {
    int32_t hz;
    int32_t speed;
    bool vsync;
    bool frame_loop_sleeps; // else the present alone paces
};

class VBlankPacingTest : public ::testing::Test {
  protected:
    void TearDown() override {
        platform::Window_SetDisplayStandIn(nullptr);
        PacedDisplay::clock = nullptr;
        PacedDisplay::slow = 0;
        fs::remove(m_file);
    }

    // Runs the game for 30 frames to settle, then 60 more; the mean frame
    // time of those, from frame start to frame start on the fake clock.
    double Run(const Case& c, RunnerHarness** out = nullptr, bool display = true) {
        datapack::GameDescription game = MinimalGame();
        game.header.game_speed = float(c.speed);
        game.rooms.back().speed = c.speed;
        if (c.vsync) game.header.option_flags |= data_format::gen8::kFlagWaitVerticalBlank;
        game.options.constants.push_back({"@@SleepMargin", "1"});
        const std::vector<uint8_t> bytes = WriteGame(game);
        std::ofstream(m_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        m_standIn.refresh_rate = c.hz;
        m_standIn.presented = PacedDisplay::Presented;
        PacedDisplay::period = 1000000.0 / c.hz;
        PacedDisplay::intervals.clear();
        platform::Window_SetDisplayStandIn(display ? &m_standIn : nullptr);
        m_harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{m_file.string()});
        EXPECT_TRUE(m_harness->Start());
        PacedDisplay::clock = &m_harness->Clock();
        if (out != nullptr) *out = m_harness.get();
        m_harness->StepFrames(30);
        frame_loop_slept = false;
        const int64_t first = g_FrameLoop.start_time;
        for (int i = 0; i < 60; ++i) {
            m_harness->StepFrames(1);
            frame_loop_slept |= g_FrameLoop.sleep_time > 0;
        }
        return double(g_FrameLoop.start_time - first) / 60.0;
    }

    bool frame_loop_slept = false;
    std::unique_ptr<RunnerHarness> m_harness;
    platform::DisplayStandIn m_standIn;
    const fs::path m_file =
        fs::temp_directory_path() / ("vblank_pacing_" + std::to_string(getpid()) + ".win");
};

TEST_F(VBlankPacingTest, FramesKeepTheGameSpeedOnDisplaysOf75And144Hertz) {
    const Case cases[] = {
        {75, 75, true, false},  // one blank a frame
        {144, 72, true, false}, // two blanks a frame
        {144, 60, true, true},  // 2.4 blanks: the frame loop sleeps, the present waits its blank
        {75, 60, true, true},   {75, 75, false, true}, // no vertical sync: sleeping, presents never wait
        {144, 60, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.hz << " Hz, " << c.speed << " fps" << (c.vsync ? ", vsync" : ""));
        const double frame = Run(c);
        EXPECT_NEAR(frame, 1000000.0 / c.speed, 2.0);
        EXPECT_EQ(g_DisplayRefreshRate, float(c.hz)) << "the refresh rate follows the display";
        EXPECT_EQ(FrameState_VBlankPacing(), c.vsync) << "pacing on the blanks stays on with vertical sync";
        EXPECT_EQ(frame_loop_slept, c.frame_loop_sleeps);
        ASSERT_FALSE(PacedDisplay::intervals.empty());
        EXPECT_EQ(PacedDisplay::intervals.back(), c.vsync ? -1 : 0) << "adaptive vertical sync, or none";
        m_harness->End();
        m_harness.reset();
    }
}

// Without a display whose swap waits for the blank, the first paced present
// says so once and the frame loop sleeps from then on.
TEST_F(VBlankPacingTest, ASwapThatCannotWaitTurnsToSleeping) {
    ConsoleRecorder console;
    const double frame = Run({75, 60, true, true}, nullptr, false);
    EXPECT_FALSE(FrameState_VBlankPacing());
    const std::string line =
        "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n";
    const std::string debug = console.Debug();
    const size_t first = debug.find(line);
    EXPECT_NE(first, std::string::npos) << debug;
    EXPECT_EQ(debug.find(line, first + 1), std::string::npos) << "said once";
    EXPECT_TRUE(frame_loop_slept);
    EXPECT_NEAR(frame, 1000000.0 / 60, 2.0);
    m_harness->End();
}

TEST_F(VBlankPacingTest, TenLongWaitsForTheBlankTurnToSleeping) {
    ConsoleRecorder console;
    PacedDisplay::slow = 2; // every wait takes three blanks
    const double frame = Run({75, 60, true, true});
    EXPECT_FALSE(FrameState_VBlankPacing());
    EXPECT_NE(console.Debug().find("Vsync wait times out of bounds - reverting to sleep based timing"),
              std::string::npos);
    EXPECT_GT(frame, 1000000.0 / 60) << "the slow display sets the pace";

    // The display keeps time again: the frame loop's sleep paces the frames.
    PacedDisplay::slow = 0;
    bool slept = false;
    for (int i = 0; i < 30; ++i) {
        m_harness->StepFrames(1);
        slept |= g_FrameLoop.sleep_time > 0;
    }
    EXPECT_TRUE(slept) << "the frame loop sleeps from then on";
    EXPECT_FALSE(FrameState_VBlankPacing()) << "until the display changes";
    m_harness->End();
}

} // namespace
