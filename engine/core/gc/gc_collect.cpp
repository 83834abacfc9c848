// Generational collections, the frame step that chooses them, and the full
// collection of the game end.
#include <algorithm>

#include "engine/core/gc/gc.h"
#include "engine/core/gc/gc_internal.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/owned_value.h"

namespace {

// Kept between generational collections: resized only when the object
// table's capacity changes.
GCMarkState s_mark;

struct PendingDispose {
    QbObjectBase* object;
    OwnedValue method;
};
std::vector<PendingDispose> s_pending;

// ---- Dispose methods -------------------------------------------------------------

// Unreached plain objects of the swept generations that have a dispose
// method to call: they are marked, with everything they reach, so that the
// method finds them whole; it runs once the sweep is over.
void KeepDisposables(GCMarkState& mark, int32_t lowest, int32_t highest, int32_t generation) {
    if (!g_GCDisposeAllowed || g_ObjectModelHooks.find_dispose == nullptr) return;
    const ObjectTable& table = g_ObjectTable;
    for (int32_t i = std::max(lowest, 0); i <= highest && i < table.capacity; ++i) {
        if ((i & 31) == 0 && i + 31 <= highest && mark.bits[size_t(i) >> 5] == ~0u) {
            i += 31;
            continue;
        }
        QbObjectBase* object = table.entries[i];
        if (object == nullptr || GCMark_IsSet(mark, i) || object->generation > generation) continue;
        RValue method = GC_GetDisposeMethod(object);
        if (method.Kind() == VALUE_UNSET) continue;
        s_pending.push_back({object, OwnedValue::Adopt(&method)});
        GCMark_Object(mark, object, true);
    }
}

// Each kept object's dispose method runs once, with the object as self.
void RunDisposeMethods() {
    std::vector<PendingDispose> pending;
    pending.swap(s_pending);
    for (PendingDispose& p : pending) {
        p.object->flags |= kObjectFlagDisposeCalled;
        if (g_ObjectModelHooks.call_method != nullptr)
            g_ObjectModelHooks.call_method(p.object, &p.method.Value());
    }
}

// Object_Free without its dispose lookup: the sweep has settled dispose
// methods before it starts.
void FreeQuietly(QbObjectBase* object) {
    const bool allowed = g_GCDisposeAllowed;
    g_GCDisposeAllowed = false;
    Object_Free(object, false);
    g_GCDisposeAllowed = allowed;
}

// ---- Sweep -----------------------------------------------------------------------

struct Sweep {
    GCGeneration& record;
    int32_t generation;
    int32_t live_at_start;
    int64_t passed = 0;

    // One entry whose mark bit is clear, or which is marked (set).
    void Entry(int32_t index, bool marked) {
        if (marked) {
            ++passed;
            return;
        }
        QbObjectBase* object = g_ObjectTable.entries[index];
        if (object == nullptr) return;
        ++passed;
        if (object->generation > generation || GC_IsLiveInstance(object)) return;
        if (object->table_index != index) {
            g_DebugConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", object->table_index,
                                   index);
            // Released from where it was found, so that no entry keeps it.
            object->table_index = index;
        }
        // A retired instance's destructor reaches the room's lists: never on
        // the worker.
        if (object->object_kind == kObjectKindFunction || object->object_kind == kObjectKindInstance ||
            !g_GCThreaded) {
            FreeQuietly(object);
        } else {
            GCWorker_Add(object);
        }
        ++record.last_unreachable;
    }

    // Scans the bits from the word of `lowest` up to `highest`: whole words
    // first (a fully marked word at once), then the bits of a last partial
    // word. Stops once every live object has been passed.
    void Run(const GCMarkState& mark, int32_t lowest, int32_t highest) {
        const int32_t last_word = highest >> 5;
        const bool last_word_whole = (highest & 31) == 31;
        int32_t word = lowest >> 5;
        for (; word < last_word || (word == last_word && last_word_whole); ++word) {
            const uint32_t bits = mark.bits[size_t(word)];
            if (bits == ~0u) {
                passed += 32;
                continue;
            }
            for (int32_t b = 0; b < 32; ++b)
                Entry(word * 32 + b, ((bits >> b) & 1u) != 0);
            if (passed >= live_at_start) return;
        }
        if (word == last_word && !last_word_whole) {
            const uint32_t bits = mark.bits[size_t(word)];
            for (int32_t b = 0; b <= (highest & 31); ++b)
                Entry(word * 32 + b, ((bits >> b) & 1u) != 0);
        }
    }
};

// ---- After the sweep ----------------------------------------------------------------

