/*
 * Implements property lookup, assignment, definition and deletion for script objects, with
 * conversion between internal descriptors and script-visible ones. The JS_Call functions pick a
 * hook from the object or its prototype chain, so objects with special storage can replace the
 * default methods; reads and writes go through these dispatchers. Lookups pass borrowed cell
 * copies around, and ownership begins where a value is copied into a cell or a caller's result.
 * Stores of objects must reach the collector's write barrier, and objects under construction are
 * rooted while further allocations run.
 */
#include "engine/script/object/js_object.h"

#include <cmath>
#include <cstring>

#include "engine/core/object/runtime_services.h"
#include "engine/core/object/variables.h"
#include "engine/core/system/qb_error.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"

JSWellKnown g_JSWellKnown;

namespace {

// The method found on the object's chain: its own when set, else the first
// prototype's.
template <typename Method> Method FindMethod(QbObjectBase* object, Method QbObjectBase::*field) {
    for (QbObjectBase* o = object; o != nullptr; o = o->prototype)
        if (o->*field != nullptr) return o->*field;
    return nullptr;
}

// Copies payload, flags and kind without taking a reference, so the copy is valid only while the
// source still holds its value and must not be released.
void BorrowInto(RValue* result, const RValue* cell) {
    result->v64 = cell->v64;
    result->flags = cell->flags;
    result->kind = cell->kind;
}

// Callers that use this treat a property holding undefined like a missing one; where the
// difference matters, the code tests for VALUE_UNSET directly.
bool IsAbsentOrUndefined(const RValue* v) {
    return v->Kind() == VALUE_UNSET || v->Kind() == VALUE_UNDEFINED;
}

bool IsNumberKind(uint32_t k) {
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

// Same value of the definition algorithm.
bool SameValue(const RValue* a, const RValue* b) {
    const uint32_t k = a->Kind();
    if (k != b->Kind()) return false;
    if (IsNumberKind(k)) return JS_NumberPayload(a) == JS_NumberPayload(b);
    switch (k) {
    case VALUE_STRING: {
        // A string value without text compares equal to the empty string.
        const char* x = RValue_GetRefString(a);
        const char* y = RValue_GetRefString(b);
        return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_BOOL:
        return (a->real != 0) == (b->real != 0);
    case VALUE_OBJECT:
        return a->obj == b->obj;
    default:
        return false;
    }
}

// Yields null for a missing pair, missing cells or an index past the end, so callers need just one
// test.
RValue* AccessorCell(QbObjectBase* pair, int32_t index) {
    return pair != nullptr && pair->slots != nullptr && index < pair->slot_count ? &pair->slots[index]
                                                                                 : nullptr;
}

bool HasFunction(QbObjectBase* pair, int32_t index) {
    const RValue* cell = AccessorCell(pair, index);
    return cell != nullptr && !IsAbsentOrUndefined(cell);
}

// Only reports the refusal: code 2 tells the caller that an exception was asked for, but none is
// raised here.
int32_t Reject(bool throw_on_fail) {
    return throw_on_fail ? 2 : 0;
}

} // namespace

// ---- Objects ---------------------------------------------------------------------

void JS_SetPrototype(QbObjectBase* object, QbObjectBase* prototype) {
    object->prototype = prototype;
    GC_WriteBarrier(object, prototype);
}

void JS_SetDefaultMethods(QbObjectBase* object) {
    object->get_own_property = JS_GetOwnProperty;
    object->delete_property = JS_DeleteProperty;
    object->define_own_property = JS_DefineOwnProperty;
}

// Whatever result held is released first, so it must already be a valid value; an uninitialised
// one has to be set unset beforehand, as JS_AllocPlainObject does.
QbObjectBase* JS_NewPlainObject(RValue* result) {
    RValue_Free(result);
    RValue_SetUnset(result);
    Object_NewPlain(result);
    QbObjectBase* object = result->obj;
    JS_SetPrototype(object, g_JSWellKnown.object_prototype);
    object->flags |= kObjectFlagExtensible;
    object->class_name = "Object";
    JS_SetDefaultMethods(object);
    return object;
}

// The local holder does not root the object, so a caller that allocates again must put it on the
// root stack itself, as JS_SetConstructorHolder does.
QbObjectBase* JS_AllocPlainObject() {
    RValue holder;
    RValue_SetUnset(&holder);
    return JS_NewPlainObject(&holder);
}

QbObjectBase* JS_NewAccessorPair() {
    QbObjectBase* pair = QbObjectBase::Alloc(2, VALUE_UNSET, true);
    // This kind is what JS_IsAccessorDescriptor tests; without it the pair would pass for an
    // ordinary object value.
    pair->object_kind = kObjectKindAccessor;
    pair->class_name = "Accessor";
    return pair;
}

QbObjectBase* JS_NewElementStorage(int32_t count, int32_t capacity) {
    if (capacity < count) capacity = count;
    QbObjectBase* storage = QbObjectBase::Alloc(capacity, VALUE_UNDEFINED, true);
    // The whole capacity is initialised, not just count, so the spare cells hold undefined as
    // well. With count 2 and capacity 8, eight cells are prepared but slot_count 2 keeps index
    // checks below 2.
    for (int32_t i = 0; i < capacity; ++i) {
        RValue* cell = &storage->slots[i]; // a reused object's cells were released when it was pooled
        cell->v64 = 0;
        cell->flags = 0;
        cell->kind = VALUE_UNDEFINED;
    }
    storage->slot_count = count;
    storage->class_name = "Elements";
    return storage;
}

void JS_StoreCell(QbObjectBase* holder, RValue* cell, const RValue* value, uint32_t attributes) {
    RValue copy;
    // The copy takes its references before the old content is released, because value may be this
    // very cell or something that only the cell keeps alive.
    RValue_CopyRaw(&copy, *value);
    RValue_Free(cell);
    *reinterpret_cast<int64_t*>(cell) = copy.v64;
    cell->kind = copy.kind;
    // Non-attribute flags come from the value, attribute bits only from the argument: a value
    // carrying attributes 7 stored with 6 ends up with 6, no longer enumerable.
    cell->flags = (copy.flags & ~kJSAttrAll) | (attributes & kJSAttrAll);
    const uint32_t k = cell->Kind();
    // Accessor cells hold function objects under their own kind, so both kinds need the barrier
    // for the collector to learn of the new link.
    if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && cell->obj != nullptr)
        GC_WriteBarrier(holder, cell->obj);
}

void JS_SetConstructorHolder(QbObjectBase* object) {
    // Creating the holder and defining its property can allocate, so both objects stay rooted
    // until the final store links them. They then refer to each other: object through its
    // prototype cell, holder through "constructor".
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    QbObjectBase* holder = JS_AllocPlainObject();
    RootStackScope keep_holder(g_GCEnabled ? holder : nullptr);
    const RValue back = RValue::Object(object);
    JS_DefineValue(holder, "constructor", &back, kJSAttrHidden);
    const RValue held = RValue::Object(holder);
    JS_StoreCell(object, object->GetOrCreateSlot(kJSSlotPrototype), &held, kJSAttrHidden);
}

// The pair travels as an ordinary object value; only the object kind behind it marks the property
// as an accessor. Kind VALUE_ACCESSOR belongs to the cells inside the pair.
bool JS_IsAccessorDescriptor(const RValue* v) {
    return v->Kind() == VALUE_OBJECT && v->obj != nullptr && v->obj->object_kind == kObjectKindAccessor;
}

bool JS_ClassIs(const QbObjectBase* object, const char* class_name) {
    return object != nullptr && object->class_name != nullptr &&
           std::strcmp(object->class_name, class_name) == 0;
}

QbObjectBase* JS_ElementStorage(QbObjectBase* object) {
    if (object == nullptr || object->slot_map == nullptr) return nullptr;
    // Looked up by reserved id rather than by name, so no property name can reach this cell.
    const RValue* cell = object->slot_map->FindCell(kJSSlotElements);
    return cell != nullptr && cell->Kind() == VALUE_OBJECT ? cell->obj : nullptr;
}

int64_t JS_ArrayIndexOf(const char* name, bool allow_empty) {
    if (name == nullptr) return -1;
    if (name[0] == '\0') return allow_empty ? 0 : -1;
    int64_t value = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
        // Checked after every digit, which keeps the 64-bit product far from overflow however long
        // the name is. "2147483647" is accepted, "2147483648" gives -1, and leading zeros pass, so
        // "007" is 7.
        if (value > INT32_MAX) return -1;
    }
    return value;
}

