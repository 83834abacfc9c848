// The Object prototype object and its members, and the Object constructor
// with its static functions. Failures throw a TypeError "NoMessage" unless a
// message is named.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/object_base.h"
#include "engine/core/value/owned_value.h"
#include "engine/script/array/array_storage.h"
#include "engine/script/array/native_accessors.h"
#include "engine/script/builtins/property_iterator.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/array_object.h"
#include "engine/script/library/core_objects.h"
#include "engine/script/library/js_library.h"
#include "engine/script/object/js_object.h"

namespace {

// These work on the this object, whereas the functions in the next table take what they work on
// from argument 0.
const JSMethodRow kPrototypeMembers[] = {
    {"toString", JS_Object_toString, 0},
    {"toLocaleString", JS_Object_toLocaleString, 0},
    {"valueOf", JS_Object_valueOf, 0},
    {"hasOwnProperty", JS_Object_hasOwnProperty, 0},
    {"isPrototypeOf", JS_Object_isPrototypeOf, 0},
    {"propertyIsEnumerable", JS_Object_propertyIsEnumerable, 0},
};

const JSMethodRow kConstructorMembers[] = {
    {"getPrototypeOf", JS_Object_getPrototypeOf, 1},
    {"getOwnPropertyDescriptor", JS_Object_getOwnPropertyDescriptor, 2},
    {"getOwnPropertyNames", JS_Object_getOwnPropertyNames, 1},
    {"create", JS_Object_create, 2},
    {"defineProperty", JS_Object_defineProperty, 3},
    {"defineProperties", JS_Object_defineProperties, 2},
    {"seal", JS_Object_seal, 1},
    {"freeze", JS_Object_freeze, 1},
    {"preventExtensions", JS_Object_preventExtensions, 1},
    {"isSealed", JS_Object_isSealed, 1},
    {"isFrozen", JS_Object_isFrozen, 1},
    {"isExtensible", JS_Object_isExtensible, 1},
    {"keys", JS_Object_keys, 1},
};

// Raises the script exception but does not leave the calling C++ function, so a caller has to
// return by itself afterwards.
void Fail() {
    JS_ThrowTypeError("NoMessage");
}

// The object of argument 0, or null (after throwing) when it is none.
QbObjectBase* ObjectArgument(int argc, const RValue* args) {
    // An object value with a null pointer counts as no object, so callers can use the returned
    // pointer after a single null test.
    if (argc >= 1 && args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr) return args[0].obj;
    Fail();
    return nullptr;
}

// The own names of an object in iteration order, internal names excepted:
// all of them, or the enumerable ones only.
std::vector<std::string> OwnNames(QbObjectBase* object, bool enumerable_only) {
    // The names are copied out before the caller acts on them. Callers can then redefine
    // properties, or read them and so run script getters, without a live iterator over the same
    // object.
    std::vector<std::string> names;
    // A filter of 0 requires no attribute, so names that are not enumerable come through as well.
    JSPropertyIterator iterator(object, enumerable_only ? kJSAttrEnumerable : 0);
    RValue name;
    RValue_SetUnset(&name);
    while (JS_PropertyIteratorNext(&iterator, &name)) {
        const char* text = RValue_GetRefString(&name);
        names.emplace_back(text != nullptr ? text : "");
    }
    RValue_Free(&name);
    return names;
}

// A property name from a value: 0 with the text, else the conversion code
// (a pending exception or a failure).
int32_t NameOf(int argc, const RValue* args, int32_t index, std::string* name) {
    RValue text;
    RValue_SetUnset(&text);
    const RValue undefined;
    // A missing argument is converted like undefined, which gives the name "undefined" and not an
    // empty one. The name is set to empty text when the conversion fails, so it is defined on each
    // path.
    const int32_t code = F_JS_ToString(&text, argc > index ? &args[index] : &undefined);
    const char* t = code == 0 ? RValue_GetRefString(&text) : nullptr;
    *name = t != nullptr ? t : "";
    RValue_Free(&text);
    return code;
}

// One property read and converted in the first pass of DefineProperties, waiting to be defined in
// the second.
struct PendingDefinition {
    std::string name;
    OwnedValue descriptor;
};

// defineProperties on object; false after throwing.
bool DefineProperties(QbObjectBase* object, const RValue* properties) {
    RValue props;
    RValue_SetUnset(&props);
    // A successful conversion alone is not enough: the code below dereferences props.obj, so
    // anything but a real object is refused here.
    if (JS_ToObjectNoWrap(&props, properties) != 0 || props.Kind() != VALUE_OBJECT || props.obj == nullptr) {
        RValue_Free(&props);
        Fail();
        return false;
    }
    // The reads and conversions below can allocate, so the object being read is rooted until the
    // function returns.
    RootStackScope keep(g_GCEnabled ? props.obj : nullptr);
    std::vector<PendingDefinition> list;
    bool ok = true;
    RValue value;
    RValue_SetUnset(&value);
    // First pass: convert every descriptor before defining anything. With a valid descriptor for a
    // and a malformed one for b, the loop stops at b and a is not defined either.
    for (const std::string& name : OwnNames(props.obj, true)) {
        JS_Get(props.obj, &value, name.c_str());
        // The name list was taken beforehand, so an earlier getter may have removed this property
        // in the meantime; it is then skipped.
        if (value.Kind() == VALUE_UNSET) continue;
        PendingDefinition d{name, OwnedValue()};
        if (JS_ToPropertyDescriptor(&d.descriptor.Value(), &value) != 0) {
            ok = false;
            break;
        }
        list.push_back(std::move(d));
    }
    RValue_Free(&value);
    // Second pass: apply the descriptors in the order they were read, stopping at the first code
    // 2. Properties defined before that point stay defined, as nothing is rolled back.
    for (size_t i = 0; ok && i < list.size(); ++i)
        ok = JS_CallDefineOwnProperty(object, list[i].name.c_str(), &list[i].descriptor.Value(), true) != 2;
    RValue_Free(&props);
    if (!ok) Fail();
    return ok;
}

// seal (clear configurable) or freeze (also writable), then not extensible.
void Restrict(RValue& result, int argc, RValue* args, uint32_t cleared) {
    QbObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    // Null when the object has no array storage; each name then takes the descriptor path below.
    QbObjectBase* elements = JS_ArrayStorage(object);
    for (const std::string& name : OwnNames(object, false)) {
        // Names that are no index, or whose index lies at or beyond slot_count, also take the
        // descriptor path. With two slots, "0" and "1" are changed in place and "2" is not.
        const int64_t index = elements != nullptr ? JS_ArrayIndexOf(name.c_str(), true) : -1;
        if (index >= 0 && index < elements->slot_count) {
            elements->slots[index].flags &= ~cleared; // an element keeps its cell
            continue;
        }
        RValue d;
        JS_CallGetOwnProperty(object, &d, name.c_str());
        // The name came from a copied list, so the property may have no descriptor by now.
        if (d.Kind() == VALUE_UNSET) continue;
        // Only the requested bits are cleared. Freezing a property that is writable, enumerable
        // and configurable leaves it enumerable.
        d.flags &= ~cleared;
        if (JS_DefineOwnProperty(object, name.c_str(), &d, true) == 2) {
            Fail();
            return;
        }
    }
    // Done last: when a property refuses its new attributes the function has already returned, and
    // the object is still extensible though earlier properties are already restricted.
    object->flags &= ~kObjectFlagExtensible;
    RValue_SetObject(&result, object);
}

void TestRestricted(RValue& result, int argc, RValue* args, bool frozen) {
    QbObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    // Stored first so that each early return below answers false. An object that yields no names
    // skips the loop and is judged by its extensible flag alone.
    RValue_SetBool(&result, false);
    for (const std::string& name : OwnNames(object, true)) {
        RValue d;
        JS_CallGetOwnProperty(object, &d, name.c_str());
        if ((d.flags & kJSAttrConfigurable) != 0) return;
        // An accessor property has no value to write, so its writable bit does not count against
        // being frozen.
        if (frozen && d.Kind() != VALUE_UNSET && !JS_IsAccessorDescriptor(&d) &&
            (d.flags & kJSAttrWritable) != 0)
            return;
    }
    RValue_SetBool(&result, !object->IsExtensible());
}

void ListNames(RValue& result, int argc, RValue* args, bool enumerable_only) {
    QbObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    // The names are complete before the array is made, so its length is known at once; no names
    // give an empty array.
    const std::vector<std::string> names = OwnNames(object, enumerable_only);
    QbObjectBase* array = JS_NewArray(&result, int32_t(names.size()));
    RootStackScope keep(g_GCEnabled ? array : nullptr);
    // Elements go straight into the storage at their list position, which keeps the iteration
    // order of OwnNames.
    QbObjectBase* storage = JS_ElementStorage(array);
    RValue text;
    RValue_SetUnset(&text);
    for (size_t i = 0; i < names.size(); ++i) {
        RValue_SetString(&text, names[i].c_str());
        JS_ArrayStorage_Set(storage, int64_t(i), &text);
    }
    RValue_Free(&text);
}

} // namespace

