// The audio debug views drawn over the frame by the debug overlay: the
// source view ("Audio Debug!": every playing, paused or stopped mixer source
// with its buffer, counters, gain, play position and buffer queue) and the
// view of one chosen sync group. Each is switched by a bit of the overlay's
// flag word (16 and 32); the builtins replace the whole word. Main thread
// only.
#pragma once

#include <cstdint>

// audio_debug: the flag word becomes 16 when on, else 0 (every other
// overlay view goes off too).
void Audio_SetDebug(bool on);
// audio_sync_group_debug: the flag word becomes 32 and the group is the one
// shown, or 0 for group -1.
void Audio_SetSyncGroupDebug(int32_t group);
// Drawn with the overlay's text and rectangles; nothing without a current
// mixer context, whose lock is held throughout.
void Audio_DrawSourceDebug();
void Audio_DrawSyncGroupDebug();
