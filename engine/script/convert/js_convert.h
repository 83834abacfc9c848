// ECMAScript-style conversions between value kinds. Each writes into a result
// the caller owns (released first where a value is copied into it) and
// returns a code: 0 done; 1 the value cannot be converted (the caller throws a
// TypeError); 2 a script exception is pending, raised by a toString or
// valueOf call (the caller returns at once without throwing another).
//
// Hints of ToPrimitive are kind numbers: 1 asks for the string order, 0, 7
// and 10 for the number order, anything else for none (number order except
// for Date objects).
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtins.h"
#include "engine/core/value/rvalue.h"

constexpr int32_t kJSHintNone = -1;
constexpr int32_t kJSHintString = VALUE_STRING;
constexpr int32_t kJSHintNumber = VALUE_REAL;

int32_t F_JS_ToPrimitive(RValue* result, const RValue* value, int32_t hint);
int32_t JS_Object_DefaultValue(QbObjectBase* object, RValue* result, int32_t hint);
int32_t F_JS_ToNumber(RValue* result, const RValue* value);
double JS_ToInteger(const RValue* value);
int32_t F_JS_ToInt32(RValue* result, const RValue* value);
int32_t JS_ToUint32(RValue* result, const RValue* value);
int32_t F_JS_ToString(RValue* result, const RValue* value);
// 0 or 1.
int32_t F_JS_ToObject(RValue* result, const RValue* value);
int32_t JS_ToObjectBuiltin(RValue* result, CInstance* self, CInstance* other, int argc, const RValue* value);
int32_t JS_ToObjectNoWrap(RValue* result, const RValue* value);
bool JS_ToBoolean(const RValue* value);
bool JS_TypesDiffer(uint32_t kind_a, uint32_t kind_b);

// The number that ToNumber reads from a text.
double JS_StringToNumber(const char* text);

// Wrapper objects of primitives: class "Boolean", "Number" or "String", the
// matching prototype, and "[[PrimitiveValue]]" (attributes 0).
void JS_Boolean_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Boolean_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_NewNumberObject(RValue* result, double value);
void JS_NewStringObject(RValue* result, const RValue* text);

// The NaN of the script runtime (all bits but the sign set).
double JS_NaN();
