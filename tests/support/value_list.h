// Values written in braces as the arguments of a call: {Str("a"), RValue(1.0),
// v}. Every element of a braced list is a copy made for the list that holds
// a reference of its own; a ValueList takes those references over and
// releases them when it ends, so a test's temporary strings are freed
// however the call goes. The values lie in one run, as builtins take them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/core/value/owned_value.h"

class ValueList {
  public:
    ValueList() = default;
    ValueList(std::initializer_list<RValue> values) {
        m_values.reserve(values.size());
        for (const RValue& v : values) {
            RValue bits; // the list's own reference, moved without counting
            bits.v64 = v.v64;
            bits.flags = v.flags;
            bits.kind = v.kind;
            m_values.push_back(OwnedValue::Adopt(&bits));
        }
    }

    // Appends a value whose reference the list takes over; *value is left
    // undefined.
    void Adopt(RValue* value) { m_values.push_back(OwnedValue::Adopt(value)); }
    void Add(OwnedValue value) { m_values.push_back(std::move(value)); }

    RValue* Values() { return OwnedValue_Array(m_values); }
    int32_t Count() const { return static_cast<int32_t>(m_values.size()); }
    RValue& operator[](size_t i) { return m_values[i].Value(); }

  private:
    std::vector<OwnedValue> m_values;
};
