// Run-wide state of the frame loop and the step: the timing bases, the
// pacing switches that the display layer and the builtins set, and the
// step's clock. Main thread only.
#pragma once

#include <cstdint>

// Timing state of the main loop (main thread only), in microseconds of the
// engine clock.
struct FrameLoopState {
    int64_t last_frame_time = 0; // end of the previous wait
    int64_t start_time = 0;      // this frame's start
    int64_t elapsed = 0;         // start - last frame time
    int64_t sleep_time = 0;      // the wait chosen for this frame
    int32_t target_rate = 60;    // published for the present's pacing
    int64_t fps_base = 0;
    int32_t frame_count = 0;
    int64_t step_time_base = 0; // start of the previous step
};
extern FrameLoopState g_FrameLoop;

extern int32_t g_Fps;                   // the fps builtin variable
extern int32_t g_SwapInterval;          // 0: the present does not wait for vertical blanks
extern int32_t g_DisplayResetCountdown; // frames until a pending display change applies
// The countdown a window size change or a lost full screen starts.
constexpr int32_t kDisplayResetFrames = 10;
extern bool g_Paused;                 // a paused frame runs no step
extern bool g_DrawingEnabled;         // off: nothing drawn or presented
extern bool g_FramePacingOn;          // off: frames never wait
extern bool g_VSyncOn;                // set by the display layer
extern float g_DisplayRefreshRate;    // kept up to date by the display layer; 60 at start
extern bool g_SleepTiming;            // display_set_timing_method chose sleeping
extern bool g_VSyncTimingUnavailable; // no display that waits for vertical blanks (at start)

// Frames are paced by the present's wait for the vertical blank: the game
// asks for vertical sync, and neither sleep timing nor an unusable display
// rules it out. Otherwise the frame loop sleeps.
bool FrameState_VBlankPacing();

extern int64_t g_DeltaTime;    // delta_time: microseconds since the previous step
extern int32_t g_FrameCounter; // steps that reached the end in this run

// Restores every setting above to its start value (a new run, tests).
void FrameState_Reset();
