// The collector's state, what the object model tells it, and the shut-down.
#include <algorithm>
#include <vector>

#include "engine/core/gc/gc.h"
#include "engine/core/gc/gc_internal.h"
#include "engine/core/object/instance.h"

// Keeps the collector's shared records up to date between collections. The object model reports
// each new object, each store of a younger object in an older one and each object that goes away,
// and these reports update the generation records, the instance set and the pin list. Marking then
// starts from the pins and live instances, while root lists are filled through GC_AddRoot.
// Shut-down and reset both wait for the worker before they touch the shared state.
bool g_GCEnabled = false;
uint32_t g_GCCollectionCounter = 0;
bool g_GCDisposeAllowed = true;

GCGeneration g_GCGenerations[kGCGenerations];
int32_t g_GCCurrentGeneration = 0;
int32_t g_GCFrameCounter = 0;
int32_t g_GCMarkCount = 0;
int32_t g_GCMarkCountOwn = 0;
bool g_GCThreaded = true;
bool g_GCThreadedRequested = true;
GCDataStructureHooks g_GCDataStructureHooks;
GCRememberedSet g_GCInstances{kGCRememberedSetCapacity};

namespace {

// Runs during static initialisation, after the array above it has been constructed, since both are
// in one source file. GC_GatherValue and GC_AddRoot rely on each record knowing its own index.
const bool g_GenerationsNumbered = [] {
    for (int32_t g = 0; g < kGCGenerations; ++g)
        g_GCGenerations[g].number = g;
    return true;
}();

int32_t ClampGeneration(int32_t generation) {
    return std::clamp(generation, 0, kGCOldestGeneration);
}

std::vector<QbObjectBase*> s_pins;

// Drops one pin of the object (every pin when `all`); false when it had none.
bool DropPin(QbObjectBase* object, bool all) {
    bool found = false;
    // Walking from the back makes the swap removal sound: the entry moved into slot i has already
    // been checked. Dropping every A from [A, B, A] gives [A, B], then [B]. The order of the pins
    // is not kept.
    for (size_t i = s_pins.size(); i-- > 0;) {
        if (s_pins[i] != object) continue;
        s_pins[i] = s_pins.back();
        s_pins.pop_back();
        found = true;
        if (!all) break;
    }
    return found;
}

} // namespace

// ---- Pins ------------------------------------------------------------------------

void GC_PinObject(QbObjectBase* object) {
    if (object != nullptr) s_pins.push_back(object);
}

void GC_UnpinObject(QbObjectBase* object) {
    if (object != nullptr) DropPin(object, false);
}

const std::vector<QbObjectBase*>& GC_PinnedObjects() {
    return s_pins;
}

// ---- Generation records --------------------------------------------------------

void GCGeneration::NoteIndex(int32_t index) {
    lowest_index = std::min(lowest_index, index);
    highest_index = std::max(highest_index, index);
}

// INT32_MAX and -1 form an empty range, so the first NoteIndex sets both bounds: index 7 gives 7
// to 7. `number` is left alone because it is assigned only once, at start-up.
void GCGeneration::Reset() {
    remembered.Empty();
    roots.clear();
    lowest_index = INT32_MAX;
    highest_index = -1;
    last_frame = -1;
    baseline_marked = last_marked = last_marked_own = last_unreachable = 0;
    reference_ratio = 4096.0f;
    previous_age = maximum_age = deepest_since = 0;
}

// ---- What the object model tells the collector ------------------------------------

void GC_NoteNewObject(QbObjectBase* object) {
    if (object->table_index >= 0) g_GCGenerations[0].NoteIndex(object->table_index);
    if (object->object_kind == kObjectKindInstance) g_GCInstances.Add(object);
}

bool GC_IsLiveInstance(const QbObjectBase* object) {
    // The kind test must come first, as the cast is valid only for an instance.
    return object->object_kind == kObjectKindInstance && !static_cast<const CInstance*>(object)->IsRetired();
}

