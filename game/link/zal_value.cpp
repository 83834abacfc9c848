/*
 * Carries out the operations of zal::Value by handing its RValue to the runtime's conversion,
 * arithmetic and array routines. Moves pass the payload over without making a second owner, while
 * binary operators build their result in a new Value and leave both operands alone. Reads from an
 * array check the bounds here before touching a row; writes leave the array work to
 * Array_SetValue. Orderings and equality meet in one helper, so they share the same tolerance.
 */
#include "game/link/zal_value.h"

#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/value_ops.h"
#include "engine/core/value/x86_arith.h"
#include "engine/ds/ds_value.h"
#include "engine/ds/math_functions.h"

namespace zal {

namespace {

// Takes the payload of `from` into `to` (which holds nothing) and leaves
// `from` undefined.
void Steal(RValue* to, RValue* from) {
    to->v64 = from->v64;
    to->flags = from->flags;
    to->kind = from->kind;
    // The source's destructor still calls RValue_Free, so it must no longer hold the payload;
    // otherwise one reference would be released twice.
    from->v64 = 0;
    from->flags = 0;
    from->kind = VALUE_UNDEFINED;
}

// The tolerance is fetched on every call, so a changed epsilon applies from the next comparison
// on.
int32_t Compare(const Value& a, const Value& b, bool strict) {
    return Value_Compare(a.get(), b.get(), Math_GetEpsilon(), strict);
}

} // namespace

Value::Value(const char* text) {
    RValue_SetNewString(&m_v, text);
}

Value::Value(Value&& other) noexcept {
    Steal(&m_v, &other.m_v);
}

Value& Value::operator=(const Value& other) {
    m_v = other.m_v;
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    // Without this test, moving a value onto itself would free its payload and then clear it.
    if (this != &other) {
        // Steal overwrites its target without releasing anything, so the old payload has to go
        // first.
        RValue_Free(&m_v);
        Steal(&m_v, &other.m_v);
    }
    return *this;
}

// The integral constructor stores a double, which cannot hold every whole number above 2^53:
// 9007199254740993 would become 9007199254740992. Setting the integer directly keeps all 64 bits.
Value Value::Int64(int64_t n) {
    Value v;
    RValue_SetInt64(&v.m_v, n);
    return v;
}

// Goes by the stored kind alone, so a string such as "12" is not a number here even if it could be
// converted.
bool Value::is_number() const {
    switch (kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return true;
    default:
        return false;
    }
}

double Value::real() const {
    return RValue_GetReal(&m_v);
}
int32_t Value::i32() const {
    return RValue_GetInt32(&m_v);
}
int64_t Value::i64() const {
    return RValue_GetInt64(&m_v);
}
bool Value::truth() const {
    return RValue_GetBool(&m_v);
}

std::string Value::text() const {
    const char* t = is_string() ? RValue_GetRefString(&m_v) : nullptr;
    return t != nullptr ? std::string(t) : std::string();
}

Value Value::at(int32_t index) const {
    if (!is_array()) {
        QbError("trying to index variable that is not an array");
        return Value();
    }
    // A null array or one without rows counts as length 0, so the next test rejects every index
    // before m_Rows is read. With length 3, index 2 is the last one accepted.
    const int32_t length = m_v.arr != nullptr && m_v.arr->m_RowCount > 0 ? m_v.arr->m_Rows[0].m_Length : 0;
    if (index < 0 || index >= length) {
        QbError("first index out of bounds request %d maximum size is %d", index, length);
        return Value();
    }
    return Value(m_v.arr->m_Rows[0].m_Items[index]);
}

void Value::set_at(int32_t index, const Value& v) {
    Array_SetValue(&m_v, &v.get(), index);
}

Value Value::at(int32_t row, int32_t column) const {
    if (!is_array()) {
        QbError("trying to index variable that is not an array");
        return Value();
    }
    const int32_t rows = m_v.arr != nullptr ? m_v.arr->m_RowCount : 0;
    if (row < 0 || row >= rows) {
        QbError("first index out of bounds request %d maximum size is %d", row, rows);
        return Value();
    }
    // Each row has its own length, so the column is checked against the chosen row. The row test
    // above must come first: it also rules out a null array.
    if (column < 0 || column >= m_v.arr->m_Rows[row].m_Length) {
        QbError("second index out of bounds request %d,%d maximum size is %d", row, column, rows);
        return Value();
    }
    return Value(m_v.arr->m_Rows[row].m_Items[column]);
}

void Value::set_at(int32_t row, int32_t column, const Value& v) {
    // Row and column are packed into one flat index, with row 0 giving the plain column. The
    // column must stay below ARRAY_ROW_STRIDE, or the sum equals the index of a cell in a later
    // row.
    Array_SetValue(&m_v, &v.get(), row * ARRAY_ROW_STRIDE + column);
}

Value& Value::operator+=(const Value& rhs) {
    m_v += rhs.m_v;
    return *this;
}
Value& Value::operator-=(const Value& rhs) {
    m_v -= rhs.m_v;
    return *this;
}
Value& Value::operator*=(const Value& rhs) {
    m_v *= rhs.m_v;
    return *this;
}
Value& Value::operator/=(const Value& rhs) {
    m_v /= rhs.m_v;
    return *this;
}
Value& Value::operator%=(const Value& rhs) {
    m_v %= rhs.m_v;
    return *this;
}

Value operator+(const Value& a, const Value& b) {
    Value r;
    RValue_Add(r.raw(), &a.get(), &b.get());
    return r;
}
Value operator-(const Value& a, const Value& b) {
    Value r;
    RValue_Sub(r.raw(), &a.get(), &b.get());
    return r;
}
Value operator*(const Value& a, const Value& b) {
    Value r;
    RValue_Mul(r.raw(), &a.get(), &b.get());
    return r;
}
Value operator/(const Value& a, const Value& b) {
    Value r;
    RValue_Div(r.raw(), &a.get(), &b.get());
    return r;
}
Value operator%(const Value& a, const Value& b) {
    Value r;
    RValue_Mod(r.raw(), &a.get(), &b.get());
    return r;
}
Value operator-(const Value& a) {
    Value r;
    // Negation is computed as 0 minus the operand.
    RValue_IntSub(r.raw(), 0, &a.get());
    return r;
}

bool operator==(const Value& a, const Value& b) {
    return Compare(a, b, false) == 0;
}
bool operator<(const Value& a, const Value& b) {
    return Compare(a, b, true) < 0;
}
bool operator<=(const Value& a, const Value& b) {
    return Compare(a, b, true) <= 0;
}
bool operator>(const Value& a, const Value& b) {
    return Compare(a, b, true) > 0;
}
bool operator>=(const Value& a, const Value& b) {
    return Compare(a, b, true) >= 0;
}

Value Div(const Value& a, const Value& b) {
    // The zero test follows the conversion to an integer, so a divisor of 0.5 also counts as zero.
    // The dividend is converted only once the divisor has passed.
    const int64_t divisor = X86_DoubleToInt64(b.real());
    if (divisor == 0) {
        QbError("Divide by zero");
        return Value(0.0);
    }
    return Value(static_cast<double>(X86_Div64(X86_DoubleToInt64(a.real()), divisor)));
}

Value BitAnd(const Value& a, const Value& b) {
    // The result goes back to a double, so one beyond 2^53 in magnitude may be rounded; 6 and 3
    // give 2.0.
    return Value(static_cast<double>(a.i64() & b.i64()));
}
Value BitXor(const Value& a, const Value& b) {
    return Value(static_cast<double>(a.i64() ^ b.i64()));
}
Value ShiftRight(const Value& a, const Value& b) {
    // The helper stands in for the C++ shift, which is undefined for a negative count or one of 64
    // or more.
    return Value(static_cast<double>(X86_Sar64(a.i64(), b.i64())));
}

} // namespace zal
