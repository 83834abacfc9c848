/*
 * Implements the runtime calls behind script operators and literals, among them typeof, new,
 * instanceof, throw, function references, array and object literals, accessors and for-in loops.
 * JS_RegisterBuiltins hands a table of builtin rows to the engine; the calls take their operands
 * in args and answer through result. Misused operators raise script exceptions, while an
 * unbalanced for-in goes to QbError. A for-in loop needs its three calls in order: the iterator is
 * created, asked for names until it yields undefined, and then deleted, because the value owns
 * heap memory.
 */
#include "engine/script/builtins/compiler_support.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/object/code.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/system/console.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/owned_value.h"
#include "engine/core/vm/vm_frame.h"
#include "engine/ds/array_builtins.h"
#include "engine/script/array/array_storage.h"
#include "engine/script/builtins/property_iterator.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/object/js_object.h"

namespace {

// Ids from here up name scripts by offset: 100003 is script index 3.
constexpr int32_t kScriptIdBase = 100000;

const BuiltinRow kScriptBuiltinRows[] = {
#include "engine/script/builtins/script_builtin_table.inc"
};

const char* ForInImbalance() {
    return "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";
}

// Null for a value of another kind and for an iterator value whose pointer is null; the callers
// report either as a loop imbalance.
JSPropertyIterator* IteratorOf(const RValue& v) {
    return v.Kind() == VALUE_ITERATOR ? static_cast<JSPropertyIterator*>(v.ptr) : nullptr;
}

} // namespace

void JS_RegisterBuiltins() {
    Builtins_RegisterRows(kScriptBuiltinRows);
}
int32_t JS_BuiltinRowCount() {
    return int32_t(std::size(kScriptBuiltinRows));
}

// ---- Test harness -------------------------------------------------------------------

void JS_TestPrint(ZR_BUILTIN_ARGS) {
    g_DebugConsole->Output("%s\n", argc >= 1 ? QbGetString(args, 0) : "");
}

void JS_TestFail(ZR_BUILTIN_ARGS) {
    QbError("%s", argc >= 1 ? QbGetString(args, 0) : "");
}

// ---- Operators ------------------------------------------------------------------------

void JS_TypeOf(ZR_BUILTIN_ARGS) {
    const char* text = "undefined";
    if (argc >= 1) {
        switch (args[0].Kind()) {
        case VALUE_UNSET:
        case VALUE_UNDEFINED:
            text = "undefined";
            break;
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
            text = "number";
            break;
        case VALUE_STRING:
            text = "string";
            break;
        case VALUE_BOOL:
            text = "boolean";
            break;
        // JavaScript's typeof answers object for null, so it stands apart from undefined.
        case VALUE_NULL:
            text = "object";
            break;
        case VALUE_OBJECT:
            text = JS_IsFunctionObject(args[0].obj) ? "function" : "object";
            break;
        default:
            text = "[[unknown]]";
            break;
        }
    }
    RValue_SetString(&result, text);
}

void JS_New(ZR_BUILTIN_ARGS) {
    if (argc >= 1 && args[0].Kind() == VALUE_OBJECT) {
        QbObjectBase* object = args[0].obj;
        // The cast to CScriptRef below is valid for function objects, so the kind has to be tested
        // first; a null object pointer gets the same TypeError.
        if (object == nullptr || object->object_kind != kObjectKindFunction) {
            JS_ThrowTypeError("Trying to construct something that isn't a function");
            return;
        }
        auto* function = static_cast<CScriptRef*>(object);
        if (function->construct == nullptr) {
            JS_ThrowTypeError("Trying to construct something that does not have a constructor");
            return;
        }
        RootStackScope keep(g_GCEnabled ? function : nullptr);
        // args[0] is the constructor itself, so the script's own arguments start one later. The
        // function goes in as self, and the caller's other passes through unchanged.
        function->construct(result, JS_AsSelf(function), other, argc - 1, args + 1);
        return;
    }
    // A present value that is no object is a TypeError; a missing or unset one falls through to
    // the ReferenceError.
    if (argc >= 1 && args[0].Kind() != VALUE_UNSET) {
        JS_ThrowTypeError("Trying to construct something which isn't an object");
        return;
    }
    JS_ThrowReferenceError("Trying to find a constructor which does not exist");
}

