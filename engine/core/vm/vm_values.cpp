/*
 * Moves operands between the interpreter stack and C++ values, and gives instruction handlers
 * their lookups, conversions and script errors. An operand is taken either as one whole value or
 * as a typed operand that keeps its number format; both readers return the advanced stack pointer,
 * which the caller must adopt because the bytes behind it no longer own their references.
 * Conversions and script errors go through the shared g_ScriptRuntimeHooks table, with a fallback
 * when a hook is not installed. Local variable lookups share a small per-frame cache that is tied
 * to one locals object.
 */
#include "engine/core/vm/vm_values.h"

#include "engine/core/object/object_base.h"
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/vm/vm_execute.h"

void VM_ReleaseValues(uint8_t* at, int32_t count) {
    for (int32_t i = 0; i < count; ++i, at += kVMValueSize) {
        // The value is worked on as a copy, so the undefined result has to be stored back;
        // otherwise the entry would still show the reference just given up.
        RValue value = VM_LoadValue(at);
        RValue_SetUndefined(&value);
        VM_StoreValue(at, value);
    }
}

uint8_t* VM_PopOperand(RValue* value, uint32_t type, uint8_t* sp) {
    switch (type) {
    case VM_TYPE_DOUBLE:
        *value = RValue(VM_Load<double>(sp));
        return sp + 8;
    case VM_TYPE_FLOAT:
        *value = RValue(static_cast<double>(VM_Load<float>(sp)));
        return sp + 4;
    case VM_TYPE_INT32:
        *value = RValue(static_cast<double>(VM_Load<int32_t>(sp)));
        return sp + 4;
    // A double holds integers exactly only up to 2^53, so 9007199254740993 arrives as
    // 9007199254740992. VM_ReadOperand keeps the int64 instead.
    case VM_TYPE_INT64:
        *value = RValue(static_cast<double>(VM_Load<int64_t>(sp)));
        return sp + 8;
    case VM_TYPE_BOOL:
        *value = RValue(static_cast<double>(VM_Load<int32_t>(sp)));
        // The number stays in the real field and only the kind changes, which is why VM_NumberOf
        // can read a bool through real.
        value->kind = VALUE_BOOL;
        return sp + 4;
    case VM_TYPE_VARIABLE:
        VM_StoreValue(reinterpret_cast<uint8_t*>(value), VM_LoadValue(sp));
        return sp + kVMValueSize;
    case VM_TYPE_STRING: {
        RValue text;
        text.kind = VALUE_STRING;
        text.str = VM_LoadString(sp);
        VM_StoreValue(reinterpret_cast<uint8_t*>(value), text);
        return sp + kVMPointerSize;
    }
    case VM_TYPE_UNDEFINED:
        RValue_SetUndefined(value);
        return sp;
    default:
        return sp;
    }
}

uint8_t* VM_ReadOperand(uint32_t type, uint8_t* sp, VMOperand* o) {
    switch (type) {
    case VM_TYPE_DOUBLE:
        o->kind = VM_OPERAND_DOUBLE;
        o->d = VM_Load<double>(sp);
        return sp + 8;
    case VM_TYPE_FLOAT:
        o->kind = VM_OPERAND_FLOAT;
        o->f = VM_Load<float>(sp);
        return sp + 4;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
        // Both kinds leave their word in i, so the kind alone tells a bool entry from an int32.
        o->kind = type == VM_TYPE_INT32 ? VM_OPERAND_INT32 : VM_OPERAND_BOOL;
        o->i = VM_Load<int32_t>(sp);
        return sp + 4;
    case VM_TYPE_INT64:
        o->kind = VM_OPERAND_INT64;
        o->l = VM_Load<int64_t>(sp);
        return sp + 8;
    case VM_TYPE_STRING:
        o->kind = VM_OPERAND_STRING;
        o->s = VM_LoadString(sp);
        return sp + kVMPointerSize;
    case VM_TYPE_VARIABLE: {
        const RValue value = VM_LoadValue(sp);
        // Set for every kind of value, since a variable holding 3.0 and a plain double entry
        // otherwise give the same operand.
        o->from_variable = true;
        switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
            // A bool value keeps its number in real, so true from a variable reads as the double
            // 1.0, while a typed bool entry reads as VM_OPERAND_BOOL.
            o->kind = VM_OPERAND_DOUBLE;
            o->d = value.real;
            break;
        case VALUE_INT32:
            o->kind = VM_OPERAND_INT32;
            o->i = value.v32;
            break;
        case VALUE_INT64:
            o->kind = VM_OPERAND_INT64;
            o->l = value.v64;
            break;
        case VALUE_STRING:
            o->kind = VM_OPERAND_STRING;
            o->s = value.str;
            break;
        default:
            o->kind = VM_OPERAND_OTHER;
            VM_StoreValue(reinterpret_cast<uint8_t*>(&o->other), value);
            break;
        }
        return sp + kVMValueSize;
    }
    default:
        o->kind = VM_OPERAND_NONE;
        return sp;
    }
}

