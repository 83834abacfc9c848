// The command line: the tokenizer, the parameter list the game reads back
// through parameter_count and parameter_string, and the switches and file
// names set by the options. The command line is parsed once per run, after
// the default game file is chosen and before anything else starts.
//
// On Linux the process receives its command line already split into
// arguments; each argument is one token. The text tokenizer serves command
// lines that arrive as one text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kCommandLineTokenSize = 4096; // at most 4095 bytes and the terminator
constexpr size_t kParameterListCapacity = 100;

constexpr uint32_t kDiagnosticsDebugOverlay = 0x2;
constexpr uint32_t kDiagnosticsAudio = 0x10;

// Switches of the run. Those read by the runtime core (headless, no error
// dialogs, code execution, Steam mode, output files, sleep margin) live in
// engine/core/subsystem_hooks/runner_state.h; the parse sets both.
struct CommandLineSwitches {
    bool debug_mode = false;
    uint32_t diagnostics_flags = 0;
    bool trace = false;
    bool vm_trace = false;
    bool extension_calls_off = false;
    bool audio_off = false;
    bool in_a_window = false;
    bool record = false;
    bool playback = false;
    std::string input_file; // shared by "-record" and "-playback"
    bool network_debug = false;
    bool no_dialogs = false;
    bool no_splash = false;
    bool exit_after_room_creation = false;
    std::string profile_dump_file;
    int32_t profile_dump_interval = 0;
    bool profile_dump = false;
    std::string launch_arguments; // from a "zrplayer:" token
    bool no_direct_input = false;
    std::string exit_file;                // "-exit": the game to relaunch when this run ends
    std::string directory;                // "-dir", kept and never read
    std::string debug_path;               // "-qbdebugpath", kept and never read
    bool accepted_without_effect = false; // "-software", "-intel", "-vanillaGFX", "-compresstextures"
};

extern CommandLineSwitches g_CommandLine;

// The game file of this run; empty when none is known yet. "-game" replaces
// it; the start-up makes it absolute.
extern std::string g_GameFileName;

// Reads one token of text starting at position: separators (bytes 1..32)
// are skipped, a double quote toggles quoting and is not copied, and inside
// quotes separators are copied. The token (cut at 4095 bytes; the rest of a
// longer token is read and dropped) is appended to the parameter list and
// copied to token. Returns the position after the token; when only
// separators or nothing remained, nothing is added and token is empty.
size_t CommandLine_NextToken(size_t position, const char* text, std::string& token);

// Resets the per-run switches and parses the tokens: every token goes into
// the parameter list (the first 100), options are matched exactly and read
// their values from the following tokens, other tokens are ignored.
void Runner_ParseCommandLine(const std::vector<std::string>& tokens);
// The same for a command line given as one text (null: nothing at all).
void Runner_ParseCommandLineText(const char* text);

// The parameter list.
int32_t Parameter_Count();
// Entry n, or "" when n is negative or not below the count.
std::string Parameter_String(int32_t n);

// Registers parameter_count and parameter_string.
void InitCommandLineFunctions();

// Default switches and an empty parameter list (tests, and the process
// start).
void CommandLine_ResetAll();

// Release mode (1 at start), the core of zal_release_mode. Subsystems whose
// builtins have a second implementation (ds_grid_set, ds_grid_get, the
// vertex-writing builtins) register a listener that rebinds them: flag 1 the
// forms registered at start-up, flag 0 the alternatives.
using ReleaseModeListener = void (*)(bool release);
void Runner_AddReleaseModeListener(ReleaseModeListener listener);
void Runner_SetReleaseMode(bool release);
bool Runner_GetReleaseMode();
