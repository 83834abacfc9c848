/*
 * Turns a command line into a list of parameters and a set of switches. Both parse functions pull
 * tokens from a TokenReader and hand them to ApplyOption, which takes option values from the same
 * reader; reading a token is also what records it, so values count as parameters too. Separately,
 * the end of the file keeps the release mode flag and tells registered listeners when it is set.
 */
#include "engine/runner/base/command_line.h"

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "platform/dialog.h"

CommandLineSwitches g_CommandLine;
std::string g_GameFileName;

namespace {

std::vector<std::string> s_parameters;

constexpr char kLaunchPrefix[] = "zrplayer:";
constexpr char kLaunchPrefixLong[] = "zrplayer://";

bool IsSeparator(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Byte 0 is not a separator, so the skipping loop in CommandLine_NextToken stops at the
    // terminator.
    return byte >= 1 && byte <= 32;
}

void AddParameter(const std::string& token) {
    if (s_parameters.size() < kParameterListCapacity) s_parameters.push_back(token);
}

std::string Truncated(const std::string& token) {
    // Gives ready-split arguments the same limit as the text tokenizer: 4095 bytes pass whole, and
    // a 4096-byte argument loses its last one.
    return token.size() < kCommandLineTokenSize ? token : token.substr(0, kCommandLineTokenSize - 1);
}

// Decimal digits at the start, like the C library's atoi without its
// overflow: 0 when there are none.
int32_t ReadDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // One sign is accepted, so "-5" gives -5 while "+-5" stops at the second sign and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2147483648 keeps the next multiplication far inside 64 bits however
        // many digits follow. It is also exactly the magnitude of INT32_MIN, so "99999999999" ends
        // as 2147483647 and "-99999999999" as -2147483648.
        if (value > INT32_MAX) value = INT32_MAX + int64_t{1};
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

std::string LaunchArguments(const std::string& token) {
    size_t skip =
        token.rfind(kLaunchPrefixLong, 0) == 0 ? sizeof(kLaunchPrefixLong) - 1 : sizeof(kLaunchPrefix) - 1;
    std::string args = token.substr(skip);
    if (!args.empty() && args.back() == '/') args.pop_back();
    return args;
}

// Hands out the tokens of a command line one by one, adding each to the
// parameter list. A value option at the end reads the empty text, which adds
// nothing.
class TokenReader {
  public:
    explicit TokenReader(const std::vector<std::string>* tokens) : m_tokens(tokens) {}
    explicit TokenReader(const char* text) : m_text(text) {}

    bool AtEnd() const {
        // Text that has only separators left is not yet at its end; Next then returns an empty
        // token, which matches no option.
        return m_tokens != nullptr ? m_next >= m_tokens->size() : m_text[m_position] == '\0';
    }

    std::string Next() {
        std::string token;
        if (m_text != nullptr) {
            // CommandLine_NextToken records the token itself, so calling AddParameter here as well
            // would list it twice.
            m_position = CommandLine_NextToken(m_position, m_text, token);
        } else if (!AtEnd()) {
            token = Truncated((*m_tokens)[m_next++]);
            AddParameter(token);
        }
        return token;
    }

