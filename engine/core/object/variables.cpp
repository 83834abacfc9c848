/*
 * Keeps the name tables that turn variable names into slots and ids and back: global names,
 * instance names, one general list and the local names of each piece of code. Binding a compiled
 * game sizes the tables, fills them, then resolves ids into the game's own rows. Lookups by name
 * or id afterwards share the one g_Names record, whose tables are created on demand. While the
 * collector is on, the global object takes its slots from the instance names, so a global variable
 * slot has to be translated before it indexes that object.
 */
#include "engine/core/object/variables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/containers/carray.h"
#include "engine/core/containers/hash_map.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_memory.h"

// Variable_BindCompiledGame only raises these two counts, so binding a smaller game later keeps
// the larger sizes.
int32_t g_VariableGlobalCount = 0;
int32_t g_VariableInstanceCount = 0;
// When true, an id means a slot in the table its scope selects, so the same number can name
// different variables. When false, Variable_NameFromId ignores the scope and reads the general
// list alone.
bool g_VariableNewLayout = true;
VariableNameHooks g_VariableNameHooks;

namespace {

constexpr const char* kUnknownVariable = "<unknown variable>";

// Names in these arrays are released with ValueMem_Free, so an entry has to be a copy made by
// QbStrDup, not a literal or a borrowed pointer.
struct NameFree {
    void operator()(char* name) const { ValueMem_Free(name); }
};
using NameArray = cARRAY_CLASS<char, NameFree>;
using NameMap = CHashMap<const char*, int32_t, CHashMapStringKey>;

struct CodeLocals {
    std::string code_name;
    std::vector<std::string> names;
};

// Owned copies; the map's keys are copies of their own.
struct NameTables {
    NameArray* global_names = nullptr;
    NameArray* instance_names = nullptr;
    NameMap* instance_map = nullptr;
    std::vector<char*> instance_map_keys;
    std::vector<char*> general_names; // entry k has the id 100000 + k
    std::vector<CodeLocals> code_locals;
    // While the collector is on: the global object's slot of each global
    // variable slot, kSlotUnknown until first asked.
    std::vector<int32_t> global_object_slots;
};
NameTables g_Names;
// Differs from -1, which is itself a remembered answer: that global has no usable name and so no
// slot.
constexpr int32_t kSlotUnknown = -2;

void FreeNameArray(NameArray*& names) {
    if (names == nullptr) return;
    names->SetLength(0); // deletes every name held
    delete names;
    names = nullptr;
}

// The map goes first because its keys are the very pointers freed in the loop. It stays null
// afterwards until EnsureTables or Variable_Init makes another.
void FreeInstanceMap() {
    delete g_Names.instance_map;
    g_Names.instance_map = nullptr;
    for (char* key : g_Names.instance_map_keys)
        ValueMem_Free(key);
    g_Names.instance_map_keys.clear();
}

NameArray* MakeNameArray(int32_t capacity) {
    auto* names = new NameArray();
    if (capacity > 0) names->SetLength(capacity);
    return names;
}

// The tables exist from program load (empty, capacity 8).
void EnsureTables() {
    if (g_Names.global_names == nullptr) g_Names.global_names = MakeNameArray(8);
    if (g_Names.instance_names == nullptr) g_Names.instance_names = MakeNameArray(8);
    if (g_Names.instance_map == nullptr) g_Names.instance_map = new NameMap(128);
}

// The map stores the bare pointer, so the copy is also recorded in instance_map_keys, which owns
// it until FreeInstanceMap.
void MapInstanceName(const char* name, int32_t slot) {
    char* key = QbStrDup(name);
    g_Names.instance_map_keys.push_back(key);
    g_Names.instance_map->Insert(key, slot);
}

// The old text is freed before the new one is copied, so `name` must not be the pointer the slot
// already holds.
void SetName(NameArray* names, int32_t slot, const char* name) {
    if (char* old = names->Get(slot)) ValueMem_Free(old);
    names->Set(slot, QbStrDup(name));
}

// A linear scan that skips empty entries and returns the first match, so with duplicate names the
// lowest slot wins.
int32_t FindName(const NameArray* names, const char* name) {
    for (int i = 0; i < names->Length(); ++i) {
        const char* entry = names->Get(i);
        if (entry != nullptr && std::strcmp(entry, name) == 0) return i;
    }
    return -1;
}

// The map's name of a slot, searched from the last used entry back.
const char* MappedInstanceName(int32_t slot) {
    const NameMap& map = *g_Names.instance_map;
    for (int i = map.Capacity() - 1; i >= 0; --i) {
        if (map.IsUsed(i) && map.ValueAt(i) == slot) return map.KeyAt(i);
    }
    return nullptr;
}

const CodeLocals* FindCodeLocals(const char* code_name) {
    if (code_name == nullptr) return nullptr;
    for (const CodeLocals& locals : g_Names.code_locals) {
        if (locals.code_name == code_name) return &locals;
    }
    return nullptr;
}

// The text belongs to the code locals table, so the pointer dies when that table is loaded again
// or freed.
const char* LocalName(const CodeLocals* locals, int32_t n) {
    if (locals == nullptr || n < 0 || size_t(n) >= locals->names.size()) return nullptr;
    return locals->names[size_t(n)].c_str();
}

// The global object numbers its variables by the global table only while the collector is off.
// With it on, this is false even for the global object, which then shares the instance numbering.
bool UsesGlobalTable(QbObjectBase* object) {
    return object == g_GlobalObject && !g_GCEnabled;
}

// The instance-name table's slot of a name, added when new.
int32_t InstanceSlotOf(const char* name) {
    if (const int32_t* mapped = g_Names.instance_map->FindValue(name)) return *mapped;
    const int32_t slot = g_Names.instance_names->Add(QbStrDup(name));
    if (slot >= 0) MapInstanceName(name, slot);
    return slot;
}

} // namespace

