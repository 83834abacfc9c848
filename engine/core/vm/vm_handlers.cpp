/*
 * Maps an instruction word's five-bit slot to the handler that runs it.
 */
#include "engine/core/vm/vm_handlers.h"

// Entries are positional and must follow VMSlot's order: slot 12, VM_SLOT_ADD, picks DoAdd.
const VMHandler kVMHandlerTable[32] = {
    Push,  DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, Pop,    DoDup,     DoConv,
    DoMul, DoDiv,       DoRem,        DoMod,         DoAdd,   DoSub,  DoAnd,     DoOr,
    DoXor, DoNeg,       DoNot,        DoShl,         DoShr,   DoSet,  DoB,       DoBt,
    DoBf,  DoCall,      DoPushEnv,    DoPopEnv,      DoRet,   DoExit, DoPopNull, DoPopNull,
};
