// The array work behind the array builtins, as plain functions on array
// values. Writes go straight into the record an array value holds, without
// copy-on-write, so every value sharing the record sees them.
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

// The longest row array_create makes: its elements fit a 2 GiB block.
constexpr int32_t kArrayCreateMaxLength = static_cast<int32_t>(0x7FFFFFFF / sizeof(RValue));

// The longest row array_create makes in this run: kArrayCreateMaxLength
// unless a harness lowered it. A length outside 1..kArrayCreateMaxLength
// restores the ceiling.
int32_t Array_CreateMaxLength();
void Array_SetCreateMaxLength(int32_t length);

// result becomes an array it owns: no rows for n <= 0, else one row of n
// elements, each the number 0 or (value not null) a copy of value.
// False, with result untouched, when n exceeds Array_CreateMaxLength().
bool Array_CreateFilled(RValue* result, int32_t n, const RValue* value);

// For i from length - 1 down to 0, element src_index + i of src, when it
// exists, is stored at dest_index + i of dest's record (growing it). dest
// and src are array values; a dest without a record takes nothing.
void Array_CopyElements(RValue* dest, int32_t dest_index, RValue* src, int32_t src_index, int32_t length);

// Same row count, same row lengths and every element pair equal under
// Value_Compare with epsilon. An array value without a record has no rows.
bool Array_ElementsEqual(const RValue* a, const RValue* b, double epsilon);

// Packed index of (row, column): row * 32000 + column, wrapping as int32.
int32_t Array_PackIndex(int32_t row, int32_t column);

// Dimensions; 0 for anything that is not an array with a record (the kind
// word compared whole), and for a row outside the array.
int32_t Array_Length1d(const RValue* v);
int32_t Array_Length2d(const RValue* v, int32_t row);
int32_t Array_Height2d(const RValue* v);
