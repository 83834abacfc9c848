/*
 * Runs function objects, whether their body is script code or a native function. Plain calls and
 * construction go through JS_Call, which settles self and the arguments first; accessor calls
 * reach RunScript and CallNative directly, without padding. Errors do not come back as values:
 * JS_Call ends by asking whether an exception is being dispatched, and its caller has to check the
 * code. The arguments objects built here keep the passed values in element storage and answer
 * index lookups from it.
 */
#include "engine/script/call/js_call.h"

#include <vector>

#include "engine/core/object/code.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/value/owned_value.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/object/js_object.h"

namespace {

int32_t g_LengthSlot = -1; // slot id of "length", looked up once

bool ProfilerOn() {
    return g_CodeHooks.profiler_active != nullptr && g_CodeHooks.profiler_active();
}

// Reads only the function's own slot, with no getter or prototype lookup. A missing or non-numeric
// length counts as 0, which makes JS_Call pass the arguments unpadded.
double FunctionLength(CScriptRef* function) {
    if (g_LengthSlot < 0) g_LengthSlot = Variable_SlotFromName(function, "length");
    if (function->slot_map == nullptr || g_LengthSlot < 0) return 0;
    const RValue* cell = function->slot_map->FindCell(g_LengthSlot);
    if (cell == nullptr) return 0;
    switch (cell->Kind()) {
    case VALUE_REAL:
        return cell->real;
    case VALUE_INT32:
        return cell->v32;
    case VALUE_INT64:
        return double(cell->v64);
    default:
        return 0;
    }
}

void FreeLocals(QbObjectBase* locals) {
    // The collector must drop the object before its memory goes, or it would be left tracking a
    // freed one.
    if (g_GCEnabled) GC_ForgetObject(locals);
    Object_Free(locals, false);
}

QbObjectBase* NewCallLocals(CScriptRef* function) {
    QbObjectBase* locals = VM_CreateLocals(g_VMLocalVariableCount);
    if (function->scope.Kind() == VALUE_OBJECT && function->scope.obj != nullptr)
        locals->enclosing_scope = function->scope.obj;
    return locals;
}

// Runs a script function: locals, the Arguments object when the code reads
// it, the profiler scope; the locals are freed unless `keep_flags` of the
// code's flags say they outlive the call.
void RunScript(CScriptRef* function, QbObjectBase* self, RValue* result, int32_t argc, const RValue* args,
               int32_t keep_flags) {
    CCode* code = function->code != nullptr ? function->code : function->script->GetCode();
    QbObjectBase* locals = NewCallLocals(function);
    RootStackScope keep_locals(g_GCEnabled ? locals : nullptr);
    const int32_t flags = code != nullptr ? code->argument_flags : 0;
    RValue arguments_object;
    RValue_SetUnset(&arguments_object);
    if ((flags & kCodeFlagUsesArguments) != 0)
        JS_CreateArgumentsObject(&arguments_object, function, argc, args, false);
    // Decided once before the body runs, so a profiler switched on or off during the call still
    // gets a matching begin and end.
    const bool profiled = ProfilerOn() && code != nullptr;
    if (profiled && g_CodeHooks.profiler_begin != nullptr) g_CodeHooks.profiler_begin(1, code->index);
    VM_Execute(code, self, self, result, locals, argc, args,
               arguments_object.Kind() == VALUE_OBJECT ? arguments_object.obj : nullptr);
    if (profiled && g_CodeHooks.profiler_end != nullptr) g_CodeHooks.profiler_end();
    // JS_Call also keeps the locals of code that reads its arguments object, while CallAccessor
    // keeps them only for code whose locals are flagged to outlive the call. Null code has flags
    // 0, so its locals are freed.
    if ((flags & keep_flags) == 0) FreeLocals(locals);
}

// A native function object's call. A builtin's function object goes through
// its row as a call of the builtin does: the count is checked (a refused call
// is reported and not made) and the builtin runs as the current builtin,
// which builtins that check their own counts read.
void CallNative(CScriptRef* function, RValue& result, QbObjectBase* self, int32_t argc, RValue* args) {
    if (function->builtin_id != kFunctionIdNone)
        Builtin_CallChecked(function->builtin_id, result, JS_AsSelf(self), JS_AsSelf(self), argc, args);
    else
        function->native_function(result, JS_AsSelf(self), JS_AsSelf(self), argc, args);
}

int32_t DispatchCode() {
    // 0 is a finished call and 2 a pending exception; JS_CallIfFunction adds 1 for a value that is
    // not a function.
    return JS_ExceptionDispatching() ? 2 : 0;
}

RValue* PairCell(const RValue* accessor, int32_t index) {
    // Cell 0 is the getter and cell 1 the setter. Null means the value is no accessor pair or the
    // pair is too short, and CallAccessor then does nothing.
    if (!JS_IsAccessorDescriptor(accessor)) return nullptr;
    QbObjectBase* pair = accessor->obj;
    return pair->slots != nullptr && index < pair->slot_count ? &pair->slots[index] : nullptr;
}

// Getter (value null) or setter call through cell `index` of the pair.
void CallAccessor(QbObjectBase* self, RValue* result, const RValue* value, const RValue* accessor,
                  int32_t index) {
    RValue* cell = PairCell(accessor, index);
    if (cell == nullptr) return;
    // An unset getter reads as undefined, and an unset setter drops the write without an error.
    if (cell->Kind() == VALUE_UNSET) {
        if (result != nullptr) RValue_SetUndefined(result);
        return;
    }
    if (cell->Kind() == VALUE_UNDEFINED || cell->obj == nullptr) return;
    auto* function = static_cast<CScriptRef*>(cell->obj);
    RootStackScope keep(g_GCEnabled ? self : nullptr);
    RootStackScope keep_function(g_GCEnabled ? function : nullptr);
    RValue discard;
    RValue* out = result != nullptr ? result : &discard;
    const int32_t argc = value != nullptr ? 1 : 0;
    if (function->script != nullptr) {
        RunScript(function, self, out, argc, value, kCodeFlagLocalsOutliveCall);
    } else if (function->native_function != nullptr) {
        RValue argument;
        if (value != nullptr) argument = *value;
        CallNative(function, *out, self, argc, value != nullptr ? &argument : nullptr);
        RValue_Free(&argument);
    } else {
        RValue call;
        // The last resort is a raw function pointer kept as a property. It is cast by the kind of
        // access, so a function in the getter cell must hold a BuiltinVariableGetter and one in
        // the setter cell a BuiltinVariableSetter.
        JS_GetOwnProperty(function, &call, "[[Call_Cpp_Builtin]]");
        if (call.Kind() == VALUE_PTR && call.ptr != nullptr) {
            if (value != nullptr) {
                reinterpret_cast<BuiltinVariableSetter>(call.ptr)(JS_AsSelf(self), 0,
                                                                  const_cast<RValue*>(value));
            } else {
                RValue_Free(out);
                RValue_SetUndefined(out);
                reinterpret_cast<BuiltinVariableGetter>(call.ptr)(JS_AsSelf(self), 0, out);
            }
        }
    }
    RValue_Free(&discard);
}

} // namespace

