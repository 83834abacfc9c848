// Script objects: ECMAScript-style properties kept as the value cells of an
// object's slot map, keyed by the slot id of the property's name. A cell's
// flags word carries the attributes (1 enumerable, 2 configurable, 4
// writable); a cell of kind unset is an absent property. An accessor property
// is a cell holding an accessor pair: a two-cell object of object kind 2
// whose cell 0 is the getter and cell 1 the setter (function objects held as
// values of kind accessor).
//
// Descriptor values: the internal methods exchange a property as one value
// whose kind and payload are the value (the accessor pair for an accessor
// property) and whose flags word holds the attributes; kind unset means that
// there is no such property. GetOwnProperty and GetProperty hand out borrowed
// copies (no reference taken: never release them); Get hands out a value the
// caller owns and releases. Define copies the descriptor it is given (taking
// its own references); the caller keeps and releases its descriptor.
//
// Objects being built stay on the collector's root stack; every store of an
// object into another goes through the write barrier.
#pragma once

#include <cstdint>

#include "engine/core/object/object_base.h"
#include "engine/core/value/rvalue.h"

constexpr uint32_t kJSAttrEnumerable = RVALUE_FLAG_ENUMERABLE;
constexpr uint32_t kJSAttrConfigurable = RVALUE_FLAG_CONFIGURABLE;
constexpr uint32_t kJSAttrWritable = RVALUE_FLAG_WRITABLE;
constexpr uint32_t kJSAttrAll = kJSAttrEnumerable | kJSAttrConfigurable | kJSAttrWritable;
constexpr uint32_t kJSAttrHidden = kJSAttrConfigurable | kJSAttrWritable; // library members

// Internal cells, keyed by ids that no name has (the game's own names take
// the name table's ids from 0): a function's prototype object (or the
// "constructor" holder of constructed objects), and the element storage of
// an Array or Arguments object. Listings of properties skip negative keys.
constexpr int32_t kJSSlotPrototype = -2;
constexpr int32_t kJSSlotElements = -3;

// Well-known objects, set by the global set-up and read whenever the runtime
// makes such an object; null until made and after the game ends.
struct JSWellKnown {
    QbObjectBase* object_prototype = nullptr;
    QbObjectBase* function_prototype = nullptr;
    QbObjectBase* array_prototype = nullptr;
    QbObjectBase* string_prototype = nullptr;
    QbObjectBase* boolean_prototype = nullptr;
    QbObjectBase* number_prototype = nullptr;
    QbObjectBase* date_prototype = nullptr;
    QbObjectBase* regexp_prototype = nullptr;
    QbObjectBase* engine_namespace = nullptr;
    // The accessor objects of the builtin variables that every instance
    // shares, one cell per builtin variable; pinned while it lives.
    QbObjectBase* instance_accessors = nullptr;
    // Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError,
    // URIError, in that order.
    QbObjectBase* error_prototypes[7] = {};
};
extern JSWellKnown g_JSWellKnown;

// ---- Objects ------------------------------------------------------------------

// Makes result (holding nothing of value) an object value holding a new plain
// script object: prototype the Object prototype, class "Object", extensible,
// the default internal methods. Returns the object.
QbObjectBase* JS_NewPlainObject(RValue* result);
// The same as a bare object, for objects linked only through cells.
QbObjectBase* JS_AllocPlainObject();
// Gives an object the three default internal methods.
void JS_SetDefaultMethods(QbObjectBase* object);
// A new accessor pair with both cells unset.
QbObjectBase* JS_NewAccessorPair();
// A new element-storage object of `count` undefined cells (capacity at least
// `capacity`).
QbObjectBase* JS_NewElementStorage(int32_t count, int32_t capacity);
// Sets prototype with the write barrier.
void JS_SetPrototype(QbObjectBase* object, QbObjectBase* prototype);
// Stores a copy of value (references taken, write barrier) in cell, which is
// released first; its attribute bits become `attributes`.
void JS_StoreCell(QbObjectBase* holder, RValue* cell, const RValue* value, uint32_t attributes);
// The prototype cell := a new plain object whose "constructor" (attributes 6)
// is object.
void JS_SetConstructorHolder(QbObjectBase* object);

// Attribute bits of a cell.
inline uint32_t JS_Attributes(const RValue* v) {
    return v->flags & kJSAttrAll;
}
// A descriptor value holding an accessor pair.
bool JS_IsAccessorDescriptor(const RValue* v);
inline bool JS_IsAbsent(const RValue* v) {
    return v->Kind() == VALUE_UNSET;
}

// ---- Internal methods -------------------------------------------------------------

void JS_GetOwnProperty(QbObjectBase* object, RValue* result, const char* name);
void JS_CallGetOwnProperty(QbObjectBase* object, RValue* result, const char* name);
void JS_GetProperty(QbObjectBase* object, RValue* result, const char* name);
// result: released first; an owned value (undefined or unset when absent).
void JS_Get(QbObjectBase* object, RValue* result, const char* name);
bool JS_CanPut(QbObjectBase* object, const char* name);
void JS_Put(QbObjectBase* object, const RValue* value, const char* name, bool throw_on_fail);
// 1 accepted, 0 refused, 2 refused with throw_on_fail set.
int32_t JS_DefineOwnProperty(QbObjectBase* object, const char* name, const RValue* descriptor,
                             bool throw_on_fail);
int32_t JS_CallDefineOwnProperty(QbObjectBase* object, const char* name, const RValue* descriptor,
                                 bool throw_on_fail);
int32_t JS_CallDefineOwnPropertyByKey(QbObjectBase* object, const RValue* key, const RValue* descriptor,
                                      bool throw_on_fail);
// Defines a data property holding value with the attributes (Throw false).
int32_t JS_DefineValue(QbObjectBase* object, const char* name, const RValue* value, uint32_t attributes);
void JS_DeleteProperty(QbObjectBase* object, RValue* result, const char* name, bool strict);
// Calls the delete method found on the object's chain (the default when none).
void JS_CallDeleteProperty(QbObjectBase* object, RValue* result, const char* name, bool strict);

// ---- Descriptor objects -----------------------------------------------------------

void JS_FromPropertyDescriptor(RValue* result, const RValue* descriptor);
// 0 done (descriptor filled: a value the caller releases), 1 the object is no
// valid descriptor (the caller throws a TypeError).
int32_t JS_ToPropertyDescriptor(RValue* descriptor, const RValue* object_value);

// ---- Tests of values -------------------------------------------------------------

bool JS_IsPrimitive(const RValue* v);
// The number of a number, int32, int64 or bool value.
double JS_NumberPayload(const RValue* v);
bool JS_IsCallable(const RValue* v);
bool JS_IsFunctionObject(const QbObjectBase* object);
// Text of a name that is a non-empty run of decimal digits, as its value;
// -1 otherwise (or beyond int32).
int64_t JS_ArrayIndexOf(const char* name, bool allow_empty);
// The element storage of an Array or Arguments object, or null.
QbObjectBase* JS_ElementStorage(QbObjectBase* object);
bool JS_ClassIs(const QbObjectBase* object, const char* class_name);
