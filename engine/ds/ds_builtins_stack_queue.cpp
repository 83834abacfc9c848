// ds_stack_* and ds_queue_* builtins, and the stack calls of compiled game
// code. An element handed back is a copy; an empty structure gives
// undefined without a message.
#include "engine/ds/ds_builtins.h"
#include "engine/ds/ds_builtins_kinds.h"
#include "engine/ds/ds_queue.h"
#include "engine/ds/ds_stack.h"

// ---- Stacks ----------------------------------------------------------------

void F_DsStackCreate(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, DsStack_Create());
}

void F_DsStackDestroy(ZR_BUILTIN_ARGS) {
    Ds_DestroyOrReport(DsStack_Destroy, args);
}

void F_DsStackClear(ZR_BUILTIN_ARGS) {
    DsKind_Clear(g_DsStacks, args);
}

void F_DsStackCopy(ZR_BUILTIN_ARGS) {
    DsKind_Copy(g_DsStacks, args);
}

void F_DsStackSize(ZR_BUILTIN_ARGS) {
    DsKind_Size(result, g_DsStacks, args);
}

void F_DsStackEmpty(ZR_BUILTIN_ARGS) {
    DsKind_Empty(result, g_DsStacks, args);
}

// Fewer than two arguments is reported as a missing stack.
void F_DsStackPush(ZR_BUILTIN_ARGS) {
    if (argc < 2) {
        DS_ReportMissing();
        return;
    }
    CDS_Stack* stack = Ds_FindArg(g_DsStacks, args);
    if (stack == nullptr) return;
    // Values are pushed in argument order, so with 1, 2, 3 after the id the 3 is pushed last.
    for (int i = 1; i < argc; ++i)
        stack->Push(args[i]);
}

void F_DsStackPop(ZR_BUILTIN_ARGS) {
    // Pop gives a pointer, which is copied into the result at once, before any other call can
    // touch the stack.
    if (CDS_Stack* stack = Ds_FindArg(g_DsStacks, args)) Ds_ResultCopy(result, stack->Pop());
}

void F_DsStackTop(ZR_BUILTIN_ARGS) {
    if (CDS_Stack* stack = Ds_FindArg(g_DsStacks, args)) Ds_ResultCopy(result, stack->Top());
}

void F_DsStackWrite(ZR_BUILTIN_ARGS) {
    DsKind_Write(result, g_DsStacks, args);
}

void F_DsStackRead(ZR_BUILTIN_ARGS) {
    DsKind_Read(g_DsStacks, argc, args, Ds_LegacyFlag);
}

// Here args is an array of pointers, not an array of values as in the builtins. The id is
// therefore read as element 0 of the single value args[0] points to, and each pushed value is
// dereferenced.
void DsStack_PushArgs(RValue** args, int32_t argc) {
    if (argc < 2) {
        DS_ReportMissing();
        return;
    }
    CDS_Stack* stack = Ds_Find(g_DsStacks, QbGetInt32(args[0], 0));
    if (stack == nullptr) return;
    for (int32_t i = 1; i < argc; ++i)
        stack->Push(*args[i]);
}

// There are three outcomes: null when the id finds no stack, a pointer to the shared undefined
// value when the stack is empty, and otherwise the pointer Pop gave. No copy is made, so a caller
// can tell a missing stack from an empty one by the null.
const RValue* DsStack_Pop(int32_t stack_id) {
    // It is static so that its address stays valid after the return; all calls share it, hence the
    // const.
    static const RValue kUndefined;
    CDS_Stack* stack = Ds_Find(g_DsStacks, stack_id);
    if (stack == nullptr) return nullptr;
    const RValue* top = stack->Pop();
    return top != nullptr ? top : &kUndefined;
}

// ---- Queues ----------------------------------------------------------------

void F_DsQueueCreate(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, DsQueue_Create());
}

void F_DsQueueDestroy(ZR_BUILTIN_ARGS) {
    Ds_DestroyOrReport(DsQueue_Destroy, args);
}

void F_DsQueueClear(ZR_BUILTIN_ARGS) {
    DsKind_Clear(g_DsQueues, args);
}

void F_DsQueueCopy(ZR_BUILTIN_ARGS) {
    DsKind_Copy(g_DsQueues, args);
}

void F_DsQueueSize(ZR_BUILTIN_ARGS) {
    DsKind_Size(result, g_DsQueues, args);
}

void F_DsQueueEmpty(ZR_BUILTIN_ARGS) {
    DsKind_Empty(result, g_DsQueues, args);
}

// With only the id nothing happens, not even the lookup.
void F_DsQueueEnqueue(ZR_BUILTIN_ARGS) {
    if (argc < 2) return;
    CDS_Queue* queue = Ds_FindArg(g_DsQueues, args);
    if (queue == nullptr) return;
    // The first value after the id is enqueued first, so the queue receives the values in argument
    // order.
    for (int i = 1; i < argc; ++i)
        queue->Enqueue(args[i]);
}

void F_DsQueueDequeue(ZR_BUILTIN_ARGS) {
    // Dequeue, Head and Tail all return pointers; a null for an empty queue goes to Ds_ResultCopy
    // like an element.
    if (CDS_Queue* queue = Ds_FindArg(g_DsQueues, args)) Ds_ResultCopy(result, queue->Dequeue());
}

void F_DsQueueHead(ZR_BUILTIN_ARGS) {
    if (CDS_Queue* queue = Ds_FindArg(g_DsQueues, args)) Ds_ResultCopy(result, queue->Head());
}

void F_DsQueueTail(ZR_BUILTIN_ARGS) {
    if (CDS_Queue* queue = Ds_FindArg(g_DsQueues, args)) Ds_ResultCopy(result, queue->Tail());
}

void F_DsQueueWrite(ZR_BUILTIN_ARGS) {
    DsKind_Write(result, g_DsQueues, args);
}

void F_DsQueueRead(ZR_BUILTIN_ARGS) {
    DsKind_Read(g_DsQueues, argc, args, Ds_LegacyFlag);
}
