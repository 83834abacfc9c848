// The members of the Array prototype. The generic ones (join,
// toLocaleString, pop, push, reverse, shift, slice, splice, toString) work on
// any object through its properties and "length", one element name at a
// time; the others read and write the element storage of the this object.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/gc/gc.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/object/object_base.h"
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"
#include "engine/core/value/owned_value.h"
#include "engine/script/array/array_storage.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/array_object.h"
#include "engine/script/library/core_objects.h"
#include "engine/script/object/js_object.h"

namespace {

// ---- Generic element access ---------------------------------------------------------

struct ElementName {
    // A uint32_t has at most ten digits, so the name and its terminator fit. Callers pass the text
    // of a temporary, which is gone once the statement ends.
    char text[16];
    explicit ElementName(uint32_t index) { std::snprintf(text, sizeof text, "%" PRIu32, index); }
};

// The generic members read the length once and keep to it, even when script run by a later element
// access changes the object.
uint32_t LengthOf(QbObjectBase* object) {
    RValue length;
    RValue_SetUnset(&length);
    JS_Get(object, &length, "length");
    const uint32_t n = QbGetUint32(&length, 0);
    RValue_Free(&length);
    return n;
}

// Tells a hole from an element that holds undefined: only the missing one comes back unset. The
// moving members need this to carry holes along instead of filling them.
bool Present(QbObjectBase* object, uint32_t index) {
    RValue found;
    JS_GetProperty(object, &found, ElementName(index).text);
    return found.Kind() != VALUE_UNSET;
}

// [[Get]] of an element into an owned value (unset when missing).
void GetElement(QbObjectBase* object, uint32_t index, RValue* value) {
    // The old value is released first, so one RValue can serve a whole loop; it must hold
    // something that can be freed when it comes in.
    RValue_Free(value);
    RValue_SetUnset(value);
    JS_Get(object, value, ElementName(index).text);
}

void PutElement(QbObjectBase* object, uint32_t index, const RValue* value) {
    JS_Put(object, value, ElementName(index).text, false);
}

void DeleteElement(QbObjectBase* object, uint32_t index) {
    RValue answer;
    JS_CallDeleteProperty(object, &answer, ElementName(index).text, true);
    RValue_Free(&answer);
}

void PutLength(QbObjectBase* object, double length) {
    const RValue n = RValue::Real(length);
    JS_Put(object, &n, "length", false);
}

// Moves element `from` to `to` (deleting the target when from is missing).
void MoveElement(QbObjectBase* object, uint32_t from, uint32_t to) {
    if (Present(object, from)) {
        RValue value;
        RValue_SetUnset(&value);
        GetElement(object, from, &value);
        PutElement(object, to, &value);
        RValue_Free(&value);
    } else {
        DeleteElement(object, to);
    }
}

// slice's and splice's clamping of a start or end against len.
uint32_t Clamp(int32_t relative, uint32_t len) {
    if (relative < 0) {
        // Widened to 64 bits, since len can exceed the int32_t range. With len 5, -2 gives 3, and
        // -7 gives -2, which becomes 0; a relative of 9 is cut to 5 below.
        const int64_t from_end = int64_t(len) + relative;
        return from_end > 0 ? uint32_t(from_end) : 0;
    }
    return uint32_t(relative) > len ? len : uint32_t(relative);
}

// ---- Direct element access ------------------------------------------------------------

// The this object's element storage; a TypeError without one.
QbObjectBase* StorageOrThrow(CInstance* self) {
    // A caller has to return on null, because the exception is then already raised.
    QbObjectBase* storage = JS_ElementStorage(JS_SelfObject(self));
    if (storage == nullptr) JS_ThrowTypeError("NoMessage");
    return storage;
}

// sort compares through script code (the comparison function, an element's
// toString) that may grow, shrink or replace the array's cells under it. It
// therefore orders a private copy of the cells, in a storage object of its
// own that no script can reach, and moves the result back into whatever
// cells the array has afterwards.

// A new storage object holding a copy of every cell of storage (holes stay
// holes).
QbObjectBase* CopyCells(QbObjectBase* storage) {
    const int32_t n = storage->slot_count;
    QbObjectBase* copy = JS_NewElementStorage(n, n);
    // This root ends with the function, so the caller has to pin the returned object before
    // anything can start a collection.
    RootStackScope holder(g_GCEnabled ? copy : nullptr);
    for (int32_t i = 0; i < n; ++i)
        RValue_CopyRaw(&copy->slots[i], storage->slots[i]);
    return copy;
}

// Moves the copy's cells into cells 0.. of the array's storage as it is now,
// growing it where the comparison cut it short; the copy is left empty.
void MoveCellsBack(QbObjectBase* copy, QbObjectBase* array) {
    // The storage is looked up again, since the comparison may have given the array another one.
    // Cells it added beyond the copy's count stay where they are.
    QbObjectBase* target = JS_ElementStorage(array);
    RootStackScope holder(g_GCEnabled ? target : nullptr);
    for (int32_t i = 0; i < copy->slot_count; ++i) {
        RValue* from = &copy->slots[i];
        if (target != nullptr && i < target->slot_count) {
            RValue* to = &target->slots[i];
            RValue_Free(to);
            // The three fields move as raw bits, so the reference changes owner without a copy
            // being made; the barrier then tells the collector of target's new link to the object.
            to->v64 = from->v64;
            to->flags = from->flags;
            to->kind = from->kind;
            if (from->Kind() == VALUE_OBJECT || from->Kind() == VALUE_ACCESSOR)
                GC_WriteBarrier(target, from->obj);
        } else {
            // Past the current end JS_ArrayStorage_Set stores the value and the copy's own
            // reference is released. With no storage at all the value is just dropped.
            if (target != nullptr) JS_ArrayStorage_Set(target, i, from);
            RValue_Free(from);
        }
        // Unset marks the cell as given up, so the same reference is not released a second time
        // through the copy.
        RValue_SetUnset(from);
    }
    copy->slot_count = 0;
}

// A copy of cell k of the this object's current storage; unset for a hole or
// a cell the callback has since cut off.
void CellAt(CInstance* self, int32_t k, RValue* value) {
    RValue_Free(value);
    RValue_SetUnset(value);
    // The storage is fetched anew each time: a callback can replace or shrink it, and a pointer
    // kept from before the call could be stale.
    QbObjectBase* storage = JS_ElementStorage(JS_SelfObject(self));
    if (storage != nullptr && k < storage->slot_count) RValue_CopyRaw(value, storage->slots[k]);
}

void AppendText(std::string& text, const RValue& value) {
    const char* t = RValue_GetRefString(&value);
    if (t != nullptr) text += t;
}

// ---- Walking members --------------------------------------------------------------------

enum class Walk { kEvery, kSome, kForEach, kMap, kFilter };

// not_callable is for an argument refused before the walk starts, call_failed for one that is no
// longer callable when an element is reached.
struct WalkMessages {
    const char* not_callable;
    const char* call_failed;
};

// Indexed by the value of Walk, so the order here must be that of the enumerators.
const WalkMessages kWalkMessages[] = {
    {"Could not call comparison function from Array.prototype.every",
     "Type error occurred in function called by Array.prototype.every"},
    {"Could not call comparison function from Array.prototype.some",
     "Type error occurred in function called by Array.prototype.some"},
    {"Could not call comparison function from Array.prototype.forEach",
     "Type error occurred in function called by Array.prototype.forEach"},
    {"Could not call comparison function from Array.prototype.map",
     "Type error occurred in function called by Array.prototype.map"},
    {"Could not call comparison function from Array.prototype.filter",
     "Type error occurred in function called by Array.prototype.filter"},
};

// Entry 0 is for reduce and entry 1 for reduceRight, chosen by the right flag of Reduce.
const WalkMessages kReduceMessages[] = {
    {"Could not call comparison function from Array.prototype.reduce",
     "Type error occurred in function called by Array.prototype.reduce"},
    {"Could not call comparison function from Array.prototype.reduceRight",
     "Type error occurred in function called by Array.prototype.reduceRight"},
};

// Shared body of the five walking members. It calls args[0] in rising order for the cells that are
// not holes, passing the element, its index and the array, and turns the answers into the member's
// result. The number of cells is taken at the start: elements the callback appends are not
// visited, and cells it cuts off count as holes.
void WalkElements(Walk walk, RValue& result, CInstance* self, int argc, RValue* args) {
    const WalkMessages& messages = kWalkMessages[int(walk)];
    QbObjectBase* array = JS_SelfObject(self);
    if (argc < 1 || !JS_IsCallable(&args[0])) {
        JS_ThrowTypeError(messages.not_callable);
        return;
    }
    QbObjectBase* storage = StorageOrThrow(self);
    if (storage == nullptr) return;
    const int32_t count = storage->slot_count;
    // A this argument that is not an object is ignored, and the callback is then called with null
    // for it.
    QbObjectBase* this_arg = argc >= 2 && args[1].Kind() == VALUE_OBJECT ? args[1].obj : nullptr;
    QbObjectBase* made = nullptr;
    switch (walk) {
    case Walk::kEvery:
    case Walk::kSome:
        RValue_SetBool(&result, false);
        break;
    case Walk::kForEach:
        RValue_SetUndefined(&result);
        break;
    case Walk::kMap:
    case Walk::kFilter:
        // The array for map starts from the source's cell count, as each answer goes to the index
        // it came from; the one for filter starts at 0 and grows with each element kept.
        made = JS_NewArray(&result, walk == Walk::kMap ? count : 0);
        break;
    }
    // The callback can allocate and so start a collection, which array and made have to survive
    // while this function still uses them.
    RootStackScope keep(g_GCEnabled ? array : nullptr);
    RootStackScope keep_made(g_GCEnabled ? made : nullptr);
    RValue call_args[3];
    RValue answer;
    bool stopped = false;
    for (int32_t k = 0; k < count && !stopped; ++k) {
        CellAt(self, k, &call_args[0]);
        if (call_args[0].Kind() == VALUE_UNSET) {
            // A hole is not passed to the callback, but map writes an unset cell so that the hole
            // keeps its place in the new array.
            if (walk == Walk::kMap) JS_ArrayStorage_Set(JS_ElementStorage(made), k, &call_args[0]);
            continue;
        }
        // Earlier calls have run script, so the function is tested again before each further call.
        if (!JS_IsCallable(&args[0])) {
            JS_ThrowTypeError(messages.call_failed);
            break;
        }
        RValue_SetReal(&call_args[1], double(k));
        RValue_SetObject(&call_args[2], array);
        // A return of 2 ends the walk, and result keeps what was gathered so far.
        if (JS_Call(this_arg, &answer, args[0].obj, 3, call_args) == 2) break;
        switch (walk) {
        case Walk::kEvery:
            if (!JS_ToBoolean(&answer)) stopped = true;
            break;
        case Walk::kSome:
            if (JS_ToBoolean(&answer)) {
                RValue_SetBool(&result, true);
                stopped = true;
            }
            break;
        case Walk::kForEach:
            break;
        case Walk::kMap:
            JS_ArrayStorage_Set(JS_ElementStorage(made), k, &answer);
            break;
        case Walk::kFilter:
            if (JS_ToBoolean(&answer)) {
                QbObjectBase* into = JS_ElementStorage(made);
                // The count of into is the next free index, so [5, 8, 9] with 8 refused becomes
                // [5, 9]. What is kept is the copy made before the call, not the cell, which the
                // callback may have overwritten.
                JS_ArrayStorage_Set(into, into->slot_count, &call_args[0]);
            }
            break;
        }
        if (walk == Walk::kEvery && !stopped && k + 1 == count) RValue_SetBool(&result, true);
    }
    // The loop body never runs for an empty array, so its answer, true, is given here.
    if (walk == Walk::kEvery && count == 0) RValue_SetBool(&result, true);
    for (RValue& v : call_args)
        RValue_Free(&v);
    RValue_Free(&answer);
}

// Folds the cells into one value from left to right or, with right set, from right to left. The
// accumulator is a copy owned here: the callback gets a further copy of it, and its answer
// replaces it. At the end it moves to result, also when a failed call stopped the fold early.
void Reduce(bool right, RValue& result, CInstance* self, int argc, RValue* args) {
    const WalkMessages& messages = kReduceMessages[right ? 1 : 0];
    if (argc < 1 || !JS_IsCallable(&args[0])) {
        JS_ThrowTypeError(messages.not_callable);
        return;
    }
    QbObjectBase* array = JS_SelfObject(self);
    QbObjectBase* storage = StorageOrThrow(self);
    if (storage == nullptr) return;
    const int32_t count = storage->slot_count;
    RootStackScope keep(g_GCEnabled ? array : nullptr);
    RValue accumulator;
    RValue_SetUnset(&accumulator);
    int32_t k = right ? count - 1 : 0;
    if (argc >= 2) {
        RValue_CopyRaw(&accumulator, args[1]);
    } else if (count > 0) {
        // Without an initial value the first cell in walking direction starts the fold and is not
        // passed as an element: for [1, 2, 3] from the right the accumulator is 3 and the callback
        // runs at k = 1 and k = 0.
        CellAt(self, k, &accumulator);
        k += right ? -1 : 1;
    }
    RValue call_args[4];
    RValue answer;
    for (; right ? k >= 0 : k < count; k += right ? -1 : 1) {
        CellAt(self, k, &call_args[1]);
        if (call_args[1].Kind() == VALUE_UNSET) continue;
        if (!JS_IsCallable(&args[0])) {
            JS_ThrowTypeError(messages.call_failed);
            break;
        }
        RValue_Free(&call_args[0]);
        RValue_CopyRaw(&call_args[0], accumulator);
        RValue_SetReal(&call_args[2], double(k));
        RValue_SetObject(&call_args[3], array);
        // The callback gets accumulator, element, index and array, in that order, and null as its
        // this. On 2 the accumulator keeps the value it had before the call.
        if (JS_Call(nullptr, &answer, args[0].obj, 4, call_args) == 2) break;
        RValue_Free(&accumulator);
        RValue_CopyRaw(&accumulator, answer);
    }
    OwnedValue::Adopt(&accumulator).MoveTo(&result); // the accumulator's reference moves to the result
    for (RValue& v : call_args)
        RValue_Free(&v);
    RValue_Free(&answer);
}

// Without the hook nothing counts as equal, and both index searches answer -1.
bool StrictEquals(const RValue* a, const RValue* b) {
    return g_ScriptRuntimeHooks.strict_equality != nullptr && g_ScriptRuntimeHooks.strict_equality(a, b);
}

} // namespace

