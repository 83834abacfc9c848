// The start-up splash through the real engine wiring: a data file written by
// the data-file tool with a "splash.png" beside it, run in-process by the
// test harness. The splash frames show the image fitted into the window on
// black; its texture is gone once the splash ends; a damaged image is
// refused with a message and the game starts without a splash. With the
// header's option 0x10000 the program's own splash image shows instead, in
// every run of the process.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/gfx/frame/display.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/frame/splash.h"
#include "engine/sprites/codec/image_codec.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/support/console_recorder.h"
#include "tests/support/golden_image.h"
#include "tests/support/scoped_hooks.h"

namespace {

namespace fs = std::filesystem;

// What the wrapped hooks saw during one run.
struct SplashProbe {
    DrawHooks engine;            // the engine's own entries, called through
    int32_t frames = 0;          // splash frames drawn
    int32_t texturesBefore = -1; // textures in use before the splash texture is made
    int32_t texturesDuring = -1; // textures in use while the splash shows
    int32_t texturesAfter = -1;  // after its release
    bool released = false;
    std::vector<uint8_t> firstFrame; // the screen as the first splash frame is presented
    int32_t width = 0, height = 0;
    bool inSplash = false;
};
SplashProbe s_probe;

int32_t TexturesInUse() {
    int32_t n = 0;
    for (int32_t i = 0; i < GR_Texture_Count(); ++i)
        n += GR_Texture_Exists(i) ? 1 : 0;
    return n;
}

void WrapSplashHooks() {
    s_probe = SplashProbe{};
    s_probe.engine = g_DrawHooks;
    g_DrawHooks.splash_texture = [](bool embedded, float* width, float* height) {
        s_probe.texturesBefore = TexturesInUse();
        return s_probe.engine.splash_texture(embedded, width, height);
    };
    g_DrawHooks.splash_frame = [](float image_width, float image_height) {
        s_probe.engine.splash_frame(image_width, image_height);
        s_probe.inSplash = true;
        ++s_probe.frames;
        s_probe.texturesDuring = TexturesInUse();
    };
    g_DrawHooks.end_frame = [](bool present) {
        if (s_probe.inSplash && s_probe.frames == 1) {
            s_probe.width = Display_GetScreenWidth();
            s_probe.height = Display_GetScreenHeight();
            s_probe.firstFrame = GR_Screen_ReadPixels(0, 0, s_probe.width, s_probe.height);
        }
        s_probe.inSplash = false;
        s_probe.engine.end_frame(present);
    };
    g_DrawHooks.splash_release = [] {
        s_probe.engine.splash_release();
        s_probe.released = true;
        s_probe.texturesAfter = TexturesInUse();
    };
}

// A game with a window of the given size (32 x 24 unless told), the given
// header options and the given bytes as its "splash.png", in a folder of its
// own; removed with the object.
class SplashGame {
  public:
    explicit SplashGame(const std::string& splash, uint32_t options = 0, int32_t width = 32,
                        int32_t height = 24) {
        m_folder = fs::temp_directory_path() / ("splash_run_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        datapack::GameDescription game = MinimalGame();
        game.header.window_width = width;
        game.header.window_height = height;
        game.header.option_flags |= options;
        game.rooms[0].width = width;
        game.rooms[0].height = height;
        const std::vector<uint8_t> bytes = WriteGame(game);
        std::ofstream(m_folder / "game.win", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream(m_folder / "splash.png", std::ios::binary)
            .write(splash.data(), std::streamsize(splash.size()));
    }
    ~SplashGame() { fs::remove_all(m_folder); }
    std::string File() const { return (m_folder / "game.win").string(); }

  private:
    fs::path m_folder;
};

// 8 x 4: red, green / blue, white quarters.
std::string QuarteredPng() {
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool right = x >= 4, bottom = y >= 2;
            const uint8_t r = (!right && !bottom) || (right && bottom) ? 255 : 0;
            const uint8_t g = (right && !bottom) || (right && bottom) ? 255 : 0;
            const uint8_t b = (!right && bottom) || (right && bottom) ? 255 : 0;
            rgba.insert(rgba.end(), {r, g, b, 255});
        }
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(ImageCodec_EncodePNG(rgba.data(), 8, 4, &png, &error)) << error;
    return std::string(png.begin(), png.end());
}

TEST(SplashRunTest, SplashPngBesideTheGameShowsFittedOnBlackAndIsReleased) {
    SplashGame game(QuarteredPng());
    ScopedHooks guard(g_DrawHooks);
    const int32_t framesBefore = Splash_FramesDrawn();
    RunnerHarness harness({game.File(), {}, 1, 1000000, WrapSplashHooks});
    ASSERT_TRUE(harness.Start());
    EXPECT_EQ(s_probe.frames, kSplashFrames);
    EXPECT_EQ(Splash_FramesDrawn() - framesBefore, kSplashFrames);
    EXPECT_EQ(s_probe.texturesDuring, s_probe.texturesBefore + 1);
    EXPECT_TRUE(s_probe.released);
    EXPECT_EQ(s_probe.texturesAfter, s_probe.texturesBefore)
        << "the splash texture is freed when the splash ends";
    ASSERT_EQ(s_probe.width, 32);
    ASSERT_EQ(s_probe.height, 24);
    // The 2:1 image fills the width; black bars of 4 pixels above and below.
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/splash_first_frame.png", s_probe.firstFrame,
                              s_probe.width, s_probe.height, 2));
    EXPECT_EQ(harness.StepFrames(2), 2) << "the game runs after the splash";
    harness.End();
}

