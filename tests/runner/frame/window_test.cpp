/*
 * Tests the parts of the platform layer that need no open window: the key table, the client size,
 * the number of renderer threads, and the message pump's handling of quit requests. The first
 * parts compare results with tables of worked cases. The thread tests change the process's
 * affinity and LP_NUM_THREADS and then restore them. In the pump tests a quit is posted first and
 * reaches the callback only when the main thread pumps.
 */
#include "platform/window.h"

#include <sched.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/gl/gl_context.h"
#include "platform/key_codes.h"

namespace {

TEST(WindowKeys, TableMapsEachScancodeOnce) {
    EXPECT_EQ(platform::kKeyCodeRowCount, 117u);
    std::set<int32_t> scancodes;
    for (size_t i = 0; i < platform::kKeyCodeRowCount; ++i) {
        // insert reports false for a scancode already in the set, so a duplicate row fails with
        // its index.
        EXPECT_TRUE(scancodes.insert(platform::kKeyCodeRows[i].scancode).second) << i;
        // Keys lie in 1 to 255. Zero is left out because it is the answer for a scancode without a
        // key, as the last case below shows.
        EXPECT_GT(platform::kKeyCodeRows[i].key, 0);
        EXPECT_LT(platform::kKeyCodeRows[i].key, 256);
    }
    struct Case {
        SDL_Scancode scancode;
        int32_t key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 65},      {SDL_SCANCODE_Z, 90},      {SDL_SCANCODE_0, 48},
        {SDL_SCANCODE_9, 57},      {SDL_SCANCODE_F1, 112},    {SDL_SCANCODE_F12, 123},
        {SDL_SCANCODE_LEFT, 37},   {SDL_SCANCODE_DOWN, 40},   {SDL_SCANCODE_KP_ENTER, 13},
        {SDL_SCANCODE_RCTRL, 17},  {SDL_SCANCODE_LSHIFT, 16}, {SDL_SCANCODE_KP_0, 96},
        {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_SPACE, 32},  {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::Window_VirtualKey(c.scancode), c.key) << c.scancode;
}

TEST(WindowSize, ClientSizeIsCutToTheScreen) {
    struct Case {
        int32_t w, h, sw, sh, frame;
        bool keep_aspect;
        int32_t fit_w, fit_h;
    };
    // With the aspect kept, 1920 x 1080 on a 1280 wide screen shrinks by 2/3 to 1280 x 720. A
    // frame of 40 leaves 1080 - 40 = 1040 in height, so 800 x 1200 becomes 693 x 1040. Without the
    // aspect each side is cut alone, and a size that fits is not enlarged.
    const Case cases[] = {
        {1920, 1080, 1280, 1024, 0, true, 1280, 720}, {1920, 1080, 1280, 1024, 0, false, 1280, 1024},
        {800, 1200, 1920, 1080, 40, true, 693, 1040}, {800, 1200, 1920, 1080, 40, false, 800, 1040},
        {640, 480, 1920, 1080, 40, true, 640, 480},
    };
    for (const Case& c : cases) {
        int32_t w = c.w;
        int32_t h = c.h;
        platform::Window_FitClientSize(&w, &h, c.sw, c.sh, c.frame, c.keep_aspect);
        EXPECT_EQ(w, c.fit_w);
        EXPECT_EQ(h, c.fit_h);
    }
}

// One thread for every four 64 x 64 tiles of the window, at most one per
// core and at least one.
TEST(RendererThreads, FourTilesOfTheWindowForEachThreadAndNoMoreThanTheCores) {
    struct Case {
        int32_t width, height, cores, threads;
    };
    // Partly covered tiles count. 640 x 360 has 10 x 6 = 60 tiles and gets 15 threads; 257 x 128
    // has 5 x 2 = 10 and gets 3, the quotient 2.5 being rounded up. No tiles or no cores still
    // give one thread.
    const Case cases[] = {
        {640, 360, 15, 15}, {640, 360, 2, 2},     {320, 180, 15, 4}, {96, 64, 15, 1}, {65, 64, 15, 1},
        {257, 128, 15, 3},  {1920, 1080, 15, 15}, {1280, 720, 1, 1}, {0, 0, 8, 1},    {640, 360, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::GlContext_DefaultRendererThreads(c.width, c.height, c.cores), c.threads)
            << c.width << " x " << c.height << ", " << c.cores << " cores";
}

// The cores are those of the process's affinity; a count given
// (options.ini) or already in the environment (the user's) is kept.
TEST(RendererThreads, TheCoresOfTheAffinityAndAGivenCountKept) {
    const char* before = std::getenv("LP_NUM_THREADS");
    const std::string saved = before != nullptr ? before : "";
    // The original affinity is kept so that the process can have all its cores back after the
    // loop.
    cpu_set_t affinity;
    CPU_ZERO(&affinity);
    ASSERT_EQ(sched_getaffinity(0, sizeof affinity, &affinity), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &affinity)) cores.push_back(c);
    // On the first core, on the first two (when the process has them), on
    // all of its cores; the window has tiles enough for a thread on each.
    std::vector<size_t> counts = {1};
    if (cores.size() >= 2) counts.push_back(2);
    counts.push_back(cores.size());
    for (size_t count : counts) {
        SCOPED_TRACE(std::to_string(count) + " cores");
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < count; ++i)
            CPU_SET(cores[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        // A value already set would be kept, so each turn has to start without one.
        unsetenv("LP_NUM_THREADS");
        // -1 leaves the number to the function. The window has 60 x 34 = 2040 tiles, enough for
        // 510 threads, so up to that number the allowed cores decide.
        platform::GlContext_ChooseRendererThreads(-1, 3840, 2160);
        EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), std::to_string(count).c_str());
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof affinity, &affinity), 0);

    unsetenv("LP_NUM_THREADS");
    platform::GlContext_ChooseRendererThreads(3, 3840, 2160);
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3");
    platform::GlContext_ChooseRendererThreads(0, 3840, 2160); // the one already set (here the first) stays
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3");
    // Asking for the automatic choice does not replace a count that is already set.
    platform::GlContext_ChooseRendererThreads(-1, 3840, 2160);
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3");
    if (before != nullptr)
        setenv("LP_NUM_THREADS", saved.c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
}