  private:
    const std::vector<std::string>* m_tokens = nullptr;
    size_t m_next = 0;
    const char* m_text = nullptr;
    size_t m_position = 0;
};

// Switches not named here, such as trace, and the file names keep their values from an earlier
// parse until CommandLine_ResetAll.
void ResetRunSwitches() {
    CommandLineSwitches& s = g_CommandLine;
    s.debug_mode = false;
    s.extension_calls_off = false;
    s.record = false;
    s.playback = false;
    g_CodeExecutionOn = true;
    s.audio_off = false;
    s.in_a_window = false;
    s.diagnostics_flags = 0;
}

// An option with a value takes the next token whatever it looks like: "-game -debug" makes
// "-debug" the game file and does not turn debugging on.
void ApplyOption(const std::string& token, TokenReader& reader) {
    CommandLineSwitches& s = g_CommandLine;
    if (token == "-debug") {
        // Order matters: "-debug -game x" turns debug mode on when no file was known before, but
        // after "-game x" the option is ignored.
        if (g_GameFileName.empty()) {
            s.debug_mode = true;
            s.diagnostics_flags = kDiagnosticsDebugOverlay;
        }
    } else if (token == "-trace") {
        s.trace = true;
    } else if (token == "-vmtrace") {
        s.vm_trace = true;
    } else if (token == "-ext") {
        s.extension_calls_off = true;
    } else if (token == "-noerrors") {
        g_NoErrorDialogs = true;
    } else if (token == "-oldexec") {
        g_CodeExecutionOn = false;
    } else if (token == "-noaudio") {
        s.audio_off = true;
    } else if (token == "-inawindow") {
        s.in_a_window = true;
    } else if (token == "-game") {
        g_GameFileName = reader.Next();
    } else if (token == "-exit") {
        s.exit_file = reader.Next();
    } else if (token == "-dir") {
        s.directory = reader.Next();
    } else if (token == "-qbdebugpath") {
        s.debug_path = reader.Next();
    } else if (token == "-record") {
        s.record = true;
        s.input_file = reader.Next();
    } else if (token == "-steam") {
        g_SteamMode = true;
    } else if (token == "-software" || token == "-intel" || token == "-vanillaGFX") {
        s.accepted_without_effect = true;
    } else if (token == "-audiodebug") {
        s.diagnostics_flags |= kDiagnosticsAudio;
    } else if (token == "-networkdebug") {
        s.network_debug = true;
    } else if (token == "-playback") {
        s.playback = true;
        s.input_file = reader.Next();
    } else if (token == "-output") {
        g_OutputFileName = reader.Next();
    } else if (token == "-debugoutput") {
        g_DebugOutputFileName = reader.Next();
        Console_SetLoaderFollowsDebug(true);
    } else if (token == "-headless") {
        // Headless is spread over the runtime core's flag, the switches here and the platform's
        // dialogs, so all three are set together.
        g_Headless = true;
        s.no_dialogs = true;
        s.no_splash = true;
        s.exit_after_room_creation = true;
        platform::Dialog_SetSuppressed(true);
    } else if (token == "-profiledump") {
        s.profile_dump = true;
        s.profile_dump_file = reader.Next();
        // Two values follow in fixed order, file then interval; a missing interval reads as 0.
        s.profile_dump_interval = ReadDecimal(reader.Next());
    } else if (token.rfind(kLaunchPrefix, 0) == 0) {
        // Matched by prefix, since the arguments are part of the same token.
        s.launch_arguments = LaunchArguments(token);
    } else if (token == "-sleepmargin") {
        Timing_SetSleepMargin(ReadDecimal(reader.Next()));
        g_SleepMarginFromCommandLine = true;
    } else if (token == "-multivb" || token == "-novb") {
        g_VertexBufferMethodFromCommandLine = true;
    } else if (token == "-compresstextures") {
        s.accepted_without_effect = true;
    } else if (token == "-manualvsync") {
        g_ManualVsyncFromCommandLine = true;
    } else if (token == "-nodirectinput") {
        s.no_direct_input = true;
    }
}

} // namespace

size_t CommandLine_NextToken(size_t position, const char* text, std::string& token) {
    token.clear();
    if (text == nullptr || text[position] == '\0') return position;
    while (IsSeparator(text[position]))
        ++position;
    if (text[position] == '\0') return position;

    // Quotes may open and close inside a token: a" b"c is read as the one token "a bc". An
    // unclosed quote runs to the end of the text.
    bool quoted = false;
    for (; text[position] != '\0'; ++position) {
        char c = text[position];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsSeparator(c)) break;
        if (token.size() < kCommandLineTokenSize - 1) token.push_back(c);
    }
    // A token of just two quotes is empty but still recorded, unlike trailing separators, which
    // return earlier.
    AddParameter(token);
    return position;
}

void Runner_ParseCommandLine(const std::vector<std::string>& tokens) {
    ResetRunSwitches();
    s_parameters.clear();
    TokenReader reader(&tokens);
    while (!reader.AtEnd())
        ApplyOption(reader.Next(), reader);
}

void Runner_ParseCommandLineText(const char* text) {
    ResetRunSwitches();
    // With null the switches are already reset, while the parameter list stays as it was.
    if (text == nullptr) return;
    s_parameters.clear();
    TokenReader reader(text);
    while (!reader.AtEnd())
        ApplyOption(reader.Next(), reader);
}

int32_t Parameter_Count() {
    return static_cast<int32_t>(s_parameters.size());
}

std::string Parameter_String(int32_t n) {
    if (n < 0 || n >= Parameter_Count()) return std::string();
    return s_parameters[static_cast<size_t>(n)];
}

void CommandLine_ResetAll() {
    // The runtime core's globals that the options set, such as g_Headless, are not touched here.
    g_CommandLine = CommandLineSwitches{};
    g_GameFileName.clear();
    s_parameters.clear();
}

namespace {
bool s_releaseMode = true;
std::vector<ReleaseModeListener> s_releaseListeners;
} // namespace

void Runner_AddReleaseModeListener(ReleaseModeListener listener) {
    // A new listener is not told the current mode; it first hears of it at the next
    // Runner_SetReleaseMode.
    s_releaseListeners.push_back(listener);
}

void Runner_SetReleaseMode(bool release) {
    // Stored first, so a listener that asks Runner_GetReleaseMode sees the new value. Listeners
    // run in registration order even when the mode is unchanged, and must not register others
    // meanwhile, as that could move the vector being walked.
    s_releaseMode = release;
    for (ReleaseModeListener listener : s_releaseListeners)
        listener(release);
}

bool Runner_GetReleaseMode() {
    return s_releaseMode;
}
