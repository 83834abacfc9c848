// Services between the data structures and the rest of the engine: the
// collector's scan of every table, maps built from (key, number, text)
// triples for asynchronous results (callable from any thread), a few map and
// queue operations by id, and the release of every structure at shut-down.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_value.h"

class CDS_Map;

// The networking layer's shared event map, -1 when none; reset by DS_FreeAll
// together with the async_load map id.
extern int32_t g_DsNetworkEventMap;

// Holding "DsMutex", every live structure of every table hands its values to
// visitor, table by table (maps, lists, stacks, queues, grids, priority
// queues) and id by id: the roots that data structures give the collector.
// Gather is the generational pass (PushGCRefs), mark the full one (MarkRefs).
void DS_GatherCollectorRoots(DsValueVisitor gather, void* gray_list);
void DS_MarkCollectorRoots(DsValueVisitor mark, void* mark_state);
// Hands both scans to the collector; called once at start-up.
void DS_InstallCollectorHooks();

// One (key, number, text) triple: the value is a string of the text when the
// text is given, else the number.
struct DsMapTriple {
    const char* key;
    double number;
    const char* text;
};

// A new map holding the triples (the first triple of a key wins), built
// without a lock and published under "DsMutex" in one step. Returns its id.
int32_t DsMap_CreateFromPairs(int32_t count, const DsMapTriple* triples);
int32_t DsMap_CreateFromPairs(std::initializer_list<DsMapTriple> triples);

// The map with that id or null, looked up under "DsMutex".
CDS_Map* GetDsMap(int32_t id);
// Adds key -> number to the map with that id; false when key is null or the
// map does not exist, true otherwise (also when the key was present).
bool DsMap_AddNumberById(int32_t id, const char* key, double number);
// ds_map_destroy: an id outside the table reports the missing structure; an
// empty slot inside it does nothing.
void DsMap_Destroy(int32_t id);
// ds_queue_dequeue into result, for ids of 0 or more.
void DsQueue_Dequeue(int32_t id, RValue* result);
// ds_queue_size; 0 for a negative id or a missing queue (which is reported).
int32_t DsQueue_Size(int32_t id);

// Destroys every data structure; ids are handed out from 0 again, the
// tables keep their counts and capacities, and the async_load and network
// event map ids become -1.
void DS_FreeAll();
