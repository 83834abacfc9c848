/*
 * Turns script ids into structures of six kinds through one slot table per kind. Creation puts a
 * new object in the lowest free slot; destruction empties the slot and deletes the object, so ids
 * are reused: with 0, 1 and 2 live, destroying 1 makes the next two creations return 1 and 3.
 * Creation, destruction and DS_Exists lock; GetDsList, the table getters and the counts leave
 * locking to the caller.
 */
#include "engine/ds/ds_handles.h"

#include "engine/core/system/error_report.h"
#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_priority.h"
#include "engine/ds/ds_queue.h"
#include "engine/ds/ds_stack.h"
#include "engine/ds/ds_value.h"

DsHandleTable<CDS_Map>& g_DsMaps = *new DsHandleTable<CDS_Map>;
DsHandleTable<CDS_List>& g_DsLists = *new DsHandleTable<CDS_List>;
DsHandleTable<CDS_Stack>& g_DsStacks = *new DsHandleTable<CDS_Stack>;
DsHandleTable<CDS_Queue>& g_DsQueues = *new DsHandleTable<CDS_Queue>;
DsHandleTable<CDS_Grid>& g_DsGrids = *new DsHandleTable<CDS_Grid>;
DsHandleTable<CDS_Priority>& g_DsPriorities = *new DsHandleTable<CDS_Priority>;

// Creations and destructions of every kind take "DsMutex" (it is
// re-entrant and uncontended on the main thread), so that the collector,
// which scans all six tables under it, never meets a table mid-change.

int32_t DsList_NewId() {
    DsMutexGuard lock;
    // The id is not reserved: until the caller fills the slot, another call or DsList_Create gets
    // the same id.
    return g_DsLists.NewId();
}

int32_t DsMap_NewId() {
    DsMutexGuard lock;
    return g_DsMaps.NewId();
}

int32_t DsList_Create() {
    DsMutexGuard lock;
    return g_DsLists.Add(new CDS_List);
}

int32_t DsMap_Create() {
    DsMutexGuard lock;
    return g_DsMaps.Add(new CDS_Map);
}

int32_t DsMap_CreateSized(int32_t buckets) {
    DsMutexGuard lock;
    return g_DsMaps.Add(new CDS_Map(buckets));
}

int32_t DsStack_Create() {
    DsMutexGuard lock;
    return g_DsStacks.Add(new CDS_Stack);
}

int32_t DsQueue_Create() {
    DsMutexGuard lock;
    return g_DsQueues.Add(new CDS_Queue);
}

int32_t DsGrid_Create(int32_t width, int32_t height) {
    DsMutexGuard lock;
    // A negative width or height counts as 0, so such a call still makes a live grid that has to
    // be destroyed.
    return g_DsGrids.Add(new CDS_Grid(width, height));
}

int32_t DsPriority_Create() {
    DsMutexGuard lock;
    return g_DsPriorities.Add(new CDS_Priority);
}

namespace {

template <typename T> bool DestroyIn(DsHandleTable<T>& table, int32_t id) {
    DsMutexGuard lock;
    // The slot is emptied before the delete, so a lookup of this id during the destructor finds
    // nothing. For a dead id the pointer is null, the delete does nothing and the result is false.
    T* structure = table.Take(id);
    delete structure;
    return structure != nullptr;
}

} // namespace

bool DsList_Destroy(int32_t id) {
    return DestroyIn(g_DsLists, id);
}
bool DsMap_DestroyId(int32_t id) {
    return DestroyIn(g_DsMaps, id);
}
bool DsStack_Destroy(int32_t id) {
    return DestroyIn(g_DsStacks, id);
}
bool DsQueue_Destroy(int32_t id) {
    return DestroyIn(g_DsQueues, id);
}
bool DsPriority_Destroy(int32_t id) {
    return DestroyIn(g_DsPriorities, id);
}

bool DsGrid_Destroy(int32_t id) {
    DsMutexGuard lock;
    CDS_Grid* grid = g_DsGrids.Take(id);
    if (grid == nullptr) return false;
    // Releases the cells while the grid object is still whole; its id is already free by now.
    grid->SetSize(0, 0);
    delete grid;
    return true;
}

void DS_ReportMissing() {
    Error_ShowWithCallStack(kDsMissingMessage, false);
}

CDS_List* GetDsList(int32_t id) {
    // Negative ids, ids past the count and emptied slots all give null here.
    CDS_List* list = g_DsLists.Get(id);
    if (list == nullptr) DS_ReportMissing();
    return list;
}

CDS_Grid** DsGrid_GetTable(int32_t* count) {
    *count = g_DsGrids.count;
    // This points into the vector's own storage, so a creation that grows the table leaves it
    // dangling; fetch it again afterwards. Slots below the count may be null.
    return g_DsGrids.slots.data();
}

CDS_Priority** DsPriority_GetTable(int32_t* count) {
    *count = g_DsPriorities.count;
    return g_DsPriorities.slots.data();
}

CDS_Queue** DsQueue_GetTable(int32_t* count) {
    *count = g_DsQueues.count;
    return g_DsQueues.slots.data();
}

CDS_Stack** DsStack_GetTable(int32_t* count) {
    *count = g_DsStacks.count;
    return g_DsStacks.slots.data();
}

int32_t DS_CountGrids() {
    // Walks every slot up to the table's count, which never goes down, so the cost follows the
    // peak number of ids.
    return g_DsGrids.LiveCount();
}
int32_t DS_CountLists() {
    return g_DsLists.LiveCount();
}
int32_t DS_CountMaps() {
    return g_DsMaps.LiveCount();
}
int32_t DS_CountPriorities() {
    return g_DsPriorities.LiveCount();
}
int32_t DS_CountQueues() {
    return g_DsQueues.LiveCount();
}
int32_t DS_CountStacks() {
    return g_DsStacks.LiveCount();
}

bool DS_Exists(int32_t id, int32_t type) {
    DsMutexGuard lock;
    // Each kind numbers its ids from 0, so the same id can be live in several tables and only the
    // type tells them apart.
    switch (type) {
    case DS_TYPE_MAP:
        return g_DsMaps.IsLive(id);
    case DS_TYPE_LIST:
        return g_DsLists.IsLive(id);
    case DS_TYPE_STACK:
        return g_DsStacks.IsLive(id);
    case DS_TYPE_QUEUE:
        return g_DsQueues.IsLive(id);
    case DS_TYPE_GRID:
        return g_DsGrids.IsLive(id);
    case DS_TYPE_PRIORITY:
        return g_DsPriorities.IsLive(id);
    default:
        return false;
    }
}
