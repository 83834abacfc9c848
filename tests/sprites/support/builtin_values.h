// Values for calling builtins in tests: numbers, texts and one-row arrays
// in, numbers and one-row arrays out.
#pragma once

#include <initializer_list>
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

inline void SetNumberArray(RValue* v, const std::vector<double>& values) {
    for (size_t i = values.size(); i-- > 0;)
        RValue_SetReal(Array_GetWritableElement(v, int32_t(i)), values[i]);
}

inline RValue NumberArray(const std::vector<double>& values) {
    RValue v;
    SetNumberArray(&v, values);
    return v;
}

// Row 0 of an array value; empty for anything else.
inline std::vector<double> Values(const RValue& v) {
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr || v.arr->m_RowCount < 1) return out;
    for (int32_t i = 0; i < v.arr->m_Rows[0].m_Length; ++i)
        out.push_back(v.arr->m_Rows[0].m_Items[i].real);
    return out;
}

// A value with a string or an array copied into a braced list keeps the
// list's reference, which RValue never releases; the calls below release the
// list's values after the call. Arguments collected in a vector are built in
// place (emplace_back, then set) so that the call's release is the only one
// needed.
inline RValue CallReleasing(const char* name, std::initializer_list<RValue> values,
                            CInstance* self = nullptr) {
    RValue r = CallBuiltin(name, std::vector<RValue>(values), self);
    for (const RValue& v : values)
        RValue_Free(const_cast<RValue*>(&v));
    return r;
}

inline double NumberOf(RValue r) {
    const double d = r.Kind() == VALUE_REAL ? r.real : -12345;
    RValue_Free(&r);
    return d;
}

// The builtin's number result; -12345 when it left no number.
inline double CallNumber(const char* name, std::initializer_list<RValue> values = {},
                         CInstance* self = nullptr) {
    return NumberOf(CallReleasing(name, values, self));
}
inline double CallNumber(const char* name, test_support::Args args, CInstance* self = nullptr) {
    return NumberOf(CallBuiltin(name, std::move(args), self));
}

inline std::vector<double> ArrayOf(RValue r) {
    std::vector<double> out = Values(r);
    RValue_Free(&r);
    return out;
}

inline std::vector<double> CallArray(const char* name, std::initializer_list<RValue> values = {}) {
    return ArrayOf(CallReleasing(name, values));
}
inline std::vector<double> CallArray(const char* name, test_support::Args args) {
    return ArrayOf(CallBuiltin(name, std::move(args)));
}

} // namespace test_support