// Counts the calls of the quit callback. Quit state and callbacks belong to the process, so they
// are reset on both sides of each test.
class WindowPumpTest : public ::testing::Test {
  protected:
    static inline int quits = 0;
    void SetUp() override {
        quits = 0;
        platform::WindowCallbacks callbacks;
        callbacks.quit = [] { ++quits; };
        platform::Window_SetCallbacks(callbacks);
        platform::Window_ResetQuit();
        // The pump works only on the thread registered here, which is the one running the test.
        platform::Window_SetMainThread();
    }
    void TearDown() override {
        platform::Window_SetCallbacks(platform::WindowCallbacks{});
        platform::Window_ResetQuit();
    }
};

TEST_F(WindowPumpTest, PostedQuitReachesThePumpOnce) {
    platform::Window_PumpMessages();
    EXPECT_EQ(quits, 0);
    platform::Window_PostQuit();
    platform::Window_PumpMessages();
    // The first pump consumes the posted quit, so the second one must not call the callback again.
    platform::Window_PumpMessages();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(platform::Window_QuitSeen());
}

TEST_F(WindowPumpTest, TerminateSignalPostsQuit) {
    // Without the installed handler, the signal raised next would end the test process.
    platform::Window_InstallQuitSignals();
    // raise returns only after the handler has run, so the quit is already posted when the pump is
    // called.
    std::raise(SIGTERM);
    platform::Window_PumpMessages();
    EXPECT_EQ(quits, 1);
    // The default actions are restored so that later signals end the process again.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

TEST_F(WindowPumpTest, PumpRunsOnlyOnTheMainThread) {
    platform::Window_PostQuit();
    std::thread worker([] { platform::Window_PumpMessages(); });
    // The join makes it certain that the worker's pump is over before quits is read.
    worker.join();
    EXPECT_EQ(quits, 0);
    // The worker's call left the posted quit in place, so the main thread still receives it.
    platform::Window_PumpMessages();
    EXPECT_EQ(quits, 1);
}

} // namespace