void JS_DeleteValue(ZR_BUILTIN_ARGS) {
    if (argc >= 1) RValue_SetUndefined(&args[0]);
    RValue_SetUndefined(&result);
}

void JS_InstanceOf(ZR_BUILTIN_ARGS) {
    if (argc < 1 || args[0].Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (argc < 2 || args[1].Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // Set early, so that a null object pointer on the right returns with false and no exception.
    RValue_SetBool(&result, false);
    if (args[1].Kind() != VALUE_OBJECT) {
        JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
        return;
    }
    QbObjectBase* object = args[1].obj;
    if (object == nullptr) return;
    if (object->object_kind != kObjectKindFunction) {
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    auto* function = static_cast<CScriptRef*>(object);
    if (function->has_instance == nullptr) {
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // The answer has three meanings here: 1 is an instance, 2 says that the left side is no
    // object, and anything else is false.
    const int32_t answer = function->has_instance(function, &args[0]);
    if (answer == 2) {
        JS_ThrowTypeError("Left-hand side of instanceof is not an object");
        return;
    }
    RValue_SetBool(&result, answer == 1);
}

// ---- Exceptions ------------------------------------------------------------------------

void JS_TryHookBuiltin(ZR_BUILTIN_ARGS) {
    JS_TryHook(argc >= 1 ? QbGetInt32(args, 0) : -1, argc >= 2 ? QbGetInt32(args, 1) : -1);
}
void JS_TryUnhookBuiltin(ZR_BUILTIN_ARGS) {
    JS_TryUnhook();
}
void JS_Throw(ZR_BUILTIN_ARGS) {
    RValue undefined;
    JS_ThrowValue(argc >= 1 ? &args[0] : &undefined);
}
void JS_FinishCatchBuiltin(ZR_BUILTIN_ARGS) {
    JS_FinishCatch();
}
void JS_FinishFinallyBuiltin(ZR_BUILTIN_ARGS) {
    JS_FinishFinally(&result);
}

// ---- Values ----------------------------------------------------------------------------------

void JS_ScriptRef(ZR_BUILTIN_ARGS) {
    const int32_t id = argc >= 1 ? QbGetInt32(args, 0) : -1;
    // An id below the script range (down to the most negative) is no script.
    CScript* script = id >= kScriptIdBase ? Script_Data(id - kScriptIdBase) : nullptr;
    // An unknown id leaves result unwritten and throws nothing.
    if (script == nullptr) return;
    RValue value;
    RValue_SetUnset(&value);
    Object_NewScriptRef(&value);
    auto* function = static_cast<CScriptRef*>(value.obj);
    if (function == nullptr) return;
    RootStackScope keep(g_GCEnabled ? function : nullptr);
    JS_SetPrototype(function, g_JSWellKnown.function_prototype);
    function->flags |= kObjectFlagExtensible;
    function->class_name = "Function";
    JS_SetDefaultMethods(function);
    function->native_function = nullptr;
    function->has_instance = JS_HasInstance;
    function->construct = JS_ConstructScriptFunction;
    VMFrame* frame = g_VMCurrentFrame;
    // The function closes over the running frame's locals, which is how an inner function reaches
    // its outer variables; without a frame or locals the scope holds a null object.
    if (frame != nullptr && frame->locals != nullptr) {
        RValue_SetObject(&function->scope, frame->locals);
        GC_WriteBarrier(function, frame->locals);
        frame->locals_given = 1; // captured: the call's return leaves the locals to the collector
    } else {
        RValue_SetObject(&function->scope, nullptr);
    }
    function->script = script;
    function->code = script->GetCode();
    const RValue length(double(function->code != nullptr ? function->code->argument_count : 0));
    JS_DefineValue(function, "length", &length, 0);
    QbObjectBase* prototype = JS_AllocPlainObject();
    RootStackScope keep_prototype(g_GCEnabled ? prototype : nullptr);
    prototype->class_name = "FunctionPrototype";
    // Function and prototype refer to each other: the prototype's constructor property leads back
    // to the function, and the function's prototype slot to the prototype.
    const RValue back = RValue::Object(function);
    JS_DefineValue(prototype, "constructor", &back, kJSAttrHidden);
    const RValue held = RValue::Object(prototype);
    JS_StoreCell(function, function->GetOrCreateSlot(kJSSlotPrototype), &held, kJSAttrHidden);
    // result takes over the reference in value, which is therefore not freed; what result held
    // before has to go first.
    RValue_Free(&result);
    result = value;
}

void JS_This(ZR_BUILTIN_ARGS) {
    RValue_SetObject(&result, JS_SelfObject(self));
}
void JS_Null(ZR_BUILTIN_ARGS) {
    RValue_Free(&result);
    result = RValue::Null();
}
void JS_Other(ZR_BUILTIN_ARGS) {
    RValue_SetObject(&result, JS_SelfObject(other));
}
void JS_GlobalScope(ZR_BUILTIN_ARGS) {
    RValue_SetObject(&result, g_GlobalObject);
}

void JS_NewArrayObject(RValue* result, int32_t count, const RValue* values, int32_t capacity) {
    // Reserving at least count cells means the stores below do not have to grow the block: 3
    // values with capacity 8 reserve 8, 20 values reserve 20.
    QbObjectBase* array = JS_NewArray(result, std::max(capacity, count));
    RootStackScope keep(g_GCEnabled ? array : nullptr);
    QbObjectBase* storage = JS_ElementStorage(array);
    for (int32_t i = 0; i < count; ++i)
        JS_ArrayStorage_Set(storage, i, &values[i]);
}

void JS_ArrayGet(QbObjectBase* array, const RValue* key, RValue* result) {
    QbObjectBase* storage = JS_ElementStorage(array);
    const uint32_t k = key->Kind();
    if (storage != nullptr && storage->slots != nullptr &&
        (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64)) {
        const double d = k == VALUE_INT32 ? key->v32 : k == VALUE_INT64 ? double(key->v64) : key->real;
        // Whole numbers below the count read the cell directly. Other keys become property names
        // for JS_Get: 1.5 is looked up by its text, and so is an index equal to the count.
        if (d >= 0 && d < storage->slot_count && d == std::floor(d)) {
            OwnedValue::CopyOf(storage->slots[int32_t(d)]).MoveTo(result);
            // The attribute bits describe the cell, not the value read from it, so they are
            // stripped from the copy.
            result->flags &= ~kJSAttrAll;
            if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result); // a hole reads undefined
            return;
        }
    }
    RValue name;
    RValue_SetUnset(&name);
    if (F_JS_ToString(&name, key) == 0) {
        const char* text = RValue_GetRefString(&name);
        JS_Get(array, result, text != nullptr ? text : "");
    }
    RValue_Free(&name);
}

void JS_NewArrayLiteral(ZR_BUILTIN_ARGS) {
    // Small literals still get 8 cells, which leaves room for a few later appends before the first
    // reallocation.
    JS_NewArrayObject(&result, argc, args, std::max(argc, 8));
}

void JS_NewObjectLiteral(ZR_BUILTIN_ARGS) {
    QbObjectBase* object = JS_NewPlainObject(&result);
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    // Arguments come as name and value pairs; a last name without a value is ignored, and a pair
    // whose name is not a string is skipped whole.
    for (int32_t i = 0; i + 1 < argc; i += 2) {
        const char* name = RValue_GetRefString(&args[i]);
        if (args[i].Kind() != VALUE_STRING || name == nullptr) continue;
        const int32_t slot = Variable_SlotFromName(object, name);
        // A repeated name lands in the same slot, so the later value wins.
        if (slot >= 0) JS_StoreCell(object, object->GetOrCreateSlot(slot), &args[i + 1], kJSAttrAll);
    }
}

void JS_NewAccessor(ZR_BUILTIN_ARGS) {
    QbObjectBase* pair = JS_NewAccessorPair();
    RValue_SetObject(&result, pair);
    for (int32_t cell = 0; cell < 2; ++cell) {
        const int32_t arg = cell == 0 ? 1 : 0; // arguments are (setter, getter)
        RValue& slot = pair->slots[cell];
        slot.v64 = 0;
        // A missing or non-object half still gets the accessor kind, with a null pointer, so
        // whoever uses the pair has to test the pointer and not just the kind.
        slot.obj = arg < argc && args[arg].Kind() == VALUE_OBJECT ? args[arg].obj : nullptr;
        slot.flags = 0;
        slot.kind = VALUE_ACCESSOR;
        if (slot.obj != nullptr) GC_WriteBarrier(pair, slot.obj);
    }
}

// ---- For-in ----------------------------------------------------------------------------------

void JS_ForInIterator(ZR_BUILTIN_ARGS) {
    const uint32_t k = argc >= 1 ? args[0].Kind() : VALUE_UNSET;
    // For-in over these runs no turns and is no error. The loop has to test for the undefined
    // result, because JS_ForInIteratorGetNext reports undefined as an imbalance while
    // JS_ForInIteratorDelete accepts it.
    if (k == VALUE_UNDEFINED || k == VALUE_NULL || k == VALUE_UNSET) {
        RValue_SetUndefined(&result);
        return;
    }
    RValue object;
    RValue_SetUnset(&object);
    if (F_JS_ToObject(&object, &args[0]) != 0 || object.obj == nullptr) {
        JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
        return;
    }
    // The iterator value owns this allocation until JS_ForInIteratorDelete frees it, so a loop
    // left early has to make that call too.
    auto* iterator = new JSPropertyIterator(object.obj, kJSAttrEnumerable);
    iterator->walk_prototypes = true;
    RValue_Free(&result);
    result.v64 = 0;
    result.ptr = iterator;
    result.flags = 0;
    result.kind = VALUE_ITERATOR;
}

void JS_ForInIteratorGetNext(ZR_BUILTIN_ARGS) {
    JSPropertyIterator* iterator = argc >= 1 ? IteratorOf(args[0]) : nullptr;
    if (iterator == nullptr) {
        QbError("%s", ForInImbalance());
        return;
    }
    // Undefined marks the end; property names are strings, so the two cannot be confused.
    if (!JS_PropertyIteratorNext(iterator, &result)) RValue_SetUndefined(&result);
}

void JS_ForInIteratorDelete(ZR_BUILTIN_ARGS) {
    if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED) return;
    JSPropertyIterator* iterator = IteratorOf(args[0]);
    if (iterator == nullptr) {
        QbError("%s", ForInImbalance());
        return;
    }
    delete iterator;
    // The pointer is cleared before the value changes kind, so nothing can reach the deleted
    // iterator through it. As undefined, the value then passes a second delete unharmed.
    args[0].ptr = nullptr;
    RValue_SetUndefined(&args[0]);
}

void JS_ForEachOwnProperty(QbObjectBase* object,
                           void (*visit)(const char* name, const RValue& value, void* state), void* state) {
    // Unlike the for-in iterator, this one lives on the stack and does not ask for prototypes to
    // be walked.
    JSPropertyIterator iterator(object, kJSAttrEnumerable);
    RValue name;
    RValue_SetUnset(&name);
    while (JS_PropertyIteratorNext(&iterator, &name)) {
        const char* text = RValue_GetRefString(&name);
        RValue value;
        JS_GetProperty(object, &value, text != nullptr ? text : "");
        visit(text != nullptr ? text : "", value, state);
    }
    RValue_Free(&name);
}
