/*
 * Reads and writes the engine's data structures for the debugger, addressed by kind, handle and
 * position. Debug_CmdDataStructures echoes the fields of each request and lets PackPage look the
 * handle up and write one page; Debug_CmdWriteDataStructure decodes a value and lets Write replace
 * one element. Both count positions alike, so a position seen in a page can be used for a write,
 * as with map entries in iteration order or stacks from the top. A negative start asks for the
 * whole structure, which is sent if it is small enough.
 */
#include "engine/debug/debugger/debug_ds.h"

#include <string>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/core/value/rvalue.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_priority.h"
#include "engine/ds/ds_queue.h"
#include "engine/ds/ds_stack.h"
#include "engine/ds/ds_value.h"

namespace {

enum DebugDsKind : uint32_t { kList = 0, kMap = 1, kStack = 2, kQueue = 3, kPriority = 4, kGrid = 5 };
constexpr uint32_t kInvalidHandle = 0xFFFFFFFF;

// The page header; the first element and the count of this page.
int32_t RangeHeader(DebugWriter* out, int32_t size, int32_t* start) {
    // A start at or past the end gives an empty page: with 120 elements, start 100 gives 20 and
    // start 120 gives none.
    int32_t k = 0;
    if (*start >= 0) {
        k = *start < size ? std::min(size - *start, kDebugDsPageSize) : 0;
    } else {
        *start = 0;
        // A negative start asks for everything, but a structure over one page gets a count of 0:
        // 50 elements are all sent, 51 are not, and the size still tells the debugger how many
        // there are.
        k = size <= kDebugDsPageSize ? size : 0;
    }
    out->U32(uint32_t(size));
    out->U32(uint32_t(k));
    return k;
}

// The map entry at a position of its iteration order, or null.
DsMapEntry* MapEntryAt(CDS_Map* map, int32_t position) {
    // Walks from the first entry, so the cost grows with the position. Both callers hold the map
    // lock across the walk and their use of the entry.
    DsMapEntry* e = map->FindFirst();
    for (int32_t i = 0; e != nullptr && i < position; ++i)
        e = map->FindNext(e->key);
    return e;
}

void PackPage(DebugWriter* out, uint32_t kind, int32_t handle, int32_t start) {
    switch (kind) {
    case kList: {
        CDS_List* list = g_DsLists.Get(handle);
        // The marker stands where the size would be, and nothing more is written for this
        // structure; the other kinds do the same.
        if (list == nullptr) return out->U32(kInvalidHandle);
        const int32_t k = RangeHeader(out, list->Size(), &start);
        for (int32_t i = 0; i < k; ++i)
            Debug_PackValue(out, *list->GetItem(start + i));
        return;
    }
    case kMap: {
        // Taken before the lookup and held until the page is packed, since the loop carries an
        // entry pointer from one round to the next.
        DsMutexGuard lock;
        CDS_Map* map = g_DsMaps.Get(handle);
        if (map == nullptr) return out->U32(kInvalidHandle);
        const int32_t size = map->Size();
        const int32_t k = RangeHeader(out, size, &start);
        DsMapEntry* e = MapEntryAt(map, start);
        for (int32_t i = 0; i < k; ++i) {
            if (e == nullptr) {
                g_DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, k);
                continue;
            }
            Debug_PackValue(out, e->key);
            Debug_PackValue(out, e->value);
            e = map->FindNext(e->key);
        }
        return;
    }
    case kStack: {
        CDS_Stack* stack = g_DsStacks.Get(handle);
        if (stack == nullptr) return out->U32(kInvalidHandle);
        const int32_t k = RangeHeader(out, stack->Size(), &start);
        for (int32_t i = 0; i < k; ++i)
            Debug_PackValue(out, *stack->FromTop(start + i));
        return;
    }
    case kQueue: {
        CDS_Queue* queue = g_DsQueues.Get(handle);
        if (queue == nullptr) return out->U32(kInvalidHandle);
        const int32_t k = RangeHeader(out, queue->Size(), &start);
        for (int32_t i = 0; i < k; ++i)
            Debug_PackValue(out, *queue->FromHead(start + i));
        return;
    }
    case kPriority: {
        CDS_Priority* queue = g_DsPriorities.Get(handle);
        if (queue == nullptr) return out->U32(kInvalidHandle);
        const int32_t k = RangeHeader(out, queue->Size(), &start);
        for (int32_t i = 0; i < k; ++i) {
            Debug_PackValue(out, queue->ValueAt(start + i));
            out->F64(queue->PriorityAt(start + i).real);
        }
        return;
    }
    case kGrid: {
        CDS_Grid* grid = g_DsGrids.Get(handle);
        if (grid == nullptr) return out->U32(kInvalidHandle);
        const int32_t w = grid->Width(), h = grid->Height();
        int32_t k = 0;
        if (start >= 0) {
            // For a grid the start is a column, and a page is one whole column of h cells.
            k = start < w ? 1 : 0;
        } else {
            start = 0;
            // The product is widened to 64 bits so that large sides cannot overflow it. At 20 by
            // 20 all 400 cells are sent; 21 by 20 makes 420 and sends none.
            k = int64_t(w) * h <= kDebugDsGridWholeCells ? w : 0;
        }
        out->U32(uint32_t(w));
        out->U32(uint32_t(h));
        out->U32(uint32_t(k));
        for (int32_t x = start; x < start + k; ++x)
            for (int32_t y = 0; y < h; ++y)
                Debug_PackValue(out, *grid->Cell(x, y));
        return;
    }
    default:
        return;
    }
}