CScriptRef* JS_AsFunction(QbObjectBase* object) {
    return object != nullptr && object->object_kind == kObjectKindFunction ? static_cast<CScriptRef*>(object)
                                                                           : nullptr;
}

CScriptRef* JS_FunctionOf(const RValue* value) {
    return value->Kind() == VALUE_OBJECT ? JS_AsFunction(value->obj) : nullptr;
}

int32_t JS_Call(QbObjectBase* self, RValue* result, QbObjectBase* function_object, int32_t argc,
                const RValue* args) {
    CScriptRef* function = JS_AsFunction(function_object);
    // A non-function is not called and the result keeps its old value; callers that need to tell
    // this case apart use JS_CallIfFunction.
    if (function == nullptr) return DispatchCode();
    self = function->CallSelf(self);
    RootStackScope keep_function(g_GCEnabled ? function : nullptr);
    if (function->script == nullptr) {
        if (function->native_function != nullptr) {
            RootStackScope keep(g_GCEnabled ? self : nullptr);
            std::vector<OwnedValue> copies;
            copies.reserve(size_t(argc > 0 ? argc : 0));
            // Copied before the result is released, so an argument that shares the result's cell
            // survives the release.
            for (int32_t i = 0; i < argc; ++i)
                copies.push_back(OwnedValue::CopyOf(args[i]));
            RValue_Free(result);
            RValue_SetUndefined(result);
            CallNative(function, *result, self, argc, OwnedValue_Array(copies));
        }
        return DispatchCode();
    }
    const double length = FunctionLength(function);
    std::vector<OwnedValue> padded;
    if (length > argc) {
        const auto n = static_cast<int32_t>(length);
        // Tested again after truncation: length 2.5 with two arguments gives n = 2 and needs no
        // padding, whereas length 3 with one argument gives one copy and two default values, and
        // argc becomes 3. Arguments beyond the length are passed on as they are.
        if (n > argc) {
            padded.reserve(size_t(n));
            for (int32_t i = 0; i < argc; ++i)
                padded.push_back(OwnedValue::CopyOf(args[i]));
            padded.resize(size_t(n));
            args = OwnedValue_Array(padded);
            argc = n;
        }
    }
    RunScript(function, self, result, argc, args, kCodeFlagUsesArguments | kCodeFlagLocalsOutliveCall);
    return DispatchCode();
}

