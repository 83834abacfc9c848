// Values for calling builtins in tests: numbers, texts and one-row arrays
// in, numbers and one-row arrays out.
#pragma once

#include <string>
#include <vector>

#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_array.h"
#include "tests/runner/support/builtin_call.h"

namespace test_support {

inline RValue Real(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}

inline RValue Text(const char* s) {
    RValue v;
    RValue_SetString(&v, s);
    return v;
}

inline RValue NumberArray(const std::vector<double>& values) {
    RValue v;
    for (size_t i = values.size(); i-- > 0;) RValue_SetReal(Array_GetWritableElement(&v, int32_t(i)), values[i]);
    return v;
}

// Row 0 of an array value; empty for anything else.
inline std::vector<double> Values(const RValue& v) {
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr || v.arr->m_RowCount < 1) return out;
    for (int32_t i = 0; i < v.arr->m_Rows[0].m_Length; ++i) out.push_back(v.arr->m_Rows[0].m_Items[i].real);
    return out;
}

// The builtin's number result; -12345 when it left no number.
inline double CallNumber(const char* name, std::vector<RValue> args = {}) {
    RValue r = CallBuiltin(name, std::move(args));
    const double d = r.Kind() == VALUE_REAL ? r.real : -12345;
    RValue_Free(&r);
    return d;
}

inline std::vector<double> CallArray(const char* name, std::vector<RValue> args = {}) {
    RValue r = CallBuiltin(name, std::move(args));
    std::vector<double> out = Values(r);
    RValue_Free(&r);
    return out;
}

} // namespace test_support
