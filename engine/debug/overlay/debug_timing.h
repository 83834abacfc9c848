// The frame-timing markers of the debug overlay: named, coloured spans of the
// current display frame, nested on a stack. At most 1024 markers a frame;
// later ones are refused. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kDebugTimingMaxMarkers = 1024;

struct DebugTimingMarker {
    uint64_t start = 0;
    uint64_t end = 0;
    uint32_t colour = 0;
    const char* name = nullptr;
};

// The display frame begins: the markers of the frame so far are dropped and
// "Total" opens.
void DebugTiming_Reset();
// Opens a marker (and begins the frame when none has begun).
void DebugTiming_Begin(uint32_t colour, const char* name);
// Closes the innermost open marker.
void DebugTiming_End();
// Closes the innermost open marker and empties the stack (the overlay's
// draw).
void DebugTiming_CloseFrame();
void DebugTiming_EndFrameBegun();

bool DebugTiming_FrameBegun();
uint64_t DebugTiming_FrameStart();
int32_t DebugTiming_MarkerCount();
const DebugTimingMarker& DebugTiming_Marker(int32_t index);
// The frame's draw-wait time: the microseconds its drawing spent in room
// clears, added up since the display frame began.
void DebugTiming_AddDrawWait(int64_t microseconds);
int64_t DebugTiming_DrawWaitTime();
// The drawing counters since the frame's begin: reservations that switched
// the batch's texture, and batches sent.
int64_t DebugTiming_TextureChanges();
int64_t DebugTiming_BatchFlushes();
