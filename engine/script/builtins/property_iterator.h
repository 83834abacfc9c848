// The property iterator behind for-in, the Object functions and the JSON
// export of script objects: an object's own slot-map entries in the map's
// order, then its element indices, then (when walking prototypes) the same
// for each prototype, leaving out names whose lookup from the starting
// object finds another value. Iterator values have kind iterator and point
// to a JSPropertyIterator.
//
// An iterator pins the object it walks (each nested prototype iterator its
// prototype) from construction to destruction, so a collection in the middle
// of a walk, however the iterator itself is held, keeps that object.
#pragma once

#include <cstdint>

#include "engine/core/object/object_base.h"

struct json_object;

struct JSPropertyIterator {
    QbObjectBase* const object;
    int32_t state = 0; // 0 slot-map entries, 1 elements, 2 done
    int32_t index = 0;
    uint32_t required_attributes = 0;
    bool walk_prototypes = false;
    bool include_internal = false;
    QbObjectBase* starting_object = nullptr; // the object the walk began at; null on the first level
    JSPropertyIterator* prototype_iterator = nullptr;

    JSPropertyIterator(QbObjectBase* object, uint32_t required_attributes);
    ~JSPropertyIterator();
    JSPropertyIterator(const JSPropertyIterator&) = delete;
    JSPropertyIterator& operator=(const JSPropertyIterator&) = delete;
};

// name: a string value (released first); value: a borrowed copy.
bool JS_PropertyIteratorStep(JSPropertyIterator* iterator, RValue* name, RValue* value);
// name: the next listed name as a string value (released first).
bool JS_PropertyIteratorNext(JSPropertyIterator* iterator, RValue* name);
