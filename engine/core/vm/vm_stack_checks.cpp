// What each instruction takes from the stack, and the error of one that
// would take more than its call level holds.
#include <string>

#include "engine/core/vm/vm_debug.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

namespace {

// Bytes a typed read takes (VM_ReadOperand, VM_PopOperand, popz): none for
// the types that make no entry.
constexpr int32_t kReadBytes[16] = {8, 4, 4, 8, 4, kVMValueSize, kVMPointerSize, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The handler of each slot, as its messages name it.
constexpr const char* kHandlerNames[32] = {
    "Push",  "DoPushLocal", "DoPushGlobal", "DoPushBuiltin", "DoPushI", "Pop",    "DoDup",     "DoConv",
    "DoMul", "DoDiv",       "DoRem",        "DoMod",         "DoAdd",   "DoSub",  "DoAnd",     "DoOr",
    "DoXor", "DoNeg",       "DoNot",        "DoShl",         "DoShr",   "DoSet",  "DoB",       "DoBt",
    "DoBf",  "DoCall",      "DoPushEnv",    "DoPopEnv",      "DoRet",   "DoExit", "DoPopNull", "DoPopNull",
};

// The parts of a variable reference that lie on the stack: the array index
// and the instance number when it is not inline.
int32_t ReferenceBytes(uint32_t word, const uint32_t* operand) {
    if ((word & kVMOperandFlag) == 0) return 0;
    const uint32_t ref = *operand;
    return ((ref & kVMRefNoIndex) == 0 ? 4 : 0) + ((ref & kVMRefSelectorInline) == 0 ? 4 : 0);
}

// The value a pop stores, by its type (a type it cannot store reads nothing).
int32_t StoredBytes(uint32_t type) {
    return type == VM_TYPE_FLOAT ? 0 : kReadBytes[type];
}

int32_t ReturnedBytes(uint32_t type) {
    switch (type) {
    case VM_TYPE_VARIABLE:
        return 0; // at call depth 0 the value stays; a return from a call checks it
    case VM_TYPE_DEBUG_STRING:
        return kVMPointerSize;
    default:
        return kReadBytes[type];
    }
}

} // namespace

int32_t VM_BytesTaken(uint32_t word, const uint32_t* operand) {
    const uint32_t t1 = VM_FirstType(word);
    const uint32_t t2 = VM_SecondType(word);
    switch (VM_Slot(word)) {
    case VM_SLOT_PUSH:
        return t1 == VM_TYPE_VARIABLE ? ReferenceBytes(word, operand) : 0;
    case VM_SLOT_POP:
        if (t1 == VM_TYPE_INT32) return StoredBytes(t2) + ReferenceBytes(word, operand);
        if (t1 != VM_TYPE_VARIABLE) return 0; // the swap form checks its own span
        return ReferenceBytes(word, operand) +
               (t2 == VM_TYPE_DELETE || t2 == VM_TYPE_UNDEFINED ? 0 : StoredBytes(t2));
    case VM_SLOT_CONV:
        if (VM_SubCode(word) != 1 && VM_SubCode(word) != 2 && t2 > VM_TYPE_STRING) return 0;
        return kReadBytes[t1];
    case VM_SLOT_MUL:
    case VM_SLOT_DIV:
    case VM_SLOT_REM:
    case VM_SLOT_MOD:
    case VM_SLOT_ADD:
    case VM_SLOT_SUB:
    case VM_SLOT_AND:
    case VM_SLOT_OR:
    case VM_SLOT_XOR:
    case VM_SLOT_SHL:
    case VM_SLOT_SHR:
    case VM_SLOT_SET:
        return kReadBytes[t1] + kReadBytes[t2];
    case VM_SLOT_NEG:
    case VM_SLOT_NOT:
        return kReadBytes[t1];
    case VM_SLOT_BT:
    case VM_SLOT_BF:
        return 4;
    case VM_SLOT_CALL: {
        const int32_t argc = int32_t(VM_UnsignedImmediate(word));
        if (t1 == VM_TYPE_INT32) return argc * kVMValueSize;
        return t1 == VM_TYPE_VARIABLE ? (argc + 2) * kVMValueSize : 0;
    }
    case VM_SLOT_PUSHENV:
        return (word & kVMPushEnvObjectValue) != 0 ? kVMValueSize : 4;
    case VM_SLOT_POPENV:
        return 8; // the state's top word; the rest by its shape
    case VM_SLOT_RET:
        return ReturnedBytes(t1);
    case VM_SLOT_POPZ:
        return kReadBytes[t1];
    case VM_SLOT_BREAK: // the instruction a breakpoint replaced is checked when it runs
        return VM_Opcode(word) == kVMBreakOpcode ? 0 : kReadBytes[t1];
    default:
        return 0; // pushes, dup (which checks its count), b, exit
    }
}

void VM_StackUnderflow(VMFrame* frame, uint32_t word, int64_t bytes) {
    const uint32_t opcode = VM_Opcode(word);
    std::string name = VM_OpcodeName(opcode);
    const int32_t suffixes = VM_SuffixCount(opcode);
    if (suffixes >= 1) name += VM_TypeSuffix(VM_FirstType(word));
    if (suffixes == 2) name += VM_TypeSuffix(VM_SecondType(word));
    VM_Fail(frame, kMsgTakesMoreThanStack, kHandlerNames[VM_Slot(word)], name.c_str(),
            static_cast<long long>(bytes));
}
