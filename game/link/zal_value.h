// The value of compiled game code: an RValue that releases itself. Game code
// holds its locals, arguments and results as zal::Value and computes with the
// runtime's own operators, so every rule of the scripting language (number
// and string kinds, the comparison tolerance, truth above 0.5, the runtime's
// error messages) is the engine's, not a C++ approximation.
//
// Ownership: a Value owns one reference to its string or array; copies share
// it (the runtime copies an array before a shared one is written), moves
// hand it over and leave the source undefined.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"

namespace zal {

class Value {
  public:
    // Undefined.
    Value() = default;
    // Numeric literals of the game are reals; so are truth values (1 and 0).
    template <std::floating_point T> Value(T d) : m_v(static_cast<double>(d)) {}
    template <std::integral T> Value(T n) : m_v(static_cast<double>(n)) {}
    Value(bool b) : m_v(b ? 1.0 : 0.0) {}
    // A fresh string value holding a copy of the text.
    Value(const char* text);
    Value(const std::string& text) : Value(text.c_str()) {}
    // Shares the runtime value's string or array.
    explicit Value(const RValue& v) : m_v(v) {}

    Value(const Value& other) : m_v(other.m_v) {}
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() { RValue_Free(&m_v); }

    // A whole-number constant of the 64-bit integer kind.
    static Value Int64(int64_t n);

    RValue* raw() { return &m_v; }
    const RValue& get() const { return m_v; }
    uint32_t kind() const { return m_v.Kind(); }
    bool is_string() const { return kind() == VALUE_STRING; }
    bool is_array() const { return kind() == VALUE_ARRAY; }
    bool is_undefined() const { return kind() == VALUE_UNDEFINED; }
    // A real, an integer or a boolean.
    bool is_number() const;

    // The runtime's conversions; a value that does not convert is the
    // runtime's fatal error.
    double real() const;
    int32_t i32() const;
    int64_t i64() const;
    bool truth() const;
    explicit operator bool() const { return truth(); }
    // The text of a string value; "" for every other kind.
    std::string text() const;

    // Element `index` of a one-dimensional array; not an array or an index
    // outside it is the runtime's fatal error.
    Value at(int32_t index) const;
    // Element `index` for writing: a value that is no array becomes one, a
    // shared array is copied first, and the array grows to the index.
    void set_at(int32_t index, const Value& v);
    // Element [row, column] of a two-dimensional array: the runtime's fatal
    // errors "first index out of bounds ..." and "second index out of
    // bounds ..." outside it. Writing grows the array as set_at does.
    Value at(int32_t row, int32_t column) const;
    void set_at(int32_t row, int32_t column, const Value& v);

    // Compound assignments through the runtime's operator cores.
    Value& operator+=(const Value& rhs);
    Value& operator-=(const Value& rhs);
    Value& operator*=(const Value& rhs);
    Value& operator/=(const Value& rhs);
    Value& operator%=(const Value& rhs);

  private:
    RValue m_v;
};

Value operator+(const Value& a, const Value& b);
Value operator-(const Value& a, const Value& b);
Value operator*(const Value& a, const Value& b);
Value operator/(const Value& a, const Value& b);
Value operator%(const Value& a, const Value& b);
Value operator-(const Value& a);

// Comparisons under the runtime's tolerance: equality in the lenient form,
// orderings in the strict form (a string that does not read as a number
// against a number is the runtime's fatal error).
bool operator==(const Value& a, const Value& b);
bool operator<(const Value& a, const Value& b);
bool operator<=(const Value& a, const Value& b);
bool operator>(const Value& a, const Value& b);
bool operator>=(const Value& a, const Value& b);

// `a div b`: both sides truncated toward zero to 64-bit integers, the
// quotient truncated toward zero as a real; a zero divisor is the runtime's
// fatal error "Divide by zero".
Value Div(const Value& a, const Value& b);
// Bitwise operators on the 64-bit integer forms; the result is a real.
Value BitAnd(const Value& a, const Value& b);
Value BitXor(const Value& a, const Value& b);
Value ShiftRight(const Value& a, const Value& b);

} // namespace zal
