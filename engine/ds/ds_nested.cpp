/*
 * Takes the lists and maps named by marked values out of their tables and deletes them. Collect
 * turns a value into an id, looks it up and queues the structure; Run pops one at a time and
 * passes this object into its release, so whatever that finds joins the same queue.
 */
#include "engine/ds/ds_nested.h"

#include "engine/core/value/value_convert.h"
#include "engine/core/value/x86_arith.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_value.h"

bool DsNested_IdOf(const RValue& value, int32_t* id) {
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        *id = X86_DoubleToInt32(value.real);
        return true;
    case VALUE_INT32:
        *id = value.v32;
        return true;
    // Only the low half counts: 0x100000005 gives id 5.
    case VALUE_INT64:
        *id = static_cast<int32_t>(static_cast<uint32_t>(value.v64));
        return true;
    case VALUE_STRING:
        return String_ParseInt32(RValue_TextOrEmpty(value), id);
    default:
        return false;
    }
}

void DsNestedRelease::Collect(const RValue& value) {
    uint32_t marks = value.kind & (kDsListMark | kDsMapMark);
    int32_t id = 0;
    if (marks == 0 || !DsNested_IdOf(value, &id)) return;
    // With both marks set, the id is looked up among the maps only.
    if ((marks & kDsMapMark) != 0) {
        CDS_Map* map = g_DsMaps.Get(id);
        if (map != nullptr && map != m_keep) m_maps.push_back(g_DsMaps.Take(id));
    } else {
        CDS_List* list = g_DsLists.Get(id);
        if (list != nullptr && list != m_keep) m_lists.push_back(g_DsLists.Take(id));
    }
}

void DsNestedRelease::Run() {
    while (!m_lists.empty() || !m_maps.empty()) {
        if (!m_lists.empty()) {
            CDS_List* list = m_lists.back();
            // Popped before the release, which may push onto this vector and so change what back()
            // is.
            m_lists.pop_back();
            list->ReleaseItems(*this);
            delete list;
        } else {
            CDS_Map* map = m_maps.back();
            m_maps.pop_back();
            map->ReleaseEntries(this);
            delete map;
        }
    }
}
