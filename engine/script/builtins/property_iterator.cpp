/*
 * Walks an object's property names one at a time, resuming where the last call stopped.
 * JS_PropertyIteratorStep moves state and index on by one raw position, which may turn out empty.
 * JS_PropertyIteratorNext keeps stepping until a position passes its filters, and once the
 * object's own names run out it turns to a nested iterator on the prototype if walk_prototypes is
 * set. Counts and storage are read again at each step, so the walk sees changes made between
 * calls.
 */
#include "engine/script/builtins/property_iterator.h"

#include <cstdio>
#include <cstring>

#include "engine/core/gc/gc.h"
#include "engine/core/object/variables.h"
#include "engine/core/object/with_iterator.h"
#include "engine/script/object/js_object.h"

namespace {

// Added to a slot number to form the id that Variable_NameFromId is given: slot 5 is looked up as
// 100005.
constexpr int32_t kInstanceIdBase = 100000;

void SetName(RValue* name, const char* text) {
    RValue_SetString(name, text);
}

// The element storage cell (made by this runtime), or null.
QbObjectBase* Elements(QbObjectBase* object) {
    QbObjectBase* storage = JS_ElementStorage(object);
    return storage != nullptr && JS_ClassIs(storage, "Elements") ? storage : nullptr;
}

} // namespace

JSPropertyIterator::JSPropertyIterator(QbObjectBase* o, uint32_t required)
    : object(o), required_attributes(required) {
    // Without a slot map the walk starts as done, so a step reads nothing from the object; its
    // prototype can still be walked.
    if (o == nullptr || o->slot_map == nullptr) state = 2;
    GC_PinObject(o);
}

JSPropertyIterator::~JSPropertyIterator() {
    delete prototype_iterator;
    GC_UnpinObject(object);
}

// Returns true for each position visited, even an empty one, which comes back as an empty name
// with an unset value. The value carries no reference of its own, so it must not be freed.
bool JS_PropertyIteratorStep(JSPropertyIterator* it, RValue* name, RValue* value) {
    RValue_SetUnset(value);
    QbObjectBase* o = it->object;
    if (it->state == 0) {
        CVariableSlotMap* map = o->slot_map;
        const int32_t entry = map != nullptr ? map->GetNth(it->index) : -1;
        if (entry >= 0 && map->KeyAt(entry) >= 0) {
            const int32_t slot = map->KeyAt(entry);
            // The global object names its slots from the global-name table while
            // the collector is off, as the name-to-slot lookup does.
            const int32_t scope = o == g_GlobalObject && !g_GCEnabled ? kTargetGlobal : kTargetSelf;
            SetName(name, Variable_NameFromId("", scope, slot + kInstanceIdBase));
            const RValue* cell = map->ValueAt(entry);
            value->v64 = cell->v64;
            value->flags = cell->flags;
            value->kind = cell->kind;
        } else {
            SetName(name, "");
        }
        ++it->index;
        // The bound is tested after the move, so an empty map still uses up one empty step; three
        // entries are read at index 0, 1 and 2.
        if (map == nullptr || it->index >= map->Count()) {
            it->state = o->slot_count < 2 ? 2 : 1;
            it->index = 0;
        }
        return true;
    }
    if (it->state == 1) {
        QbObjectBase* storage = o->slot_count > 1 ? Elements(o) : nullptr;
        if (storage != nullptr && storage->slot_count > 0 && storage->slots != nullptr) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", it->index);
            SetName(name, text);
            const RValue* cell = &storage->slots[it->index];
            value->v64 = cell->v64;
            value->flags = cell->flags;
            value->kind = cell->kind;
            if (++it->index >= storage->slot_count) it->state = 2;
        } else {
            SetName(name, "");
            it->state = 2;
        }
        return true;
    }
    return false;
}

bool JS_PropertyIteratorNext(JSPropertyIterator* it, RValue* out) {
    while (it->state != 2) {
        RValue name;
        RValue_SetUnset(&name);
        RValue value;
        JS_PropertyIteratorStep(it, &name, &value);
        const char* text = RValue_GetRefString(&name);
        // An unset value marks an empty step or an element with nothing in it, and neither is
        // listed.
        bool listed = name.Kind() == VALUE_STRING && value.Kind() != VALUE_UNSET;
        if (listed && text != nullptr && std::strlen(text) >= 3 && text[0] == '[' && text[1] == '[' &&
            !it->include_internal)
            listed = false;
        if (listed && (it->required_attributes & kJSAttrEnumerable) != 0 &&
            (value.flags & kJSAttrEnumerable) == 0)
            listed = false;
        // Only nested levels have a starting object. If it holds x = 1 and this prototype holds x
        // = 2, the two lookups differ and the prototype's x is left out.
        if (listed && it->starting_object != nullptr) {
            RValue from_start, here;
            JS_GetProperty(it->starting_object, &from_start, text != nullptr ? text : "");
            JS_GetProperty(it->object, &here, text != nullptr ? text : "");
            listed = from_start.Kind() == here.Kind() && from_start.v64 == here.v64;
        }
        if (listed) {
            RValue_Free(out);
            out->v64 = name.v64; // the name's reference moves to out
            out->flags = name.flags;
            out->kind = name.kind;
            return true;
        }
        RValue_Free(&name);
    }
    if (!it->walk_prototypes || it->object->prototype == nullptr) return false;
    if (it->prototype_iterator == nullptr) {
        auto* inner = new JSPropertyIterator(it->object->prototype, it->required_attributes);
        inner->walk_prototypes = true;
        inner->include_internal = it->include_internal;
        // Passed down unchanged, so a third level still compares with the object the walk began at
        // and not with the level just before it.
        inner->starting_object = it->starting_object != nullptr ? it->starting_object : it->object;
        it->prototype_iterator = inner;
    }
    if (JS_PropertyIteratorNext(it->prototype_iterator, out)) return true;
    delete it->prototype_iterator;
    it->prototype_iterator = nullptr;
    it->walk_prototypes = false; // the chain is done: a later call does not start it again
    return false;
}