// Replaces an element's value (the old one released, the new one copied).
bool Store(RValue* slot, const RValue& value) {
    // Stack and queue writes pass their slot unchecked, so a null from FromTop or FromHead ends
    // here as a refused write.
    if (slot == nullptr) return false;
    *slot = value;
    return true;
}

bool Write(uint32_t kind, int32_t handle, int32_t position, int32_t y, const RValue& value) {
    switch (kind) {
    case kList: {
        CDS_List* list = g_DsLists.Get(handle);
        if (list == nullptr || position < 0 || position >= list->Size()) return false;
        return Store(list->GetItem(position), value);
    }
    case kMap: {
        DsMutexGuard lock;
        CDS_Map* map = g_DsMaps.Get(handle);
        if (map == nullptr || position < 0 || position >= map->Size()) return false;
        DsMapEntry* e = MapEntryAt(map, position);
        return e != nullptr && Store(&e->value, value);
    }
    case kStack: {
        CDS_Stack* stack = g_DsStacks.Get(handle);
        return stack != nullptr && Store(stack->FromTop(position), value);
    }
    case kQueue: {
        CDS_Queue* queue = g_DsQueues.Get(handle);
        return queue != nullptr && Store(queue->FromHead(position), value);
    }
    case kPriority: {
        CDS_Priority* queue = g_DsPriorities.Get(handle);
        if (queue == nullptr || position < 0 || position >= queue->Size()) return false;
        // The cast is needed to write through ValueAt; the element's priority is not touched.
        return Store(const_cast<RValue*>(&queue->ValueAt(position)), value);
    }
    case kGrid: {
        CDS_Grid* grid = g_DsGrids.Get(handle);
        if (grid == nullptr || position < 0 || position >= grid->Width() || y < 0 || y >= grid->Height())
            return false;
        DSGrid_SetCell(grid, position, y, value);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool Debug_CmdDataStructures(DebugReader* request, DebugWriter* reply) {
    const uint32_t n = request->U32();
    if (request->Failed()) return false;
    reply->U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t kind = request->U32();
        const int32_t handle = request->S32();
        // Read as signed, so 0xFFFFFFFF arrives as -1 and asks for the whole structure. The reply
        // echoes it as 0, the first element, while PackPage still gets the negative number.
        int32_t start = request->S32();
        if (request->Failed()) return false;
        reply->U32(kind);
        reply->U32(uint32_t(handle));
        reply->U32(uint32_t(start >= 0 ? start : 0));
        PackPage(reply, kind, handle, start);
    }
    return true;
}

bool Debug_CmdWriteDataStructure(DebugReader* request, DebugWriter* reply) {
    const uint32_t kind = request->U32();
    const int32_t handle = request->S32();
    const int32_t position = request->S32();
    const int32_t second = request->S32();
    const uint32_t type = request->U32();
    RValue value;
    if (type == 1) {
        std::vector<uint8_t> text = request->ByteList();
        text.push_back(0);
        RValue_SetString(&value, reinterpret_cast<const char*>(text.data()));
    } else {
        value = RValue(request->F64());
    }
    // Checked before the write, so a request cut short changes no structure. The value is freed on
    // both ways out because it may hold the string made above.
    if (request->Failed()) {
        RValue_Free(&value);
        return false;
    }
    reply->U32(Write(kind, handle, position, second, value) ? 1 : 0);
    RValue_Free(&value);
    return true;
}

// The order is not that of the kind numbers: stacks come before maps here.
void Debug_PackDSCounts(DebugWriter* reply) {
    reply->U32(uint32_t(g_DsLists.count));
    reply->U32(uint32_t(g_DsStacks.count));
    reply->U32(uint32_t(g_DsMaps.count));
    reply->U32(uint32_t(g_DsQueues.count));
    reply->U32(uint32_t(g_DsPriorities.count));
    reply->U32(uint32_t(g_DsGrids.count));
}