int32_t JS_CallIfFunction(QbObjectBase* self, RValue* result, const RValue* value, int32_t argc,
                          const RValue* args) {
    CScriptRef* function = JS_FunctionOf(value);
    if (function == nullptr) return 1;
    return JS_Call(self, result, function, argc, args);
}

void JS_CallGetter(QbObjectBase* self, RValue* result, const RValue* accessor) {
    CallAccessor(self, result, nullptr, accessor, 0);
}

// What the setter returns is discarded, and no code comes back: a caller that must know about an
// exception has to ask for it.
void JS_CallSetter(QbObjectBase* self, const RValue* value, const RValue* accessor) {
    CallAccessor(self, nullptr, value, accessor, 1);
}

// ---- Arguments objects --------------------------------------------------------------

void JS_CreateArgumentsObject(RValue* result, QbObjectBase* function, int32_t argc, const RValue* args,
                              bool no_callee) {
    QbObjectBase* object = JS_NewPlainObject(result);
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    object->class_name = "Arguments";
    object->get_own_property = JS_Arguments_GetOwnProperty;
    object->flags |= kObjectFlagExtensible;
    const RValue count = RValue::Real(double(argc));
    JS_DefineValue(object, "length", &count, kJSAttrHidden);
    // Storage covers the larger of the argument count and the declared length: one argument to a
    // function of length 3 gives three cells, while the length property set above stays 1. As n is
    // never below argc, each argument has a cell.
    int32_t n = argc;
    if (function != nullptr) {
        RValue length;
        JS_GetProperty(function, &length, "length");
        if (length.Kind() == VALUE_REAL && length.real > argc) n = static_cast<int32_t>(length.real);
    }
    QbObjectBase* storage = JS_NewElementStorage(n, n);
    const RValue held = RValue::Object(storage);
    JS_StoreCell(object, object->GetOrCreateSlot(kJSSlotElements), &held, 0);
    for (int32_t i = argc - 1; i >= 0; --i)
        JS_StoreCell(storage, &storage->slots[i], &args[i], kJSAttrAll);
    if (!no_callee && function != nullptr) {
        const RValue callee = RValue::Object(function);
        JS_DefineValue(object, "callee", &callee, kJSAttrHidden);
    }
}

