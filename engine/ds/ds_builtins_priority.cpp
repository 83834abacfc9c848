// ds_priority_* builtins around CDS_Priority. A value handed back is a copy;
// an empty queue or a value not held gives undefined without a message.
#include "engine/ds/ds_builtins_kinds.h"
#include "engine/ds/ds_priority.h"

namespace {

// The priority read takes its legacy flag as a bool.
bool PriorityLegacyFlag(int argc, const RValue* args) {
    return argc == 3 && QbGetBool(args, 2);
}

} // namespace

void F_DsPriorityCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, DsPriority_Create());
}

void F_DsPriorityDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Ds_DestroyOrReport(DsPriority_Destroy, args);
}

void F_DsPriorityClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DsKind_Clear(g_DsPriorities, args);
}

void F_DsPriorityCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DsKind_Copy(g_DsPriorities, args);
}

void F_DsPrioritySize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DsKind_Size(result, g_DsPriorities, args);
}

void F_DsPriorityEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DsKind_Empty(result, g_DsPriorities, args);
}

void F_DsPriorityAdd(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) priority->Add(args[1], args[2]);
}

void F_DsPriorityChangePriority(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) priority->ChangePriority(args[1], args[2]);
}

void F_DsPriorityFindPriority(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args))
        Ds_ResultCopy(result, priority->FindPriority(args[1]));
}

void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) priority->DeleteValue(args[1]);
}

void F_DsPriorityDeleteMin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) priority->DeleteMin(&result);
}

void F_DsPriorityDeleteMax(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) priority->DeleteMax(&result);
}

void F_DsPriorityFindMin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) Ds_ResultCopy(result, priority->FindMin());
}

void F_DsPriorityFindMax(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) Ds_ResultCopy(result, priority->FindMax());
}

void F_DsPriorityWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DsKind_Write(result, g_DsPriorities, args);
}

void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    DsKind_Read(g_DsPriorities, argc, args, PriorityLegacyFlag);
}