// ---- The constructor ------------------------------------------------------------------------

void JS_Object_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // A missing argument is treated as undefined. Undefined, null and unset give a new empty
    // object, and any other value is converted.
    const uint32_t k = argc >= 1 ? args[0].Kind() : VALUE_UNDEFINED;
    if (k != VALUE_UNDEFINED && k != VALUE_NULL && k != VALUE_UNSET) {
        if (JS_ToObjectBuiltin(&result, self, other, argc, &args[0]) != 0) Fail();
        return;
    }
    JS_NewPlainObject(&result);
}

void JS_Object_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The listed primitive kinds are converted to objects, while an object argument is returned
    // itself and not copied, so new Object(x) === x holds for it. Whatever remains, null and
    // undefined included, ends at the new empty object below.
    const uint32_t k = argc >= 1 ? args[0].Kind() : VALUE_UNDEFINED;
    switch (k) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        if (F_JS_ToObject(&result, &args[0]) != 0)
            JS_ThrowTypeError("Could not convert argument to new Object");
        return;
    case VALUE_OBJECT:
        if (args[0].obj != nullptr) {
            RValue_SetObject(&result, args[0].obj);
            return;
        }
        break;
    default:
        break;
    }
    JS_NewPlainObject(&result);
}

void JS_Object_getPrototypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = ObjectArgument(argc, args);
    if (object != nullptr) RValue_SetObject(&result, object->prototype);
}

