#include "engine/debug/debugger/debug_state.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/rvalue.h"
#include "engine/debug/debugger/debug_ds.h"
#include "engine/debug/debugger/debug_structure.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/rooms/room.h"

namespace {

// A global under its number: a global variable slot, or 100000 + the global
// object's own slot for a property that is no game global (named then from
// the instance-name table, and always sent).
void PackGlobal(DebugWriter* out, int32_t slot, const RValue& value) {
    out->S32(slot);
    if (g_Version2Mode) {
        if (Debug_GlobalNameUnsent(slot)) {
            const char* name = slot < kVariableIdBase ? Variable_GlobalName(slot)
                                                      : Variable_NameFromId(nullptr, kTargetSelf, slot);
            out->String(name);
            g_DebugConsole->Output("Sending global name: varind:%d name:%s\n", int(slot),
                                   name != nullptr ? name : "<null>");
        } else {
            out->U32(0);
        }
    }
    Debug_PackValue(out, value);
}

// The set variables of the global object. While the collector is off: those
// of its slot array, then those of its slot map in the map's order. While it
// is on the map holds the game's globals under their names' slots beside the
// script runtime's properties: the globals go first by global slot, then
// every other set property in the map's order.
void PackGlobals(DebugWriter* out) {
    QbObjectBase* global = g_GlobalObject;
    if (global == nullptr || (global->slots == nullptr && global->slot_map == nullptr)) return out->U32(0);
    const size_t count_at = out->Placeholder();
    uint32_t n = 0;
    auto pack = [&](int32_t slot, const RValue* cell) {
        if (cell == nullptr || cell->Kind() == VALUE_UNSET) return;
        PackGlobal(out, slot, *cell);
        ++n;
    };
    if (!g_GCEnabled) {
        for (int32_t slot = 0; global->slots != nullptr && slot < global->slot_count; ++slot)
            pack(slot, &global->slots[slot]);
        if (global->slot_map != nullptr) global->slot_map->ForEach(pack);
        out->Patch(count_at, n);
        return;
    }
    std::unordered_set<int32_t> held;
    const int32_t globals = std::max(g_VariableGlobalCount, Variable_GlobalNameCount());
    for (int32_t slot = 0; slot < globals; ++slot) {
        const int32_t own = Variable_GlobalObjectSlot(slot);
        if (own < 0 || global->slot_map == nullptr) continue;
        held.insert(own);
        pack(slot, global->slot_map->FindCell(own));
    }
    if (global->slot_map != nullptr)
        global->slot_map->ForEach([&](int32_t slot, RValue* cell) {
            if (held.count(slot) == 0) pack(kVariableIdBase + slot, cell);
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

enum class FieldForm { U32, F32, S32, FLAG };

struct InstanceField {
    const char* name;
    int32_t index;
    FieldForm form;
    bool physics;
    bool version2;
};

constexpr InstanceField kInstanceFields[] = {
#define DEBUG_FIELD(name, index, form) {name, index, FieldForm::form, false, false},
#define DEBUG_PHYSICS_FIELD(name, index, form) {name, index, FieldForm::form, true, false},
#define DEBUG_LAYER_FIELD(name, index, form) {name, index, FieldForm::form, false, true},
#include "engine/debug/debugger/debug_instance_fields.inc"
#undef DEBUG_FIELD
#undef DEBUG_PHYSICS_FIELD
#undef DEBUG_LAYER_FIELD
};

// A builtin variable of the instance as a number; 0 when it gives no number.
double ReadBuiltin(CInstance* instance, const InstanceField& field) {
    const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(field.name));
    if (entry == nullptr || entry->getter == nullptr) return 0;
    RValue value;
    value.kind = VALUE_UNSET;
    if (!entry->getter(instance, field.index < 0 ? ARRAY_INDEX_NONE : field.index, &value)) return 0;
    double number = 0;
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
        number = RValue_GetReal(&value);
        break;
    default:
        break;
    }
    RValue_Free(&value);
    return number;
}

void PackField(DebugWriter* out, FieldForm form, double value) {
    switch (form) {
    case FieldForm::U32:
        return out->U32(uint32_t(int64_t(value)));
    case FieldForm::S32:
        return out->S32(int32_t(int64_t(value)));
    case FieldForm::FLAG:
        return out->U32(value != 0 ? 1 : 0);
    case FieldForm::F32:
        return out->F32(float(value));
    }
}

// The set variables of the instance, each id the slot plus 100000.
void PackInstanceVariables(DebugWriter* out, CInstance* instance) {
    const size_t count_at = out->Placeholder();
    uint32_t n = 0;
    auto pack = [&](int32_t slot, const RValue& value) {
        if (value.Kind() == VALUE_UNSET) return;
        out->S32(slot + kVariableIdBase);
        Debug_PackValue(out, value);
        ++n;
    };
    for (int32_t slot = 0; instance->slots != nullptr && slot < instance->slot_count; ++slot)
        pack(slot, instance->slots[slot]);
    if (instance->slot_map != nullptr)
        instance->slot_map->ForEach([&](int32_t slot, RValue* cell) {
            if (cell != nullptr) pack(slot, *cell);
        });
    out->Patch(count_at, n);
}

void PackInstanceRecord(DebugWriter* out, CInstance* instance) {
    for (const InstanceField& field : kInstanceFields) {
        if (field.version2 && !g_Version2Mode) continue;
        const double value = field.physics && instance->physics_object == nullptr ? 0 : ReadBuiltin(instance, field);
        PackField(out, field.form, value);
    }
    PackInstanceVariables(out, instance);
}

} // namespace

int32_t Debug_InstanceFieldCount() {
    return int32_t(std::size(kInstanceFields));
}

bool Debug_CmdInstanceBuiltins(DebugReader* request, DebugWriter* reply) {
    const uint32_t n = request->U32();
    if (request->Failed()) return false;
    reply->U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t id = request->S32();
        if (request->Failed()) return false;
        reply->U32(uint32_t(id));
        CInstance* instance = id >= 0 ? Instance_FindById(id) : nullptr;
        if (instance == nullptr) {
            reply->U32(0);
            continue;
        }
        reply->U32(1);
        PackInstanceRecord(reply, instance);
    }
    return true;
}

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