TEST(SplashRunTest, TheHeaderOptionShowsTheProgramsOwnSplashInEveryRunOfTheProcess) {
    // "splash.png" lies beside the game too: the embedded image wins.
    SplashGame game(QuarteredPng(), kOptionEmbeddedSplash, 160, 120);
    for (int32_t run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ScopedHooks guard(g_DrawHooks);
        RunnerHarness harness({game.File(), {}, 1, 1000000, WrapSplashHooks});
        ASSERT_TRUE(harness.Start());
        EXPECT_EQ(s_probe.frames, kSplashFrames);
        if (run == 0) {
            EXPECT_EQ(s_probe.texturesDuring, s_probe.texturesBefore)
                << "drawn from the program, not the table";
        } else {
            EXPECT_EQ(s_probe.texturesBefore, -1) << "the image made in the first run is used again";
        }
        EXPECT_FALSE(s_probe.released) << "the embedded image is kept for the process";
        ASSERT_EQ(s_probe.width, 160);
        ASSERT_EQ(s_probe.height, 120);
        // The 16:9 image fills the width; black bars of 15 pixels above and below.
        EXPECT_TRUE(MatchesGolden("tests/sprites/golden/splash_embedded.png", s_probe.firstFrame,
                                  s_probe.width, s_probe.height, 2));
        EXPECT_EQ(harness.StepFrames(2), 2);
        harness.End();
    }
}

TEST(SplashRunTest, DamagedSplashPngIsRefusedWithAMessageAndTheGameStarts) {
    std::string damaged = QuarteredPng();
    damaged.resize(damaged.size() / 2); // cut in the image data
    for (const std::string& splash : {damaged, std::string("not an image at all")}) {
        SCOPED_TRACE(splash.size());
        SplashGame game(splash);
        ScopedHooks guard(g_DrawHooks);
        ConsoleRecorder console;
        RunnerHarness harness({game.File(), {}, 1, 1000000, WrapSplashHooks});
        ASSERT_TRUE(harness.Start());
        EXPECT_EQ(s_probe.frames, 0);
        EXPECT_NE(console.Debug().find("splash.png is not a usable PNG image"), std::string::npos)
            << console.Debug();
        EXPECT_EQ(harness.StepFrames(2), 2);
        harness.End();
    }
}

} // namespace