// ---- Generic members ------------------------------------------------------------------------

void JS_Array_join(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = JS_SelfObject(self);
    std::string separator = ",";
    RValue text;
    RValue_SetUnset(&text);
    if (argc >= 1) {
        const int32_t code = F_JS_ToString(&text, &args[0]);
        if (code != 0) {
            // Code 1 is the failure that is turned into a TypeError here; any other nonzero code
            // just returns.
            if (code == 1) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
            RValue_Free(&text);
            return;
        }
        separator.clear();
        AppendText(separator, text);
    }
    // The length is read after the separator is converted, as that conversion can run script that
    // changes the object.
    const uint32_t len = LengthOf(object);
    std::string joined;
    bool previous_missing = false;
    RValue value;
    RValue_SetUnset(&value);
    for (uint32_t k = 0; k < len; ++k) {
        // No separator follows a missing element, while undefined and null count as empty text:
        // [1, hole, 3] joins to "1,3" but [1, undefined, 3] to "1,,3".
        if (k > 0 && !previous_missing) joined += separator;
        GetElement(object, k, &value);
        previous_missing = value.Kind() == VALUE_UNSET;
        if (previous_missing || value.Kind() == VALUE_UNDEFINED || value.Kind() == VALUE_NULL) continue;
        const int32_t code = F_JS_ToString(&text, &value);
        if (code != 0) {
            if (code == 1) JS_ThrowTypeError("Array.join : toString on element caused exception");
            RValue_Free(&text);
            RValue_Free(&value);
            return;
        }
        AppendText(joined, text);
    }
    RValue_Free(&text);
    RValue_Free(&value);
    RValue_SetString(&result, joined.c_str());
}

