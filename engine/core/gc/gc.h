// The generational collector of script-visible objects.
//
// Every object carries a generation 0..3. A collection of generation g marks
// from g's remembered set and from the roots, tracing only objects of
// generation g or younger, then sweeps the table range that generations 0..g
// occupy. The write barrier records references from older to younger
// objects in the remembered sets. One collection runs at the start of every
// frame step; the frame step picks the generation from the statistics of the
// last one. Collections of generation 2 or 3 raise younger objects by one
// generation and compact the object table.
//
// Roots: the global object, every instance a room or store holds (the rooms
// delete those; one deleted while the collector is on is retired: it leaves
// every list but stays in the table as an ordinary object, freed here once
// unreachable), the values held by the data structures, and the objects that
// native code has pinned. An unreachable plain object with a callable "dispose"
// member survives the collection that finds it, together with everything it
// reaches, and its dispose method runs once the sweep is over; the next
// collection that finds it unreachable releases it.
//
// Unreachable objects are released at once, or, in threaded mode, leave the
// table and are handed in a batch to the worker thread "GC Thread", which
// releases their variables while the main thread goes on; its released
// objects and cells return to the pools at the start of the next collection.
//
// Everything here runs on the main thread. With g_GCEnabled clear every
// operation returns at once.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/gc/gc_remembered_set.h"
#include "engine/core/object/object_base.h"

constexpr int32_t kGCGenerations = 4;
constexpr int32_t kGCOldestGeneration = 3;

// One generation's record.
struct GCGeneration {
    GCRememberedSet remembered{kGCRememberedSetCapacity};
    std::vector<QbObjectBase*> roots; // gathered for the collection of this generation
    int32_t number = 0;
    int32_t lowest_index = INT32_MAX; // object-table index range of its objects
    int32_t highest_index = -1;
    int32_t last_frame = -1;         // frame number of its last collection
    int32_t baseline_marked = 0;     // marked by the collection taken as reference
    int32_t last_marked = 0;         // marked by its last collection
    int32_t last_marked_own = 0;     // of those, the ones of the collected generations (not older roots)
    int32_t last_unreachable = 0;    // unreachable objects found by its last collection
    float reference_ratio = 4096.0f; // unreachable / marked at the reference collection
    int32_t previous_age = 0;        // maximum age at the reference collection
    int32_t maximum_age = 0;         // oldest remembered entry of this generation at the last collection
    int32_t deepest_since = 0;       // oldest generation collected since its previous collection
    uint64_t elapsed = 0;            // microseconds of its last collection

    // Widens the index range with an object's index.
    void NoteIndex(int32_t index);
    // Back to the start state; the remembered set is emptied at its capacity.
    void Reset();
};
extern GCGeneration g_GCGenerations[kGCGenerations];

extern int32_t g_GCCurrentGeneration; // the generation the next frame step collects
extern int32_t g_GCFrameCounter;      // frame steps since the last reset
extern int32_t g_GCMarkCount;         // objects marked by the running (or last) collection
extern int32_t g_GCMarkCountOwn;      // of those, the ones of the generations it collects
extern bool g_GCThreaded;             // this collection hands its garbage to the worker
extern bool g_GCThreadedRequested;    // debug_event "MultithreadGCOn"/"MultithreadGCOff"

// Visits each value a data structure keeps alive; state is the collector's,
// passed through.
using GCValueVisitor = void (*)(const RValue& value, void* state);

// The data structures hand their values over through these, filled in by
// their owner at start-up. Each walks every live structure of every table
// (maps, lists, stacks, queues, grids, priority queues) under "DsMutex".
struct GCDataStructureHooks {
    void (*gather)(GCValueVisitor visit, void* state) = nullptr; // generational collections
    void (*mark)(GCValueVisitor visit, void* state) = nullptr;   // the full collection
};
extern GCDataStructureHooks g_GCDataStructureHooks;

// One collection per frame step; picks the generation of the next one.
void GC_FrameStep();
// One generational collection of generation g (0..3) in frame `frame`.
// Without use_roots only the remembered set of g protects objects.
void GC_Collect(int32_t generation, int32_t frame, bool use_roots);
// Full mark-and-sweep of every generation (game end).
void GC_CollectFull();
// Starts the worker thread, once per process.
void GC_StartThread();
// Shut-down: waits for the worker, then releases every object of the table
// without dispose calls and forgets the global object.
void GC_FreeAll();
// Waits for the worker, then puts the generations and the frame step back
// to their start.
void GC_ResetGenerations();

// Pins: objects that native code keeps outside every object for longer than
// one call (the object a for-in iterator walks, a sort's private copy of an
// array's cells). A pinned object is a root of every collection, with or
// without the other roots, until it is unpinned; pins of one object count.
// An object that leaves the object table loses its pins. Main thread only.
void GC_PinObject(QbObjectBase* object);
void GC_UnpinObject(QbObjectBase* object);
// Pins an object for a scope (nothing for null).
class GCPinScope {
  public:
    explicit GCPinScope(QbObjectBase* object) : m_object(object) { GC_PinObject(object); }
    ~GCPinScope() { GC_UnpinObject(m_object); }
    GCPinScope(const GCPinScope&) = delete;
    GCPinScope& operator=(const GCPinScope&) = delete;

  private:
    QbObjectBase* m_object;
};

// Appends a non-null object to a generation's root list; unforced, only an
// object of that very generation.
void GC_AddRoot(int32_t generation, QbObjectBase* object, bool forced);
void GC_ClearRoots(int32_t generation);

// The visitors the data-structure hooks are given. An object or accessor
// value names its object; an array value names every object its elements
// reach. state: the generation record (gather), the collector's mark state
// (mark).
void GC_GatherValue(const RValue& value, void* generation_record);
void GC_MarkValue(const RValue& value, void* mark_state);

// The object's callable "dispose" member, or unset: only a plain object
// without slot array whose dispose method has not been called yet has one.
RValue GC_GetDisposeMethod(QbObjectBase* object);
