// Array objects, their element storage and "length".
#include "engine/script/array/array_storage.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/script/array/native_accessors.h"
#include "engine/script/call/js_call.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/object/js_object.h"

namespace {

constexpr uint32_t kElementAttributes = kJSAttrAll;

// Plain field writes that release nothing: whatever the cell held must have been freed already, or
// the memory must be fresh from the allocator.
void SetCellUnset(RValue* cell) {
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNSET;
}

// The capacity becomes `cells`; the block only grows (a shorter array keeps
// its block, the cells past the capacity unset).
void ResizeCells(QbObjectBase* storage, int32_t cells) {
    // A capacity of 0 still asks for one cell, so the reallocation never gets a zero size, while
    // slot_capacity records the true 0.
    const int32_t physical = cells > 0 ? cells : 1;
    void* grown = MemoryManager::ReAlloc(storage->slots, uint32_t(physical) * uint32_t(sizeof(RValue)),
                                         "Platform/MemoryManager.h", 74);
    if (grown == nullptr) throw std::bad_alloc();
    storage->slots = static_cast<RValue*>(grown);
    storage->slot_capacity = cells;
}

bool IsNumberKind(uint32_t k) {
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

} // namespace

QbObjectBase* JS_NewArray(RValue* result, int32_t capacity) {
    if (capacity < 0) capacity = 0;
    QbObjectBase* array = JS_NewPlainObject(result);
    // The array stays rooted while its storage and accessor pair are allocated.
    RootStackScope keep(g_GCEnabled ? array : nullptr);
    array->class_name = "Array";
    JS_SetPrototype(array, g_JSWellKnown.array_prototype);
    array->get_own_property = JS_Array_GetOwnProperty;
    array->define_own_property = JS_Array_DefineOwnProperty;
    JS_SetConstructorHolder(array);
    QbObjectBase* storage = JS_NewElementStorage(0, capacity);
    for (int32_t i = 0; i < storage->slot_capacity; ++i)
        SetCellUnset(&storage->slots[i]);
    const RValue held = RValue::Object(storage);
    JS_StoreCell(array, array->GetOrCreateSlot(kJSSlotElements), &held, 0);
    const RValue length = RValue::Object(JS_MakeNativeAccessorPair(JS_Array_GetLength, JS_Array_SetLength));
    // The pair works on slot_count at the time of the call, so there is no second copy of the
    // length to keep in step.
    JS_StoreOwnProperty(array, "length", &length, kJSAttrHidden);
    return array;
}

QbObjectBase* JS_ArrayStorage(QbObjectBase* object) {
    return JS_ClassIs(object, "Array") ? JS_ElementStorage(object) : nullptr;
}

bool JS_ForEachElement(QbObjectBase* object, void (*visit)(const RValue& value, void* state), void* state) {
    QbObjectBase* storage = JS_ArrayStorage(object);
    if (storage == nullptr) return false;
    // Count and block are read afresh on each turn, so elements a visitor appends are visited as
    // well. The reference passed points into the block, and a store that grows the array may move
    // it.
    for (int32_t i = 0; i < storage->slot_count; ++i)
        visit(storage->slots[i], state);
    return true;
}

bool JS_ArrayStorage_Set(QbObjectBase* s, int64_t index, const RValue* value) {
    if (index < 0 || index >= kJSArrayIndexLimit) {
        JS_ThrowRangeError("NoMessage");
        return false;
    }
    RootStackScope keep(g_GCEnabled ? s : nullptr);
    const auto i = static_cast<int32_t>(index);
    if (i >= s->slot_capacity) {
        const int32_t old = s->slot_capacity;
        // Growth is by half, or to just past the index where half is too little: capacity 8 and
        // index 8 give 12, capacity 8 and index 100 give 101, capacity 0 and index 0 give 1.
        const int64_t grown = int64_t(old) * 3 / 2;
        ResizeCells(
            s, int32_t(grown > i + 1 ? (grown < kJSArrayIndexLimit ? grown : kJSArrayIndexLimit) : i + 1));
        for (int32_t k = old; k < s->slot_capacity; ++k)
            SetCellUnset(&s->slots[k]);
    }
    // A store below the count fills a cell in place; one past it moves the count: count 2 and
    // index 5 give count 6 with cells 2 to 4 as holes.
    if (i >= s->slot_count) s->slot_count = i + 1;
    JS_StoreCell(s, &s->slots[i], value, kElementAttributes);
    return true;
}

bool JS_Array_GetElement(const RValue* array, const RValue* key, RValue* result) {
    if (array->Kind() != VALUE_OBJECT || !JS_ClassIs(array->obj, "Array") || key->Kind() == VALUE_UNDEFINED)
        return false;
    QbObjectBase* storage = JS_ElementStorage(array->obj);
    if (storage == nullptr) return false;
    // A number key is cut to a whole number and then taken as unsigned, so one comparison rejects
    // small negatives too: 2.7 reads cell 2, and -1 becomes 4294967295, which is not below the
    // count.
    const uint32_t index =
        IsNumberKind(key->Kind()) ? uint32_t(int64_t(JS_NumberPayload(key))) : QbGetUint32(key, 0);
    if (index >= uint32_t(storage->slot_count)) return false;
    // The old result is released after the checks have passed, so a false return leaves it as it
    // was.
    RValue_Free(result);
    RValue_SetUnset(result);
    RValue_CopyRaw(result, storage->slots[index]);
    return true;
}

bool JS_Array_PutElement(const RValue* array, const RValue* key, const RValue* value) {
    if (array->Kind() != VALUE_OBJECT || array->obj == nullptr) return false;
    QbObjectBase* object = array->obj;
    const bool is_array = JS_ClassIs(object, "Array");
    if (is_array && IsNumberKind(key->Kind())) {
        const double d = JS_NumberPayload(key);
        // NaN, negatives and fractions fail here and end up storing nothing. Whole numbers from
        // 2^28 to 2147483647 pass and get their RangeError from JS_ArrayStorage_Set; larger ones
        // are dropped without an error.
        if (d >= 0 && d <= 2147483647.0 && d == std::floor(d)) {
            QbObjectBase* storage = JS_ElementStorage(object);
            return storage != nullptr && JS_ArrayStorage_Set(storage, int64_t(d), value);
        }
    }
    if (key->Kind() == VALUE_STRING) {
        QbObjectBase* holder = is_array ? JS_ElementStorage(object) : object;
        const char* name = RValue_GetRefString(key);
        if (holder != nullptr) holder->AddRValue(name != nullptr ? name : "", value, JS_Attributes(value));
    }
    return false;
}

void JS_Array_GetOwnProperty(QbObjectBase* array, RValue* result, const char* name) {
    const int64_t index = JS_ArrayIndexOf(name, true);
    if (index >= 0) {
        QbObjectBase* storage = JS_ElementStorage(array);
        // For an index at or past the count, result is left unwritten, so the caller has to
        // initialise it to tell absent from present.
        if (storage != nullptr && index < storage->slot_count) {
            const RValue* cell = &storage->slots[index];
            // A field-by-field copy that takes no reference: result borrows what the cell holds,
            // and its flags carry the cell's attributes.
            result->v64 = cell->v64;
            result->flags = cell->flags;
            result->kind = cell->kind;
        }
        return;
    }
    JS_GetOwnProperty(array, result, name);
}

int32_t JS_Array_DefineOwnProperty(QbObjectBase* array, const char* name, const RValue* descriptor,
                                   bool throw_on_fail) {
    const int64_t index = JS_ArrayIndexOf(name, true);
    if (index < 0) return JS_DefineOwnProperty(array, name, descriptor, throw_on_fail);
    QbObjectBase* storage = JS_ElementStorage(array);
    if (storage == nullptr) return JS_DefineOwnProperty(array, name, descriptor, throw_on_fail);
    JS_ArrayStorage_Set(storage, index, descriptor);
    return 1;
}

void JS_Array_PutByName(QbObjectBase* object, const RValue* value, const char* name) {
    const int64_t index = JS_ArrayIndexOf(name, true);
    QbObjectBase* storage = index >= 0 ? JS_ElementStorage(object) : nullptr;
    if (storage != nullptr) {
        JS_ArrayStorage_Set(storage, index, value);
        return;
    }
    JS_CallDefineOwnProperty(object, name, value, false);
}

void JS_Array_GetLength(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* storage = JS_ArrayStorage(JS_SelfObject(self));
    RValue_SetReal(&result, storage != nullptr ? double(storage->slot_count) : 0.0);
}

void JS_Array_SetLength(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    const uint32_t length = QbGetUint32(args, 0);
    QbObjectBase* s = JS_ArrayStorage(JS_SelfObject(self));
    if (s == nullptr) return;
    if (length >= kJSArrayIndexLimit) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    const auto n = static_cast<int32_t>(length);
    // Tested against the capacity, not the count. With capacity 8 and length 3, cells 3 to 7 are
    // released and marked unset before ResizeCells lowers the capacity, after which no loop here
    // would reach them.
    if (n < s->slot_capacity) {
        for (int32_t k = n; k < s->slot_capacity; ++k) {
            RValue_Free(&s->slots[k]);
            SetCellUnset(&s->slots[k]);
        }
        ResizeCells(s, n);
    } else if (n > s->slot_capacity) {
        const int32_t old = s->slot_capacity;
        ResizeCells(s, n);
        // Cells added by a longer length are present undefined elements, not holes: capacity 4 and
        // length 6 fill cells 4 and 5.
        for (int32_t k = old; k < n; ++k) {
            s->slots[k].v64 = 0;
            s->slots[k].flags = kElementAttributes;
            s->slots[k].kind = VALUE_UNDEFINED;
        }
    }
    s->slot_count = n;
}