void GC_ForgetObject(QbObjectBase* object) {
    if (object == nullptr) return;
    // All pins go, however many there are, or marking would follow a pointer to a departed object.
    if (!s_pins.empty()) DropPin(object, true);
    const int32_t own = ClampGeneration(object->generation);
    // GC_RecordOlderToYounger files an object under its own generation or a younger one, so the
    // search stops at its own.
    for (int32_t g = 0; g <= own; ++g) {
        if (g_GCGenerations[g].remembered.Count() > 0) g_GCGenerations[g].remembered.Erase(object);
    }
    if (object->object_kind == kObjectKindInstance) g_GCInstances.Erase(object);
}

void GC_RememberInSet(int32_t generation, QbObjectBase* object) {
    if (object != nullptr) g_GCGenerations[ClampGeneration(generation)].remembered.Add(object);
}

void GC_RecordOlderToYounger(QbObjectBase* holder, QbObjectBase* stored) {
    const int32_t young = ClampGeneration(stored->generation);
    const int32_t old = ClampGeneration(holder->generation);
    // A stored object of generation 0 and a holder of generation 2 put the stored object in set 0
    // and the holder in set 1. With equal generations only the stored object is added. Neither
    // pointer may be null.
    g_GCGenerations[young].remembered.Add(stored);
    for (int32_t g = young + 1; g < old; ++g)
        g_GCGenerations[g].remembered.Add(holder);
}

// ---- Root lists -----------------------------------------------------------------

void GC_AddRoot(int32_t generation, QbObjectBase* object, bool forced) {
    if (object == nullptr || generation < 0 || generation >= kGCGenerations) return;
    GCGeneration& record = g_GCGenerations[generation];
    // A forced root is taken whatever its generation, as GC_GatherValue needs for values held in
    // data structures. Duplicates are kept.
    if (forced || object->generation == record.number) record.roots.push_back(object);
}

void GC_ClearRoots(int32_t generation) {
    if (generation >= 0 && generation < kGCGenerations) g_GCGenerations[generation].roots.clear();
}

// ---- Dispose methods -----------------------------------------------------------

RValue GC_GetDisposeMethod(QbObjectBase* object) {
    RValue method;
    RValue_SetUnset(&method);
    // Marking clears the dispose-called flag, so an object that was reached again can have its
    // method looked up once more.
    if (object == nullptr || object->object_kind != kObjectKindPlain || object->slots != nullptr ||
        (object->flags & kObjectFlagDisposeCalled) != 0 || g_ObjectModelHooks.find_dispose == nullptr) {
        return method;
    }
    if (!g_ObjectModelHooks.find_dispose(object, &method)) {
        // The hook may have written to `method` before failing, so it is released and the caller
        // still gets an unset value.
        RValue_Free(&method);
        RValue_SetUnset(&method);
    }
    return method;
}

// ---- Shut-down -------------------------------------------------------------------

void GC_FreeAll() {
    if (!g_GCEnabled) return;
    // Objects in the worker's batch have already left the table, so the loop below would not wait
    // for them.
    GCWorker_Drain();
    g_GCDisposeAllowed = false;
    ObjectTable& table = g_ObjectTable;
    // Releasing an object never adds one while dispose methods are off, so
    // every pass empties the table; the bound only guards a table whose
    // count disagrees with its entries.
    for (int32_t pass = 0; table.count > 0 && pass < 2; ++pass) {
        for (int32_t i = 0; i < table.capacity; ++i) {
            if (table.entries[i] != nullptr) Object_Free(table.entries[i], false);
        }
    }
    g_GlobalObject = nullptr;
    if (g_ObjectModelHooks.drop_prototypes != nullptr) g_ObjectModelHooks.drop_prototypes();
    g_GCDisposeAllowed = true;
}

void GC_ResetGenerations() {
    if (!g_GCEnabled) return;
    GCWorker_Drain();
    g_GCCurrentGeneration = 0;
    g_GCFrameCounter = 0;
    for (GCGeneration& record : g_GCGenerations)
        record.Reset();
}
