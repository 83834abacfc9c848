/*
 * Records named, coloured spans of time within a frame in a fixed array, with a stack of indices
 * to match each end to its beginning. The first DebugTiming_Begin after DebugTiming_EndFrameBegun
 * starts a new frame and opens a total marker at index 0 before its own. The overlay closes the
 * frame, reads the markers and then releases it.
 */
#include "engine/debug/overlay/debug_timing.h"

#include "engine/core/system/timing.h"
#include "engine/gfx/device/vertex_batch.h"

namespace {

constexpr uint32_t kTotalColour = 0xFF000080;

struct TimingState {
    DebugTimingMarker markers[kDebugTimingMaxMarkers];
    int32_t count = 0;
    int32_t stack[kDebugTimingMaxMarkers];
    int32_t depth = 0; // may exceed the stack's room
    bool frame_begun = false;
    uint64_t frame_start = 0;
    int64_t texture_changes_base = 0;
    int64_t batches_base = 0;
    int64_t draw_wait = 0;
};
TimingState s_timing;

uint64_t Now() {
    return static_cast<uint64_t>(Timing_Time());
}

} // namespace

void DebugTiming_Reset() {
    TimingState& t = s_timing;
    t.count = 0;
    t.depth = 0;
    // Must be set before the DebugTiming_Begin below, which would otherwise call this function
    // again without end.
    t.frame_begun = true;
    t.frame_start = Now();
    t.draw_wait = 0;
    // The batch counters are remembered here so that the getters can return the difference since
    // the frame began.
    t.texture_changes_base = GR_Batch_Statistics().texture_changes;
    t.batches_base = GR_Batch_Statistics().batches;
    DebugTiming_Begin(kTotalColour, "Total");
}

void DebugTiming_Begin(uint32_t colour, const char* name) {
    TimingState& t = s_timing;
    if (!t.frame_begun) DebugTiming_Reset();
    // A refused marker keeps its place on the stack (index -1), so that its
    // end closes nothing else.
    int32_t index = -1;
    if (t.count < kDebugTimingMaxMarkers) {
        index = t.count++;
        t.markers[index] = DebugTimingMarker{Now(), 0, colour, name};
    }
    if (t.depth < kDebugTimingMaxMarkers) t.stack[t.depth] = index;
    ++t.depth;
}

void DebugTiming_End() {
    TimingState& t = s_timing;
    // An end without a matching beginning is ignored.
    if (t.depth == 0) return;
    --t.depth;
    if (t.depth < kDebugTimingMaxMarkers) {
        const int32_t index = t.stack[t.depth];
        if (index >= 0) t.markers[index].end = Now();
    }
}

void DebugTiming_CloseFrame() {
    TimingState& t = s_timing;
    // Ensures that marker 0 exists even when nothing was timed in this frame.
    if (!t.frame_begun) DebugTiming_Reset();
    // Ends the innermost open marker, which is the total one when all the others were closed.
    if (t.depth > 0 && t.depth <= kDebugTimingMaxMarkers && t.stack[t.depth - 1] >= 0)
        t.markers[t.stack[t.depth - 1]].end = Now();
    t.depth = 0;
}

void DebugTiming_EndFrameBegun() {
    // Only lowers the flag: the markers stay readable until the next frame is begun.
    s_timing.frame_begun = false;
}

bool DebugTiming_FrameBegun() {
    return s_timing.frame_begun;
}
uint64_t DebugTiming_FrameStart() {
    return s_timing.frame_start;
}
int32_t DebugTiming_MarkerCount() {
    return s_timing.count;
}
// The caller keeps the index between 0 and the marker count less one. The reference points into
// storage that the next frame reuses.
const DebugTimingMarker& DebugTiming_Marker(int32_t index) {
    return s_timing.markers[index];
}
void DebugTiming_AddDrawWait(int64_t microseconds) {
    s_timing.draw_wait += microseconds;
}
int64_t DebugTiming_DrawWaitTime() {
    return s_timing.draw_wait;
}
int64_t DebugTiming_TextureChanges() {
    return GR_Batch_Statistics().texture_changes - s_timing.texture_changes_base;
}
int64_t DebugTiming_BatchFlushes() {
    return GR_Batch_Statistics().batches - s_timing.batches_base;
}
