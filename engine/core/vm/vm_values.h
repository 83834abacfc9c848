// Values on the interpreter stack, shared by the instruction handlers: whole
// values in and out of entries, typed entries read as values, releases of
// consumed entries, and the script runtime's conversions and errors as the
// instructions use them.
#pragma once

#include <cstdint>

#include "engine/core/value/math_epsilon.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/vm/vm_frame.h"
#include "engine/core/vm/vm_messages.h"
#include "engine/core/vm/vm_stack.h"

// ---- Entries -----------------------------------------------------------------

// Pushes a whole value (its references move onto the stack).
inline uint8_t* VM_PushValue(uint8_t* sp, VMFrame* frame, const RValue& value) {
    sp = VM_Reserve(sp, frame, kVMValueSize) - kVMValueSize;
    VM_StoreValue(sp, value);
    return sp;
}

template <typename T> inline uint8_t* VM_PushEntry(uint8_t* sp, VMFrame* frame, const T& value) {
    sp = VM_Reserve(sp, frame, sizeof(T)) - sizeof(T);
    VM_Store(sp, value);
    return sp;
}

inline RefString* VM_LoadString(const uint8_t* at) {
    return VM_Load<RefString*>(at);
}

// ---- The bottom of the stack -----------------------------------------------------

// Entries of the current call level lie below its call record (at call
// depth 0 the run's bottom record); the record and what the caller left lie
// above. Every instruction takes entries only from between sp and this base.
inline uint8_t* VM_StackBase(const VMFrame* frame) {
    return reinterpret_cast<uint8_t*>(frame->call_record);
}

// The fatal error of an instruction (its word) that would take `bytes` of
// entries when its call level holds fewer.
[[gnu::cold, gnu::noinline]] void VM_StackUnderflow(VMFrame* frame, uint32_t word, int64_t bytes);

// Whether `bytes` of entries lie between sp and the base; otherwise the
// error above, and false.
inline bool VM_Holds(VMFrame* frame, const uint8_t* sp, int64_t bytes, uint32_t word) {
    if (bytes <= VM_StackBase(frame) - sp) [[likely]]
        return true;
    VM_StackUnderflow(frame, word, bytes);
    return false;
}

// Releases `count` 16-byte values at `at` and makes each undefined.
void VM_ReleaseValues(uint8_t* at, int32_t count);

// Reads the entry of `type` at sp into *value as a whole value and returns
// sp past it: double, float, int32 and int64 become numbers, bool a bool,
// a variable entry and a string entry move their references into the value,
// type 9 is undefined and consumes nothing; any other type leaves *value as
// the caller set it and consumes nothing.
uint8_t* VM_PopOperand(RValue* value, uint32_t type, uint8_t* sp);

// A typed operand of an arithmetic or comparison instruction, as read from
// its stack entry: a number of the entry's own type, a string, or (from a
// variable entry) a value of any other kind, kept whole.
enum VMOperandKind : uint32_t {
    VM_OPERAND_DOUBLE,
    VM_OPERAND_FLOAT,
    VM_OPERAND_INT32,
    VM_OPERAND_INT64,
    VM_OPERAND_BOOL,
    VM_OPERAND_STRING,
    VM_OPERAND_OTHER,
    VM_OPERAND_NONE,
};
constexpr uint32_t kVMOperandKindCount = VM_OPERAND_NONE + 1;

// Short names of the operand kinds for the handlers' tables of kind pairs.
namespace vm_operand_kinds {
constexpr uint32_t kD = VM_OPERAND_DOUBLE;
constexpr uint32_t kF = VM_OPERAND_FLOAT;
constexpr uint32_t kI = VM_OPERAND_INT32;
constexpr uint32_t kL = VM_OPERAND_INT64;
constexpr uint32_t kB = VM_OPERAND_BOOL;
constexpr uint32_t kS = VM_OPERAND_STRING;
constexpr uint32_t kNone = VM_OPERAND_NONE;
} // namespace vm_operand_kinds

