/*
 * Builds function objects around native code and joins them in accessor pairs, cell 0 for the
 * getter and cell 1 for the setter. Builtin variables get functions that carry their native
 * pointer as a property, while library getters and setters go through JS_NewNativeFunction. Pairs
 * for instance variables are built on first request and kept in one pinned holder indexed by
 * variable number, so later requests return the same pair.
 */
#include "engine/script/array/native_accessors.h"

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/gc/gc.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/object/variables.h"
#include "engine/script/call/js_call.h"
#include "engine/script/object/js_object.h"

namespace {

// Cell `index` of the pair := the function, as a value of kind accessor.
void SetPairCell(QbObjectBase* pair, int32_t index, QbObjectBase* function) {
    RValue& cell = pair->slots[index];
    // Clearing the full 64 bits first leaves no stale upper half where a pointer is narrower than
    // the payload.
    cell.v64 = 0;
    cell.obj = function;
    cell.flags = 0;
    cell.kind = VALUE_ACCESSOR;
    GC_WriteBarrier(pair, function);
}

} // namespace

void JS_NativeAccessorConstruct(RValue& result, CInstance*, CInstance*, int, RValue*) {
    JS_NewPlainObject(&result);
}

CScriptRef* JS_MakeNativeAccessorFunction(void* native, int32_t length) {
    RValue value;
    RValue_SetUnset(&value);
    Object_NewScriptRef(&value);
    auto* function = static_cast<CScriptRef*>(value.obj);
    // The function is held by a local value alone, so it is rooted while the property definitions
    // below may allocate.
    RootStackScope keep(g_GCEnabled ? function : nullptr);
    JS_SetPrototype(function, g_JSWellKnown.function_prototype);
    function->class_name = "Function";
    function->flags |= kObjectFlagExtensible;
    JS_SetDefaultMethods(function);
    function->has_instance = JS_HasInstance;
    function->construct = JS_NativeAccessorConstruct;
    const RValue pointer = RValue::Ptr(native);
    JS_DefineValue(function, "[[Call_Cpp_Builtin]]", &pointer, 0);
    const RValue n = RValue::Real(double(length));
    JS_DefineValue(function, "length", &n, 0);
    return function;
}

QbObjectBase* JS_MakeBuiltinVariableAccessor(BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    QbObjectBase* pair = JS_NewAccessorPair();
    // Making the functions can allocate, and no other object refers to the pair yet.
    RootStackScope keep(g_GCEnabled ? pair : nullptr);
    if (getter != nullptr)
        SetPairCell(pair, 0, JS_MakeNativeAccessorFunction(reinterpret_cast<void*>(getter), 0));
    if (setter != nullptr)
        SetPairCell(pair, 1, JS_MakeNativeAccessorFunction(reinterpret_cast<void*>(setter), 1));
    return pair;
}

QbObjectBase* JS_InstanceAccessor(int32_t variable) {
    const BuiltinVariableEntry* row = Variable_BuiltIn_Entry(variable);
    if (row == nullptr) return nullptr;
    QbObjectBase*& holder = g_JSWellKnown.instance_accessors;
    if (holder == nullptr) {
        holder = QbObjectBase::Alloc(Variable_BuiltIn_Count(), VALUE_UNSET, true);
        // Pinning keeps the holder, and the pairs stored in it, alive with no script object
        // referring to it.
        GC_PinObject(holder);
    }
    RValue* cell = holder->GetSlotPtr(variable);
    if (cell->Kind() == VALUE_OBJECT && cell->obj != nullptr) return cell->obj;
    QbObjectBase* pair = JS_MakeBuiltinVariableAccessor(row->getter, row->setter);
    cell->v64 = 0;
    cell->obj = pair;
    cell->flags = 0;
    cell->kind = VALUE_OBJECT;
    // The holder outlives collections, so a pair made later has to be reported to the collector
    // when it is stored.
    GC_WriteBarrier(holder, pair);
    return pair;
}

QbObjectBase* JS_MakeNativeAccessorPair(BuiltinFunction getter, BuiltinFunction setter) {
    QbObjectBase* pair = JS_NewAccessorPair();
    RootStackScope keep(g_GCEnabled ? pair : nullptr);
    const BuiltinFunction functions[2] = {getter, setter};
    for (int32_t i = 0; i < 2; ++i) {
        RValue value;
        RValue_SetUnset(&value);
        SetPairCell(pair, i, JS_NewNativeFunction(&value, functions[i], nullptr, 0));
    }
    return pair;
}

void JS_StoreOwnProperty(QbObjectBase* object, const char* name, const RValue* value, uint32_t attributes) {
    const int32_t slot = Variable_SlotFromName(object, name);
    // A negative slot means the name got none, and the value is then dropped without an error.
    if (slot >= 0) JS_StoreCell(object, object->GetOrCreateSlot(slot), value, attributes);
}
