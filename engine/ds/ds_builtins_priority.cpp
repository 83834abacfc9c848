// ds_priority_* builtins around CDS_Priority. A value handed back is a copy;
// an empty queue or a value not held gives undefined without a message.
#include "engine/ds/ds_builtins_kinds.h"
#include "engine/ds/ds_priority.h"

namespace {

// The priority read takes its legacy flag as a bool.
bool PriorityLegacyFlag(int argc, const RValue* args) {
    // Exactly three arguments are needed. With two, the short circuit keeps args[2] from being
    // read; with four or more the flag is false whatever the third argument says.
    return argc == 3 && QbGetBool(args, 2);
}

} // namespace

void F_DsPriorityCreate(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, DsPriority_Create());
}

void F_DsPriorityDestroy(ZR_BUILTIN_ARGS) {
    // The destroy function is handed over, so the shared helper does the argument reading and the
    // reporting for this kind.
    Ds_DestroyOrReport(DsPriority_Destroy, args);
}

void F_DsPriorityClear(ZR_BUILTIN_ARGS) {
    DsKind_Clear(g_DsPriorities, args);
}

void F_DsPriorityCopy(ZR_BUILTIN_ARGS) {
    DsKind_Copy(g_DsPriorities, args);
}

void F_DsPrioritySize(ZR_BUILTIN_ARGS) {
    DsKind_Size(result, g_DsPriorities, args);
}

void F_DsPriorityEmpty(ZR_BUILTIN_ARGS) {
    DsKind_Empty(result, g_DsPriorities, args);
}

void F_DsPriorityAdd(ZR_BUILTIN_ARGS) {
    // Both arguments are passed on as values, without conversion to a number here. ChangePriority
    // takes them in the same order.
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) priority->Add(args[1], args[2]);
}

void F_DsPriorityChangePriority(ZR_BUILTIN_ARGS) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) priority->ChangePriority(args[1], args[2]);
}

void F_DsPriorityFindPriority(ZR_BUILTIN_ARGS) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args))
        Ds_ResultCopy(result, priority->FindPriority(args[1]));
}

void F_DsPriorityDeleteValue(ZR_BUILTIN_ARGS) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) priority->DeleteValue(args[1]);
}

void F_DsPriorityDeleteMin(ZR_BUILTIN_ARGS) {
    // DeleteMin and DeleteMax write the removed value straight into the result, whereas the find
    // builtins copy from a pointer into it. When the lookup gives null, the result is not touched.
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) priority->DeleteMin(&result);
}

void F_DsPriorityDeleteMax(ZR_BUILTIN_ARGS) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) priority->DeleteMax(&result);
}

void F_DsPriorityFindMin(ZR_BUILTIN_ARGS) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) Ds_ResultCopy(result, priority->FindMin());
}

void F_DsPriorityFindMax(ZR_BUILTIN_ARGS) {
    if (CDS_Priority* priority = Ds_FindArg(g_DsPriorities, args)) Ds_ResultCopy(result, priority->FindMax());
}

void F_DsPriorityWrite(ZR_BUILTIN_ARGS) {
    DsKind_Write(result, g_DsPriorities, args);
}

void F_DsPriorityRead(ZR_BUILTIN_ARGS) {
    // PriorityLegacyFlag goes in where the stack and queue reads pass Ds_LegacyFlag; the rest of
    // the read is shared.
    DsKind_Read(g_DsPriorities, argc, args, PriorityLegacyFlag);
}
