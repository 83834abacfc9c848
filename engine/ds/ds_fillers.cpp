/*
 * Adds pairs to maps and elements to lists by id, for callers in native code. Maps are reached in
 * two ways: directly on the map class with "DsMutex" held, or by building an argument array and
 * calling the builtin, which does its own locking, lookup and reporting. Lists are mostly looked
 * up with GetDsList and changed directly. Values made for a call are released afterwards, by hand
 * on the direct way and by the BuiltinArgs destructor on the other.
 */
#include "engine/ds/ds_fillers.h"

#include "engine/core/system/qb_error.h"
#include "engine/ds/ds_builtins_internal.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_value.h"

namespace {

// Argument values built on the spot for a builtin call, released afterwards.
class BuiltinArgs {
  public:
    explicit BuiltinArgs(int32_t id) { RValue_SetReal(&m_values[0], id); }
    BuiltinArgs(int32_t id, const char* key) : BuiltinArgs(id) { RValue_SetString(&m_values[1], key); }
    // Releases the result too, since the builtin may have written one that the caller never looks
    // at.
    ~BuiltinArgs() {
        for (RValue& value : m_values)
            RValue_Free(&value);
        RValue_Free(&m_result);
    }
    BuiltinArgs(const BuiltinArgs&) = delete;
    BuiltinArgs& operator=(const BuiltinArgs&) = delete;

    RValue& operator[](int i) { return m_values[i]; }

    // The two null pointers fill parameters that the builtins called from this code do not use.
    void Call(BuiltinFunction function, int argc) { function(m_result, nullptr, nullptr, argc, m_values); }

  private:
    // Three slots are enough for the longest call made here: id, key and value.
    RValue m_values[3];
    RValue m_result;
};

void AddThroughBuiltin(int32_t map_id, const char* key, const RValue& value) {
    BuiltinArgs args(map_id, key);
    args[2] = value;
    args.Call(F_DsMapAdd, 3);
}

bool AddByIdUnchecked(int32_t map_id, const RValue& key, const RValue& value) {
    // The lock covers both the lookup and the Add, so a destroy through the map builtin cannot
    // come between them.
    DsMutexGuard lock;
    CDS_Map* map = g_DsMaps.Get(map_id);
    return map != nullptr && map->Add(key, value);
}

} // namespace

bool DsMap_AddStringById(int32_t map_id, const char* key, const char* value) {
    RValue key_value, text;
    RValue_SetString(&key_value, key);
    RValue_SetString(&text, value);
    bool added = AddByIdUnchecked(map_id, key_value, text);
    // The temporaries are released whether or not the pair was added.
    RValue_Free(&key_value);
    RValue_Free(&text);
    return added;
}

bool DsMap_AddRealById(int32_t map_id, const char* key, double value) {
    RValue key_value;
    RValue_SetString(&key_value, key);
    bool added = AddByIdUnchecked(map_id, key_value, RValue(value));
    RValue_Free(&key_value);
    return added;
}

bool DsMap_AddValueById(int32_t map_id, const RValue* key, const RValue* value) {
    DsMutexGuard lock;
    CDS_Map* map = g_DsMaps.Get(map_id);
    if (map == nullptr) {
        QbError("Data structure with index %d, does not exist", map_id);
        return false;
    }
    return map->Add(*key, *value);
}

void DsMap_AddReal(int32_t map_id, const char* key, double value) {
    AddThroughBuiltin(map_id, key, RValue(value));
}

void DsMap_AddInt(int32_t map_id, const char* key, int32_t value) {
    AddThroughBuiltin(map_id, key, RValue(static_cast<double>(value)));
}

void DsMap_AddInt64(int32_t map_id, const char* key, int64_t value) {
    // The value keeps its integer kind; as a double, 9007199254740993 would be rounded.
    AddThroughBuiltin(map_id, key, RValue::Int64(value));
}

void DsMap_AddString(int32_t map_id, const char* key, const char* value) {
    BuiltinArgs args(map_id, key);
    RValue_SetString(&args[2], value);
    args.Call(F_DsMapAdd, 3);
}

void DsMap_AddList(int32_t map_id, const char* key, int32_t list_id) {
    BuiltinArgs args(map_id, key);
    // F_DsMapAddList accepts only a plain number naming a live list, so the list must exist before
    // this call.
    RValue_SetReal(&args[2], list_id);
    args.Call(F_DsMapAddList, 3);
}

void DsMap_Clear(int32_t map_id) {
    BuiltinArgs args(map_id);
    args.Call(F_DsMapClear, 1);
}

void DsList_AddInt64(int32_t list_id, int64_t value) {
    if (CDS_List* list = GetDsList(list_id)) list->Add(RValue::Int64(value));
}

void DsList_AddMap(int32_t list_id, int32_t map_id) {
    CDS_List* list = GetDsList(list_id);
    if (list == nullptr) return;
    // The id is appended as a plain number first and then marked in place. If the list had 3
    // elements, Size() is now 4 and position 3 is the one to mark.
    list->Add(RValue(static_cast<double>(map_id)));
    BuiltinArgs args(list_id);
    RValue_SetReal(&args[1], list->Size() - 1);
    args.Call(F_DsListMarkAsMap, 2);
}

void DsList_Clear(int32_t list_id) {
    if (CDS_List* list = GetDsList(list_id)) list->Clear();
}
