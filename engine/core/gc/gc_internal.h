// Shared between the collector's files: the list of instances, marking and
// the hand-over to the worker thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/gc/gc.h"

// Every instance in the object table, whatever room or store holds it.
extern GCRememberedSet g_GCInstances;

// The pinned objects, one entry per pin.
const std::vector<QbObjectBase*>& GC_PinnedObjects();

// An instance some room or store still holds: a root, never swept. A
// retired instance (deleted while the collector is on) is neither: it is
// swept like any object, always on the main thread.
bool GC_IsLiveInstance(const QbObjectBase* object);

// ---- Marking (gc_mark.cpp) ---------------------------------------------------

// The mark state of one collection: one bit per object-table entry, plus the
// generation limit of tracing. The generational collections keep their
// bitmap between collections; the full collection makes its own.
struct GCMarkState {
    std::vector<uint32_t> bits;
    int32_t bit_count = 0;
    int32_t max_generation = kGCGenerations; // objects above it are not traced
};

// Clears the state for `capacity` entries (resizing the bitmap only when the
// word count differs) and starts a new array-visit round.
void GCMark_Begin(GCMarkState& state, int32_t capacity, int32_t max_generation);
// Marks an object and everything it reaches within the generation limit.
// A forced object is marked whatever its generation.
void GCMark_Object(GCMarkState& state, QbObjectBase* object, bool forced);
// The roots every collection has: the global object, every instance, the
// pinned objects and (when the hooks are filled) the values of the data
// structures. Instances, pinned objects and the global object are forced.
void GCMark_Roots(GCMarkState& state);
inline bool GCMark_IsSet(const GCMarkState& state, int32_t index) {
    return (state.bits[size_t(index) >> 5] >> (index & 31)) & 1u;
}

// ---- The worker (gc_worker.cpp) ------------------------------------------------

// True once GC_StartThread has started the worker.
bool GCWorker_Running();
// Waits until the worker has finished every batch it was given, then moves
// its released objects and cells into the pools and empties the batch.
void GCWorker_Drain();
// Takes an unreachable object for the next batch: it leaves the object table.
void GCWorker_Add(QbObjectBase* object);
// Hands the batch to the worker when it holds anything.
void GCWorker_Submit();
