// The script runtime's comparisons of values: strict equality (===),
// abstract equality (==) and the abstract relational comparison behind <, >,
// <= and >=, on the engine's value kinds.
//
// Number, int32, int64 and bool are one number-like group: a bool compares as
// 0 or 1, and both equalities read int32 and int64 as numbers. Strings compare
// byte for byte for equality and by code point for order.
//
// Statuses: 0 done; 1 a conversion failed and a TypeError has been thrown
// (no answer); any other value is the status of a conversion that left a
// script exception pending, handed on unchanged.
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

bool JS_StrictEquals(const RValue* x, const RValue* y);
// result := the number 1 (equal) or 0.
int32_t JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y);
// result := the number 1 when x < y, else 0; undefined when a NaN takes part.
// Both operands become primitives, x first when left_first is set.
int32_t JS_RelationalCompare(RValue* result, const RValue* x, const RValue* y, bool left_first);
