/*
 * Copies, assigns, sets and releases values, and builds plain C texts from others. Because a value
 * has no destructor, the setters release the old payload before writing the new one;
 * RValue_SetNewString is the exception. CopyShared does the work by kind for copy construction and
 * RValue_CopyRaw, while assignment repeats those steps itself, since it has to secure the new
 * payload before it drops the old.
 */
#include "engine/core/value/rvalue.h"

#include <cstring>

#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/value_memory.h"

RValueScriptHooks g_RValueScriptHooks;

// Runs after payload, flags and kind were copied bit for bit, and only corrects what a plain copy
// gets wrong. The payload must already be the source's.
void RValue::CopyShared(const RValue& src) {
    switch (kind & KIND_MASK) {
    case VALUE_STRING:
        if (str) str->AddRef();
        break;
    case VALUE_ARRAY:
        // Drops the token and keeps the attribute bits: flags 0x1207 become 0x07.
        flags &= ~RVALUE_OWNER_MASK;
        if (arr) {
            arr->AddRef();
            RefArray_OwnIfUnowned(arr, &src);
        }
        break;
    case VALUE_PTR:
        // One value owns a native object; a copy only points at it.
        flags &= ~RVALUE_FLAG_OWNED_PTR;
        break;
    case VALUE_OBJECT:
        if (obj) ObjectValue_Copied(obj);
        break;
    default:
        break;
    }
}

void RValue_CopyRaw(RValue* dst, const RValue& src) {
    dst->v64 = src.v64;
    dst->flags = src.flags;
    dst->kind = src.kind;
    if (RValue::NeedsCopyWork(src.kind)) dst->CopyShared(src);
}

RValue& RValue::operator=(const RValue& src) {
    // Without this test, assigning an owning ptr value to itself would delete its object and then
    // store the dangling pointer again.
    if (this == &src) return *this;
    // Read the source first: releasing this value's payload may free the
    // memory the source lives in (an element of this value's own array).
    const int64_t bits = src.v64;
    const uint32_t src_kind = src.kind;
    const uint32_t k = src_kind & KIND_MASK;
    RefArray* held = nullptr;
    bool this_owned_held = false;
    if (k == VALUE_STRING) {
        if (src.str) src.str->AddRef();
    } else if (k == VALUE_ARRAY && src.arr) {
        held = src.arr;
        held->AddRef();
        RefArray_OwnIfUnowned(held, &src);
        // Must be read before the release below clears the owner. Example: a and b share an array
        // with count 2, a owns it, and a = b runs. The count rises to 3, the release takes it back
        // to 2, and b becomes the owner.
        this_owned_held = (kind & KIND_MASK) == VALUE_ARRAY && arr == held && RValue_OwnsArray(this);
    }
    uint32_t new_flags = src.flags;
    if (k == VALUE_ARRAY) new_flags &= ~RVALUE_OWNER_MASK;
    if (k == VALUE_PTR) new_flags &= ~RVALUE_FLAG_OWNED_PTR;

    RValue_Free(this);

    // This value owned the array it is now given a second reference to; its
    // release cleared the owner, which passes to the source. The source is
    // still alive: the array it lives in (if any) is held by this value.
    if (this_owned_held && RefArray_Owner(held) == 0) RefArray_SetOwner(held, &src);

    v64 = bits;
    flags = new_flags;
    kind = src_kind;
    if (k == VALUE_OBJECT && obj) ObjectValue_Copied(obj);
    return *this;
}

// Payloads released here are set to null, so a second release of the same value finds nothing to
// do. A ptr value that does not own its object keeps its pointer.
void RValue_FreeSlow(RValue* v) {
    switch (v->kind & KIND_MASK) {
    case VALUE_STRING:
        v->str = RefString_Release(v->str);
        break;
    case VALUE_ARRAY:
        if (v->arr) {
            RefArray_Release(v->arr, v);
            v->arr = nullptr;
        }
        break;
    case VALUE_PTR:
        if ((v->flags & RVALUE_FLAG_OWNED_PTR) && v->ptr) {
            // The cast from void* adjusts nothing, so an owned pointer must have been stored as an
            // OwnedNativeObject pointer.
            delete static_cast<OwnedNativeObject*>(v->ptr);
            v->ptr = nullptr;
            v->flags &= ~RVALUE_FLAG_OWNED_PTR;
        }
        break;
    default: // vec3 holds nothing
        break;
    }
}

