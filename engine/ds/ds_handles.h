// The six handle tables of data structures. Scripts hold a structure's id,
// an index into its kind's table. Only the map table is shared with other
// threads: every use of it, and of any map, holds "DsMutex".
#pragma once

#include <cstdint>

#include "engine/ds/ds_handle_table.h"

class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

// Type numbers of ds_exists (the script constants ds_type_map ... ds_type_priority).
enum DsType : int32_t {
    DS_TYPE_MAP = 1,
    DS_TYPE_LIST = 2,
    DS_TYPE_STACK = 3,
    DS_TYPE_QUEUE = 4,
    DS_TYPE_GRID = 5,
    DS_TYPE_PRIORITY = 6,
};

// The tables outlive static destruction: structures still held at an exit
// that bypasses the shut-down (a fatal error) stay reachable.
extern DsHandleTable<CDS_Map>& g_DsMaps;
extern DsHandleTable<CDS_List>& g_DsLists;
extern DsHandleTable<CDS_Stack>& g_DsStacks;
extern DsHandleTable<CDS_Queue>& g_DsQueues;
extern DsHandleTable<CDS_Grid>& g_DsGrids;
extern DsHandleTable<CDS_Priority>& g_DsPriorities;

// New ids: the lowest free slot, else the count. DsMap_NewId holds "DsMutex".
int32_t DsList_NewId();
int32_t DsMap_NewId();

// Creation functions for other subsystems and compiled game code.
int32_t DsList_Create();
int32_t DsMap_Create();                     // under "DsMutex", 256 buckets
int32_t DsMap_CreateSized(int32_t buckets); // ds_map_create with a size
int32_t DsStack_Create();
int32_t DsQueue_Create();
int32_t DsGrid_Create(int32_t width, int32_t height);
int32_t DsPriority_Create();

// Destruction by id: the structure is deleted (with what it owns) and its id
// becomes free. False when the id is not live.
bool DsList_Destroy(int32_t id);
bool DsMap_DestroyId(int32_t id); // under "DsMutex"
bool DsStack_Destroy(int32_t id);
bool DsQueue_Destroy(int32_t id);
bool DsGrid_Destroy(int32_t id);
bool DsPriority_Destroy(int32_t id);

// The message every lookup of an absent structure reports (non-fatal).
constexpr const char* kDsMissingMessage = "Data structure with index does not exist.";
void DS_ReportMissing();

// The list with this id; otherwise reports the missing structure and gives null.
CDS_List* GetDsList(int32_t id);

// Table access for the debugger, the collector and loaders: the slot array,
// with the table's count written through count.
CDS_Grid** DsGrid_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Stack** DsStack_GetTable(int32_t* count);

// Live structures per kind (no lock; read by debug_event "ResourceCounts").
int32_t DS_CountGrids();
int32_t DS_CountLists();
int32_t DS_CountMaps();
int32_t DS_CountPriorities();
int32_t DS_CountQueues();
int32_t DS_CountStacks();

// ds_exists: true when type is 1..6 and id is live in that kind's table.
// Holds "DsMutex" for every kind.
bool DS_Exists(int32_t id, int32_t type);
