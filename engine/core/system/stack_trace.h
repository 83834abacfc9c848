// Call-stack frames pushed by every compiled script, event and room-creation
// function; error reports and the debugger walk them from the top.
#pragma once

#include <cstdint>

struct StackTraceFrame {
    StackTraceFrame* previous;
    const char* name;
    int32_t line;
};

// The top frame, or null. Its address is handed to the engine through the
// compiled game's link record.
extern StackTraceFrame* g_StackTraceHead;

// Pushes a frame for the lifetime of a compiled function body.
class StackTraceScope {
  public:
    StackTraceScope(StackTraceFrame& frame, const char* name) : m_frame(frame) {
        m_frame.previous = g_StackTraceHead;
        m_frame.name = name;
        m_frame.line = 0;
        g_StackTraceHead = &m_frame;
    }
    ~StackTraceScope() { g_StackTraceHead = m_frame.previous; }
    StackTraceScope(const StackTraceScope&) = delete;
    StackTraceScope& operator=(const StackTraceScope&) = delete;

  private:
    StackTraceFrame& m_frame;
};