// Keeps the separator rule of join with a fixed comma, but takes the text of an element from that
// element's own toLocaleString method.
void JS_Array_toLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* object = JS_SelfObject(self);
    const uint32_t len = LengthOf(object);
    std::string joined;
    bool previous_missing = false;
    RValue value, wrapped, method, answer;
    RValue_SetUnset(&wrapped);
    for (uint32_t k = 0; k < len; ++k) {
        if (k > 0 && !previous_missing) joined += ",";
        GetElement(object, k, &value);
        previous_missing = value.Kind() == VALUE_UNSET;
        if (previous_missing || value.Kind() == VALUE_UNDEFINED || value.Kind() == VALUE_NULL) continue;
        if (F_JS_ToObject(&wrapped, &value) != 0 || wrapped.Kind() != VALUE_OBJECT) {
            JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            break;
        }
        // A wrapper newly made for a plain value is held by this function alone, so it is rooted
        // until the element is done.
        RootStackScope keep(g_GCEnabled ? wrapped.obj : nullptr);
        JS_Get(wrapped.obj, &method, "toLocaleString");
        // An element without a callable toLocaleString adds no text, though the comma before it
        // stands.
        if (!JS_IsCallable(&method)) continue;
        if (JS_Call(wrapped.obj, &answer, method.obj, 0, nullptr) == 2) break;
        joined += QbGetString(&answer, 0);
    }
    for (RValue* v : {&value, &wrapped, &method, &answer})
        RValue_Free(v);
    // Both breaks above leave through here. While an exception waits for its handler, the partial
    // text is not given as the result.
    if (!JS_ExceptionDispatching()) RValue_SetString(&result, joined.c_str());
}

