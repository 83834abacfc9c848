// The present on a real window under a virtual X server: the frame shows in
// the window the right way up, read back from the X server, whether it is
// drawn into the window's back buffer itself or into the screen texture
// that the present copies.
#include <cstdlib>
#include <string>

#include "engine/gfx/device/native_texture.h"
#include "platform/display_state.h"
#include "platform/gl/gl_context.h"
#include "platform/window.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/input/support/virtual_display.h"
#include "tests/support/golden_image.h"

// X11's headers define names (None, Bool) that other headers use: last.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The window's pixel as 0xRRGGBB, from the X server.
uint32_t WindowPixel(int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(platform::Window_Handle()), &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        ADD_FAILURE() << "not an X11 window";
        return 0;
    }
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// The whole window as RGBA rows from the top, from the X server.
std::vector<uint8_t> WindowImage(int width, int height) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = WindowPixel(x, y);
            uint8_t* out = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p), out[3] = 0xFF;
        }
    }
    return rgba;
}

// A 96 x 64 window on a virtual X server with the device opened on it.
class WindowPresentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ZR_REQUIRE_DISPLAY(m_display);
        platform::WindowSettings settings;
        settings.width = 96;
        settings.height = 64;
        std::string reason;
        ASSERT_TRUE(platform::Window_Create(settings, &reason)) << reason;
        g_Headless = true;
        ASSERT_TRUE(GR_D3D_Init(96, 64, 0));
        ASSERT_TRUE(GpuDevice_HasWindow());
    }
    void TearDown() override {
        if (GpuDevice_Exists()) GR_Shutdown();
        platform::Window_Shutdown();
    }

  private:
    input_test::VirtualDisplay m_display;
};

TEST_F(WindowPresentTest, ThePresentedFrameShowsInTheWindowTheRightWayUp) {
    for (int frame = 0; frame < 2; ++frame) {
        GR_StartFrame();
        GR_Draw_Clear(Rgb(0, 128, 255));
        GR_Draw_SetColour(Rgb(255, 0, 0));
        GR_Draw_Rectangle(0, 0, 19, 9, false);
        GR_EndFrame(true);
        for (int i = 0; i < 5; ++i)
            platform::Window_PumpMessages();
    }
    EXPECT_EQ(WindowPixel(2, 2), 0xFF0000u);
    EXPECT_EQ(WindowPixel(19, 9), 0xFF0000u);
    EXPECT_EQ(WindowPixel(20, 10), 0x0080FFu);
    EXPECT_EQ(WindowPixel(2, 60), 0x0080FFu);
}

// Two frames on a 96 x 64 window, the second drawn over the first without a
// clear: a red bar at the top left; in the lower right quarter's viewport a
// green bar, then a 16 x 16 surface filled yellow between (its target pushed
// and popped, the viewport coming back) and drawn at the quarter's lower
// right; in the second frame a white square at the bottom left.
void DrawTwoFrames() {
    for (int frame = 0; frame < 2; ++frame) {
        GR_StartFrame();
        GR_SetViewport(0, 0, 96, 64);
        GR_SetView2D(0.0f, 0.0f, 96.0f, 64.0f, 0.0f);
        if (frame == 0) {
            GR_Draw_Clear(Rgb(0, 128, 255));
            GR_Draw_SetColour(Rgb(255, 0, 0));
            GR_Draw_Rectangle(0, 0, 19, 9, false);
            GR_SetViewport(48, 32, 48, 32);
            GR_SetView2D(0.0f, 0.0f, 48.0f, 32.0f, 0.0f);
            GR_Draw_SetColour(Rgb(0, 255, 0));
            GR_Draw_Rectangle(0, 0, 23, 7, false);
            const int32_t surface = GR_Surface_Create(16, 16, -1);
            ASSERT_GE(surface, 0);
            ASSERT_TRUE(GR_Surface_SetTargetExt(0, surface));
            GR_Draw_Clear(Rgb(255, 255, 0));
            ASSERT_TRUE(GR_Surface_ResetTarget());
            GR_Surface_Draw(surface, 32, 16);
            GR_Surface_Free(surface, true);
        } else {
            GR_Draw_SetColour(Rgb(255, 255, 255));
            GR_Draw_Rectangle(0, 56, 7, 63, false);
        }
        GR_EndFrame(true);
        for (int i = 0; i < 5; ++i)
            platform::Window_PumpMessages();
    }
}