// The remembered sets of generations g - 2 .. 0 move up one generation, as
// their objects do in the compaction.
void MoveRememberedSetsUp(int32_t generation) {
    for (int32_t h = generation - 2; h >= 0; --h) {
        GCRememberedSet& from = g_GCGenerations[h].remembered;
        GCRememberedSet& to = g_GCGenerations[h + 1].remembered;
        from.ForEach([&](QbObjectBase* const& object, QbObjectBase*&) { to.Add(object); });
        from.Empty();
    }
}

// Generation 2 and 3 collections: objects below g - 1 rise one generation,
// the live objects move to the front of the table, and every generation's
// index range is rebuilt.
void Compact(int32_t generation, int32_t capacity) {
    for (GCGeneration& record : g_GCGenerations) {
        record.lowest_index = INT32_MAX;
        record.highest_index = -1;
    }
    QbObjectBase** entries = g_ObjectTable.entries;
    int32_t placed = -1;
    for (int32_t i = 0; i < capacity; ++i) {
        QbObjectBase* object = entries[i];
        if (object == nullptr) continue;
        if (object->generation < generation - 1) ++object->generation;
        int32_t at = i;
        for (int32_t free = placed + 1; free < i; ++free) {
            if (entries[free] == nullptr) {
                entries[free] = object;
                entries[i] = nullptr;
                object->table_index = at = free;
                break;
            }
        }
        placed = at;
        g_GCGenerations[std::clamp(object->generation, 0, kGCOldestGeneration)].NoteIndex(at);
    }
}

void UpdateStatistics(GCGeneration& record, int32_t generation, int32_t frame, uint32_t maximum_age,
                      int64_t start) {
    const int32_t marked = g_GCMarkCount;
    const int32_t unreachable = record.last_unreachable;
    if (record.last_frame == -1) {
        record.baseline_marked = marked;
        record.deepest_since = generation;
    } else {
        if (frame > record.last_frame + 1) record.deepest_since = generation;
        for (int32_t h = generation + 1; h < kGCGenerations; ++h) {
            if (g_GCGenerations[h].last_frame <= record.last_frame) continue;
            record.baseline_marked = marked;
            // A reference collection that found no garbage leaves a ratio of
            // 0: the frame step then escalates only on growth and on age.
            record.reference_ratio = marked != 0 ? float(unreachable) / float(marked) : 4096.0f;
            record.previous_age = record.maximum_age;
            record.deepest_since = h;
        }
    }
    record.maximum_age = int32_t(maximum_age);
    record.last_frame = frame;
    record.last_marked = marked;
    record.last_marked_own = g_GCMarkCountOwn;
    record.elapsed = uint64_t(Timing_Time() - start);
}

} // namespace

// ---- One generational collection ---------------------------------------------------

void GC_Collect(int32_t generation, int32_t frame, bool use_roots) {
    if (!g_GCEnabled || generation < 0 || generation > kGCOldestGeneration) return;
    ++g_GCCollectionCounter;
    if (g_GCThreaded) GCWorker_Drain();
    g_GCThreaded = g_GCThreadedRequested && GCWorker_Running();

    const int64_t start = Timing_Time();
    GCGeneration& record = g_GCGenerations[generation];
    const int32_t capacity = g_ObjectTable.capacity;
    const int32_t live = g_ObjectTable.count;
    GCMark_Begin(s_mark, capacity, generation);

    GC_ClearRoots(generation);
    for (QbObjectBase* pinned : GC_PinnedObjects())
        GC_AddRoot(generation, pinned, true);
    if (use_roots) {
        GC_AddRoot(generation, g_GlobalObject, true);
        for (int i = 0; i < g_GCInstances.Capacity(); ++i) {
            if (g_GCInstances.IsUsed(i) && GC_IsLiveInstance(g_GCInstances.ValueAt(i)))
                GC_AddRoot(generation, g_GCInstances.ValueAt(i), true);
        }
        if (g_GCDataStructureHooks.gather != nullptr) g_GCDataStructureHooks.gather(GC_GatherValue, &record);
    }

    g_GCMarkCount = g_GCMarkCountOwn = 0;
    uint32_t maximum_age = 0;
    // Marking changes no remembered set.
    record.remembered.ForEach([&](QbObjectBase* const& object, QbObjectBase*&) {
        if (object->generation == generation)
            maximum_age = std::max(maximum_age, g_GCCollectionCounter - object->creation_stamp);
        GCMark_Object(s_mark, object, true);
    });
    for (size_t i = 0; i < record.roots.size(); ++i)
        GCMark_Object(s_mark, record.roots[i], true);

    int32_t lowest = INT32_MAX, highest = -1;
    for (int32_t h = 0; h <= generation; ++h) {
        lowest = std::min(lowest, g_GCGenerations[h].lowest_index);
        highest = std::max(highest, g_GCGenerations[h].highest_index);
    }
    highest = std::min(highest, capacity - 1);
    lowest = std::max(lowest, 0);

    record.last_unreachable = 0;
    if (lowest <= highest) {
        const int32_t marked = g_GCMarkCount, own = g_GCMarkCountOwn;
        KeepDisposables(s_mark, lowest, highest, generation);
        g_GCMarkCount = marked;
        g_GCMarkCountOwn = own;
        record.last_unreachable = int32_t(s_pending.size());
        Sweep sweep{record, generation, live};
        sweep.Run(s_mark, lowest, highest);
    }
    if (g_GCThreaded) GCWorker_Submit();

    MoveRememberedSetsUp(generation);
    if (generation >= 2) Compact(generation, capacity);
    UpdateStatistics(record, generation, frame, maximum_age, start);
    RunDisposeMethods();
}