// Discards every global and instance name, so slots handed out earlier no longer hold. The
// remembered global object slots are dropped with them because they index the old instance table.
// The general list and the code locals stay.
void Variable_Init(int32_t global_capacity, int32_t instance_capacity) {
    FreeNameArray(g_Names.global_names);
    FreeNameArray(g_Names.instance_names);
    FreeInstanceMap();
    g_Names.global_names = MakeNameArray(std::max(global_capacity, 0));
    g_Names.instance_names = MakeNameArray(std::max(instance_capacity, 0));
    g_Names.instance_map = new NameMap(128);
    g_Names.global_object_slots.clear();
}

void Variable_FreeNames() {
    FreeNameArray(g_Names.global_names);
    FreeNameArray(g_Names.instance_names);
    FreeInstanceMap();
    g_Names.global_object_slots.clear();
    for (char* name : g_Names.general_names)
        ValueMem_Free(name);
    g_Names.general_names.clear();
    g_Names.code_locals.clear();
}

void Variable_Finalise() {}

// For the global and self scopes this stores a name at a given slot and returns its id, so slot 7
// gives 100007. A slot outside the table's capacity is not stored there, yet the id is still
// computed from it.
int32_t Variable_DefineName(const char* name, int32_t scope, int32_t slot) {
    EnsureTables();
    if (name == nullptr) name = "";
    switch (scope) {
    case kTargetGlobal:
        if (slot >= 0 && slot < g_Names.global_names->Capacity()) SetName(g_Names.global_names, slot, name);
        // The slot now has another name, so the object slot remembered for the old one would lead
        // to the wrong variable.
        if (slot >= 0 && size_t(slot) < g_Names.global_object_slots.size())
            g_Names.global_object_slots[size_t(slot)] = kSlotUnknown;
        break;
    case kTargetSelf:
        if (slot >= 0 && slot < g_Names.instance_names->Capacity())
            SetName(g_Names.instance_names, slot, name);
        // The mapping is made even when the slot lies beyond the array, which is why
        // Variable_NameFromId falls back to the map.
        MapInstanceName(name, slot);
        // Any global may share this name and so resolve to a different slot now, hence the whole
        // memory is dropped rather than one entry.
        g_Names.global_object_slots.clear();
        break;
    // This scope defines nothing and ignores `slot`: it looks the name up among globals, then
    // instance names, then builtins. A global therefore hides an instance variable of the same
    // name.
    case kTargetSelfOrGlobal: {
        int32_t found = FindName(g_Names.global_names, name);
        if (found < 0) {
            const int32_t* mapped = g_Names.instance_map->FindValue(name);
            if (mapped != nullptr && *mapped >= 0) found = *mapped;
        }
        return found >= 0 ? kVariableIdBase + found : Variable_BuiltIn_Find(name);
    }
    default:
        break;
    }
    return kVariableIdBase + slot;
}