// ---- Internal methods ------------------------------------------------------------

void JS_GetOwnProperty(QbObjectBase* object, RValue* result, const char* name) {
    // result is overwritten without a release, here and in the two lookups below, so it must not
    // hold an owned value on entry.
    RValue_SetUnset(result);
    if (object == nullptr || object->slot_map == nullptr) return;
    const int32_t slot = Variable_SlotFromName(object, name);
    const RValue* cell = slot >= 0 ? object->slot_map->FindCell(slot) : nullptr;
    if (cell != nullptr) BorrowInto(result, cell);
}

void JS_CallGetOwnProperty(QbObjectBase* object, RValue* result, const char* name) {
    RValue_SetUnset(result);
    // The hook may come from a prototype but is still called with the original object. Unlike
    // define and delete, there is no default to fall back on: without a hook the property reads as
    // absent.
    const ObjectGetOwnPropertyHook method = FindMethod(object, &QbObjectBase::get_own_property);
    if (method != nullptr) method(object, result, name);
}

void JS_GetProperty(QbObjectBase* object, RValue* result, const char* name) {
    RValue_SetUnset(result);
    for (QbObjectBase* x = object; x != nullptr; x = x->prototype) {
        JS_CallGetOwnProperty(x, result, name);
        // Only an absent property continues the walk. One that holds undefined ends it and hides a
        // prototype's property of the same name.
        if (result->Kind() != VALUE_UNSET) return;
    }
}