void JS_Array_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    QbObjectBase* object = JS_SelfObject(self);
    RValue join;
    RValue_SetUnset(&join);
    // join is looked up on the object, so a replaced join decides the text; when it is no
    // function, the plain object form is used instead.
    JS_Get(object, &join, "join");
    if (JS_FunctionOf(&join) != nullptr) {
        JS_Call(object, &result, join.obj, 0, nullptr);
    } else {
        JS_Object_toString(result, self, other, argc, args);
    }
    RValue_Free(&join);
}

void JS_Array_pop(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* object = JS_SelfObject(self);
    // Undefined is the answer for length 0, and the object is then left untouched; shift, by
    // contrast, writes length 0 even in that case.
    RValue_SetUndefined(&result);
    const uint32_t len = LengthOf(object);
    if (len == 0) return;
    GetElement(object, len - 1, &result);
    DeleteElement(object, len - 1);
    PutLength(object, double(len - 1));
}

void JS_Array_push(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = JS_SelfObject(self);
    QbObjectBase* storage = JS_ArrayStorage(object);
    // A single value for an object with array storage goes straight into the next cell; other
    // calls work through element names and "length".
    if (storage != nullptr && argc == 1) {
        JS_ArrayStorage_Set(storage, storage->slot_count, &args[0]);
        RValue_SetReal(&result, double(storage->slot_count));
        return;
    }
    uint32_t n = LengthOf(object);
    for (int32_t i = 0; i < argc; ++i, ++n)
        PutElement(object, n, &args[i]);
    // With no arguments nothing is written, and the current length is the answer.
    if (argc > 0) PutLength(object, double(n));
    RValue_SetReal(&result, double(n));
}