// Finds the name or adds it, so asking can grow a table. Variable_FindSlot picks the table in the
// same way but gives -1 for an unknown name.
int32_t Variable_SlotFromName(QbObjectBase* object, const char* name) {
    if (name == nullptr) return -1;
    EnsureTables();
    if (UsesGlobalTable(object)) {
        const int32_t found = FindName(g_Names.global_names, name);
        return found >= 0 ? found : g_Names.global_names->Add(QbStrDup(name));
    }
    return InstanceSlotOf(name);
}

// With the collector off the two numberings are the same and the slot is returned as is. With it
// on, the global's name is looked up among the instance names and added if new. If global slot 3
// is named "score" and "score" has instance slot 12, the result is 12, remembered for the next
// call.
int32_t Variable_GlobalObjectSlot(int32_t global_slot) {
    if (global_slot < 0) return -1;
    if (!g_GCEnabled) return global_slot;
    std::vector<int32_t>& slots = g_Names.global_object_slots;
    if (size_t(global_slot) < slots.size() && slots[size_t(global_slot)] != kSlotUnknown)
        return slots[size_t(global_slot)];
    EnsureTables();
    const char* name = g_Names.global_names->Get(global_slot);
    // An unnamed global gets -1 instead of an instance variable with an empty name. That answer is
    // remembered too, until Variable_DefineName names the slot.
    const int32_t slot = name != nullptr && *name != '\0' ? InstanceSlotOf(name) : -1;
    if (size_t(global_slot) >= slots.size()) slots.resize(size_t(global_slot) + 1, kSlotUnknown);
    slots[size_t(global_slot)] = slot;
    return slot;
}

int32_t Variable_FindSlot(QbObjectBase* object, const char* name) {
    if (name == nullptr) return -1;
    EnsureTables();
    if (UsesGlobalTable(object)) return FindName(g_Names.global_names, name);
    const int32_t* mapped = g_Names.instance_map->FindValue(name);
    return mapped != nullptr ? *mapped : -1;
}

int32_t Variable_InstanceSlotFromName(const char* name) {
    if (name == nullptr) return -1;
    EnsureTables();
    const int32_t* mapped = g_Names.instance_map->FindValue(name);
    return mapped != nullptr ? *mapped : -1;
}

int32_t Variable_GlobalSlotFromName(const char* name) {
    if (name == nullptr) return -1;
    EnsureTables();
    return FindName(g_Names.global_names, name);
}

const char* Variable_GlobalName(int32_t slot) {
    EnsureTables();
    return slot >= 0 && slot < g_Names.global_names->Length() ? g_Names.global_names->Get(slot) : nullptr;
}

int32_t Variable_GlobalNameCount() {
    EnsureTables();
    return g_Names.global_names->Length();
}

const char* Variable_InstanceName(int32_t slot) {
    EnsureTables();
    return slot >= 0 && slot < g_Names.instance_names->Length() ? g_Names.instance_names->Get(slot) : nullptr;
}

int32_t Variable_InstanceNameCount() {
    EnsureTables();
    return g_Names.instance_names->Length();
}

int32_t Variable_CodeLocalsCount() {
    return int32_t(g_Names.code_locals.size());
}

// `names` is written only when the table index is valid. Both pointers refer into the stored table
// and end with the next load or free.
const std::string* Variable_CodeLocalsTable(int32_t table, const std::vector<std::string>** names) {
    if (table < 0 || size_t(table) >= g_Names.code_locals.size()) return nullptr;
    *names = &g_Names.code_locals[size_t(table)].names;
    return &g_Names.code_locals[size_t(table)].code_name;
}

