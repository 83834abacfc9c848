// What the runtime core needs of the script object runtime, which sits above
// the core and fills this table at start-up. Every entry is optional: callers
// treat an unset conversion as a value that cannot be converted and an unset
// throw as a fatal error of their own.
//
// Conversions return a status: 0 success (the result holds a new value the
// caller releases); 1 the value cannot be converted, and the caller throws
// its own TypeError; anything else: a script exception is already pending and
// the caller stops without throwing another.
#pragma once

#include <cstdint>

struct RValue;
struct QbObjectBase;

struct ScriptRuntimeHooks {
    // ECMAScript conversions.
    int32_t (*to_number)(RValue* result, const RValue* value) = nullptr;
    int32_t (*to_int32)(RValue* result, const RValue* value) = nullptr;
    int32_t (*to_uint32)(RValue* result, const RValue* value) = nullptr;
    int32_t (*to_string)(RValue* result, const RValue* value) = nullptr;
    int32_t (*to_primitive)(RValue* result, const RValue* value, int32_t hint) = nullptr;
    int32_t (*to_object)(RValue* result, const RValue* value) = nullptr;
    bool (*to_boolean)(const RValue* value) = nullptr;

    // Comparisons: the number 1 or 0 in result, or undefined when a NaN takes
    // part in a relational comparison (x < y, x converted first when
    // left_first is set).
    int32_t (*abstract_relational)(RValue* result, const RValue* x, const RValue* y,
                                   bool left_first) = nullptr;
    int32_t (*abstract_equality)(RValue* result, const RValue* left, const RValue* right) = nullptr;
    bool (*strict_equality)(const RValue* left, const RValue* right) = nullptr;

    // Properties by name. get_property walks the prototype chain and leaves
    // the caller's preset (unset) when no object has the name; array_get reads
    // an element of an object of class "Array".
    void (*get_property)(QbObjectBase* object, RValue* result, const char* name) = nullptr;
    void (*array_get)(QbObjectBase* array, const RValue* key, RValue* result) = nullptr;
    void (*put_property)(QbObjectBase* object, const char* name, const RValue* value) = nullptr;
    bool (*delete_property)(QbObjectBase* object, const char* name) = nullptr;

    // The arguments object of a call of function with the given values.
    void (*create_arguments_object)(RValue* result, QbObjectBase* function, const RValue* args,
                                    int32_t argc) = nullptr;

    // Raise a ReferenceError or TypeError with the message as the pending
    // script exception and return; the caller returns at once.
    void (*throw_reference_error)(const char* message) = nullptr;
    void (*throw_type_error)(const char* message) = nullptr;
};

extern ScriptRuntimeHooks g_ScriptRuntimeHooks;
