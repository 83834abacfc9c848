// The frame: how long to wait so that frames follow each other at the target
// rate, the wait itself, the frames-per-second count, and one step between
// the graphics frame's begin and end; then the pending room change.
#pragma once

#include <cstdint>

#include "engine/runner/base/frame_state.h"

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
