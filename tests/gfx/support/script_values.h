// Builtin calls and error reports for the graphics subsystem's tests: the
// shared value helpers, and every report a builtin makes (non-fatal, fatal
// and QbError) collected in order.
#pragma once

#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "tests/sprites/support/builtin_values.h"

namespace gfx_test {

using namespace test_support;

// Calls a builtin for its effect; the result is dropped.
inline void Invoke(const char* name, test_support::Args args = {}) {
    RValue result = CallBuiltin(name, std::move(args));
    RValue_Free(&result);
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
