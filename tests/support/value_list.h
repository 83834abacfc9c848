// The values of a call as tests write them: a braced list {Str("a"),
// RValue(1.0), v}, a list built with push_back, or a row of a table of
// cases. The list owns one reference to each of its values and releases it
// when it ends; a copy of a list holds references of its own. So a test's
// temporary strings are freed however the call goes, and a list that grows
// or is copied counts every reference it takes. The values lie in one run,
// as builtins take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/core/value/owned_value.h"

// One value of a braced list. A temporary (Str("text"), RValue(1.0)) is taken
// over as it is; a named value is shared. What the element still holds is
// released when the statement that wrote the list ends.
struct ListValue {
    RValue value;
    ListValue(RValue&& v) { OwnedValue::Adopt(&v).MoveTo(&value); } // NOLINT: converts as list elements do
    ListValue(const RValue& v) : value(v) {}                        // NOLINT
    ListValue(const ListValue&) = delete;
    ListValue& operator=(const ListValue&) = delete;
    ~ListValue() { RValue_Free(&value); }
};

class ValueList {
  public:
    ValueList() = default;
    ValueList(std::initializer_list<ListValue> list) { // NOLINT: a braced list is an argument list
        m_values.reserve(list.size());
        for (const ListValue& v : list)
            m_values.push_back(OwnedValue::CopyOf(v.value));
    }
    // Takes over the references the vector's values hold.
    ValueList(std::vector<RValue>&& values) { // NOLINT
        m_values.reserve(values.size());
        for (RValue& v : values)
            m_values.push_back(OwnedValue::Adopt(&v));
        values.clear();
    }
    // Shares the vector's values; the vector keeps its own references.
    ValueList(const std::vector<RValue>& values) { // NOLINT
        m_values.reserve(values.size());
        for (const RValue& v : values)
            m_values.push_back(OwnedValue::CopyOf(v));
    }
    ValueList(const ValueList& other) { *this = other; }
    ValueList& operator=(const ValueList& other) {
        if (this == &other) return *this;
        m_values.clear();
        m_values.reserve(other.m_values.size());
        for (const OwnedValue& v : other.m_values)
            m_values.push_back(OwnedValue::CopyOf(v.Value()));
        return *this;
    }
    ValueList(ValueList&&) noexcept = default;
    ValueList& operator=(ValueList&&) noexcept = default;

    // A temporary is taken over; a named value is shared.
    void push_back(RValue&& value) { m_values.push_back(OwnedValue::Adopt(&value)); }
    void push_back(const RValue& value) { m_values.push_back(OwnedValue::CopyOf(value)); }
    void push_front(RValue&& value) { m_values.insert(m_values.begin(), OwnedValue::Adopt(&value)); }

    // The values, borrowed (null for none).
    RValue* data() { return OwnedValue_Array(m_values); }
    size_t size() const { return m_values.size(); }
    int32_t Count() const { return static_cast<int32_t>(m_values.size()); }
    bool empty() const { return m_values.empty(); }
    RValue& operator[](size_t i) { return m_values[i].Value(); }
    RValue* begin() { return data(); }
    RValue* end() { return data() + m_values.size(); }

  private:
    std::vector<OwnedValue> m_values;
};