void JS_Array_reverse(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* object = JS_SelfObject(self);
    const uint32_t len = LengthOf(object);
    RValue lower_value, upper_value;
    RValue_SetUnset(&lower_value);
    RValue_SetUnset(&upper_value);
    // Pairs are swapped from the outside in, and with an odd length the middle element stays: for
    // length 5, 0 swaps with 4 and 1 with 3.
    for (uint32_t lower = 0; lower < len / 2; ++lower) {
        const uint32_t upper = len - 1 - lower;
        GetElement(object, lower, &lower_value);
        GetElement(object, upper, &upper_value);
        // Presence is asked apart from the value so that a hole changes sides as a hole: its
        // partner moves over and the place the partner left is deleted. When both are missing
        // there is nothing to do.
        const bool lower_present = Present(object, lower);
        const bool upper_present = Present(object, upper);
        if (lower_present && upper_present) {
            PutElement(object, lower, &upper_value);
            PutElement(object, upper, &lower_value);
        } else if (lower_present) {
            PutElement(object, upper, &lower_value);
            DeleteElement(object, lower);
        } else if (upper_present) {
            PutElement(object, lower, &upper_value);
            DeleteElement(object, upper);
        }
    }
    RValue_Free(&lower_value);
    RValue_Free(&upper_value);
    RValue_SetObject(&result, object);
}

