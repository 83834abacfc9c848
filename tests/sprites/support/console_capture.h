// Collects what the debug and output consoles receive while it lives and
// restores them afterwards.
#pragma once

#include <string>

#include "engine/core/system/console.h"

namespace test_support {

class ConsoleCapture {
  public:
    ConsoleCapture() : m_debug(g_DebugConsole), m_output(g_OutputConsole) {
        g_DebugConsole = &m_text;
        g_OutputConsole = &m_text;
    }
    ~ConsoleCapture() {
        g_DebugConsole = m_debug;
        g_OutputConsole = m_output;
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string Text() const { return m_text.Text(); }

  private:
    tagIConsole* m_debug;
    tagIConsole* m_output;
    TErrStreamConsole m_text;
};

} // namespace test_support
