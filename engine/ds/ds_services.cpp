/*
 * Links the handle tables to the collector, to engine code that knows structures only by id, and
 * to shut-down. Both collector scans run through ScanAllTables and differ only in the method
 * called on each structure; the collector reaches them through g_GCDataStructureHooks once
 * DS_InstallCollectorHooks has run.
 */
#include "engine/ds/ds_services.h"

#include "engine/core/gc/gc.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_priority.h"
#include "engine/ds/ds_queue.h"
#include "engine/ds/ds_stack.h"

int32_t g_DsNetworkEventMap = -1;

namespace {

template <typename T, typename Hook> void ScanTable(const DsHandleTable<T>& table, Hook hook) {
    for (int32_t id = 0; id < table.count; ++id) {
        // Destroyed structures leave null slots below count, so each slot is tested.
        if (table.slots[id] != nullptr) hook(*table.slots[id]);
    }
}

template <typename Hook> void ScanAllTables(Hook hook) {
    // One guard spans all six scans, so code that takes the same lock cannot add or remove a
    // structure between two tables.
    DsMutexGuard lock;
    ScanTable(g_DsMaps, hook);
    ScanTable(g_DsLists, hook);
    ScanTable(g_DsStacks, hook);
    ScanTable(g_DsQueues, hook);
    ScanTable(g_DsGrids, hook);
    ScanTable(g_DsPriorities, hook);
}

} // namespace

void DS_GatherCollectorRoots(DsValueVisitor gather, void* gray_list) {
    ScanAllTables([&](const auto& s) { s.PushGCRefs(gather, gray_list); });
}

void DS_MarkCollectorRoots(DsValueVisitor mark, void* mark_state) {
    ScanAllTables([&](const auto& s) { s.MarkRefs(mark, mark_state); });
}

void DS_InstallCollectorHooks() {
    g_GCDataStructureHooks.gather = DS_GatherCollectorRoots;
    g_GCDataStructureHooks.mark = DS_MarkCollectorRoots;
}

int32_t DsMap_CreateFromPairs(int32_t count, const DsMapTriple* triples) {
    // Filling needs no lock because no other thread can reach the map until Add gives it an id.
    auto* map = new CDS_Map;
    for (int32_t i = 0; i < count; ++i)
        map->AddCValues(triples[i].key, triples[i].number, triples[i].text);
    DsMutexGuard lock;
    return g_DsMaps.Add(map);
}

int32_t DsMap_CreateFromPairs(std::initializer_list<DsMapTriple> triples) {
    return DsMap_CreateFromPairs(static_cast<int32_t>(triples.size()), triples.begin());
}

CDS_Map* GetDsMap(int32_t id) {
    DsMutexGuard lock;
    // The lock ends with the lookup, so the caller must make sure the map is not destroyed while
    // it uses the pointer.
    return g_DsMaps.Get(id);
}

bool DsMap_AddNumberById(int32_t id, const char* key, double number) {
    if (key == nullptr || id < 0) return false;
    // Held through the insertion as well, so the map found here cannot be destroyed under the lock
    // before the number is added.
    DsMutexGuard lock;
    CDS_Map* map = g_DsMaps.Get(id);
    if (map == nullptr) return false;
    map->AddCValues(key, number, nullptr);
    return true;
}

void DsMap_Destroy(int32_t id) {
    DsMutexGuard lock;
    if (id < 0 || id >= g_DsMaps.count) {
        DS_ReportMissing();
        return;
    }
    DsMap_DestroyId(id);
}

// A negative id or a missing queue leaves result untouched, while an empty queue sets it to
// undefined. The returned slot still belongs to the queue, so its value is copied out at once.
void DsQueue_Dequeue(int32_t id, RValue* result) {
    if (id < 0) return;
    CDS_Queue* queue = g_DsQueues.Get(id);
    if (queue == nullptr) {
        DS_ReportMissing();
        return;
    }
    RValue* item = queue->Dequeue();
    if (item == nullptr) {
        RValue_SetUndefined(result);
    } else {
        *result = *item;
    }
}

int32_t DsQueue_Size(int32_t id) {
    if (id < 0) return 0;
    CDS_Queue* queue = g_DsQueues.Get(id);
    if (queue == nullptr) {
        DS_ReportMissing();
        return 0;
    }
    return queue->Size();
}

void DS_FreeAll() {
    DsMutexGuard lock;
    for (int32_t id = 0; id < g_DsMaps.count; ++id)
        DsMap_DestroyId(id);
    for (int32_t id = 0; id < g_DsLists.count; ++id)
        DsList_Destroy(id);
    for (int32_t id = 0; id < g_DsStacks.count; ++id)
        DsStack_Destroy(id);
    for (int32_t id = 0; id < g_DsQueues.count; ++id)
        DsQueue_Destroy(id);
    for (int32_t id = 0; id < g_DsGrids.count; ++id)
        DsGrid_Destroy(id);
    for (int32_t id = 0; id < g_DsPriorities.count; ++id)
        DsPriority_Destroy(id);
    // Ids start from 0 again, so an old id kept here could later name an unrelated map.
    g_AsyncLoadMap = -1;
    g_DsNetworkEventMap = -1;
}