void JS_Array_shift(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* object = JS_SelfObject(self);
    const uint32_t len = LengthOf(object);
    RValue_SetUndefined(&result);
    if (len == 0) {
        PutLength(object, 0);
        return;
    }
    GetElement(object, 0, &result);
    // Rising order matters: each element has moved down before the next one overwrites its old
    // place. For [a, hole, c], index 0 is deleted, c goes to 1, and the delete after the loop
    // clears 2.
    for (uint32_t k = 1; k < len; ++k)
        MoveElement(object, k, k - 1);
    DeleteElement(object, len - 1);
    PutLength(object, double(len - 1));
}

void JS_Array_slice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = JS_SelfObject(self);
    QbObjectBase* made = JS_NewArray(&result, 0);
    RootStackScope keep(g_GCEnabled ? made : nullptr);
    const uint32_t len = LengthOf(object);
    // Missing bounds stand for the start and end of the object. For length 5, slice(-3, -1) gives
    // start 2 and end 4; a start at or after the end leaves the new array empty.
    const uint32_t start = argc >= 1 ? Clamp(QbGetInt32(args, 0), len) : 0;
    const uint32_t end = argc >= 2 ? Clamp(QbGetInt32(args, 1), len) : len;
    RValue value;
    RValue_SetUnset(&value);
    int64_t n = 0;
    for (uint32_t k = start; k < end; ++k, ++n) {
        // n advances over holes too, so an element keeps its distance from start: slicing [1,
        // hole, 3] from 0 puts the 3 at index 2.
        if (!Present(object, k)) continue;
        GetElement(object, k, &value);
        JS_ArrayStorage_Set(JS_ElementStorage(made), n, &value);
    }
    RValue_Free(&value);
}

void JS_Array_splice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QbObjectBase* object = JS_SelfObject(self);
    QbObjectBase* made = JS_NewArray(&result, 0);
    RootStackScope keep(g_GCEnabled ? made : nullptr);
    const uint32_t len = LengthOf(object);
    const uint32_t start = argc >= 1 ? Clamp(QbGetInt32(args, 0), len) : 0;
    const int32_t asked = argc >= 2 ? QbGetInt32(args, 1) : 0;
    // Cut to what lies after start, so len - dc cannot wrap further down: with length 5, start 3
    // and 9 asked for, dc is 2. A missing count, or one below 1, removes nothing.
    const uint32_t dc = asked < 1 ? 0 : (uint32_t(asked) > len - start ? len - start : uint32_t(asked));
    RValue value;
    RValue_SetUnset(&value);
    for (uint32_t k = 0; k < dc; ++k) {
        if (!Present(object, start + k)) continue;
        GetElement(object, start + k, &value);
        JS_ArrayStorage_Set(JS_ElementStorage(made), k, &value);
    }
    RValue_Free(&value);
    const uint32_t items = argc > 2 ? uint32_t(argc - 2) : 0;
    // The tail moves down in rising order, then the surplus is deleted from the end. With length
    // 5, start 1, dc 3 and one item, element 4 moves to 2, then 4 and 3 are deleted.
    if (items < dc) {
        for (uint32_t k = start; k + dc < len; ++k)
            MoveElement(object, k + dc, k + items);
        for (uint32_t k = len; k > len - dc + items; --k)
            DeleteElement(object, k - 1);
    } else if (items > dc) {
        // The tail moves up starting with its last element, because rising order could overwrite
        // elements not yet moved. With length 3, start 1, dc 0 and two items, element 2 moves to
        // 4, then 1 to 3.
        for (uint32_t k = len - dc; k > start; --k)
            MoveElement(object, k + dc - 1, k + items - 1);
    }
    // By now the space at start is exactly items wide, so the new elements overwrite nothing that
    // was to be kept.
    for (uint32_t i = 0; i < items; ++i)
        PutElement(object, start + i, &args[2 + i]);
    PutLength(object, double(len - dc + items));
}

