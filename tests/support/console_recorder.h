// Records, for its lifetime, what the engine would show: the output and
// debug console text and the fatal errors, with headless mode on and the last
// error report cleared. Restores the consoles, the handler and the headless
// switch afterwards.
#pragma once

#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"

class ConsoleRecorder {
  public:
    ConsoleRecorder() {
        Fatal().clear();
        m_previousHandler = QbError_SetHandler([](const char* m) { Fatal().push_back(m); });
        m_previousOutput = g_OutputConsole;
        m_previousDebug = g_DebugConsole;
        g_OutputConsole = &m_output;
        g_DebugConsole = &m_debug;
        m_headless = g_Headless;
        g_Headless = true;
        Error_SetLastMessage("");
    }
    ~ConsoleRecorder() {
        QbError_SetHandler(m_previousHandler);
        g_OutputConsole = m_previousOutput;
        g_DebugConsole = m_previousDebug;
        g_Headless = m_headless;
    }
    ConsoleRecorder(const ConsoleRecorder&) = delete;
    ConsoleRecorder& operator=(const ConsoleRecorder&) = delete;

    // The fatal error messages, in order.
    static std::vector<std::string>& Fatal() {
        static std::vector<std::string> messages;
        return messages;
    }
    std::string Debug() const { return std::string(m_debug.Text(), m_debug.Length()); }
    std::string Output() const { return std::string(m_output.Text(), m_output.Length()); }

  private:
    TErrStreamConsole m_output;
    TErrStreamConsole m_debug;
    tagIConsole* m_previousOutput = nullptr;
    tagIConsole* m_previousDebug = nullptr;
    QbErrorHandler m_previousHandler = nullptr;
    bool m_headless = false;
};
