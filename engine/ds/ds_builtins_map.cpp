// ds_map_* builtins: argument reading, lookup and results around CDS_Map.
// Every map builtin holds "DsMutex" from before it reads its first argument
// until it returns, so producers on other threads never see a map halfway
// through a builtin.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/x86_arith.h"
#include "engine/ds/ds_builtins_internal.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/ds/ds_value.h"

namespace {

// Which table a nesting builtin checks its structure id against.
struct NestKind {
    uint32_t mark;
    const char* invalid_message;
    bool (*is_live)(int32_t id);
};

const NestKind kNestList = {kDsListMark, "Invalid list index for value",
                            [](int32_t id) { return g_DsLists.IsLive(id); }};
const NestKind kNestMap = {kDsMapMark, "Invalid map index for value",
                           [](int32_t id) { return g_DsMaps.IsLive(id); }};

// ds_map_add_list and ds_map_add_map: the third argument must be a plain
// number (kind word 0, no marks) naming a live structure; the pair is added
// with the value marked as that structure.
void AddNested(RValue& result, RValue* args, const NestKind& nest) {
    DsMutexGuard lock;
    RValue_SetReal(&result, 0);
    CDS_Map* map = Ds_FindArg(g_DsMaps, args);
    if (map == nullptr) return;
    const RValue& given = args[2];
    int32_t id = given.kind == VALUE_REAL ? X86_DoubleToInt32(given.real) : -1;
    if (given.kind != VALUE_REAL || !nest.is_live(id)) {
        Error_ShowWithCallStack(nest.invalid_message, false);
        return;
    }
    RValue marked(given.real);
    marked.kind = nest.mark;
    RValue_SetReal(&result, map->Add(args[1], marked) ? 1 : 0);
}

// ds_map_replace_list and ds_map_replace_map: any argument that reads as an
// id of a live structure is accepted; the value keeps its kind and gets the
// mark in place of the upper bits of its kind word.
void ReplaceNested(RValue& result, RValue* args, const NestKind& nest) {
    DsMutexGuard lock;
    RValue_SetReal(&result, 0);
    int32_t map_id = QbGetInt32(args, 0);
    CDS_Map* map = Ds_Find(g_DsMaps, map_id);
    if (map == nullptr) return;
    int32_t id = QbGetInt32(args, 2);
    if (nest.mark == kDsMapMark && id == map_id) {
        Error_ShowWithCallStack("Unable to use same map for replace", false);
        return;
    }
    if (!nest.is_live(id)) {
        Error_ShowWithCallStack(nest.invalid_message, false);
        return;
    }
    RValue marked(args[2]);
    marked.kind = (marked.kind & 0x0FFFFFFFu) | nest.mark;
    RValue_SetReal(&result, map->Replace(args[1], marked) ? 1 : 0);
    RValue_Free(&marked);
}

} // namespace

void F_DsMapCreate(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    int32_t id = argc == 1 ? DsMap_CreateSized(QbGetInt32(args, 0)) : DsMap_Create();
    RValue_SetReal(&result, id);
}

// Only an id outside the table is reported; an emptied slot is passed over.
void F_DsMapDestroy(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    DsMap_Destroy(QbGetInt32(args, 0));
}

void F_DsMapClear(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) map->Clear();
}

void F_DsMapCopy(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    CDS_Map* destination = Ds_FindArg(g_DsMaps, args, 0);
    if (destination == nullptr) return;
    CDS_Map* source = Ds_FindArg(g_DsMaps, args, 1);
    if (source != nullptr) destination->Copy(source);
}

void F_DsMapSize(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) RValue_SetReal(&result, map->Size());
}

void F_DsMapEmpty(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) RValue_SetReal(&result, map->IsEmpty() ? 1 : 0);
}

void F_DsMapAdd(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    RValue_SetReal(&result, 0);
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args))
        RValue_SetReal(&result, map->Add(args[1], args[2]) ? 1 : 0);
}

void F_DsMapSet(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) map->Set(args[1], args[2], nullptr);
}

// The key's previous value as stored, marks included; the new value when the
// key was absent.
void F_DsMapSetPost(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) map->Set(args[1], args[2], &result);
}

// The value is the result even when the map is missing.
void F_DsMapSetPre(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    result = args[2];
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) map->Set(args[1], args[2], nullptr);
}

void F_DsMapAddList(ZR_BUILTIN_ARGS) {
    AddNested(result, args, kNestList);
}

void F_DsMapAddMap(ZR_BUILTIN_ARGS) {
    AddNested(result, args, kNestMap);
}

void F_DsMapReplace(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    RValue_SetReal(&result, 0);
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args))
        RValue_SetReal(&result, map->Replace(args[1], args[2]) ? 1 : 0);
}

void F_DsMapReplaceList(ZR_BUILTIN_ARGS) {
    ReplaceNested(result, args, kNestList);
}

void F_DsMapReplaceMap(ZR_BUILTIN_ARGS) {
    ReplaceNested(result, args, kNestMap);
}

void F_DsMapDelete(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) map->Delete(args[1]);
}

void F_DsMapExists(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) RValue_SetReal(&result, map->Exists(args[1]) ? 1 : 0);
}

void F_DsMapFindValue(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    CDS_Map* map = Ds_FindArg(g_DsMaps, args);
    if (map == nullptr) return;
    DsMapEntry* entry = map->Find(args[1]);
    Ds_ResultCopyUnmarked(result, entry != nullptr ? &entry->value : nullptr);
}

namespace {

void ResultKey(RValue& result, const DsMapEntry* entry) {
    Ds_ResultCopyUnmarked(result, entry != nullptr ? &entry->key : nullptr);
}

} // namespace

void F_DsMapFindFirst(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) ResultKey(result, map->FindFirst());
}

void F_DsMapFindLast(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) ResultKey(result, map->FindLast());
}

void F_DsMapFindNext(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) ResultKey(result, map->FindNext(args[1]));
}

void F_DsMapFindPrevious(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) ResultKey(result, map->FindPrevious(args[1]));
}

void F_DsMapWrite(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (CDS_Map* map = Ds_FindArg(g_DsMaps, args)) RValue_SetString(&result, map->WriteText().c_str());
}

void F_DsMapRead(ZR_BUILTIN_ARGS) {
    DsMutexGuard lock;
    if (!Ds_HasArgs(argc, 2)) return;
    CDS_Map* map = Ds_FindArg(g_DsMaps, args);
    if (map == nullptr) return;
    const char* text = QbGetString(args, 1);
    map->ReadText(text, Ds_LegacyFlag(argc, args));
}
