// The present on a real window under a virtual X server: the frame drawn
// into the screen texture shows in the window the right way up, read back
// from the X server.
#include "platform/window.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/input/support/virtual_display.h"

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

TEST(WindowPresentTest, ThePresentedFrameShowsInTheWindowTheRightWayUp) {
    input_test::VirtualDisplay display;
    if (!display.Ready()) GTEST_SKIP() << "no virtual X server (package xvfb) to test a window on";
    platform::WindowSettings settings;
    settings.width = 96;
    settings.height = 64;
    std::string reason;
    ASSERT_TRUE(platform::Window_Create(settings, &reason)) << reason;
    g_Headless = true;
    ASSERT_TRUE(GR_D3D_Init(96, 64, 0));
    ASSERT_TRUE(GpuDevice_HasWindow());
    for (int frame = 0; frame < 2; ++frame) {
        GR_StartFrame();
        GR_Draw_Clear(Rgb(0, 128, 255));
        GR_Draw_SetColour(Rgb(255, 0, 0));
        GR_Draw_Rectangle(0, 0, 19, 9, false);
        GR_EndFrame(true);
        for (int i = 0; i < 5; ++i) platform::Window_PumpMessages();
    }
    EXPECT_EQ(WindowPixel(2, 2), 0xFF0000u);
    EXPECT_EQ(WindowPixel(19, 9), 0xFF0000u);
    EXPECT_EQ(WindowPixel(20, 10), 0x0080FFu);
    EXPECT_EQ(WindowPixel(2, 60), 0x0080FFu);
    GR_Shutdown();
    platform::Window_Shutdown();
}

} // namespace
