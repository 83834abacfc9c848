// The value record that carries every value across the engine: builtin
// arguments and results, variable slots, array elements, interpreter stack
// entries, data-structure elements and constants.
//
// An RValue is 16 bytes: an 8-byte payload, a 32-bit flags word and a 32-bit
// kind word. Strings and arrays are shared between copies by reference count;
// numbers, integers and booleans are held inline; objects belong to the
// collector. An RValue has no destructor: whoever holds a value releases it
// with RValue_Free (or overwrites it by assignment), exactly once. A C++
// container or a record kept in one never holds bare RValues: it holds
// OwnedValue (owned_value.h), which releases its value itself.
#pragma once

#include <cstddef>
#include <cstdint>

struct QbObjectBase;
struct RefString;
struct RefArray;
struct RValue;
class ValueStreamWriter;
class ValueStreamReader;

// Low 24 bits of the kind word. The upper 8 bits travel with copies and are
// ignored by every kind test.
enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t KIND_MASK = 0x00FFFFFF;

// Flags word. The low byte holds the property attributes of object slots and
// the owned-pointer bit; array values keep their owner token above it, so
// test attribute bits, never compare or overwrite the whole word of an array.
constexpr uint32_t RVALUE_FLAG_ENUMERABLE = 0x1;
constexpr uint32_t RVALUE_FLAG_CONFIGURABLE = 0x2;
constexpr uint32_t RVALUE_FLAG_WRITABLE = 0x4;
constexpr uint32_t RVALUE_FLAG_OWNED_PTR = 0x8; // a ptr value that owns its object (virtual destructor)

// The upper 24 bits of an array value's flags hold its owner token: the value
// whose token equals its array's token is the array's owner and writes it in
// place (see ref_array.h). Copies never carry the token.
constexpr uint32_t RVALUE_OWNER_SHIFT = 8;
constexpr uint32_t RVALUE_OWNER_MASK = 0xFFFFFF00u;

// Releasable kinds are 1 (string) to 4 (vec3): one unsigned range test.
inline bool RValue_KindNeedsFree(uint32_t kind) {
    return ((kind & KIND_MASK) - 1u) < 4u;
}

// Base of objects a ptr value can own (flag 8): deleted through this
// destructor when the owning value is released.
struct OwnedNativeObject {
    virtual ~OwnedNativeObject() = default;
};

struct RValue {
    union {
        double real;       // number, bool
        int64_t v64;       // int64
        int32_t v32;       // int32 (low half)
        void* ptr;         // ptr, iterator
        RefString* str;    // string; null: a string without text
        RefArray* arr;     // array; null: an empty array
        QbObjectBase* obj; // object
    };
    // Mutable because taking ownership of a shared array marks the value
    // through which it was copied or read, even when that value is const.
    mutable uint32_t flags;
    uint32_t kind;

    // A fresh value is undefined.
    RValue() : v64(0), flags(0), kind(VALUE_UNDEFINED) {}
    explicit RValue(double d) : real(d), flags(0), kind(VALUE_REAL) {}

    // Copy construction shares strings and arrays (one more reference); an
    // array without owner gets the source as its owner. It is explicit: a
    // copy is one more reference that its holder releases, so code that
    // makes one says so (RValue copy(value)).
    explicit RValue(const RValue& src) : v64(src.v64), flags(src.flags), kind(src.kind) {
        if (NeedsCopyWork(src.kind)) CopyShared(src);
    }
    // Moving hands the payload over bit for bit (an array's owner token
    // travels with it) and leaves the source undefined: a value returned
    // from a function or taken from a temporary gains no reference.
    RValue(RValue&& src) noexcept : v64(src.v64), flags(src.flags), kind(src.kind) {
        src.v64 = 0;
        src.flags = 0;
        src.kind = VALUE_UNDEFINED;
    }

    // Assignment releases the old payload after taking the new one, so an
    // element of this value's own array can be assigned to it.
    RValue& operator=(const RValue& src);

    // Value operators of compiled code (value_ops.cpp). Each changes this
    // value in place and returns it.
    RValue& operator+=(const RValue& rhs);
    RValue& operator-=(const RValue& rhs);
    RValue& operator*=(const RValue& rhs);
    RValue& operator/=(const RValue& rhs);
    RValue& operator%=(const RValue& rhs);
    RValue& operator+=(int n);
    RValue& operator+=(double d);
    RValue& operator+=(const char* text);

    // Element for reading in place (value_array.cpp); null when out of range.
    RValue* operator[](int32_t packed_index);

    uint32_t Kind() const { return kind & KIND_MASK; }