void JS_Object_getOwnPropertyDescriptor(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    std::string name;
    const int32_t code = NameOf(argc, args, 1, &name);
    // Code 2 means the conversion left an exception pending. Throwing here as well would put a
    // general message in place of the script's own error.
    if (code == 2) return;
    if (code != 0) {
        JS_ThrowTypeError("Could not convert property name to a string");
        return;
    }
    RValue d;
    JS_CallGetOwnProperty(object, &d, name.c_str());
    JS_FromPropertyDescriptor(&result, &d);
}

void JS_Object_getOwnPropertyNames(ZR_BUILTIN_ARGS) {
    ListNames(result, argc, args, false);
}
void JS_Object_keys(ZR_BUILTIN_ARGS) {
    ListNames(result, argc, args, true);
}

void JS_Object_create(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Null is accepted beside objects because it asks for an object without a prototype; a missing
    // argument is not the same and throws.
    if (argc < 1 || (args[0].Kind() != VALUE_OBJECT && args[0].Kind() != VALUE_NULL)) {
        Fail();
        return;
    }
    // The new object is stored in the result before its properties are defined, so a failing
    // second argument leaves it there along with the exception.
    QbObjectBase* object = JS_NewPlainObject(&result);
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    JS_SetPrototype(object, args[0].Kind() == VALUE_OBJECT ? args[0].obj : nullptr);
    if (argc >= 2) DefineProperties(object, &args[1]);
}

void JS_Object_defineProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    std::string name;
    const int32_t code = NameOf(argc, args, 1, &name);
    // As in getOwnPropertyDescriptor, a pending exception from the name conversion is passed on
    // untouched.
    if (code == 2) return;
    if (code != 0) {
        Fail();
        return;
    }
    RValue d;
    const RValue undefined;
    // A missing third argument is handed on as undefined, so the descriptor conversion decides
    // about it and no read past argc takes place.
    if (JS_ToPropertyDescriptor(&d, argc >= 3 ? &args[2] : &undefined) != 0) {
        RValue_Free(&d);
        Fail();
        return;
    }
    // Code 2 is the only outcome treated as failure. The descriptor is released before the code is
    // examined, so both paths share one release.
    const int32_t defined = JS_CallDefineOwnProperty(object, name.c_str(), &d, true);
    RValue_Free(&d);
    if (defined == 2) {
        Fail();
        return;
    }
    RValue_SetObject(&result, object);
}

void JS_Object_defineProperties(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    const RValue undefined;
    // The object becomes the result only on success; otherwise DefineProperties has already
    // thrown.
    if (DefineProperties(object, argc >= 2 ? &args[1] : &undefined)) RValue_SetObject(&result, object);
}

void JS_Object_seal(ZR_BUILTIN_ARGS) {
    Restrict(result, argc, args, kJSAttrConfigurable);
}
void JS_Object_freeze(ZR_BUILTIN_ARGS) {
    Restrict(result, argc, args, kJSAttrConfigurable | kJSAttrWritable);
}
void JS_Object_isSealed(ZR_BUILTIN_ARGS) {
    TestRestricted(result, argc, args, false);
}
void JS_Object_isFrozen(ZR_BUILTIN_ARGS) {
    TestRestricted(result, argc, args, true);
}

void JS_Object_preventExtensions(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    // Only new properties are affected: existing ones keep their attributes, which is the
    // difference from seal and freeze.
    object->flags &= ~kObjectFlagExtensible;
    RValue_SetObject(&result, object);
}

