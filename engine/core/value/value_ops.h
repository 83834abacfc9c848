// Value operators of compiled game code. The compound-assignment cores are
// members of RValue (+=, -=, *=, /=, %= and three extra forms of +=); the
// two-operand functions below copy the left operand, apply a core and leave
// the result in `result`, which holds nothing on entry.
//
// Integers stay integers among themselves (wrapping in two's complement), a
// number operand makes the result a number, strings concatenate or repeat,
// and every other combination is a type error naming the operator and both
// operands.
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

void RValue_Add(RValue* result, const RValue* a, const RValue* b);
void RValue_AddInt(RValue* result, const RValue* a, int32_t n); // core +=(int)
void RValue_AddReal(RValue* result, const RValue* a, double d); // core +=(double)
void RValue_AddFloat(RValue* result, const RValue* a, float f); // core +=(double)
void RValue_IntAdd(RValue* result, int32_t n, const RValue* a); // n as a number
void RValue_Sub(RValue* result, const RValue* a, const RValue* b);
void RValue_SubInt(RValue* result, const RValue* a, int32_t n); // n as a number
void RValue_SubReal(RValue* result, const RValue* a, double d);
void RValue_IntSub(RValue* result, int32_t n, const RValue* a);
void RValue_RealSub(RValue* result, double d, const RValue* a);
void RValue_Mul(RValue* result, const RValue* a, const RValue* b);
void RValue_MulInt(RValue* result, const RValue* a, int32_t n);
void RValue_MulReal(RValue* result, const RValue* a, double d);
void RValue_IntMul(RValue* result, int32_t n, const RValue* a);
void RValue_RealMul(RValue* result, double d, const RValue* a);
void RValue_Div(RValue* result, const RValue* a, const RValue* b);
void RValue_DivReal(RValue* result, const RValue* a, double d);
void RValue_RealDiv(RValue* result, double d, const RValue* a);
void RValue_Mod(RValue* result, const RValue* a, const RValue* b);
void RValue_ModInt(RValue* result, const RValue* a, int32_t n);

// Reports "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)" with both
// operands' text forms; the operands are unchanged.
void RValue_ReportOperatorTypeError(const char* op, const RValue* lhs, const RValue* rhs);

// Makes `left` (numeric) a string: rhs's text repeated GetInt32(left) times.
void RValue_RepeatString(RValue* left, const RValue* rhs);
