// The frame: how long to wait so that frames follow each other at the target
// rate, the wait itself, the frames-per-second count, and one step between
// the graphics frame's begin and end; then the pending room change.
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
extern bool g_Paused;                   // a paused frame runs no step
extern bool g_DrawingEnabled;           // off: nothing drawn or presented
extern bool g_FramePacingOn;            // off: frames never wait
extern bool g_VSyncOn;                  // set by the display layer
extern float g_DisplayRefreshRate;      // kept up to date by the display layer; 60 at start
extern bool g_SleepTiming;              // display_set_timing_method chose sleeping
extern bool g_VSyncTimingUnavailable;   // no display that waits for vertical blanks (at start)

// The pacing decision of one frame.
struct FrameWait {
    int64_t sleep = 0;         // microseconds to wait here
    int32_t swap_interval = 0; // the present's vertical-blank interval
};

// The wait for a frame at the target rate after elapsed microseconds, and
// the swap interval, from the pacing settings above. Sleeping not allowed
// (a version-2 game speed of 0 or less) gives no wait. The swap interval is
// only written while vertical-blank timing is in use; otherwise current is
// returned unchanged.
FrameWait FrameTiming_Decide(int32_t target_rate, bool sleep_allowed, int64_t elapsed, int32_t current);

// Sets the timing bases before the first frame and prints the banner.
void Run_EnterMainLoop();

// One frame.
void Runner_Frame();

// Acts on the pending room change at the end of a frame. Returns false when
// the run ends (-100 or -400: the running flag is cleared).
bool Run_ActOnRoomChange();

// The game end: the running room ends with the game-end events, every room
// is destroyed, and the run's drawing, audio and collector state is reset.
void Runner_GameEnd();

// Restores every frame setting to its start value (a new run, tests).
void FrameLoop_Reset();
