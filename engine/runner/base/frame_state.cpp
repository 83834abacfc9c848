#include "engine/runner/base/frame_state.h"

FrameLoopState g_FrameLoop;
int32_t g_Fps = 0;
int32_t g_SwapInterval = 0;
int32_t g_DisplayResetCountdown = 0;
bool g_Paused = false;
bool g_DrawingEnabled = true;
bool g_FramePacingOn = true;
bool g_VSyncOn = true;
float g_DisplayRefreshRate = 60.0f;
bool g_SleepTiming = false;
// Until a display reports that it can wait for vertical blanks, frames pace
// themselves: a run without a display (headless) has nothing else to pace it.
bool g_VSyncTimingUnavailable = true;
int64_t g_DeltaTime = 0;
int32_t g_FrameCounter = 0;

void FrameState_Reset() {
    g_FrameLoop = FrameLoopState{};
    g_Fps = 0;
    g_SwapInterval = 0;
    g_DisplayResetCountdown = 0;
    g_Paused = false;
    g_DrawingEnabled = true;
    g_FramePacingOn = true;
    g_VSyncOn = true;
    g_DisplayRefreshRate = 60.0f;
    g_SleepTiming = false;
    g_VSyncTimingUnavailable = true;
}

bool FrameState_VBlankPacing() {
    return g_VSyncOn && !g_SleepTiming && !g_VSyncTimingUnavailable;
}