struct VMOperand {
    uint32_t kind = VM_OPERAND_NONE;
    double d = 0;
    float f = 0;
    int32_t i = 0; // int32, and the word of a bool
    int64_t l = 0;
    RefString* s = nullptr;     // a string: one reference, owned by the operand
    RValue other;               // another kind: the variable's value, its references owned
    bool from_variable = false; // the entry was a variable
};

// Reads the entry of `type` at sp into *o and returns sp past it. A variable
// holding a real or a bool reads as a double, an int32 or int64 as itself, a
// string as a string (its reference moves to the operand), anything else as
// `other`. A type without an entry reads as none and consumes nothing.
uint8_t* VM_ReadOperand(uint32_t type, uint8_t* sp, VMOperand* o);
// Drops what the operand owns (its string, its other value).
void VM_ReleaseOperand(VMOperand* o);

// A new string record holding a copy of the text (null: an empty text).
RefString* VM_NewString(const char* text);

// ---- Local variables ---------------------------------------------------------------

// The cell of an existing local variable of the frame's locals object, or
// null (no locals object, a negative slot, no such cell yet). Never makes a
// cell.
RValue* VM_FindLocalUncached(VMFrame* frame, int32_t slot);
inline RValue* VM_FindLocal(VMFrame* frame, int32_t slot) {
    const VMFrame::LocalCacheEntry& entry = frame->local_cache[slot & (VMFrame::kLocalCacheSize - 1)];
    if (frame->cached_locals == frame->locals && entry.slot == slot && frame->locals != nullptr)
        return entry.cell;
    return VM_FindLocalUncached(frame, slot);
}
// Forgets the cells the frame has cached (its locals object is changing).
inline void VM_DropLocalCache(VMFrame* frame) {
    frame->cached_locals = nullptr;
}

// ---- Script runtime ------------------------------------------------------------

// Raise a script ReferenceError or TypeError with the message. Without a
// script runtime the message is a runtime error of the interpreter.
void VM_ThrowReferenceError(VMFrame* frame, const char* message);
void VM_ThrowTypeError(VMFrame* frame, const char* message);
void VM_ThrowReference(VMFrame* frame, VMMessageId message);
void VM_ThrowType(VMFrame* frame, VMMessageId message);

// The conversions of the script runtime with their status (0 converted, 1
// not convertible, else an exception is pending); without a script runtime
// nothing converts.
int32_t VM_ToNumber(RValue* result, const RValue* value);
int32_t VM_ToInt32(RValue* result, const RValue* value);
int32_t VM_ToUint32(RValue* result, const RValue* value);
int32_t VM_ToString(RValue* result, const RValue* value);
int32_t VM_ToPrimitive(RValue* result, const RValue* value);
int32_t VM_ToObject(RValue* result, const RValue* value);
bool VM_ToBoolean(const RValue* value);

// The engine comparison `comparison` (1 <, 2 <=, 3 ==, 4 !=, 5 >=, 6 >) of
// a difference left - right within the math epsilon; a NaN difference is
// false under every comparison.
inline bool VM_DecideComparison(uint32_t comparison, double d) {
    const double eps = g_MathEpsilon;
    switch (comparison) {
    case 1:
        return d < -eps;
    case 2:
        return d <= eps;
    case 3:
        return -eps <= d && d <= eps;
    case 4:
        return d < -eps || d > eps;
    case 5:
        return d >= -eps;
    case 6:
        return d > eps;
    default:
        return false;
    }
}

// A number, bool or integer value as a double; any other kind through the
// strict conversion (RValue_GetReal, which reports what it cannot convert).
double VM_NumberOf(const RValue& value);

// The object a value stands for: an object value's object, or a ptr value
// that names a live object. Null otherwise.
QbObjectBase* VM_ObjectOf(const RValue& value);

// True for a value that is an object or ptr value (used as an object as it is).
inline bool VM_IsObjectLike(const RValue& value) {
    return value.Kind() == VALUE_OBJECT || value.Kind() == VALUE_PTR;
}