// With a single-sampled picture the window's back buffer is the screen (the
// virtual server keeps its pixels across presents); with a multisampled one
// the screen is a texture that the present copies. Both show the same
// picture, read back from the X server and through the engine's screen read.
TEST_F(WindowPresentTest, ViewportsSurfacesAndKeptPixelsShowTheSameInBothScreenModes) {
    struct Mode {
        int32_t antialias;
        bool on_back_buffer;
    };
    for (const Mode mode : {Mode{0, true}, Mode{4, false}}) {
        SCOPED_TRACE(mode.antialias);
        if (mode.antialias != 0) {
            if ((GpuDevice_MultisampleSupport() & uint32_t(mode.antialias)) == 0) continue;
            Display_SetAntialias(mode.antialias);
            ASSERT_TRUE(GR_D3D_ResetDisplay());
        }
        EXPECT_EQ(g_Display.screen_on_back_buffer, mode.on_back_buffer);
        EXPECT_EQ(D3DTexture_ScreenTarget() == nullptr, mode.on_back_buffer);
        DrawTwoFrames();
        EXPECT_TRUE(MatchesGolden("tests/gfx/golden/window_frames.png", WindowImage(96, 64), 96, 64));
        EXPECT_TRUE(
            MatchesGolden("tests/gfx/golden/window_frames.png", GR_Screen_ReadPixels(0, 0, 96, 64), 96, 64));
    }
}

// The virtual server keeps the back buffer's pixels after the window grows
// too: the present right after a resize gives the back buffer new storage,
// which must not make the engine take it for one that loses its pixels and
// draw every later frame through the screen texture.
TEST_F(WindowPresentTest, AGrownWindowStillDrawsOnItsBackBuffer) {
    platform::DisplayState& d = platform::Display_State();
    d.requested_width = 192;
    d.requested_height = 128;
    ASSERT_TRUE(GR_D3D_ResetDisplay());
    ASSERT_EQ(g_Display.swap_width, 192);
    ASSERT_EQ(g_Display.swap_height, 128);
    EXPECT_TRUE(g_Display.screen_on_back_buffer);
    EXPECT_EQ(D3DTexture_ScreenTarget(), nullptr);
}

// Whether presents keep the back buffer is asked of the driver once, which
// clears and presents the whole window twice: not again when the window
// grows, again when it goes to full screen, where it keeps drawing on its
// back buffer.
TEST_F(WindowPresentTest, TheBackBufferIsProbedOnceAndAgainForFullScreen) {
    platform::DisplayState& d = platform::Display_State();
    const int64_t before = platform::GlContext_SwapCount();
    d.requested_width = 192;
    d.requested_height = 128;
    ASSERT_TRUE(GR_D3D_ResetDisplay());
    EXPECT_EQ(platform::GlContext_SwapCount(), before);
    d.fullscreen = true;
    ASSERT_TRUE(GR_D3D_ResetDisplay());
    EXPECT_EQ(platform::GlContext_SwapCount(), before + 2);
    EXPECT_TRUE(g_Display.screen_on_back_buffer);
    d.fullscreen = false;
    ASSERT_TRUE(GR_D3D_ResetDisplay());
    EXPECT_EQ(platform::GlContext_SwapCount(), before + 4);
}

// A window sets the rasteriser's threads for its size before the driver
// loads: a 96 x 64 window is two tiles of work, one thread on any number of
// cores.
TEST(WindowRendererThreads, ASmallWindowTakesOneThread) {
    input_test::VirtualDisplay display;
    ZR_REQUIRE_DISPLAY(display);
    const char* before = std::getenv("LP_NUM_THREADS");
    const std::string saved = before != nullptr ? before : "";
    unsetenv("LP_NUM_THREADS");
    platform::WindowSettings settings;
    settings.width = 96;
    settings.height = 64;
    std::string reason;
    ASSERT_TRUE(platform::Window_Create(settings, &reason)) << reason;
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "1");
    platform::Window_Shutdown();
    if (before != nullptr)
        setenv("LP_NUM_THREADS", saved.c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
}

} // namespace
