#include "engine/debug/debugger/debug_state.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/rvalue.h"
#include "engine/debug/debugger/debug_ds.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/rooms/room.h"

namespace {

void PackGlobal(DebugWriter* out, int32_t slot, const RValue& value) {
    out->S32(slot);
    if (g_Version2Mode) {
        const char* name = Variable_GlobalName(slot);
        out->String(name);
        g_DebugConsole->Output("Sending global name: varind:%d name:%s\n", int(slot), name != nullptr ? name : "<null>");
    }
    Debug_PackValue(out, value);
}

// The set variables of the global object: those of its slot array, then
// those of its slot map in the map's order.
void PackGlobals(DebugWriter* out) {
    QbObjectBase* global = g_GlobalObject;
    if (global == nullptr || (global->slots == nullptr && global->slot_map == nullptr)) return out->U32(0);
    const size_t count_at = out->Placeholder();
    uint32_t n = 0;
    for (int32_t slot = 0; global->slots != nullptr && slot < global->slot_count; ++slot) {
        if (global->slots[slot].Kind() == VALUE_UNSET) continue;
        PackGlobal(out, slot, global->slots[slot]);
        ++n;
    }
    if (global->slot_map != nullptr)
        global->slot_map->ForEach([&](int32_t slot, RValue* cell) {
            if (cell == nullptr || cell->Kind() == VALUE_UNSET) return;
            PackGlobal(out, slot, *cell);
            ++n;
        });
    out->Patch(count_at, n);
}

void PackInstanceList(DebugWriter* out) {
    if (g_RunRoom == nullptr) return out->U32(0);
    const size_t count_at = out->Placeholder();
    uint32_t n = 0;
    for (CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next) {
        out->U32(uint32_t(i->id));
        out->U32(uint32_t(i->object_index));
        ++n;
    }
    out->Patch(count_at, n);
}

// Every array reachable from the variables of live objects (nested arrays
// included), so that a reference from the debugger is used only while it
// still names a live array.
class ArrayIndex {
  public:
    ArrayIndex() {
        for (int32_t i = 0; i < g_ObjectTable.capacity; ++i) {
            QbObjectBase* object = g_ObjectTable.entries[i];
            if (object == nullptr) continue;
            for (int32_t s = 0; object->slots != nullptr && s < object->slot_count; ++s) Visit(object->slots[s]);
            if (object->slot_map != nullptr)
                object->slot_map->ForEach([&](int32_t, RValue* cell) {
                    if (cell != nullptr) Visit(*cell);
                });
        }
    }
    RefArray* Find(uint64_t reference) const {
        auto* array = reinterpret_cast<RefArray*>(uintptr_t(reference));
        return m_arrays.count(array) != 0 ? array : nullptr;
    }

  private:
    void Visit(const RValue& value) {
        if (value.Kind() != VALUE_ARRAY || value.arr == nullptr) return;
        if (!m_arrays.insert(value.arr).second) return;
        for (int32_t r = 0; r < value.arr->m_RowCount; ++r) {
            const RefArrayRow& row = value.arr->m_Rows[r];
            for (int32_t c = 0; c < row.m_Length; ++c) Visit(row.m_Items[c]);
        }
    }
    std::unordered_set<const RefArray*> m_arrays;
};

void PackArrayPage(DebugWriter* out, const RefArray* array, int32_t first) {
    const int32_t rows = array != nullptr ? std::max(array->m_RowCount, 0) : 0;
    int32_t k = 0;
    if (first >= 0) {
        k = std::clamp(rows - first, 0, kDebugArrayPageRows);
    } else {
        first = 0;
        k = rows <= kDebugArrayPageRows ? rows : 0;
    }
    out->U32(uint32_t(rows));
    out->U32(uint32_t(first));
    out->U32(uint32_t(k));
    for (int32_t r = first; r < first + k; ++r) {
        const RefArrayRow& row = array->m_Rows[r];
        out->U32(uint32_t(row.m_Length));
        for (int32_t c = 0; c < row.m_Length; ++c) Debug_PackValue(out, row.m_Items[c]);
    }
}

} // namespace

bool Debug_CmdState(DebugReader* request, DebugWriter* reply) {
    const int32_t flags = request->S32();
    if (request->Failed()) return false;
    reply->U32(0);
    if ((flags & kDebugSectionGlobals) != 0) PackGlobals(reply);
    else reply->U32(0);
    Debug_PackDSCounts(reply);
    if ((flags & kDebugSectionInstances) != 0) PackInstanceList(reply);
    else reply->U32(0);
    return true;
}

bool Debug_CmdArrays(DebugReader* request, DebugWriter* reply) {
    const uint32_t n = request->U32();
    if (request->Failed()) return false;
    reply->U32(n);
    const ArrayIndex live;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t reference = request->U64();
        const int32_t first = request->S32();
        if (request->Failed()) return false;
        reply->U64(reference);
        PackArrayPage(reply, live.Find(reference), first);
    }
    return true;
}