namespace {
void SetInline(RValue* v, uint32_t kind, int64_t bits) {
    RValue_Free(v);
    v->v64 = bits;
    v->flags = 0;
    v->kind = kind;
}
} // namespace

void RValue_SetReal(RValue* v, double d) {
    RValue_Free(v);
    v->real = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
}

void RValue_SetBool(RValue* v, bool b) {
    RValue_SetReal(v, b ? 1.0 : 0.0);
    // The payload stays the double 1.0 or 0.0; only the kind differs from a number.
    v->kind = VALUE_BOOL;
}

void RValue_SetInt32(RValue* v, int32_t n) {
    // Widening to 64 bits keeps the sign, so the whole payload of -1 reads as -1 too.
    SetInline(v, VALUE_INT32, n);
}
void RValue_SetInt64(RValue* v, int64_t n) {
    SetInline(v, VALUE_INT64, n);
}

void RValue_SetPtr(RValue* v, void* p, bool owned) {
    SetInline(v, VALUE_PTR, 0);
    v->ptr = p;
    if (owned) v->flags = RVALUE_FLAG_OWNED_PTR;
}

void RValue_SetObject(RValue* v, QbObjectBase* obj) {
    SetInline(v, VALUE_OBJECT, 0);
    v->obj = obj;
    // Objects carry no count here; the collector is told once the value already holds the object.
    if (obj) ObjectValue_Copied(obj);
}

void RValue_SetString(RValue* v, const char* text) {
    RefString* rs = RefString_Create(text); // copied before the old payload goes
    RValue_Free(v);
    v->str = rs;
    v->flags = 0;
    v->kind = VALUE_STRING;
}

void RValue_SetNewString(RValue* v, const char* text) {
    // No release comes first, because the old contents may be garbage that would be taken for a
    // payload.
    v->str = RefString_Create(text);
    v->kind = VALUE_STRING;
}

void RValue_SetStringAdopt(RValue* v, RefString* rs) {
    // Counted before the release, so passing the value's own record works: its count goes from 1
    // to 2 and back to 1 instead of reaching zero.
    if (rs) rs->AddRef();
    RValue_Free(v);
    v->str = rs;
    v->flags = 0;
    v->kind = VALUE_STRING;
}

const char* RValue_GetRefString(const RValue* v) {
    if ((v->kind & KIND_MASK) != VALUE_STRING || !v->str) return nullptr;
    // The pointer is borrowed: it is valid only while the record lives and its text is not moved
    // by an append.
    return v->str->m_Text;
}

const char* RValue_KindNameOf(uint32_t kind) {
    static const char* const kNames[] = {"number",    "string",   "array", "ptr",  "vec3",
                                         "undefined", "object",   "int32", "vec4", "vec44",
                                         "int64",     "accessor", "null",  "bool", "iterator"};
    // The upper 8 bits are dropped first, so 0x0100000D is still "bool"; the table must keep the
    // order of RValueKind.
    kind &= KIND_MASK;
    return kind < sizeof(kNames) / sizeof(kNames[0]) ? kNames[kind] : "unknown";
}

const char* RValue_KindName(const RValue* v) {
    if ((v->kind & KIND_MASK) == VALUE_OBJECT && v->obj && ObjectValue_IsMethod(v->obj)) return "method";
    return RValue_KindNameOf(v->kind);
}

char* QbStrDup(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(ValueMem_Alloc(n, VALUE_TAG_EXEC, false));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

char* QbStrConcat(const char* a, const char* b) {
    if (!a) return QbStrDup(b);
    if (!b) return QbStrDup(a);
    size_t na = std::strlen(a), nb = std::strlen(b);
    char* out = static_cast<char*>(ValueMem_Alloc(na + nb + 1, VALUE_TAG_EXEC, false));
    if (!out) return nullptr;
    std::memcpy(out, a, na);
    // Copies the zero of b as well: "ab" and "cde" take 6 bytes, with 4 of them written at offset
    // 2.
    std::memcpy(out + na, b, nb + 1);
    return out;
}
