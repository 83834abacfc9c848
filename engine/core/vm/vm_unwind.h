// What a caught script exception leaves behind on the interpreter stack. The
// handler's call resumes with its stack cut back to its call record, and the
// calls unwound on the way are dropped: the entries those calls and the
// handler's call had pushed (parts of an expression, arguments still to be
// passed) would keep their string and array references for ever. The stack's
// entries carry no types, so the types are found from the code: the entries
// at an instruction are those the instructions before it leave, followed
// from the start of the code, through every branch, in one pass (compiled
// code reaches an instruction with the same entries on every path; an
// instruction reached by no earlier one starts a function of its own on an
// empty stack). Code whose entries cannot be followed (with-blocks, the swap
// forms of pop, a branch reached with other entries) and a region whose size
// differs from what the code says are left as they are: nothing is released
// that is not known to be a value or a string entry.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/vm/vm_frame.h"

enum class VMStackEntry : uint8_t {
    kWord,   // 4 bytes without references (int32, float, bool)
    kDouble, // 8 bytes without references (double, int64)
    kString, // 8 bytes: a string entry holding one reference
    kValue,  // a 16-byte value
};

// The entries on the stack of a call running `buffer`, bottom first, at the
// instruction starting at byte offset `pc`. False when they cannot be found.
bool VM_StackEntriesAt(const VMBuffer* buffer, int32_t pc, std::vector<VMStackEntry>* entries);

// One call level a script exception unwound on its way to the handler, from
// the innermost: the code it was running, the start of the instruction it
// stopped in (for the innermost level the one that raised the exception, or
// whose native call led to the raise; for every other level the call whose
// callee was unwound), the upper end of its entries (its call record), and
// where the next outer level's entries end below (just above the unwound
// call's arguments; 0 for the handler's own level). Positions are distances
// from the stack block's end.
struct VMUnwoundLevel {
    const VMBuffer* buffer = nullptr;
    int32_t pc = 0;
    int64_t top = 0;
    int64_t next_bottom = 0;
};

// The levels the dispatcher records for the handler's frame, innermost
// first, the handler's own level last.
std::vector<VMUnwoundLevel>& VM_UnwoundLevels();

// The start of the instruction just before byte offset `pc` of the code (the
// call a return to `pc` comes back from), or -1 when there is none.
int32_t VM_InstructionBefore(const VMBuffer* buffer, int32_t pc);

// Releases the entries of every recorded level that lie below the operands
// of the instruction it stopped in: the instruction takes its operands
// itself, raising or not, and may have pushed its result. The innermost
// level's entries end at sp or above it (its instruction's result); each
// outer level's end exactly where the level inside it begins. Then forgets
// the levels.
void VM_ReleaseUnwoundEntries(VMFrame* frame, uint8_t* sp);

// Releases the entries a call running `buffer` has on the stack, between sp
// and top (its call record), before the instruction at byte offset `pc`
// runs; nothing when the code does not say what they are or they do not
// fill the space.
void VM_ReleaseEntriesAt(const VMBuffer* buffer, int32_t pc, uint8_t* sp, uint8_t* top);

// Whether the instruction `frame` is at calls a builtin. The call pushes the
// builtin's result whatever the builtin raised, so the run can go on after
// an exception no handler took; after any other instruction that raised
// one, the stack may lack what the instruction would have pushed.
bool VM_AtBuiltinCall(const VMFrame* frame);
