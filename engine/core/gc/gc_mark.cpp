// Marking: depth-first over a work list of its own, so that reference chains
// of any length cost no thread stack. Arrays are traced too (an object held
// only in an array element is reachable); an array is walked once per
// collection however many values share it.
#include <algorithm>

#include "engine/core/gc/gc_internal.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_text.h"

namespace {

// The visit mark of this collection's marking: an array whose mark equals it
// has been walked already.
uint64_t s_arrayMark = 0;

// True the first time an array is met in this collection.
bool FirstVisit(RefArray* array) {
    if (array->m_VisitMark == s_arrayMark) return false;
    array->m_VisitMark = s_arrayMark;
    return true;
}

// Work items: an object, or an array with the low bit set (both are at
// least 8-byte aligned).
std::vector<uintptr_t> s_work;

void Visit(GCMarkState& state, QbObjectBase* object, bool forced) {
    if (!forced && object->generation > state.max_generation) return;
    if (object->mark_stamp >= g_GCCollectionCounter) return;
    object->mark_stamp = g_GCCollectionCounter;
    ++g_GCMarkCount;
    if (object->generation <= state.max_generation) ++g_GCMarkCountOwn;
    object->flags &= ~kObjectFlagDisposeCalled;
    const int32_t index = object->table_index;
    if (index >= 0 && index < state.bit_count) state.bits[size_t(index) >> 5] |= 1u << (index & 31);
    s_work.push_back(reinterpret_cast<uintptr_t>(object));
}

void VisitValue(GCMarkState& state, const RValue& value) {
    const uint32_t kind = value.Kind();
    if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) {
        if (value.obj != nullptr) Visit(state, value.obj, false);
    } else if (kind == VALUE_ARRAY && value.arr != nullptr && FirstVisit(value.arr)) {
        s_work.push_back(reinterpret_cast<uintptr_t>(value.arr) | 1u);
    }
}

template <typename Fn> void ForEachElement(const RefArray* array, Fn&& fn) {
    for (int32_t r = 0; r < array->m_RowCount; ++r) {
        const RefArrayRow& row = array->m_Rows[r];
        for (int32_t c = 0; c < row.m_Length; ++c)
            fn(row.m_Items[c]);
    }
}

// Values are visited in batches: the objects a batch names are fetched
// ahead, then visited in order. Variables and elements mostly name objects
// that are passed over (older, or marked already), so their visits wait on
// memory far more than they compute.
constexpr int kBatch = 32;

struct Batch {
    const RValue* values[kBatch];
    int count = 0;

    void Flush(GCMarkState& state) {
        for (int k = 0; k < count; ++k) {
            const uint32_t kind = values[k]->Kind();
            if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && values[k]->obj != nullptr)
                __builtin_prefetch(&values[k]->obj->generation);
        }
        for (int k = 0; k < count; ++k)
            VisitValue(state, *values[k]);
        count = 0;
    }
    // `value` joins the batch, whose values are visited once it is full.
    void Add(GCMarkState& state, const RValue* value) {
        values[count++] = value;
        if (count == kBatch) Flush(state);
    }
};

// Function object, prototype, enclosing scope, slot map, slot array.
void Trace(GCMarkState& state, QbObjectBase* object) {
    if (object->object_kind == kObjectKindFunction) {
        const auto* function = static_cast<const CScriptRef*>(object);
        VisitValue(state, function->scope);
        VisitValue(state, function->bound_self);
    }
    if (object->prototype != nullptr) Visit(state, object->prototype, false);
    // A call's locals object reaches the scope its function captured
    // through this link alone once the function itself is gone.
    if (object->enclosing_scope != nullptr) Visit(state, object->enclosing_scope, false);
    Batch batch;
    if (const CVariableSlotMap* map = object->slot_map) {
        // The map's entries in slot order, each cell fetched as it is met;
        // the walk ends at the last entry.
        for (int i = 0, left = map->Count(); left > 0 && i < map->Capacity(); ++i) {
            if (!map->IsUsed(i)) continue;
            --left;
            const RValue* cell = map->ValueAt(i);
            __builtin_prefetch(cell);
            batch.Add(state, cell);
        }
    }
    for (int32_t i = 0; object->slots != nullptr && i < object->slot_count; ++i)
        batch.Add(state, &object->slots[i]);
    batch.Flush(state);
}

void Drain(GCMarkState& state) {
    while (!s_work.empty()) {
        const uintptr_t item = s_work.back();
        s_work.pop_back();
        if ((item & 1u) != 0) {
            Batch batch;
            ForEachElement(reinterpret_cast<const RefArray*>(item & ~uintptr_t{1}),
                           [&](const RValue& element) { batch.Add(state, &element); });
            batch.Flush(state);
        } else {
            Trace(state, reinterpret_cast<QbObjectBase*>(item));
        }
    }
}

} // namespace

void GCMark_Begin(GCMarkState& state, int32_t capacity, int32_t max_generation) {
    const size_t words = (size_t(capacity) + 31) / 32;
    if (state.bits.size() != words)
        state.bits.assign(words, 0u);
    else
        std::fill(state.bits.begin(), state.bits.end(), 0u);
    state.bit_count = capacity;
    state.max_generation = max_generation;
    s_arrayMark = Value_NewVisitMark();
}

void GCMark_Object(GCMarkState& state, QbObjectBase* object, bool forced) {
    if (object == nullptr) return;
    Visit(state, object, forced);
    Drain(state);
}

void GCMark_Roots(GCMarkState& state) {
    GCMark_Object(state, g_GlobalObject, true);
    for (int i = 0; i < g_GCInstances.Capacity(); ++i) {
        if (g_GCInstances.IsUsed(i) && GC_IsLiveInstance(g_GCInstances.ValueAt(i)))
            GCMark_Object(state, g_GCInstances.ValueAt(i), true);
    }
    for (QbObjectBase* pinned : GC_PinnedObjects())
        GCMark_Object(state, pinned, true);
    if (g_GCDataStructureHooks.mark != nullptr) g_GCDataStructureHooks.mark(GC_MarkValue, &state);
}

void GC_MarkValue(const RValue& value, void* mark_state) {
    auto& state = *static_cast<GCMarkState*>(mark_state);
    VisitValue(state, value);
    Drain(state);
}

void GC_GatherValue(const RValue& value, void* generation_record) {
    const int32_t generation = static_cast<GCGeneration*>(generation_record)->number;
    const uint32_t kind = value.Kind();
    if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) {
        GC_AddRoot(generation, value.obj, true);
        return;
    }
    if (kind != VALUE_ARRAY || value.arr == nullptr || !FirstVisit(value.arr)) return;
    // The objects of an array (and of the arrays inside it) are roots.
    static std::vector<const RefArray*> arrays;
    arrays.assign(1, value.arr);
    while (!arrays.empty()) {
        const RefArray* array = arrays.back();
        arrays.pop_back();
        ForEachElement(array, [&](const RValue& element) {
            const uint32_t k = element.Kind();
            if (k == VALUE_OBJECT || k == VALUE_ACCESSOR) {
                GC_AddRoot(generation, element.obj, true);
            } else if (k == VALUE_ARRAY && element.arr != nullptr && FirstVisit(element.arr)) {
                arrays.push_back(element.arr);
            }
        });
    }
}
