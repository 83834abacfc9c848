/*
 * Holds the builtin variables in a fixed array, with a hash map from name to row, and separately
 * the flags of global variables. A row's index is its variable id, so the order of registration
 * decides the ids. Lookups by name go through the map and give an index, which then reaches the
 * row through Variable_BuiltIn_Entry. The flags have no room until Variable_Global_Init or
 * Variable_Global_ResizeFlags runs; before that, reads give 0 and writes are dropped.
 */
#include "engine/core/builtins/builtin_variables.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/containers/hash_map.h"
#include "engine/core/system/os_support.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_memory.h"

namespace {

BuiltinVariableEntry g_Rows[kBuiltinVariableMax];
int32_t g_RowCount = 0;
// Name -> row. Lookups compare hashes only; the key pointers are the rows'
// own name copies.
CHashMap<const char*, int32_t, CHashMapStringHashKey> g_RowByName(256);

std::vector<uint8_t> g_GlobalFlags;

} // namespace

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                          bool) {
    if (g_RowCount >= kBuiltinVariableMax) {
        ShowMessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariableEntry& row = g_Rows[g_RowCount];
    if (row.name != nullptr) ValueMem_Free(row.name); // left by an earlier run in this process
    row.name = QbStrDup(name != nullptr ? name : "");
    row.getter = getter;
    row.setter = setter;
    row.writable = setter != nullptr ? 1 : 0;
    row.global = Variable_BuiltIn_IsGlobalName(row.name) ? 1 : 0;
    // The key is the row's own copy, not the caller's pointer, as the map keeps the pointer and
    // the caller's text may not last.
    g_RowByName.Insert(row.name, g_RowCount);
    ++g_RowCount;
}

int32_t Variable_BuiltIn_Find(const char* name) {
    if (name == nullptr) return -1;
    const int32_t* row = g_RowByName.FindValue(name);
    return row != nullptr ? *row : -1;
}

const char* Variable_BuiltIn_Name(int32_t index) {
    if (index < 0 || index >= g_RowCount) return "<unknown built-in variable>";
    return g_Rows[index].name;
}

const BuiltinVariableEntry* Variable_BuiltIn_Entry(int32_t index) {
    return index >= 0 && index < g_RowCount ? &g_Rows[index] : nullptr;
}

int32_t Variable_BuiltIn_Count() {
    return g_RowCount;
}

void Variable_BuiltIn_Free() {
    // Goes over the whole array and not just the counted rows, and resets each one so that no
    // freed name pointer stays behind.
    for (BuiltinVariableEntry& row : g_Rows) {
        if (row.name != nullptr) ValueMem_Free(row.name);
        row = BuiltinVariableEntry{};
    }
    g_RowCount = 0;
    g_RowByName.Clear();
    g_GlobalFlags.clear();
    g_GlobalFlags.shrink_to_fit();
}

void Variable_Global_Init() {
    g_GlobalFlags.assign(kGlobalFlagCount, 0);
}

int32_t Variable_Global_GetFlag(int32_t id) {
    // The subtraction is done in 64 bits because a very negative id would overflow 32. Id 100005
    // is slot 5; 99999 gives -1 and is turned away.
    const int64_t slot = int64_t(id) - 100000;
    if (slot < 0 || slot >= int64_t(g_GlobalFlags.size())) return 0;
    return g_GlobalFlags[size_t(slot)];
}

void Variable_Global_SetFlag(int32_t id, bool flag) {
    const int64_t slot = int64_t(id) - 100000;
    if (slot < 0 || slot >= int64_t(g_GlobalFlags.size())) return;
    g_GlobalFlags[size_t(slot)] = flag ? 1 : 0;
}

int32_t Variable_Global_FlagCount() {
    return int32_t(g_GlobalFlags.size());
}

// Resizes the flags (a loaded game replaces them); 0 frees them.
void Variable_Global_ResizeFlags(int32_t count) {
    if (count <= 0) {
        g_GlobalFlags.clear();
        g_GlobalFlags.shrink_to_fit();
    } else {
        // Existing flags are not carried over: assign sets every entry to 0, also when the count
        // stays the same.
        g_GlobalFlags.assign(size_t(count), 0);
    }
}
