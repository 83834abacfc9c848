// The interpreter's message texts: one table (vm_message_table.inc) of every
// runtime-error format and script-error text its instructions raise.
#pragma once

#include <cstdint>

struct VMFrame;

enum VMMessageId : int32_t {
#define ZR_VM_MESSAGE(id, text) id,
#include "engine/core/vm/vm_message_table.inc"
#undef ZR_VM_MESSAGE
    kVMMessageCount
};

const char* VM_Message(VMMessageId id);

// VM_Error with the table's text as its format.
void VM_Fail(VMFrame* frame, VMMessageId id, ...);