// ---- Direct members ----------------------------------------------------------------------------

void JS_Array_concat(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QbObjectBase* made = JS_NewArray(&result, 0);
    RootStackScope keep(g_GCEnabled ? made : nullptr);
    QbObjectBase* into = JS_ElementStorage(made);
    RValue text;
    RValue_SetUnset(&text);
    const RValue this_value = RValue::Object(JS_SelfObject(self));
    // Round -1 takes the this object, which puts it through the same rules as the arguments after
    // it.
    for (int32_t i = -1; i < argc; ++i) {
        const RValue& item = i < 0 ? this_value : args[i];
        QbObjectBase* from = item.Kind() == VALUE_OBJECT ? JS_ArrayStorage(item.obj) : nullptr;
        if (from != nullptr) {
            // Holes are passed over and each element goes to the next free index of into.
            for (int32_t k = 0; k < from->slot_count; ++k)
                if (from->slots[k].Kind() != VALUE_UNSET)
                    JS_ArrayStorage_Set(into, into->slot_count, &from->slots[k]);
            continue;
        }
        // An item without array storage is added as its text, the number 5 as "5". A failed
        // conversion ends the loop and leaves the items added so far in result.
        const int32_t code = F_JS_ToString(&text, &item);
        if (code != 0) {
            if (code == 1) JS_ThrowTypeError("Array.concat : toString on element caused exception");
            break;
        }
        JS_ArrayStorage_Set(into, into->slot_count, &text);
    }
    RValue_Free(&text);
}

void JS_Array_every(ZR_BUILTIN_ARGS) {
    WalkElements(Walk::kEvery, result, self, argc, args);
}
void JS_Array_some(ZR_BUILTIN_ARGS) {
    WalkElements(Walk::kSome, result, self, argc, args);
}
void JS_Array_forEach(ZR_BUILTIN_ARGS) {
    WalkElements(Walk::kForEach, result, self, argc, args);
}
void JS_Array_map(ZR_BUILTIN_ARGS) {
    WalkElements(Walk::kMap, result, self, argc, args);
}
void JS_Array_filter(ZR_BUILTIN_ARGS) {
    WalkElements(Walk::kFilter, result, self, argc, args);
}
void JS_Array_reduce(ZR_BUILTIN_ARGS) {
    Reduce(false, result, self, argc, args);
}
void JS_Array_reduceRight(ZR_BUILTIN_ARGS) {
    Reduce(true, result, self, argc, args);
}

void JS_Array_indexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // Set first, so that -1 stands for each early return below, the one after a TypeError
    // included.
    RValue_SetReal(&result, -1);
    QbObjectBase* storage = StorageOrThrow(self);
    if (storage == nullptr || storage->slot_count == 0) return;
    // A call without arguments searches for undefined.
    const RValue search = argc >= 1 ? RValue(args[0]) : RValue::Undefined();
    const int32_t from = argc >= 2 ? QbGetInt32(args, 1) : 0;
    if (from < 0) return;
    for (int32_t k = from; k < storage->slot_count; ++k) {
        if (StrictEquals(&storage->slots[k], &search)) {
            RValue_SetReal(&result, double(k));
            return;
        }
    }
}

