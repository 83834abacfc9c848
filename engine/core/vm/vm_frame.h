// The bytecode interpreter's data: the instruction word and its fields, the
// operand types and the entries they make on the interpreter stack, the state
// of one run (VMFrame), the call record a bytecode call leaves on the stack,
// and the process-wide run state.
//
// Stack rules:
// - Each run owns one stack block that grows downward: a push lowers sp by
//   the entry's size and writes at sp; a pop reads at sp and raises it.
// - Entries are untyped; every instruction knows the types it pops from its
//   own type fields. Entries are 4-byte aligned only, so every access goes
//   through VM_Load / VM_Store (never a typed pointer into the stack).
// - Values passed to native code (arguments of builtins and runs, the
//   current argument array) are 8-byte aligned: calls realign them.
// - A string entry owns one reference of its RefString (null: no text);
//   every instruction that consumes it drops that reference.
// - Pointers on the stack (string entries, call records, with states) take 8
//   bytes; numbers keep their own sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/object/vm_buffer.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/vm/vm_opcodes.h"

struct QbObjectBase;
struct CCode;

// ---- Instruction words -----------------------------------------------------

// Handler slots (bits 28-24 of the word).
enum VMSlot : uint32_t {
    VM_SLOT_PUSH = 0,
    VM_SLOT_PUSH_LOCAL = 1,
    VM_SLOT_PUSH_GLOBAL = 2,
    VM_SLOT_PUSH_BUILTIN = 3,
    VM_SLOT_PUSH_IMMEDIATE = 4,
    VM_SLOT_POP = 5,
    VM_SLOT_DUP = 6,
    VM_SLOT_CONV = 7,
    VM_SLOT_MUL = 8,
    VM_SLOT_DIV = 9,
    VM_SLOT_REM = 10,
    VM_SLOT_MOD = 11,
    VM_SLOT_ADD = 12,
    VM_SLOT_SUB = 13,
    VM_SLOT_AND = 14,
    VM_SLOT_OR = 15,
    VM_SLOT_XOR = 16,
    VM_SLOT_NEG = 17,
    VM_SLOT_NOT = 18,
    VM_SLOT_SHL = 19,
    VM_SLOT_SHR = 20,
    VM_SLOT_SET = 21,
    VM_SLOT_B = 22,
    VM_SLOT_BT = 23,
    VM_SLOT_BF = 24,
    VM_SLOT_CALL = 25,
    VM_SLOT_PUSHENV = 26,
    VM_SLOT_POPENV = 27,
    VM_SLOT_RET = 28,
    VM_SLOT_EXIT = 29,
    VM_SLOT_POPZ = 30,
    VM_SLOT_BREAK = 31,
};

constexpr uint32_t kVMBreakWord = 0xFFFF0000u; // an armed breakpoint
constexpr uint32_t kVMPauseWord = 0xFF0F0000u; // the debugger-aware loop's pause
constexpr uint8_t kVMBreakOpcode = 0xFF;

inline uint32_t VM_Opcode(uint32_t word) {
    return word >> 24;
}
inline uint32_t VM_Slot(uint32_t word) {
    return (word >> 24) & 31;
}
inline uint32_t VM_FirstType(uint32_t word) {
    return (word >> 16) & 15;
}
inline uint32_t VM_SecondType(uint32_t word) {
    return (word >> 20) & 15;
}
inline uint32_t VM_SubCode(uint32_t word) {
    return (word >> 8) & 15;
}
inline int32_t VM_Immediate(uint32_t word) {
    return static_cast<int16_t>(word & 0xFFFF);
}
inline uint32_t VM_UnsignedImmediate(uint32_t word) {
    return word & 0xFFFF;
}
// The signed 23-bit branch offset (bits 22-0) as a byte distance.
inline int32_t VM_BranchBytes(uint32_t word) {
    return static_cast<int32_t>(word << 9) >> 7;
}
// Bytes of the instruction at word, its inline operand included. The
// interpreter's operand table is the code chunk's with one more entry: a
// debugger string (type 7) carries its 4-byte index.
inline int32_t VM_InstructionSize(uint32_t word) {
    if ((word & kVMOperandFlag) == 0) return 4;
    const uint32_t type = VM_FirstType(word);
    return 4 + (type == 7 ? 4 : VM_OperandSize(type));
}