// VM_ReadOperand fills at most one of s and other, so both are dropped without looking at the
// kind.
void VM_ReleaseOperand(VMOperand* o) {
    o->s = RefString_Release(o->s);
    RValue_Free(&o->other);
}

RValue* VM_FindLocalUncached(VMFrame* frame, int32_t slot) {
    QbObjectBase* locals = frame->locals;
    if (locals == nullptr || slot < 0) return nullptr;
    // Cached cells belong to one locals object, so a different object empties every entry before
    // the new owner is noted.
    if (frame->cached_locals != locals) {
        for (VMFrame::LocalCacheEntry& e : frame->local_cache)
            e = VMFrame::LocalCacheEntry{};
        frame->cached_locals = locals;
    }
    // The low bits of the slot pick the entry, which needs a power-of-two cache size. With 16
    // entries, slots 3 and 19 would share one and replace each other.
    VMFrame::LocalCacheEntry& entry = frame->local_cache[slot & (VMFrame::kLocalCacheSize - 1)];
    if (entry.slot == slot) return entry.cell;
    RValue* cell = nullptr;
    // Slots past the end of the array, or all of them when there is no array, are looked up in the
    // map.
    if (locals->slots != nullptr && slot < locals->slot_count) {
        cell = &locals->slots[slot];
    } else if (locals->slot_map != nullptr) {
        cell = locals->slot_map->FindCell(slot);
    }
    // A miss is not cached, so a cell created later is still found.
    if (cell != nullptr) entry = VMFrame::LocalCacheEntry{slot, cell};
    return cell;
}

RefString* VM_NewString(const char* text) {
    return RefString_Create(text != nullptr ? text : "");
}

void VM_ThrowReferenceError(VMFrame* frame, const char* message) {
    if (g_ScriptRuntimeHooks.throw_reference_error != nullptr) {
        g_ScriptRuntimeHooks.throw_reference_error(message);
    } else {
        // The message is passed as an argument, not as the format, so a percent sign in it is
        // printed as it stands.
        VM_Error(frame, "%s", message);
    }
}

void VM_ThrowTypeError(VMFrame* frame, const char* message) {
    if (g_ScriptRuntimeHooks.throw_type_error != nullptr) {
        g_ScriptRuntimeHooks.throw_type_error(message);
    } else {
        VM_Error(frame, "%s", message);
    }
}

void VM_ThrowReference(VMFrame* frame, VMMessageId message) {
    VM_ThrowReferenceError(frame, VM_Message(message));
}

void VM_ThrowType(VMFrame* frame, VMMessageId message) {
    VM_ThrowTypeError(frame, VM_Message(message));
}

namespace {

constexpr int32_t kNotConvertible = 1;

template <typename Hook, typename... Args> int32_t Convert(Hook hook, Args... args) {
    // Without a hook the result is left untouched, so callers must check the status before reading
    // it.
    return hook != nullptr ? hook(args...) : kNotConvertible;
}

} // namespace

int32_t VM_ToNumber(RValue* result, const RValue* value) {
    return Convert(g_ScriptRuntimeHooks.to_number, result, value);
}
int32_t VM_ToInt32(RValue* result, const RValue* value) {
    return Convert(g_ScriptRuntimeHooks.to_int32, result, value);
}
int32_t VM_ToUint32(RValue* result, const RValue* value) {
    return Convert(g_ScriptRuntimeHooks.to_uint32, result, value);
}
int32_t VM_ToString(RValue* result, const RValue* value) {
    return Convert(g_ScriptRuntimeHooks.to_string, result, value);
}
int32_t VM_ToPrimitive(RValue* result, const RValue* value) {
    return Convert(g_ScriptRuntimeHooks.to_primitive, result, value, 0);
}
int32_t VM_ToObject(RValue* result, const RValue* value) {
    return Convert(g_ScriptRuntimeHooks.to_object, result, value);
}
bool VM_ToBoolean(const RValue* value) {
    // There is no status here: without a hook every value counts as false.
    return g_ScriptRuntimeHooks.to_boolean != nullptr && g_ScriptRuntimeHooks.to_boolean(value);
}

QbObjectBase* VM_ObjectOf(const RValue& value) {
    if (value.Kind() == VALUE_OBJECT) return value.obj;
    if (value.Kind() != VALUE_PTR || value.ptr == nullptr) return nullptr;
    // The pointer is only compared with the table's entries, never followed, so one that is no
    // longer listed gives null. The scan is linear in the table's capacity.
    for (int32_t i = 0; i < g_ObjectTable.capacity; ++i) {
        if (g_ObjectTable.entries[i] == value.ptr) return g_ObjectTable.entries[i];
    }
    return nullptr;
}

double VM_NumberOf(const RValue& value) {
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return value.real;
    case VALUE_INT32:
        return value.v32;
    case VALUE_INT64:
        return static_cast<double>(value.v64);
    default:
        return RValue_GetReal(&value);
    }
}