void JS_Array_lastIndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    QbObjectBase* storage = StorageOrThrow(self);
    if (storage == nullptr || storage->slot_count == 0) return;
    const RValue search = argc >= 1 ? RValue(args[0]) : RValue::Undefined();
    int32_t from = argc >= 2 ? QbGetInt32(args, 1) : storage->slot_count - 1;
    // A start beyond the last cell is brought back to it, so 9 on four cells begins at 3. A
    // negative start keeps the loop from running and leaves -1.
    if (from > storage->slot_count - 1) from = storage->slot_count - 1;
    for (int32_t k = from; k >= 0; --k) {
        if (StrictEquals(&storage->slots[k], &search)) {
            RValue_SetReal(&result, double(k));
            return;
        }
    }
}

void JS_Array_sort(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    if (argc >= 1 && !JS_IsCallable(&args[0])) {
        JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
        return;
    }
    QbObjectBase* storage = StorageOrThrow(self);
    if (storage == nullptr) return;
    QbObjectBase* array = JS_SelfObject(self);
    // Array and copy stay pinned to the end of the function, since a comparison can run script and
    // start a collection, and the copy is known to no other object.
    GCPinScope keep_array(array);
    QbObjectBase* copy = CopyCells(storage);
    GCPinScope keep_copy(copy);
    // The sort takes inclusive bounds, so an empty array gives -1 here.
    const int32_t last = copy->slot_count - 1;
    const int32_t code = argc >= 1 ? JS_SortElements(copy->slots, 0, last, &args[0], JS_Array_CallCompare)
                                   : JS_SortElements(copy->slots, 0, last, nullptr, JS_Array_DefaultCompare);
    // Done before the outcome is looked at, so that the array gets its elements back even after a
    // failed comparison, in whatever order the sort had reached.
    MoveCellsBack(copy, array);
    if (code == kJSSortConversionFailed) {
        JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
        return;
    }
    // Other failures return with no exception raised here and result not written.
    if (code != 0) return;
    RValue_SetObject(&result, array);
}

// Shifts the cells inside the storage block instead of moving elements by name, so holes travel
// along as unset cells without special care.
void JS_Array_unshift(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QbObjectBase* s = StorageOrThrow(self);
    if (s == nullptr) return;
    const int32_t n = s->slot_count;
    const int32_t k = argc > 0 ? argc : 0;
    // Summed in 64 bits so that the test itself cannot overflow, and made before anything is
    // changed.
    if (int64_t(n) + k >= kJSArrayIndexLimit) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    RValue_SetReal(&result, double(n + k));
    if (k == 0) return;
    RootStackScope keep(g_GCEnabled ? s : nullptr);
    const int32_t total = n + k;
    if (total > s->slot_capacity) {
        void* grown = MemoryManager::ReAlloc(s->slots, uint32_t(total) * uint32_t(sizeof(RValue)),
                                             "Platform/MemoryManager.h", 74);
        if (grown == nullptr) throw std::bad_alloc();
        s->slots = static_cast<RValue*>(grown);
    }
    // memmove is needed because the old and new ranges overlap whenever n is greater than k.
    // References travel as raw bits, so none is taken or released.
    std::memmove(static_cast<void*>(s->slots + k), s->slots, size_t(n) * sizeof(RValue));
    // The first k cells may still hold the bits of values that now live k places higher. They are
    // marked unset without being freed, since those references belong to the moved cells.
    for (int32_t j = 0; j < k; ++j) {
        s->slots[j].v64 = 0;
        s->slots[j].flags = 0;
        s->slots[j].kind = VALUE_UNSET;
    }
    // When the block had room to spare, the cells past total are cleared before the capacity is
    // lowered to total; after a growth there are none.
    for (int32_t j = total; j < s->slot_capacity; ++j) {
        s->slots[j].v64 = 0;
        s->slots[j].flags = 0;
        s->slots[j].kind = VALUE_UNSET;
    }
    s->slot_capacity = total;
    s->slot_count = total;
    // Argument j lands in cell j, so unshift(a, b) on [c] gives [a, b, c].
    for (int32_t j = 0; j < k; ++j)
        JS_StoreCell(s, &s->slots[j], &args[j], kJSAttrAll);
}
