// Error reports: the report composed around a message (script context and
// call stack), the error dialog, and the error state read by the builtin
// variables error_occurred and error_last.
#pragma once

#include <cstdint>
#include <string>

// ---- Error state ---------------------------------------------------------

// Set when an error ends the game; while set, every further report is
// dropped. The Runner clears it when a new run starts.
bool Error_IsAborting();
void Error_ClearAborting();

// Set by every Error_Show; error_occurred reads and writes it.
extern bool g_ErrorOccurred;

// The last message shown; error_last reads and writes it.
const std::string& Error_LastMessage();
void Error_SetLastMessage(const std::string& text);

// Quiet evaluation (is_nan, is_infinity, the debugger's watches): while
// errors are captured, the fatal error routine only sets g_CapturedError and
// returns, and Error_Show sets it too and records the message, but shows no
// dialog, prints no ERROR line and ends no run.
extern bool g_ErrorsCaptured;
extern bool g_CapturedError;

// Captures errors for its lifetime and restores the previous state after.
class ErrorCaptureScope {
  public:
    ErrorCaptureScope() : m_saved(g_ErrorsCaptured) { g_ErrorsCaptured = true; }
    ~ErrorCaptureScope() { g_ErrorsCaptured = m_saved; }
    ErrorCaptureScope(const ErrorCaptureScope&) = delete;
    ErrorCaptureScope& operator=(const ErrorCaptureScope&) = delete;

  private:
    bool m_saved;
};

// ---- Where the interpreter stands ----------------------------------------

// Filled in by the bytecode interpreter when it runs a code entry.
struct ErrorCodeLocation {
    bool has_debug_info = false;
    std::string script_name; // from the debug information
    int32_t line = 0;
    std::string source_line; // the text of that line
    std::string code_name;   // the code entry's own name
};

// Returns true and fills the location while the interpreter runs code; null
// (the default) means no interpreted code is running.
using ErrorLocationHook = bool (*)(ErrorCodeLocation* location);
extern ErrorLocationHook g_ErrorLocationHook;

// ---- Reports -------------------------------------------------------------

constexpr int kErrorRuleWidth = 92;
constexpr int kErrorDialogAbort = 3;
constexpr int kErrorDialogIgnore = 4;
constexpr int kErrorDialogCopy = 1063;
constexpr int kErrorDialogClear = 1064;
// The dialog first waits this long, then drains the window's messages, twice.
constexpr int64_t kErrorDialogSettleMilliseconds = 100;

// Composes the report text for message under the current event and call
// stack (the part of Error_ShowWithCallStack that has no side effects).
std::string Error_ComposeReport(const char* message, bool fatal);

// Sets the exit code to 1 (unless errors are captured), composes the report
// and shows it with Error_Show(report, fatal) unless the game is already
// aborting.
void Error_ShowWithCallStack(const char* message, bool fatal);

// Shows the message in the error dialog (not when headless, not with
// "-noerrors"), records it as the last error, prints "ERROR!!! :: %s" on the
// output console, sets g_ErrorOccurred, and ends the run when abort is asked
// for, forced by the game's options or chosen by the player: the run's end is
// requested (pending room change -400, the window's quit message), then the
// abort handler runs. While errors are captured it only records the message
// and sets g_ErrorOccurred and g_CapturedError.
void Error_Show(const char* message, bool abort);

// The exit code of a run ended by an aborting report.
constexpr int kErrorAbortExitCode = 1;

// What an aborting report does once the run's end is requested, given the
// exit code. The default does nothing more, leaving the end to the frame
// loop (in-process runs: tests, the harness). The process entry installs
// Error_EndRunAtOnce, so that no game code runs after the report: neither
// the rest of the code that reported nor the room and game end events.
// Returns the previous handler; null restores the default.
using ErrorAbortHandler = void (*)(int exit_code);
ErrorAbortHandler Error_SetAbortHandler(ErrorAbortHandler handler);

// Ends the run at once: when another game file waits to be launched, the
// game end is requested and the caller goes on (the launching game comes
// back); otherwise the process ends with the exit code.
void Error_EndRunAtOnce(int exit_code);

// A fatal error routine's report: the message shown as a fatal report with
// the call stack, then the run ended at once with exit_code (the interpreter
// ends its runs with -1, QbError with 1), also when the report is dropped
// because the game is already aborting.
void Error_ReportFatal(const char* message, int exit_code);

// The text as the dialog shows it: a header of underscores, CR LF line ends,
// tabs as seven spaces.
std::string ErrorDialog_LayoutText(const char* report);

// Shows the error dialog; true when the player chose to abort. With
// break-on-error on, it first stops in an attached debugger; then it waits
// and drains the window's messages twice before the dialog shows.
bool ErrorDialog_Show(const char* report, bool may_continue);
// debug_event("BreakOnError") turns it on; off at start.
void ErrorDialog_SetBreakOnError(bool on);
bool ErrorDialog_BreaksOnError();