// ---- The frame step -------------------------------------------------------------------

namespace {

constexpr int32_t kMinimumMarked = 200;        // marked objects before any escalation
constexpr float kUnreachableRatioLimit = 4.0f; // upper bound of the unreachable ratio
constexpr float kReferenceFraction = 0.5f;     // of the reference ratio, below which it escalates
constexpr float kReferenceGrowth = 1.1f;       // growth of the reference ratio per frame step
constexpr float kEscalatingGrowth = 2.0f;      // of marked objects, and of generation 1's time over 0's
constexpr int32_t kMaximumAge = 30;            // collections before escalating from generation 0 or 1

// The minimum counts the marked objects of the collected generations only:
// every instance is marked as a root whatever its generation, so in a room
// of a few hundred instances whose young generations hold next to nothing
// the full count alone would escalate every step, and every third or fourth
// frame would trace the whole object table to free nothing.
int32_t Escalation(int32_t current) {
    GCGeneration& record = g_GCGenerations[current];
    if (record.baseline_marked == 0 || record.last_marked_own <= kMinimumMarked) return -1;
    int32_t e = 0;
    if (float(record.last_marked) / float(record.baseline_marked) > kEscalatingGrowth) {
        e = 1;
    } else {
        if (record.reference_ratio > 0.0f) {
            const float ratio = float(record.last_unreachable) / float(record.last_marked);
            if (ratio < kUnreachableRatioLimit && ratio / record.reference_ratio < kReferenceFraction) e = 1;
            record.reference_ratio *= kReferenceGrowth;
        }
        if (e == 0 && current == 1 && g_GCGenerations[0].elapsed > 0 &&
            float(double(g_GCGenerations[1].elapsed) / double(g_GCGenerations[0].elapsed)) >
                kEscalatingGrowth) {
            e = 1;
        }
    }
    if (current < 2 && record.maximum_age > kMaximumAge) {
        e = 1;
        if (record.deepest_since > current && record.maximum_age >= record.previous_age)
            e = record.deepest_since - current + 1;
    }
    return std::min(e, 2);
}

} // namespace

void GC_FrameStep() {
    if (!g_GCEnabled) return;
    const int32_t current = g_GCCurrentGeneration;
    GC_Collect(current, g_GCFrameCounter, true);
    const int32_t e = Escalation(current);
    int32_t next = 0;
    if (e > 0) {
        next = current + e;
        if (next >= kGCGenerations) {
            GCGeneration& oldest = g_GCGenerations[kGCOldestGeneration];
            oldest.baseline_marked = oldest.last_marked;
            next = 0;
        }
    }
    g_GCCurrentGeneration = next;
    ++g_GCFrameCounter;
}

// ---- The full collection -----------------------------------------------------------

void GC_CollectFull() {
    if (!g_GCEnabled) return;
    ++g_GCCollectionCounter;
    // The worker's last batch is finished before anything is marked or freed.
    GCWorker_Drain();
    const int32_t capacity = g_ObjectTable.capacity;
    GCMarkState mark;
    GCMark_Begin(mark, capacity, kGCGenerations);
    g_GCMarkCount = 0;
    GCMark_Roots(mark);
    KeepDisposables(mark, 0, capacity - 1, kGCOldestGeneration);
    for (int32_t i = 0; i < capacity; ++i) {
        QbObjectBase* object = g_ObjectTable.entries[i];
        if (object != nullptr && !GCMark_IsSet(mark, i) && !GC_IsLiveInstance(object)) FreeQuietly(object);
    }
    RunDisposeMethods();
}
