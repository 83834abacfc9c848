// Filling maps and lists by id from native code: the asynchronous events of
// networking and the platform layer build their result maps here, and
// compiled game code adds map pairs through DsMap_AddValueById. Keys are
// strings made from the C texts passed in; an existing key keeps its value.
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

// Under "DsMutex", straight on the map class. True when the pair was added;
// false when the key was present or no map has that id (reported by nothing).
bool DsMap_AddStringById(int32_t map_id, const char* key, const char* value);
bool DsMap_AddRealById(int32_t map_id, const char* key, double value);
// The same with copies of any two values; a missing map is the fatal runtime
// error "Data structure with index %d, does not exist".
bool DsMap_AddValueById(int32_t map_id, const RValue* key, const RValue* value);

// Through the map and list builtins, so a missing structure gives their
// non-fatal report.
void DsMap_AddReal(int32_t map_id, const char* key, double value);
void DsMap_AddInt(int32_t map_id, const char* key, int32_t value);
void DsMap_AddInt64(int32_t map_id, const char* key, int64_t value);
void DsMap_AddString(int32_t map_id, const char* key, const char* value);
// The list id is stored marked as a nested list: the map owns the list.
void DsMap_AddList(int32_t map_id, const char* key, int32_t list_id);
void DsMap_Clear(int32_t map_id);

void DsList_AddInt64(int32_t list_id, int64_t value);
// Appends the map id marked as a nested map: the list owns the map.
void DsList_AddMap(int32_t list_id, int32_t map_id);
void DsList_Clear(int32_t list_id);