    static RValue Real(double d) { return RValue(d); }
    static RValue Int32(int32_t n) { return Make(VALUE_INT32, static_cast<int64_t>(n)); }
    static RValue Int64(int64_t n) { return Make(VALUE_INT64, n); }
    static RValue Bool(bool b) {
        RValue v(b ? 1.0 : 0.0);
        v.kind = VALUE_BOOL;
        return v;
    }
    static RValue Undefined() { return RValue(); }
    static RValue Null() { return Make(VALUE_NULL, 0); }
    static RValue Ptr(void* p) {
        RValue v = Make(VALUE_PTR, 0);
        v.ptr = p;
        return v;
    }
    static RValue Object(QbObjectBase* o) {
        RValue v = Make(VALUE_OBJECT, 0);
        v.obj = o;
        return v;
    }

  private:
    static RValue Make(uint32_t k, int64_t bits) {
        RValue v;
        v.v64 = bits;
        v.kind = k;
        return v;
    }
    static bool NeedsCopyWork(uint32_t k) {
        k &= KIND_MASK;
        return k == VALUE_STRING || k == VALUE_ARRAY || k == VALUE_PTR || k == VALUE_OBJECT;
    }
    void CopyShared(const RValue& src);
    friend void RValue_CopyRaw(RValue* dst, const RValue& src);
};

static_assert(sizeof(RValue) == 16, "RValue must stay 16 bytes");
static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "payload, flags, kind");

// Copies src into dst, which holds nothing (fresh or released memory); the
// same rules as copy construction.
void RValue_CopyRaw(RValue* dst, const RValue& src);

// Releases the payload of a string, array, ptr or vec3 value; the value's
// words are left as they were, so the caller then sets it or overwrites it.
void RValue_FreeSlow(RValue* v);
inline void RValue_Free(RValue* v) {
    if (RValue_KindNeedsFree(v->kind)) RValue_FreeSlow(v);
}

// Releases the payload and makes the value undefined (payload 0, flags 0).
inline void RValue_SetUndefined(RValue* v) {
    RValue_Free(v);
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}

// payload 0, flags 0, kind 0xFFFFFF, without releasing anything.
inline void RValue_SetUnset(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}

// Setters for the inline kinds: release the old payload, flags become 0.
void RValue_SetReal(RValue* v, double d);
void RValue_SetBool(RValue* v, bool b);
void RValue_SetInt32(RValue* v, int32_t n);
void RValue_SetInt64(RValue* v, int64_t n);
void RValue_SetPtr(RValue* v, void* p, bool owned = false);
void RValue_SetObject(RValue* v, QbObjectBase* obj);

// String setters. The text is copied (null text: a string without text).
// SetString releases the old payload and clears the flags; SetNewString
// fills a value whose contents are ignored and keeps its flags.
void RValue_SetString(RValue* v, const char* text);
void RValue_SetNewString(RValue* v, const char* text);
// Shares the record (one more reference); null gives a string without text.
void RValue_SetStringAdopt(RValue* v, RefString* rs);

// Text of a string value; null for other kinds or a string without text.
const char* RValue_GetRefString(const RValue* v);

// "number", "string", "array", ..., "method" for a function object, and
// "unknown" for the unset marker and any kind above 14.
const char* RValue_KindName(const RValue* v);
// Name by kind number alone (objects are "object").
const char* RValue_KindNameOf(uint32_t kind);

// Copies of C texts in memory-manager blocks; the caller frees the result
// with MemoryManager::Free. Null in gives null out; QbStrConcat of one null
// side copies the other.
char* QbStrDup(const char* text);
char* QbStrConcat(const char* a, const char* b);

// Stream form of a value, written through the typed writes of a buffer.
void RValue_Serialise(const RValue* v, ValueStreamWriter* out);
// Reads the stream form into a value holding no payload. False (and the value
// left undefined) on damaged or truncated data.
bool RValue_Deserialise(RValue* v, ValueStreamReader* in);

// What the value code needs of the object model, which lies above it and
// defines these (object_base.cpp):
// an object value was copied: the collector's write barrier with the object
// on top of the root stack as holder;
void ObjectValue_Copied(QbObjectBase* stored);
// true for a function object (kind name "method");
bool ObjectValue_IsMethod(const QbObjectBase* obj);
// the object's visit mark, used by the text form to print it once per
// conversion (64 bits, so that the mark counter never wraps).
uint64_t* ObjectValue_VisitMark(QbObjectBase* obj);

// Filled by the script object runtime: calls the object's callable
// "toString" with no arguments; true, with *result (a value the caller
// releases) filled, when it was called. Unset: objects print as "".
struct RValueScriptHooks {
    bool (*call_to_string)(QbObjectBase* obj, RValue* result) = nullptr;
};
extern RValueScriptHooks g_RValueScriptHooks;
