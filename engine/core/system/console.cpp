/*
 * Turns printf-style calls into text for standard output, standard error, files or memory. Output
 * packs its arguments into a va_list and calls the virtual OutputV, where each console does its
 * own work; the loader console passes its text to the debug console while a flag is set. TConsole
 * reads g_Version2Mode and its file name afresh on every call, so a change takes effect with the
 * next text.
 */
#include "engine/core/system/console.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/subsystem_hooks/runner_state.h"

namespace {

std::atomic<bool> g_systemDebugOutput{false};
std::atomic<bool> g_loaderFollowsDebug{false};

// Initialised at compile time, so static constructors in other files already find the console
// objects built.
constinit TConsole s_debugConsole(TConsole::kDebugFile);
constinit TConsole s_outputConsole(TConsole::kOutputFile);

// Silent until "-debugoutput" asks for loader text; then it writes exactly
// as the debug console does.
class LoaderConsole : public tagIConsole {
  public:
    bool Init(uint32_t, uint32_t) override { return true; }
    void OutputV(const char* format, va_list args) override {
        if (g_loaderFollowsDebug) s_debugConsole.OutputV(format, args);
    }
};
constinit LoaderConsole s_loaderConsole;

const std::string& FileNameOf(uint8_t kind) {
    return kind == TConsole::kDebugFile ? g_DebugOutputFileName : g_OutputFileName;
}

// Formats into buf (cut to fit); returns the number of bytes stored.
size_t FormatInto(char* buf, size_t size, const char* format, va_list args) {
    // vsnprintf answers the length the whole text would have had: with size 4096, a text of 5000
    // bytes gives n = 5000 and the function returns 4095, the bytes stored before the terminator.
    int n = std::vsnprintf(buf, size, format, args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

} // namespace

tagIConsole* g_DebugConsole = &s_debugConsole;
tagIConsole* g_OutputConsole = &s_outputConsole;
tagIConsole* g_LoaderConsole = &s_loaderConsole;

tagIConsole::~tagIConsole() = default;

void tagIConsole::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void Console_SetLoaderFollowsDebug(bool follow) {
    g_loaderFollowsDebug = follow;
}
bool Console_LoaderFollowsDebug() {
    return g_loaderFollowsDebug;
}
void Console_SetSystemDebugOutput(bool on) {
    g_systemDebugOutput = on;
}
bool Console_SystemDebugOutput() {
    return g_systemDebugOutput;
}

size_t Console_ReduceLineEnds(char* text, size_t length) {
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        // Both bytes of a pair are consumed, so CR LF CR LF becomes two LFs, while a lone CR
        // stays. out never passes i, so only bytes already read are overwritten.
        if (i + 1 < length && ((c == '\r' && text[i + 1] == '\n') || (c == '\n' && text[i + 1] == '\r'))) {
            text[out++] = '\n';
            ++i;
        } else {
            text[out++] = c;
        }
    }
    if (out < length) text[out] = '\0';
    return out;
}

// ---- TConsole ------------------------------------------------------------

void TConsole::OutputV(const char* format, va_list args) {
    if (format == nullptr) return;
    const bool version2 = g_Version2Mode;
    if (!version2) {
        // Older game data: standard output gets the text straight, uncut.
        va_list copy;
        // Printing uses up the list, and FormatInto below still needs args.
        va_copy(copy, args);
        std::vfprintf(stdout, format, copy);
        va_end(copy);
    }

    char buffer[kBufferSize];
    size_t length = FormatInto(buffer, sizeof buffer, format, args);

    if (g_systemDebugOutput) {
        std::fwrite(buffer, 1, length, stderr);
        std::fflush(stderr);
    }

    const std::string& file_name = FileNameOf(m_fileKind);
    if (!file_name.empty()) {
        // Opening and closing the file for each text leaves nothing in a stdio buffer if the
        // process dies later; append mode keeps earlier text.
        if (FILE* f = std::fopen(file_name.c_str(), "a+")) {
            std::fwrite(buffer, 1, length, f);
            std::fclose(f);
        }
    }

    if (version2) {
        // Done last, because it changes the buffer: standard error and the file have already
        // received the original line ends.
        length = Console_ReduceLineEnds(buffer, length);
        std::fwrite(buffer, 1, length, stdout);
    }
    std::fflush(stdout);
}

// ---- TErrStreamConsole ---------------------------------------------------

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kInitialCapacity), m_text(static_cast<char*>(std::malloc(kInitialCapacity))) {
    if (m_text != nullptr) m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() {
    std::free(m_text);
}

void TErrStreamConsole::OutputV(const char* format, va_list args) {
    if (format == nullptr || m_text == nullptr) return;
    char scratch[kScratchSize];
    size_t added = FormatInto(scratch, sizeof scratch, format, args);
    // With 102000 bytes held and 500 added, 102502 reaches the capacity of 102400, so it grows to
    // 102400 + 500 + 1024 = 103924.
    if (m_length + added + 2 >= m_capacity) {
        uint32_t capacity = m_capacity + static_cast<uint32_t>(added) + 1024;
        char* grown = static_cast<char*>(std::realloc(m_text, capacity));
        if (grown == nullptr) return; // keep the text collected so far
        m_text = grown;
        m_capacity = capacity;
    }
    std::memcpy(m_text + m_length, scratch, added);
    m_length += added;
    m_text[m_length] = '\0';
}