// Builtins win over the general list, and an unknown name is appended, so a name keeps its id
// until Variable_FreeNames. The first new name gets 100000, the second 100001, and asking for the
// first again gives 100000.
int32_t Variable_FindId(const char* name) {
    if (name == nullptr) name = "";
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    std::vector<char*>& names = g_Names.general_names;
    for (size_t k = 0; k < names.size(); ++k) {
        if (std::strcmp(names[k], name) == 0) return kVariableIdBase + int32_t(k);
    }
    names.push_back(QbStrDup(name));
    return kVariableIdBase + int32_t(names.size() - 1);
}

const char* Variable_NameFromId(const char* code_name, int32_t scope, int32_t id) {
    if (id < kVariableIdBase) return Variable_BuiltIn_Name(id);
    EnsureTables();
    const int32_t n = id - kVariableIdBase;
    if (!g_VariableNewLayout) {
        return size_t(n) < g_Names.general_names.size() ? g_Names.general_names[size_t(n)] : kUnknownVariable;
    }
    if (scope == kTargetGlobal) {
        const char* name = n < g_Names.global_names->Length() ? g_Names.global_names->Get(n) : nullptr;
        return name != nullptr ? name : kUnknownVariable;
    }
    if (scope == kTargetLocal || scope == kScopeEnclosingLocal) {
        if (const char* name = LocalName(FindCodeLocals(code_name), n)) return name;
        // With the collector on, a name missing from the code's own locals is tried once more in
        // the table of the script that the hook reports as its owner.
        if (g_GCEnabled && g_VariableNameHooks.script_owner_name != nullptr) {
            if (const char* owner = g_VariableNameHooks.script_owner_name(code_name)) {
                const std::string script_code = std::string("zal_Script_") + owner;
                if (const char* name = LocalName(FindCodeLocals(script_code.c_str()), n)) return name;
            }
        }
        return kUnknownVariable;
    }
    if (scope == kTargetSelf || scope == kScopeObjectValue || scope == kScopeGlobalChain ||
        scope > kVariableIdBase) {
        if (n < g_Names.instance_names->Length()) {
            if (const char* name = g_Names.instance_names->Get(n)) return name;
        }
        const char* mapped = MappedInstanceName(n);
        return mapped != nullptr ? mapped : kUnknownVariable;
    }
    return kUnknownVariable;
}

// Builtins are matched whatever the scope. kFindAny then tries instance, global and local names in
// that order, and the id alone doesn't tell which of them matched. Unlike Variable_FindId, nothing
// is added.
int32_t Variable_FindByName(const char* name, int32_t scope) {
    if (name == nullptr) return -1;
    EnsureTables();
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    if (scope == kFindInstance || scope == kFindAny) {
        if (const int32_t* mapped = g_Names.instance_map->FindValue(name)) return kVariableIdBase + *mapped;
    }
    if (scope == kFindGlobal || scope == kFindAny) {
        const int32_t found = FindName(g_Names.global_names, name);
        if (found >= 0) return kVariableIdBase + found;
    }
    if ((scope == kFindLocal || scope == kFindAny) &&
        g_VariableNameHooks.current_frame_code_name != nullptr) {
        if (const CodeLocals* locals = FindCodeLocals(g_VariableNameHooks.current_frame_code_name())) {
            for (size_t k = 0; k < locals->names.size(); ++k) {
                if (locals->names[k] == name) return kVariableIdBase + int32_t(k);
            }
        }
    }
    return -1;
}

// ---- Code locals -----------------------------------------------------------

namespace {

struct ImageReader {
    const uint8_t* image;
    size_t size;

    bool Word(size_t offset, uint32_t* value) const {
        // Testing the offset first keeps the unsigned subtraction from wrapping. Bytes are joined
        // lowest first, so 10 27 00 00 in hexadecimal reads as 10000.
        if (offset > size || size - offset < 4) return false;
        *value = uint32_t(image[offset]) | uint32_t(image[offset + 1]) << 8 |
                 uint32_t(image[offset + 2]) << 16 | uint32_t(image[offset + 3]) << 24;
        return true;
    }
    // A zero-terminated text wholly inside the image.
    bool Text(uint32_t offset, std::string* text) const {
        if (offset >= size) return false;
        const void* end = std::memchr(image + offset, 0, size - offset);
        if (end == nullptr) return false;
        text->assign(reinterpret_cast<const char*>(image + offset),
                     static_cast<const uint8_t*>(end) - (image + offset));
        return true;
    }
};

} // namespace

