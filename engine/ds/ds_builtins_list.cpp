// ds_list_* builtins: argument reading, lookup and results around CDS_List.
// List builtins take no lock of their own; the clear (also reached through
// destroy) takes "DsMutex" for the nested structures it destroys.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/console.h"
#include "engine/ds/ds_builtins_internal.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_value.h"

namespace {

// The result is -1 unless both the list and the element are found. The mark goes on the stored
// element itself, through the pointer GetItem returns, and the result is then filled from that
// same element.
void MarkItem(RValue& result, const RValue* args, uint32_t mark) {
    RValue_SetReal(&result, -1);
    CDS_List* list = Ds_FindArg(g_DsLists, args);
    if (list == nullptr) return;
    RValue* item = list->GetItem(QbGetInt32(args, 1));
    if (item == nullptr) return;
    // Or-ing leaves the other bits of the kind word as they were, so the element still reads as
    // its own kind.
    item->kind |= mark;
    Ds_ResultCopyUnmarked(result, item);
}

} // namespace

void F_DsListCreate(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, DsList_Create());
}

// Only an id outside the table is reported; an emptied slot is passed over.
void F_DsListDestroy(ZR_BUILTIN_ARGS) {
    int32_t id = QbGetInt32(args, 0);
    // With a count of 4, ids 0 to 3 go on to DsList_Destroy, while -1 and 4 are reported.
    if (id < 0 || id >= g_DsLists.count) {
        DS_ReportMissing();
        return;
    }
    DsList_Destroy(id);
}

void F_DsListClear(ZR_BUILTIN_ARGS) {
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) list->Clear();
}

void F_DsListCopy(ZR_BUILTIN_ARGS) {
    CDS_List* destination = Ds_FindArg(g_DsLists, args, 0);
    // The source is not looked up at all when the destination is missing.
    if (destination == nullptr) return;
    CDS_List* source = Ds_FindArg(g_DsLists, args, 1);
    if (source != nullptr) destination->Copy(source);
}

void F_DsListSize(ZR_BUILTIN_ARGS) {
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) RValue_SetReal(&result, list->Size());
}

void F_DsListEmpty(ZR_BUILTIN_ARGS) {
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) RValue_SetReal(&result, list->IsEmpty() ? 1 : 0);
}

void F_DsListAdd(ZR_BUILTIN_ARGS) {
    // The count is tested before the id is read, so a call without values is reported even when
    // its list exists.
    if (argc < 2) {
        DS_ReportMissing();
        return;
    }
    CDS_List* list = Ds_FindArg(g_DsLists, args);
    if (list == nullptr) return;
    // Values are appended in argument order: an id followed by 7, 8, 9 makes three Add calls, with
    // 9 last.
    for (int i = 1; i < argc; ++i)
        list->Add(args[i]);
}

void F_DsListInsert(ZR_BUILTIN_ARGS) {
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) list->Insert(QbGetInt32(args, 1), args[2]);
}

void F_DsListReplace(ZR_BUILTIN_ARGS) {
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) list->Replace(QbGetInt32(args, 1), args[2]);
}

void F_DsListDelete(ZR_BUILTIN_ARGS) {
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) list->Delete(QbGetInt32(args, 1));
}

void F_DsListFindIndex(ZR_BUILTIN_ARGS) {
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) RValue_SetReal(&result, list->FindIndex(args[1]));
}

void F_DsListFindValue(ZR_BUILTIN_ARGS) {
    // A null from GetItem is passed on as it is. MarkItem has to return early instead, because it
    // writes through the pointer.
    if (CDS_List* list = Ds_FindArg(g_DsLists, args))
        Ds_ResultCopyUnmarked(result, list->GetItem(QbGetInt32(args, 1)));
}

void F_DsListMarkAsList(ZR_BUILTIN_ARGS) {
    MarkItem(result, args, kDsListMark);
}

void F_DsListMarkAsMap(ZR_BUILTIN_ARGS) {
    MarkItem(result, args, kDsMapMark);
}

void F_DsListSort(ZR_BUILTIN_ARGS) {
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) list->Sort(QbGetBool(args, 1));
}

void F_DsListShuffle(ZR_BUILTIN_ARGS) {
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) list->Shuffle();
}

void F_DsListWrite(ZR_BUILTIN_ARGS) {
    // The temporary string returned by WriteText lives until the end of this statement, so its
    // c_str() pointer is valid during the call.
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) RValue_SetString(&result, list->WriteText().c_str());
}

void F_DsListRead(ZR_BUILTIN_ARGS) {
    // The count has to be checked before args[1] is read as text.
    if (!Ds_HasArgs(argc, 2)) return;
    CDS_List* list = Ds_FindArg(g_DsLists, args);
    if (list == nullptr) return;
    const char* text = QbGetString(args, 1);
    list->ReadText(text, Ds_LegacyFlag(argc, args));
}

// A negative position is a console line here; the _post and _pre forms leave
// it to CDS_List::Set, whose runtime error is fatal.
void F_DsListSet(ZR_BUILTIN_ARGS) {
    // The id is read separately, not through Ds_FindArg, because the message below prints it.
    int32_t id = QbGetInt32(args, 0);
    CDS_List* list = Ds_Find(g_DsLists, id);
    if (list == nullptr) return;
    int32_t position = QbGetInt32(args, 1);
    if (position < 0) {
        g_OutputConsole->Output("LIST %d index is negative (%d)\n", id, position);
        return;
    }
    list->Set(position, args[2], nullptr);
}

// The previous element as stored, marks included.
void F_DsListSetPost(ZR_BUILTIN_ARGS) {
    if (CDS_List* list = Ds_FindArg(g_DsLists, args)) list->Set(QbGetInt32(args, 1), args[2], &result);
}

// The result is assigned only after the list was found and set; with a missing list it keeps what
// it held on entry, unlike ds_map_set_pre.
void F_DsListSetPre(ZR_BUILTIN_ARGS) {
    CDS_List* list = Ds_FindArg(g_DsLists, args);
    if (list == nullptr) return;
    list->Set(QbGetInt32(args, 1), args[2], nullptr);
    result = args[2];
}