void JS_Arguments_GetOwnProperty(QbObjectBase* object, RValue* result, const char* name) {
    const int64_t index = JS_ArrayIndexOf(name, true);
    if (index >= 0) {
        QbObjectBase* storage = JS_ElementStorage(object);
        if (storage != nullptr && storage->slots != nullptr && index < storage->slot_count) {
            // Borrowed, as every [[GetOwnProperty]] hands out its cell: the
            // caller releases nothing.
            const RValue& cell = storage->slots[index];
            result->v64 = cell.v64;
            result->flags = cell.flags;
            result->kind = cell.kind;
            return;
        }
    }
    JS_GetOwnProperty(object, result, name);
}

void JS_Arguments_Put(QbObjectBase* object, const RValue* descriptor, const char* name) {
    const int64_t index = JS_ArrayIndexOf(name, false);
    QbObjectBase* storage = JS_ElementStorage(object);
    // Only existing cells are overwritten here, taking the descriptor's attributes as well; an
    // index past the end goes through the define call, and this function does not grow the
    // storage.
    if (index >= 0 && storage != nullptr && storage->slots != nullptr && index < storage->slot_count) {
        RootStackScope keep(g_GCEnabled ? storage : nullptr);
        JS_StoreCell(storage, &storage->slots[index], descriptor, JS_Attributes(descriptor));
        return;
    }
    JS_CallDefineOwnProperty(object, name, descriptor, false);
}

// ---- Construct and instance-of ---------------------------------------------------------

void JS_ConstructScriptFunction(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = JS_NewPlainObject(&result);
    CScriptRef* function = JS_AsFunction(JS_SelfObject(self));
    if (function == nullptr) return;
    const RValue* prototype =
        function->slot_map != nullptr ? function->slot_map->FindCell(kJSSlotPrototype) : nullptr;
    JS_SetPrototype(object,
                    prototype != nullptr && prototype->Kind() == VALUE_OBJECT ? prototype->obj : nullptr);
    if (function->script == nullptr) return;
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    // The body's return value ends here; the result stays the new object.
    RValue discard;
    JS_Call(object, &discard, function, argc, args);
    RValue_Free(&discard);
}

int32_t JS_HasInstance(QbObjectBase* function, const RValue* value) {
    // Tested first, so a non-object value gives 0 even when the function has no usable prototype;
    // 2 is kept for an object tested against such a function.
    if (value->Kind() != VALUE_OBJECT || value->obj == nullptr) return 0;
    const RValue* cell =
        function->slot_map != nullptr ? function->slot_map->FindCell(kJSSlotPrototype) : nullptr;
    if (cell == nullptr || cell->Kind() != VALUE_OBJECT || cell->obj == nullptr) return 2;
    // Starts at the value's prototype and not at the value, so a function's prototype object does
    // not count as an instance merely by being that object.
    for (QbObjectBase* x = value->obj->prototype; x != nullptr; x = x->prototype)
        if (x == cell->obj) return 1;
    return 0;
}

void JS_ThrowerFunction(RValue&, CInstance*, CInstance*, int, RValue*) {
    JS_ThrowTypeError("NoMessage");
}

CScriptRef* JS_NewNativeFunction(RValue* result, BuiltinFunction function, BuiltinFunction construct,
                                 int32_t length) {
    RValue_Free(result);
    RValue_SetUnset(result);
    Object_NewScriptRef(result);
    auto* ref = static_cast<CScriptRef*>(result->obj);
    JS_SetPrototype(ref, g_JSWellKnown.function_prototype);
    ref->class_name = "Function";
    ref->flags |= kObjectFlagExtensible;
    JS_SetDefaultMethods(ref);
    // Set after the default methods so that this is the handler that stays in place.
    ref->has_instance = JS_HasInstance;
    ref->native_function = function;
    ref->construct = construct;
    RootStackScope keep(g_GCEnabled ? ref : nullptr);
    // Stored as a real, the kind that JS_CreateArgumentsObject accepts for a length. JS_Call pads
    // script functions only, so this adds no arguments to a native call.
    const RValue n = RValue::Real(double(length));
    JS_DefineValue(ref, "length", &n, 0);
    return ref;
}

void JS_ForgetCallCaches() {
    // Needed whenever slot ids are handed out anew: a stale id would make FunctionLength read some
    // other property's cell.
    g_LengthSlot = -1;
}