// The image holds a record count at list_offset, then for each record a local count, the offset of
// the code name and 8 bytes per local. Names are stored by their position in the record. The old
// table is cleared at once and the new one moved in only after every record was read, so a failure
// leaves no locals at all.
bool Variable_LoadCodeLocals(const uint8_t* image, size_t image_size, size_t list_offset) {
    g_Names.code_locals.clear();
    if (image == nullptr) return false;
    const ImageReader in{image, image_size};
    uint32_t count = 0;
    if (!in.Word(list_offset, &count)) return false;
    size_t at = list_offset + 4;
    std::vector<CodeLocals> table;
    for (uint32_t r = 0; r < count; ++r) {
        uint32_t local_count = 0;
        uint32_t name_offset = 0;
        CodeLocals locals;
        if (!in.Word(at, &local_count) || !in.Word(at + 4, &name_offset) ||
            !in.Text(name_offset, &locals.code_name))
            return false;
        at += 8;
        // Each local takes 8 bytes: a count beyond the image is damaged data.
        if (local_count > (image_size - std::min(at, image_size)) / 8) return false;
        locals.names.resize(local_count);
        for (uint32_t k = 0; k < local_count; ++k, at += 8) {
            uint32_t slot = 0;
            uint32_t local_name = 0;
            if (!in.Word(at, &slot) || !in.Word(at + 4, &local_name) ||
                !in.Text(local_name, &locals.names[k]))
                return false;
        }
        table.push_back(std::move(locals));
    }
    g_Names.code_locals = std::move(table);
    return true;
}

void Variable_FreeCodeLocals() {
    g_Names.code_locals.clear();
}

// ---- Binding the compiled game ---------------------------------------------

namespace {

// Rows of a table ending with a null pointer; at most `limit` are visited.
template <typename Row, typename Fn> void ForRows(Row** rows, int32_t limit, Fn&& fn) {
    if (rows == nullptr) return;
    for (int32_t k = 0; (limit < 0 || k < limit) && rows[k] != nullptr; ++k)
        fn(k, *rows[k]);
}

} // namespace

// Variable_Init has to come first: it empties the tables and sets the capacity that
// Variable_DefineName checks slots against.
void Variable_BindCompiledGame(CompiledGameLink* link) {
    g_VariableGlobalCount = std::max(g_VariableGlobalCount, link->global_count);
    g_VariableInstanceCount = std::max(g_VariableInstanceCount, link->instance_count);
    Variable_Init(g_VariableGlobalCount, g_VariableInstanceCount);
    ForRows(link->variables, link->instance_count,
            [](int32_t k, CompiledVarRef& row) { Variable_DefineName(row.name, kTargetSelf, k); });
    ForRows(link->variables, link->global_count,
            [](int32_t, CompiledVarRef& row) { g_Names.global_names->Add(QbStrDup(row.name)); });
    ForRows(link->variables, -1, [](int32_t, CompiledVarRef& row) {
        // Only rows still marked -1 are looked up among the builtins; ids already set are kept.
        if (row.id == -1) row.id = Variable_BuiltIn_Find(row.name);
    });
    // The global object is indexed by global slots or by instance slots, depending on the
    // collector, so it is sized for the larger count.
    GlobalObject_Create(std::max(g_VariableGlobalCount, g_VariableInstanceCount));
}

// Gives every variable row an id from the builtins or the general list, overwriting what it held,
// so rows with equal names share one id. Names new to the list are added in row order.
void Variable_BindCompiledGameIds(CompiledGameLink* link) {
    ForRows(link->variables, -1, [](int32_t, CompiledVarRef& row) { row.id = Variable_FindId(row.name); });
    ForRows(link->builtin_refs, -1, [](int32_t, CompiledFuncRef& row) {
        int32_t id = -1;
        // A failed search sets -1 explicitly, so the row's id doesn't depend on what the call left
        // in `id`.
        if (!Code_Function_Find(row.name, &id)) id = -1;
        row.id = id;
    });
}