void JS_Get(QbObjectBase* object, RValue* result, const char* name) {
    RValue found;
    JS_GetProperty(object, &found, name);
    // The lookup is done before the old result is released, and found is still a borrowed copy, so
    // it is never freed here.
    RValue_Free(result);
    if (IsAbsentOrUndefined(&found)) {
        // Keeps the distinction for the caller: unset when no property exists, undefined when one
        // exists with that value.
        BorrowInto(result, &found);
        return;
    }
    if (!JS_IsAccessorDescriptor(&found)) {
        RValue_CopyRaw(result, found);
        return;
    }
    RValue_SetUndefined(result);
    // The getter receives the object the read began on, not the prototype where the pair was
    // found. Without a getter the read gives the undefined set just above.
    if (HasFunction(found.obj, 0)) JS_CallGetter(object, result, &found);
}

// Decides in order: an own accessor needs a setter cell, an own data property its writable bit.
// Failing both, a read-only data property on a prototype blocks the write even though the object
// itself lacks the name, and otherwise extensibility decides.
bool JS_CanPut(QbObjectBase* object, const char* name) {
    RValue own;
    JS_CallGetOwnProperty(object, &own, name);
    if (!IsAbsentOrUndefined(&own)) {
        if (JS_IsAccessorDescriptor(&own)) return HasFunction(own.obj, 1);
        return (own.flags & kJSAttrWritable) != 0;
    }
    if (object->prototype != nullptr) {
        RValue inherited;
        JS_GetProperty(object, &inherited, name);
        if (!IsAbsentOrUndefined(&inherited) && !JS_IsAccessorDescriptor(&inherited))
            return (inherited.flags & kJSAttrWritable) != 0;
    }
    return object->IsExtensible();
}

