// Consoles: the printf-style sinks that every diagnostic line of the engine
// goes through. Three global consoles exist from program load:
//   g_DebugConsole   engine diagnostics, copied to the "-debugoutput" file;
//   g_OutputConsole  show_debug_message and error lines, copied to "-output";
//   g_LoaderConsole  start-up chatter, silent unless "-debugoutput" is given.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The console interface. Output() is the printf-style entry point; consoles
// implement OutputV(), which receives the same format and its arguments.
struct tagIConsole {
    constexpr tagIConsole() = default;
    virtual ~tagIConsole();
    virtual bool Init(uint32_t a, uint32_t b) = 0;
    void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void OutputV(const char* format, va_list args) = 0;
};

// Standard output plus an optional file named on the command line.
class TConsole : public tagIConsole {
  public:
    static constexpr uint8_t kOutputFile = 0; // the "-output" file
    static constexpr uint8_t kDebugFile = 1;  // the "-debugoutput" file
    static constexpr size_t kBufferSize = 4096;

    explicit constexpr TConsole(uint8_t file_kind) : m_fileKind(file_kind) {}
    bool Init(uint32_t, uint32_t) override { return true; }
    void OutputV(const char* format, va_list args) override;

  private:
    uint8_t m_fileKind;
};

// Collects text in memory; error reports are composed in it.
class TErrStreamConsole : public tagIConsole {
  public:
    static constexpr uint32_t kInitialCapacity = 102400;
    static constexpr size_t kScratchSize = 16384;

    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool Init(uint32_t, uint32_t) override { return true; }
    void OutputV(const char* format, va_list args) override;

    const char* Text() const { return m_text != nullptr ? m_text : ""; }
    size_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }

  private:
    uint32_t m_capacity;
    size_t m_length = 0;
    char* m_text;
};

// Discards everything.
class DummyConsole : public tagIConsole {
  public:
    bool Init(uint32_t, uint32_t) override { return true; }
    void OutputV(const char*, va_list) override {}
};

extern tagIConsole* g_DebugConsole;
extern tagIConsole* g_OutputConsole;
extern tagIConsole* g_LoaderConsole;

// "-debugoutput" gives the loader console the debug console's behaviour.
void Console_SetLoaderFollowsDebug(bool follow);
bool Console_LoaderFollowsDebug();

// debug_event "OutputDebugOn" / "OutputDebugOff": copy all console text to
// the system debug output as well. On Linux that copy goes to standard error.
void Console_SetSystemDebugOutput(bool on);
bool Console_SystemDebugOutput();

// Reduces every CR LF and every LF CR pair to one LF, in place; returns the
// new length.
size_t Console_ReduceLineEnds(char* text, size_t length);
