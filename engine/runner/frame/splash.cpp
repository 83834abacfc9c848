/*
 * Fits the splash image to the window and shows it through the draw hooks. Splash_Show has
 * Splash_Draw show each frame, then passes -1 to end the splash. The texture state lives in file
 * statics, so a later pass in the same process starts from what the last splash left.
 */
#include "engine/runner/frame/splash.h"

#include "engine/core/system/os_support.h"
#include "engine/core/system/thread.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/host/game_folders.h"
#include "platform/window.h"

namespace {
int32_t s_framesDrawn = 0;
bool s_textureMade = false;
bool s_textureEmbedded = false;
float s_imageWidth = 0;
float s_imageHeight = 0;
constexpr int64_t kLaterFramePauseMs = 500;

bool EmbeddedSplash() {
    return (g_GeneralHeader.option_flags & kOptionEmbeddedSplash) != 0;
}
} // namespace

// An image of 200 x 100 in a window of 400 x 400 has a = 2 and b = 1, so m = 0.25 and the quad
// runs from y 100 to 300 at full width. A zero height on either side returns the whole window,
// before any division by it.
SplashRect Splash_FitRect(float iw, float ih, float w, float h) {
    SplashRect r{0, 0, w, h};
    if (ih == 0 || h == 0) return r;
    float a = iw / ih;
    float b = w / h;
    if (b > a) {
        float m = (1 - a / b) / 2;
        r.x0 = w * m;
        r.x1 = w * (1 - m);
    } else if (a > b) {
        float m = (1 - b / a) / 2;
        r.y0 = h * m;
        r.y1 = h * (1 - m);
    }
    return r;
}

bool Splash_IsAvailable() {
    return EmbeddedSplash() || FileExists(GetProgramDirectory() + "splash.png");
}

void Splash_Show() {
    if (g_CommandLine.no_splash || !Splash_IsAvailable()) return;
    bool saved_interpolation = false;
    RunnerHook_Call(g_DrawHooks.interpolation, &saved_interpolation, true);
    for (int32_t frame = 0; frame < kSplashFrames; ++frame) {
        RunnerHook_Call(g_DrawHooks.start_frame);
        Splash_Draw(frame);
        RunnerHook_Call(g_DrawHooks.end_frame, true);
        platform::Window_PumpMessages();
    }
    bool ignored = false;
    RunnerHook_Call(g_DrawHooks.interpolation, &ignored, saved_interpolation);
    Splash_Draw(-1);
}

bool Splash_Draw(int32_t frame) {
    if (frame < 0) {
        // A texture of the embedded image is kept for a later splash.
        if (s_textureMade && !s_textureEmbedded) {
            RunnerHook_Call(g_DrawHooks.splash_release);
            s_textureMade = false;
        }
        return true;
    }
    if (!s_textureMade || s_textureEmbedded != EmbeddedSplash()) {
        s_textureEmbedded = EmbeddedSplash();
        s_textureMade = RunnerHook_Ask(g_DrawHooks.splash_texture, false, s_textureEmbedded, &s_imageWidth,
                                       &s_imageHeight);
    }
    if (!s_textureMade) return false;
    RunnerHook_Call(g_DrawHooks.splash_frame, s_imageWidth, s_imageHeight);
    // The count is not reset between splashes, so only the first frame of the process goes without
    // the pause: five frames wait 2 seconds in the first splash and 2.5 in a later one.
    if (s_framesDrawn > 0) Thread_Sleep(kLaterFramePauseMs);
    ++s_framesDrawn;
    return true;
}

int32_t Splash_FramesDrawn() {
    return s_framesDrawn;
}
