// Values on the interpreter stack, shared by the instruction handlers: whole
// values in and out of entries, typed entries read as values, releases of
// consumed entries, and the script runtime's conversions and errors as the
// instructions use them.
#pragma once

#include <cstdint>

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

inline RefString* VM_LoadString(const uint8_t* at) { return VM_Load<RefString*>(at); }

// Releases `count` 16-byte values at `at` and makes each undefined.
void VM_ReleaseValues(uint8_t* at, int32_t count);

// Reads the entry of `type` at sp into *value as a whole value and returns
// sp past it: double, float, int32 and int64 become numbers, bool a bool,
// a variable entry and a string entry move their references into the value,
// type 9 is undefined and consumes nothing; any other type leaves *value as
// the caller set it and consumes nothing.
uint8_t* VM_PopOperand(RValue* value, uint32_t type, uint8_t* sp);

// A new string record holding a copy of the text (null: an empty text).
RefString* VM_NewString(const char* text);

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
bool VM_DecideComparison(uint32_t comparison, double d);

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