void JS_Object_isExtensible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = ObjectArgument(argc, args);
    if (object != nullptr) RValue_SetBool(&result, object->IsExtensible());
}

// ---- Prototype members ---------------------------------------------------------------------------

void JS_Object_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    // The word in the brackets is the object's class name, so an instance of class RegExp gives
    // "[object RegExp]". Without an object or a class name it is "Object".
    const QbObjectBase* object = JS_SelfObject(self);
    const std::string text =
        std::string("[object ") +
        (object != nullptr && object->class_name != nullptr ? object->class_name : "Object") + "]";
    RValue_SetString(&result, text.c_str());
}

void JS_Object_toLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* object = JS_SelfObject(self);
    RValue method;
    // toString is looked up at call time, so an object that defines its own gets that one called,
    // with itself as the this object.
    JS_GetProperty(object, &method, "toString");
    if (!JS_IsCallable(&method)) {
        Fail();
        return;
    }
    JS_Call(object, &result, method.obj, 0, nullptr);
}

void JS_Object_valueOf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    RValue_SetObject(&result, JS_SelfObject(self));
}

void JS_Object_hasOwnProperty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    std::string name;
    NameOf(argc, args, 0, &name);
    RValue d;
    JS_CallGetOwnProperty(JS_SelfObject(self), &d, name.c_str());
    // Presence is decided by the descriptor being set and not by its value, so a property that
    // holds undefined still counts as owned.
    RValue_SetBool(&result, d.Kind() != VALUE_UNSET);
}

void JS_Object_isPrototypeOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue_SetBool(&result, false);
    if (argc < 1 || args[0].Kind() != VALUE_OBJECT || args[0].obj == nullptr) return;
    const QbObjectBase* object = JS_SelfObject(self);
    // The walk starts at the argument's prototype, so an object is not reported as its own
    // prototype. If c inherits from b and b from a, asking a about c compares b first and then
    // finds a. The chain has to end in null for the loop to finish.
    for (const QbObjectBase* x = args[0].obj->prototype; x != nullptr; x = x->prototype) {
        if (x == object) {
            RValue_SetBool(&result, true);
            return;
        }
    }
}

void JS_Object_propertyIsEnumerable(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    std::string name;
    NameOf(argc, args, 0, &name);
    RValue d;
    JS_CallGetOwnProperty(JS_SelfObject(self), &d, name.c_str());
    // Tested along with the flags because the attribute bits mean nothing when there is no
    // property.
    const bool absent = d.Kind() == VALUE_UNSET || d.Kind() == VALUE_UNDEFINED;
    RValue_SetReal(&result, !absent && (d.flags & kJSAttrEnumerable) != 0 ? 1 : 0);
}

// ---- Set-up -----------------------------------------------------------------------------------------

void JS_InitObjectObject() {
    QbObjectBase* prototype = JS_AllocPlainObject();
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    // This object is the top of the prototype chains; the null link is what ends walks such as the
    // one in isPrototypeOf.
    JS_SetPrototype(prototype, nullptr);
    prototype->class_name = "[[Object]]";
    RValue constructor_value;
    RValue_SetUnset(&constructor_value);
    CScriptRef* constructor = JS_NewNativeFunction(&constructor_value, JS_Object_Call, nullptr, 0);
    RootStackScope keep_constructor(g_GCEnabled ? constructor : nullptr);
    JS_DefineValue(prototype, "constructor", &constructor_value, kJSAttrHidden);
    JS_AddMethods(prototype, kPrototypeMembers, kJSAttrHidden);
    JS_SetDefaultMethods(prototype);
    // Published for the other set-up functions, which link their constructors to it.
    g_JSWellKnown.object_prototype = prototype;
    // The function prototype may or may not exist at this point. If it does, it is linked here so
    // that functions inherit the members added above.
    if (g_JSWellKnown.function_prototype != nullptr)
        JS_SetPrototype(g_JSWellKnown.function_prototype, prototype);
    const RValue one = RValue::Real(1);
    // Attributes of 0 make length neither writable, enumerable nor configurable.
    JS_StoreOwnProperty(constructor, "length", &one, 0);
    JS_AddMethods(constructor, kConstructorMembers, kJSAttrHidden);
    // A plain call runs JS_Object_Call and new runs JS_Object_Construct; the two treat their
    // argument differently.
    constructor->construct = JS_Object_Construct;
    const RValue held = RValue::Object(prototype);
    // The other half of the pair: the prototype names its constructor above, and the constructor
    // holds its prototype in a reserved slot.
    JS_StoreCell(constructor, constructor->GetOrCreateSlot(kJSSlotPrototype), &held, kJSAttrHidden);
    JS_DefineValue(g_GlobalObject, "Object", &constructor_value, 0);
}