// Bytes of the stack entry of each type (0 for types that make none).
constexpr int32_t kVMEntrySize[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4};
constexpr int32_t kVMValueSize = 16;
constexpr int32_t kVMPointerSize = 8;

// ---- Stack access -------------------------------------------------------------

template <typename T> inline T VM_Load(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
template <typename T> inline void VM_Store(uint8_t* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
}

// A whole 16-byte value, bit for bit (no reference changes). Values move as
// two 8-byte words (payload; flags and kind), so that reading the kind word
// of a value just written is forwarded from the store.
inline RValue VM_LoadValue(const uint8_t* at) {
    RValue value;
    value.v64 = VM_Load<int64_t>(at);
    const uint64_t tail = VM_Load<uint64_t>(at + 8);
    value.flags = static_cast<uint32_t>(tail);
    value.kind = static_cast<uint32_t>(tail >> 32);
    return value;
}
inline void VM_StoreValue(uint8_t* at, const RValue& value) {
    VM_Store(at, value.v64);
    VM_Store(at + 8, uint64_t(value.flags) | (uint64_t(value.kind) << 32));
}
// The kind word of the value at `at` (its low 24 bits: the kind).
inline uint32_t VM_LoadKind(const uint8_t* at) {
    return static_cast<uint32_t>(VM_Load<uint64_t>(at + 8) >> 32) & KIND_MASK;
}
inline void VM_StoreReal(uint8_t* at, double d) {
    VM_StoreValue(at, RValue(d));
}

// ---- The call record --------------------------------------------------------

// What a bytecode call lays on the stack directly below the callee's
// arguments; the callee's stack starts below it. Always 8-byte aligned.
// Positions in the stack block are kept as distances from its end, so the
// record stays valid when the block moves.
struct VMCallRecord {
    int64_t return_pc;      // the caller's pc
    int64_t argument_pad;   // bytes the call moved the arguments down to align them
    int64_t argument_count; // the caller's current argument count
    int64_t caller_record;  // distance from the block end; -1: none
    QbObjectBase* self;
    QbObjectBase* other;
    VMBuffer* code; // the caller's code buffer; null marks the bottom record of a run
    const VMBuffer* line_table;
    const char* source_text;
    const char* name;
    void* try_records;    // the callee's try records (the script runtime's); null at the call
    int64_t locals_given; // the caller's flag
    QbObjectBase* locals; // the caller's locals object
    // The caller's prepared instruction at return_pc, where the fast loop's
    // return goes on; null when return_pc is no instruction start.
    const VMPrepared* return_point;
    int64_t caller_arguments; // the caller's argument array, as a distance from the block end
};
static_assert(sizeof(VMCallRecord) == 120, "fifteen 8-byte words");

// A try record of the script object runtime: it pushes them (memory-manager
// blocks) on the list of the innermost call record and pops them; the return
// from a call frees those left there.
struct VMTryRecord {
    VMTryRecord* previous;
    int32_t catch_offset;
    int32_t finally_offset;
};

// ---- One run --------------------------------------------------------------

// The state of one run: a native local of VM_Execute, one per nesting level
// of native-to-bytecode entry.
struct VMFrame {
    VMFrame* inner = nullptr; // a run started from inside this one while it is active
    VMFrame* outer = nullptr; // the run that was current when this one began
    uint8_t* stack_block = nullptr;
    int32_t locals_given = 1; // 0: this run (or call) made the locals object and frees it
    QbObjectBase* locals = nullptr;
    // self to name lie in the order of a call record's words 4-9, which a
    // call saves and a return restores.
    QbObjectBase* self = nullptr;
    QbObjectBase* other = nullptr;
    VMBuffer* code_buffer = nullptr;
    const VMBuffer* line_table = nullptr;
    const char* source_text = "";
    const char* name = "";
    RValue* arguments = nullptr; // the run's own copy of its arguments
    int32_t argument_count = 0;
    // The current arguments of the outer run when this one began (they are
    // current again when it ends): those of the outer run's innermost call.
    RValue* outer_arguments = nullptr;
    int32_t outer_argument_count = 0;
    uint32_t* code_words = nullptr;
    VMCallRecord* call_record = nullptr; // the innermost; the stack proper starts below it
    int32_t stack_size = 0;
    int32_t pc = 0;         // byte offset of the next instruction
    int32_t next_index = 0; // index of the instruction at pc in the prepared array
    int32_t call_depth = 0; // bytecode calls active in this frame
    int32_t code_size = 0;
    int32_t current_pc = 0; // the instruction being executed
    bool stopped = false;   // an error stopped the run: its calls unwind, nothing more runs
    // How the run's code ended at call depth 0: off its end, by ret (a whole
    // value on top) or by exit (no result).
    uint8_t ending = 0;
    const VMPrepared* prepared = nullptr; // the prepared instructions of the current buffer
    const int32_t* index_map = nullptr;   // instruction index per 4-byte position; -1 inside operands

    // Cells of local variables found in `cached_locals`, by slot. A cell
    // stays where it is while its object lives, so the cache holds until
    // the frame's locals object changes; calls and returns drop it.
    static constexpr int32_t kLocalCacheSize = 8;
    struct LocalCacheEntry {
        int32_t slot = -1;
        RValue* cell = nullptr;
    };
    QbObjectBase* cached_locals = nullptr;
    LocalCacheEntry local_cache[kLocalCacheSize];

    uint8_t* StackEnd() const { return stack_block + stack_size; }
    int64_t DistanceFromEnd(const void* at) const { return StackEnd() - static_cast<const uint8_t*>(at); }
    uint8_t* FromEnd(int64_t distance) const { return StackEnd() - distance; }
};
static_assert(offsetof(VMFrame, name) - offsetof(VMFrame, self) ==
                      offsetof(VMCallRecord, name) - offsetof(VMCallRecord, self) &&
                  offsetof(VMFrame, code_buffer) - offsetof(VMFrame, self) ==
                      offsetof(VMCallRecord, code) - offsetof(VMCallRecord, self) &&
                  offsetof(VMFrame, line_table) - offsetof(VMFrame, self) ==
                      offsetof(VMCallRecord, line_table) - offsetof(VMCallRecord, self),
              "a frame's self to name match a call record's");

enum VMRunEnding : uint8_t { kVMEndOfCode = 0, kVMEndReturned = 1, kVMEndExited = 2 };

// ---- Process-wide run state (main thread) ------------------------------------

// The innermost running frame; null outside the interpreter.
extern VMFrame* g_VMCurrentFrame;
// Incremented by every branch instruction; the message pump runs when its
// low 12 bits become 0.
extern uint32_t g_VMBranchCounter;
// The debugger-aware loop's instruction counter.
extern int32_t g_VMDebugInstructionCounter;

// Switches: "-trace" (or the "Trace" key of "options.ini") prints the name
// of every run and script call; the listing switch writes each run's code to
// the debug console; with bad references ignored, reads and writes through
// an undefined or unset object value give undefined instead of an error.
extern bool g_VMTrace;
extern bool g_VMListing;
extern bool g_VMBadRefsIgnore;

// The game's local-variable count: the slot count of every locals object.
extern int32_t g_VMLocalVariableCount;

// A script exception raised by the script object runtime. It chooses the
// frame and pc of the innermost try record's handler (setting that frame's
// pc and next index), pops the call levels in between and records where the
// handler's stack resumes; the loop running `frame` then continues there with
// the exception value on top of the stack, and every other loop ends its run.
struct VMPendingException {
    bool pending = false;
    RValue value;             // owned here until handed to the handler
    VMFrame* frame = nullptr; // the frame whose loop resumes
    uint8_t* resume_sp = nullptr;
};
extern VMPendingException g_VMException;
