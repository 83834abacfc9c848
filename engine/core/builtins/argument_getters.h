// Typed argument getters: every builtin reads its arguments through them.
// Each converts argument n (0-based) by its kind; a kind it cannot convert is
// reported through QbError naming the current builtin, the 1-based argument
// number and the kind, and, when the run survives the report (errors
// captured), the getter gives its default (false, 0, -1 or "").
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

// ECMAScript ToNumber for a string or object value; 0 on success with the
// number in *result. The script object runtime installs the full version;
// until then strings are parsed here and objects give NaN.
using ToNumberFunction = int (*)(RValue* result, const RValue* value);
extern ToNumberFunction g_ArgumentToNumber;

// The parse used for strings while no script runtime is installed: blanks
// trimmed, empty text 0, "0x" hexadecimal, "Infinity" with an optional sign,
// else a whole decimal number; anything else NaN.
double Argument_StringToNumber(const char* text);

bool QbGetBool(const RValue* args, int n);
float QbGetFloat(const RValue* args, int n);
double QbGetReal(const RValue* args, int n);
int32_t QbGetInt32(const RValue* args, int n);
int64_t QbGetInt64(const RValue* args, int n);
uint32_t QbGetUint32(const RValue* args, int n);
// A colour: the 32-bit signed argument's bits.
inline uint32_t QbGetColour(const RValue* args, int n) {
    return uint32_t(QbGetInt32(args, n));
}
intptr_t QbGetPtrOrInt(const RValue* args, int n);

// The argument's own text for a string (never null), else its text form in
// the scratch arena, valid until the next scratch reset.
const char* QbGetString(const RValue* args, int n);
