// The one owning holder of a value that C++ code keeps: an element of a
// std::vector or of any other container, a member of a record held in one,
// or a value that lives for a scope.
//
// An OwnedValue holds exactly one reference to its payload (see rvalue.h)
// and releases it exactly once: when it is destroyed, assigned or reset.
// It cannot be copied. Moving hands the payload over bit for bit (an
// array's owner token travels with it) and leaves the source undefined, so
// a growing vector relocates its values without touching a reference count.
//
// Its layout is one RValue: a contiguous run of OwnedValues is handed to a
// builtin, or to anything else that takes `RValue* values`, through
// OwnedValue_Array. Whoever receives them that way borrows them.
//
// An object payload belongs to the collector as everywhere: holding one here
// is not a root.
#pragma once

#include <type_traits>
#include <vector>

#include "engine/core/value/rvalue.h"

class OwnedValue {
  public:
    // Undefined.
    OwnedValue() = default;
    explicit OwnedValue(double d) : m_value(d) {}

    // A copy of value: a string or array gains a reference.
    static OwnedValue CopyOf(const RValue& value) {
        OwnedValue held;
        RValue_CopyRaw(&held.m_value, value);
        return held;
    }
    // Takes over the payload of *value, which is left undefined; nothing is
    // counted or released.
    static OwnedValue Adopt(RValue* value) {
        OwnedValue held;
        held.TakeBits(value);
        return held;
    }
    // A new string holding a copy of text (null: a string without text).
    static OwnedValue String(const char* text) {
        OwnedValue held;
        RValue_SetNewString(&held.m_value, text);
        return held;
    }
    // The unset marker (no value at all).
    static OwnedValue Unset() {
        OwnedValue held;
        RValue_SetUnset(&held.m_value);
        return held;
    }

    OwnedValue(OwnedValue&& other) noexcept { TakeBits(&other.m_value); }
    OwnedValue& operator=(OwnedValue&& other) noexcept {
        if (this != &other) {
            RValue_Free(&m_value);
            TakeBits(&other.m_value);
        }
        return *this;
    }
    OwnedValue(const OwnedValue&) = delete;
    OwnedValue& operator=(const OwnedValue&) = delete;
    ~OwnedValue() { RValue_Free(&m_value); }

    // The held value. Code that writes into it through a pointer releases
    // what it held first, as every RValue setter and assignment does.
    RValue& Value() { return m_value; }
    const RValue& Value() const { return m_value; }

    // Hands the payload to *dst (its old payload released first); this is
    // left undefined.
    void MoveTo(RValue* dst) {
        RValue_Free(dst);
        dst->v64 = m_value.v64;
        dst->flags = m_value.flags;
        dst->kind = m_value.kind;
        ClearBits(&m_value);
    }
    // Releases the payload; the value becomes undefined.
    void Reset() { RValue_SetUndefined(&m_value); }

  private:
    static void ClearBits(RValue* v) {
        v->v64 = 0;
        v->flags = 0;
        v->kind = VALUE_UNDEFINED;
    }
    void TakeBits(RValue* from) {
        m_value.v64 = from->v64;
        m_value.flags = from->flags;
        m_value.kind = from->kind;
        ClearBits(from);
    }

    RValue m_value;
};

static_assert(sizeof(OwnedValue) == sizeof(RValue) && alignof(OwnedValue) == alignof(RValue),
              "an OwnedValue is laid out as one RValue");
static_assert(std::is_standard_layout_v<OwnedValue>, "the RValue is the OwnedValue's first and only member");
static_assert(std::is_nothrow_move_constructible_v<OwnedValue>, "vectors relocate by moving");

// The values of a contiguous run, in the form builtins take their arguments;
// null for an empty run. The run keeps ownership.
inline RValue* OwnedValue_Array(OwnedValue* values) {
    return reinterpret_cast<RValue*>(values);
}
inline RValue* OwnedValue_Array(std::vector<OwnedValue>& values) {
    return values.empty() ? nullptr : OwnedValue_Array(values.data());
}
inline const RValue* OwnedValue_Array(const std::vector<OwnedValue>& values) {
    return values.empty() ? nullptr : reinterpret_cast<const RValue*>(values.data());
}