void JS_Put(QbObjectBase* object, const RValue* value, const char* name, bool throw_on_fail) {
    if (!JS_CanPut(object, name)) {
        if (throw_on_fail) JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue own;
    JS_CallGetOwnProperty(object, &own, name);
    RValue descriptor;
    // A borrowed copy is enough because defining takes its own references; changing flags on the
    // copy leaves the caller's value untouched.
    BorrowInto(&descriptor, value);
    if (own.Kind() == VALUE_UNSET || JS_IsAccessorDescriptor(&own)) {
        RValue inherited;
        // An accessor anywhere on the chain takes the assignment through its setter, with the
        // original object as receiver. Otherwise the name is new here and gets all three
        // attributes.
        JS_GetProperty(object, &inherited, name);
        if (JS_IsAccessorDescriptor(&inherited)) {
            JS_CallSetter(object, value, &inherited);
            return;
        }
        descriptor.flags = (descriptor.flags & ~kJSAttrAll) | kJSAttrAll;
        JS_CallDefineOwnProperty(object, name, &descriptor, throw_on_fail);
        return;
    }
    // Assigning to an existing data property keeps its attributes: one defined hidden with 6 still
    // has 6 afterwards and stays out of enumeration.
    descriptor.flags = (descriptor.flags & ~kJSAttrAll) | JS_Attributes(&own);
    if (JS_ClassIs(object, "Arguments")) {
        JS_Arguments_Put(object, &descriptor, name);
        return;
    }
    JS_CallDefineOwnProperty(object, name, &descriptor, throw_on_fail);
}

// Compares the requested property with the current one and either creates, accepts as unchanged,
// refuses or overwrites. The checks run before any store, so a refusal leaves the property as it
// was. The current state is read through the dispatcher, so an object's own get hook has its say.
int32_t JS_DefineOwnProperty(QbObjectBase* object, const char* name, const RValue* desc, bool throw_on_fail) {
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    RValue current;
    JS_CallGetOwnProperty(object, &current, name);
    if (IsAbsentOrUndefined(&current)) {
        if (!object->IsExtensible()) return Reject(throw_on_fail);
        const int32_t slot = Variable_SlotFromName(object, name);
        if (slot < 0) return Reject(throw_on_fail);
        JS_StoreCell(object, object->GetOrCreateSlot(slot), desc, JS_Attributes(desc));
        return 1;
    }
    if (desc->Kind() == VALUE_UNSET) return 1;
    // An identical definition succeeds even on a locked property, which is why this test precedes
    // the refusals.
    if (SameValue(&current, desc) && JS_Attributes(&current) == JS_Attributes(desc)) return 1;
    const bool configurable = (current.flags & kJSAttrConfigurable) != 0;
    // A non-configurable property cannot be made configurable again, nor can its enumerable bit be
    // switched on.
    if (!configurable) {
        if ((desc->flags & kJSAttrConfigurable) != 0) return Reject(throw_on_fail);
        if ((desc->flags & kJSAttrEnumerable) != 0 && (current.flags & kJSAttrEnumerable) == 0)
            return Reject(throw_on_fail);
    }
    uint32_t new_flags = JS_Attributes(desc);
    const bool current_data = !JS_IsAccessorDescriptor(&current);
    const bool desc_data = !JS_IsAccessorDescriptor(desc);
    if (current_data != desc_data) {
        if (!configurable) return Reject(throw_on_fail);
        const uint32_t kept = kJSAttrEnumerable | kJSAttrConfigurable;
        // On a change between data and accessor, enumerable and configurable survive only if both
        // sides have them. Current 6 and requested 7 give 4 from the writable part plus 2 shared,
        // so 6: the property stays non-enumerable.
        new_flags = (new_flags & ~kept) | (new_flags & JS_Attributes(&current) & kept);
    } else if (current_data) {
        // Once neither configurable nor writable, the value is frozen. While writable is still
        // set, the value may change and writable may be cleared.
        if (!configurable && (current.flags & kJSAttrWritable) == 0) {
            if ((desc->flags & kJSAttrWritable) != 0) return Reject(throw_on_fail);
            if (!SameValue(&current, desc)) return Reject(throw_on_fail);
        }
    } else {
        QbError("these are both accessors i guess??");
    }
    const int32_t slot = Variable_FindSlot(object, name);
    // A name without a slot is added by name, as there is no cell to overwrite.
    if (slot < 0) {
        object->AddRValue(name, desc, new_flags);
        return 1;
    }
    JS_StoreCell(object, object->GetOrCreateSlot(slot), desc, new_flags);
    return 1;
}

int32_t JS_CallDefineOwnProperty(QbObjectBase* object, const char* name, const RValue* descriptor,
                                 bool throw_on_fail) {
    const ObjectDefineOwnPropertyHook method = FindMethod(object, &QbObjectBase::define_own_property);
    return (method != nullptr ? method : JS_DefineOwnProperty)(object, name, descriptor, throw_on_fail);
}

int32_t JS_CallDefineOwnPropertyByKey(QbObjectBase* object, const RValue* key, const RValue* descriptor,
                                      bool throw_on_fail) {
    const char* name = RValue_GetRefString(key);
    // A key that yields no string defines the property with the empty name.
    return JS_CallDefineOwnProperty(object, name != nullptr ? name : "", descriptor, throw_on_fail);
}

// Attributes come from the argument, and bits already on value are dropped, so any borrowed cell
// can be passed. Refusal is only visible in the return code, since throwing is off.
int32_t JS_DefineValue(QbObjectBase* object, const char* name, const RValue* value, uint32_t attributes) {
    RValue descriptor;
    BorrowInto(&descriptor, value);
    descriptor.flags = (descriptor.flags & ~kJSAttrAll) | (attributes & kJSAttrAll);
    return JS_CallDefineOwnProperty(object, name, &descriptor, false);
}

// An Array's or Arguments object's all-digit name is always an element
// name: a number too large for an index names no element, and deleting it is
// refused like deleting one past the end.
void JS_DeleteProperty(QbObjectBase* object, RValue* result, const char* name, bool strict) {
    // Success is the starting answer, so deleting a name that does not exist reports true; only
    // the refusals below change it.
    RValue_SetBool(result, true);
    if (JS_ClassIs(object, "Array") || JS_ClassIs(object, "Arguments")) {
        const bool digits =
            name != nullptr && name[0] != '\0' && std::strspn(name, "0123456789") == std::strlen(name);
        if (digits) {
            const int64_t index = JS_ArrayIndexOf(name, false);
            QbObjectBase* storage = JS_ElementStorage(object);
            // With three elements, deleting "1" succeeds and "3" is refused. The count does not
            // shrink, so later elements keep their indexes.
            if (index < 0 || storage == nullptr || index >= storage->slot_count ||
                storage->slots == nullptr) {
                RValue_SetBool(result, false);
                return;
            }
            RValue* cell = &storage->slots[index];
            RValue_SetUndefined(cell);
            return;
        }
    }
    const int32_t slot = Variable_FindSlot(object, name);
    if (slot < 0 || object->slot_map == nullptr) return;
    RValue* cell = object->slot_map->FindCell(slot);
    if (cell == nullptr || cell->Kind() == VALUE_UNSET) return;
    // The cell stays in the slot map marked unset, which lookups read as absent and a later
    // definition can fill again.
    if ((cell->flags & kJSAttrConfigurable) != 0) {
        RValue_Free(cell);
        RValue_SetUnset(cell);
        return;
    }
    if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
    RValue_SetBool(result, false);
}

void JS_CallDeleteProperty(QbObjectBase* object, RValue* result, const char* name, bool strict) {
    const ObjectDeletePropertyHook method = FindMethod(object, &QbObjectBase::delete_property);
    (method != nullptr ? method : JS_DeleteProperty)(object, result, name, strict);
}

// ---- Descriptor objects ------------------------------------------------------------

void JS_FromPropertyDescriptor(RValue* result, const RValue* desc) {
    // A missing property yields undefined rather than an empty object, so scripts can tell the two
    // apart.
    if (IsAbsentOrUndefined(desc)) {
        RValue_SetUndefined(result);
        return;
    }
    QbObjectBase* object = JS_NewPlainObject(result);
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    if (!JS_IsAccessorDescriptor(desc)) {
        // The descriptor's flags describe the inspected property, so they become separate boolean
        // members, while the members themselves are fully open. A value 5 with attributes 6 yields
        // value 5, writable true, enumerable false, configurable true.
        JS_DefineValue(object, "value", desc, kJSAttrAll);
        const RValue writable = RValue::Bool((desc->flags & kJSAttrWritable) != 0);
        JS_DefineValue(object, "writable", &writable, kJSAttrAll);
    } else {
        const char* names[2] = {"get", "set"};
        for (int32_t i = 0; i < 2; ++i) {
            const RValue* cell = AccessorCell(desc->obj, i);
            RValue member;
            // Functions are stored under the accessor kind inside the pair and are rewrapped as
            // plain object values before scripts see them.
            if (cell != nullptr && cell->Kind() == VALUE_ACCESSOR && cell->obj != nullptr)
                member = RValue::Object(cell->obj);
            JS_DefineValue(object, names[i], &member, kJSAttrAll);
        }
    }
    const RValue enumerable = RValue::Bool((desc->flags & kJSAttrEnumerable) != 0);
    const RValue configurable = RValue::Bool((desc->flags & kJSAttrConfigurable) != 0);
    JS_DefineValue(object, "enumerable", &enumerable, kJSAttrAll);
    JS_DefineValue(object, "configurable", &configurable, kJSAttrAll);
}

int32_t JS_ToPropertyDescriptor(RValue* desc, const RValue* object_value) {
    // This exit leaves desc untouched; later failures reset it to undefined.
    if (object_value->Kind() != VALUE_OBJECT || object_value->obj == nullptr) return 1;
    QbObjectBase* object = object_value->obj;
    RValue_Free(desc);
    RValue_SetUndefined(desc);
    uint32_t attributes = 0;
    RValue found;
    // Members are read along the prototype chain, so inherited ones count. found is borrowed and
    // reused for each lookup without a release.
    JS_GetProperty(object, &found, "value");
    const bool has_value = found.Kind() != VALUE_UNSET;
    if (has_value) RValue_CopyRaw(desc, found);
    // The order matters: position i becomes bit 1 << i, matching enumerable 1, configurable 2 and
    // writable 4. Enumerable and writable true together give 5.
    const char* bits[3] = {"enumerable", "configurable", "writable"};
    bool has_writable = false;
    for (int32_t i = 0; i < 3; ++i) {
        JS_GetProperty(object, &found, bits[i]);
        if (found.Kind() == VALUE_UNSET) continue;
        // Presence counts, not truth: even writable false rules out a getter or setter below.
        if (i == 2) has_writable = true;
        if (JS_ToBoolean(&found)) attributes |= 1u << i;
    }
    const char* accessors[2] = {"get", "set"};
    for (int32_t i = 0; i < 2; ++i) {
        JS_GetProperty(object, &found, accessors[i]);
        if (found.Kind() == VALUE_UNSET) continue;
        // An accessor must be callable or explicitly undefined and cannot be mixed with value or
        // writable. The reset keeps a half-built pair from reaching the caller.
        if ((!JS_IsCallable(&found) && found.Kind() != VALUE_UNDEFINED) || has_value || has_writable) {
            RValue_Free(desc);
            RValue_SetUndefined(desc);
            return 1;
        }
        // The first accessor member creates the pair and the second reuses it, so a lone "set"
        // leaves cell 0 unset.
        if (!JS_IsAccessorDescriptor(desc)) {
            RValue_Free(desc);
            RValue_SetObject(desc, JS_NewAccessorPair());
        }
        RValue* cell = AccessorCell(desc->obj, i);
        cell->v64 = 0;
        cell->obj = found.Kind() == VALUE_OBJECT ? found.obj : nullptr;
        cell->flags = 0;
        cell->kind = VALUE_ACCESSOR;
        if (cell->obj != nullptr) GC_WriteBarrier(desc->obj, cell->obj);
    }
    // Applied last because a value copied from the "value" member brought that member's own
    // attribute bits, which must not pass for the described property's.
    desc->flags = (desc->flags & ~kJSAttrAll) | attributes;
    return 0;
}

// ---- Tests of values -------------------------------------------------------------

bool JS_IsPrimitive(const RValue* v) {
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
        return true;
    default:
        return false;
    }
}

// Kinds other than the two integers are read from the real field, so the caller must ensure the
// value is numeric or bool. Int64 values beyond 2^53 may be rounded.
double JS_NumberPayload(const RValue* v) {
    switch (v->Kind()) {
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        return double(v->v64);
    default:
        return v->real;
    }
}

// Primitives and absent values are quietly not callable; a remaining non-object kind is reported
// as an error, so internal kinds should not be passed in.
bool JS_IsCallable(const RValue* v) {
    if (v->Kind() == VALUE_OBJECT) return v->obj != nullptr && v->obj->object_kind == kObjectKindFunction;
    if (JS_IsPrimitive(v) || v->Kind() == VALUE_UNSET) return false;
    QbError("unhandled type for JS_IsCallable %d", int(v->Kind()));
    return false;
}

bool JS_IsFunctionObject(const QbObjectBase* object) {
    return object != nullptr && object->object_kind == kObjectKindFunction;
}
