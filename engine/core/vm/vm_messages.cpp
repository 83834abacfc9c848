/*
 * Maps message ids to texts and raises errors from them; the enum and the array expand one table,
 * so an id is its text's index.
 */
#include "engine/core/vm/vm_messages.h"

#include <cstdarg>

#include "engine/core/vm/vm_execute.h"

namespace {

const char* const kTexts[] = {
#define ZR_VM_MESSAGE(id, text) text,
#include "engine/core/vm/vm_message_table.inc"
#undef ZR_VM_MESSAGE
};
static_assert(sizeof kTexts / sizeof kTexts[0] == kVMMessageCount, "one text per message");

} // namespace

const char* VM_Message(VMMessageId id) {
    return id >= 0 && id < kVMMessageCount ? kTexts[id] : "";
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The arguments must match the text's placeholders, which the compiler cannot check here.
void VM_Fail(VMFrame* frame, VMMessageId id, ...) {
    va_list args;
    va_start(args, id);
    VM_ErrorV(frame, VM_Message(id), args);
    va_end(args);
}
#pragma GCC diagnostic pop
