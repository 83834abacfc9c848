// Array objects. An array keeps its elements in an element-storage object
// (slot 1): a plain object whose slot array holds the cells, whose slot count
// is the element count (the array's length) and whose slot capacity is the
// number of cells. A cell below the element count that is unset is a hole
// (an absent element); cells at or above it are unset. The array's own
// get-own-property and define-own-property methods map names made of decimal
// digits (the empty name counts as 0) onto the cells; "length" is an accessor
// over the element count. Element cells carry the attributes 7.
//
// Indices stop below 2^28 (the cell array's byte size must fit 32 bits); a
// store beyond throws a RangeError.
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtins.h"
#include "engine/core/value/rvalue.h"

struct QbObjectBase;

constexpr int64_t kJSArrayIndexLimit = int64_t(1) << 28;

// result := a new array with room for `capacity` elements and none in it.
QbObjectBase* JS_NewArray(RValue* result, int32_t capacity);
// The array's element storage, or null when object is no array.
QbObjectBase* JS_ArrayStorage(QbObjectBase* object);

void JS_Array_GetOwnProperty(QbObjectBase* array, RValue* result, const char* name);
int32_t JS_Array_DefineOwnProperty(QbObjectBase* array, const char* name, const RValue* descriptor,
                                   bool throw_on_fail);
// [[Put]] of an element or own data property of an array (map and filter
// fill their results this way).
void JS_Array_PutByName(QbObjectBase* object, const RValue* value, const char* name);
// Element read by a value key: false when array is no Array, the key is
// undefined or the index is not below the element count; else result is a
// copy of the cell (a hole stays unset) the caller releases.
bool JS_Array_GetElement(const RValue* array, const RValue* key, RValue* result);
// Element write: a whole-number key of an Array stores the element (true);
// a string key stores a named member (false), any other key nothing.
bool JS_Array_PutElement(const RValue* array, const RValue* key, const RValue* value);
// Stores a copy of value at index (0 <= index < 2^28), growing the cells by
// half (at least to the index) and the element count to index + 1; the
// cells skipped over stay holes. False (with a RangeError thrown) beyond the
// index limit.
bool JS_ArrayStorage_Set(QbObjectBase* storage, int64_t index, const RValue* value);

// Visits the elements of an Array in index order, a hole as an unset value;
// false (nothing visited) when object is no Array.
bool JS_ForEachElement(QbObjectBase* object, void (*visit)(const RValue& value, void* state), void* state);

// The native getter and setter behind "length".
void JS_Array_GetLength(ZR_BUILTIN_ARGS);
void JS_Array_SetLength(ZR_BUILTIN_ARGS);

// ---- Element sort ---------------------------------------------------------------------

// Aborts of a comparison: an exception is pending; a conversion failed.
constexpr int32_t kJSSortExceptionPending = -4;
constexpr int32_t kJSSortConversionFailed = -5;

// Negative: the candidate sorts before the pivot.
using JSElementCompare = int32_t (*)(void* context, const RValue* candidate, const RValue* pivot);

// Quicksort of cells low..high with the middle element as pivot, moving whole
// cells (no reference counting); not stable. 0, or the abort code of the
// comparison, which ends the whole sort at once.
int32_t JS_SortElements(RValue* cells, int32_t low, int32_t high, void* context, JSElementCompare compare);

// The default comparison (undefined and holes last, else the texts byte by
// byte) and the one calling a script comparison function (context: the
// function value).
int32_t JS_Array_DefaultCompare(void* context, const RValue* x, const RValue* y);
int32_t JS_Array_CallCompare(void* context, const RValue* x, const RValue* y);
