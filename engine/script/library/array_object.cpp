// The Array constructor and the set-up of the Array prototype.
#include "engine/script/library/array_object.h"

#include <cmath>

#include "engine/core/object/object_base.h"
#include "engine/script/array/array_storage.h"
#include "engine/script/call/js_call.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/core_objects.h"
#include "engine/script/library/js_library.h"
#include "engine/script/object/js_object.h"

namespace {

// A lone string such as "3" fails this test, so JS_Array_Call stores it as an element instead of
// reading it as a length.
bool IsNumberKind(uint32_t k) {
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

// The last number of each row reaches JS_NewNativeFunction, by way of JS_AddMethods, as the
// function's length.
const JSMethodRow kArrayMembers[] = {
    {"toString", JS_Array_toString, 0},
    {"toLocaleString", JS_Array_toLocaleString, 0},
    {"concat", JS_Array_concat, 1},
    {"join", JS_Array_join, 0},
    {"pop", JS_Array_pop, 0},
    {"push", JS_Array_push, 1},
    {"reverse", JS_Array_reverse, 0},
    {"shift", JS_Array_shift, 0},
    {"slice", JS_Array_slice, 2},
    {"sort", JS_Array_sort, 1},
    {"splice", JS_Array_splice, 2},
    {"unshift", JS_Array_unshift, 1},
    {"indexOf", JS_Array_indexOf, 1},
    {"lastIndexOf", JS_Array_lastIndexOf, 1},
    {"every", JS_Array_every, 1},
    {"some", JS_Array_some, 1},
    {"forEach", JS_Array_forEach, 1},
    {"map", JS_Array_map, 1},
    {"filter", JS_Array_filter, 1},
    {"reduce", JS_Array_reduce, 1},
    {"reduceRight", JS_Array_reduceRight, 1},
};

} // namespace

// A single numeric argument is a length, so Array(3) makes three holes; any other argument list,
// such as Array(3, 4), becomes the elements. A rejected length throws before an array is made.
void JS_Array_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc == 1) {
        const uint32_t k = args[0].Kind();
        if (IsNumberKind(k)) {
            const double d = JS_NumberPayload(&args[0]);
            // The test is written as a negation so that NaN, which fails every comparison, is
            // refused along with -1, 2.5 and 4294967296.
            if (!(d >= 0 && d <= 4294967295.0 && d == std::floor(d))) {
                JS_ThrowRangeError("NoMessage");
                return;
            }
            // A whole number in the range above can still reach the runtime's own limit, so this
            // must come before the narrowing to int32_t.
            if (d >= double(kJSArrayIndexLimit)) {
                JS_ThrowRangeError("NoMessage");
                return;
            }
            const auto n = static_cast<int32_t>(d);
            QbObjectBase* array = JS_NewArray(&result, n);
            JS_ElementStorage(array)->slot_count = n; // every element a hole
            return;
        }
    }
    const int32_t n = argc > 0 ? argc : 0;
    QbObjectBase* array = JS_NewArray(&result, n);
    QbObjectBase* storage = JS_ElementStorage(array);
    // The new array stays rooted while its elements are stored; with collection off the scope gets
    // null.
    RootStackScope keep(g_GCEnabled ? array : nullptr);
    for (int32_t i = 0; i < n; ++i)
        JS_ArrayStorage_Set(storage, i, &args[i]);
}

// The order of the tests matters: args[0] is read only when an argument exists, and its obj only
// when the kind is an object. No argument gives false.
void JS_Array_isArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetBool(&result, argc >= 1 && args[0].Kind() == VALUE_OBJECT && JS_ClassIs(args[0].obj, "Array"));
}

void JS_InitArrayObject() {
    QbObjectBase* prototype = JS_AllocPlainObject();
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    prototype->class_name = "[[Array]]";
    JS_AddMethods(prototype, kArrayMembers, kJSAttrHidden);
    g_JSWellKnown.array_prototype = prototype;
    // No value is set here because JS_MakeConstructor puts it in the unset state before filling
    // it.
    RValue constructor_value;
    // One function serves as both the call and the construct entry, so Array(2) and new Array(2)
    // behave alike.
    CScriptRef* constructor = JS_MakeConstructor(&constructor_value, prototype, JS_Array_Call, JS_Array_Call);
    RootStackScope keep_constructor(g_GCEnabled ? constructor : nullptr);
    JS_AddMethod(constructor, "isArray", JS_Array_isArray, 0, 0);
    JS_DefineValue(g_GlobalObject, "Array", &constructor_value, 0);
}
