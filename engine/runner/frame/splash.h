// The start-up splash: the game's "splash.png" from its folder (or, with the
// general header's option 0x10000, the program's embedded image) shown for
// five frames, fitted into the window with its aspect ratio kept. Never in a
// headless run.
#pragma once

#include <cstdint>

constexpr uint32_t kOptionEmbeddedSplash = 0x10000;
constexpr int32_t kSplashFrames = 5;

// The quad of an image of iw x ih fitted into a window of w x h: the margin
// that keeps the aspect ratio is cut from the sides or from top and bottom.
struct SplashRect {
    float x0, y0, x1, y1;
};
SplashRect Splash_FitRect(float image_width, float image_height, float window_width, float window_height);

bool Splash_IsAvailable();
// The five frames; nothing when headless or nothing to show.
void Splash_Show();
// Frame n of the splash (0..4), or -1 to release the image. Returns false
// when nothing could be drawn.
bool Splash_Draw(int32_t frame);
// Splash frames drawn in this process (never reset).
int32_t Splash_FramesDrawn();
