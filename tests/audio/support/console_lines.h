// Collects the lines written to one of the engine's consoles while it lives.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/system/console.h"

// Swaps itself into the console pointer it holds by reference and puts the former console back on
// destruction, so collectors nested on one pointer must end in reverse order.
class ConsoleLines : public tagIConsole {
  public:
    explicit ConsoleLines(tagIConsole*& console) : m_console(console), m_previous(console) { console = this; }
    ~ConsoleLines() override { m_console = m_previous; }
    bool Init(uint32_t, uint32_t) override { return true; }
    void OutputV(const char* format, va_list args) override {
        // vsnprintf cuts longer text to 1023 characters, and Has() compares whole lines.
        char line[1024];
        vsnprintf(line, sizeof line, format, args);
        lines.emplace_back(line);
    }
    bool Has(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> lines;

  private:
    tagIConsole*& m_console;
    tagIConsole* m_previous;
};
