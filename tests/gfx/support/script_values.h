// Script values and error reports for the builtin tests of the graphics
// subsystem: numbers and arrays as compiled code passes them, and every
// report a builtin makes (non-fatal, fatal and QbError) collected in order.
#pragma once

#include <string>
#include <vector>

#include "engine/core/seams/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_array.h"
#include "tests/runner/support/builtin_call.h"

namespace gfx_test {

using test_support::CallBuiltin;

inline RValue Real(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}

inline RValue Text(const char* text) {
    RValue v;
    RValue_SetString(&v, text);
    return v;
}

inline RValue Array(const std::vector<double>& values) {
    RValue v;
    for (size_t i = values.size(); i-- > 0;) RValue_SetReal(Array_GetWritableElement(&v, int32_t(i)), values[i]);
    return v;
}

inline std::vector<double> Values(const RValue& v) {
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr) return out;
    for (int32_t i = 0; i < v.arr->m_Rows[0].m_Length; ++i) out.push_back(v.arr->m_Rows[0].m_Items[i].real);
    return out;
}

// Calls a builtin for its effect; the result is dropped.
inline void Invoke(const char* name, std::vector<RValue> args = {}) {
    RValue result = CallBuiltin(name, std::move(args));
    RValue_Free(&result);
}

// A builtin's number result, the value freed.
inline double Number(RValue v) {
    const double d = v.Kind() == VALUE_REAL ? v.real : -12345.0;
    RValue_Free(&v);
    return d;
}

// Collects reports while it lives. Fatal reports do not end anything here:
// the aborting state is cleared after each one.
class Reports {
  public:
    Reports() {
        Error_ClearAborting();
        Error_SetLastMessage("");
        s_qb.clear();
        m_previous = QbError_SetHandler([](const char* message) { s_qb = message; });
    }
    ~Reports() {
        QbError_SetHandler(m_previous);
        Error_ClearAborting();
        g_NewRoom = kRoomChangeNone;
    }
    // The report made since the last call ("" when none).
    std::string Take() {
        std::string m = !s_qb.empty() ? s_qb : Error_LastMessage();
        s_qb.clear();
        Error_SetLastMessage("");
        Error_ClearAborting();
        g_NewRoom = kRoomChangeNone;
        return m;
    }
    // True when the report made since the last call contains `text`.
    bool Saw(const std::string& text) { return Take().find(text) != std::string::npos; }

  private:
    static inline std::string s_qb;
    QbErrorHandler m_previous = nullptr;
};

} // namespace gfx_test
