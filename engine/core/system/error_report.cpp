/*
 * Composes error reports, shows them and ends the run. Error_ShowWithCallStack sets the exit code,
 * builds the report from the current event, the interpreter's location and the call stack, and
 * hands it to Error_Show. That function only records the text while errors are captured; otherwise
 * it may show a dialog, prints the text and, on an abort, requests a room change, posts the quit
 * message and calls a replaceable handler. From then on s_aborting suppresses further errors until
 * Error_ClearAborting.
 */
#include "engine/core/system/error_report.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/process_exit.h"
#include "engine/core/system/stack_trace.h"
#include "engine/core/system/timing.h"
#include "platform/dialog.h"
#include "platform/system_queries.h"

bool g_ErrorOccurred = false;
bool g_ErrorsCaptured = false;
bool g_CapturedError = false;
ErrorLocationHook g_ErrorLocationHook = nullptr;

namespace {

bool s_aborting = false;
bool s_breakOnError = false;
std::string s_lastError;
// The exit code an aborting Error_Show hands its handler: that of the fatal
// error routine reporting, else kErrorAbortExitCode.
int s_abortExitCode = kErrorAbortExitCode;

// The default abort handler can be empty because Error_Show has already set the room change and
// posted the quit message when it calls the handler.
void LeaveTheEndToTheFrameLoop(int) {}

ErrorAbortHandler s_abortHandler = LeaveTheEndToTheFrameLoop;

constexpr size_t kContextSize = 32768;
constexpr char kObjectPrefix[] = "zal_Object";

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// The number formed by the decimal digits at the end of name; 0 when the
// name ends in no digit.
int32_t TrailingNumber(const std::string& name) {
    size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    // Unsigned, so that a long run of digits wraps round instead of overflowing a signed type.
    uint32_t value = 0;
    for (size_t i = start; i < name.size(); ++i)
        value = value * 10u + static_cast<uint32_t>(name[i] - '0');
    return static_cast<int32_t>(value);
}

std::string Rule(char c) {
    return std::string(kErrorRuleWidth, c) + "\n";
}

void WriteCallStack(TErrStreamConsole& out) {
    out.Output("%s", Rule('-').c_str());
    for (const StackTraceFrame* f = g_StackTraceHead; f != nullptr; f = f->previous) {
        // A frame with a negative line is listed by name alone.
        if (f->line < 0)
            out.Output("called from - %s\n", OrEmpty(f->name));
        else
            out.Output("called from - %s (line %d)\n", OrEmpty(f->name), f->line);
    }
}

std::string ComposeContext(const char* message, bool fatal, int32_t action) {
    // snprintf cuts a context that would need more than 32767 bytes, and a cut text still ends in
    // a null.
    std::vector<char> buf(kContextSize);
    const char* prefix = fatal ? "FATAL " : "";
    if (g_EventType == kEventTypeRoomCreation) {
        std::snprintf(buf.data(), buf.size(), "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n",
                      prefix, Runner_RoomName(g_CurrentRoom).c_str(), message);
    } else if (g_EventType == kEventTypeShader) {
        const char* head = g_ShaderIsFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                              : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        std::snprintf(buf.data(), buf.size(), "%s%s\n\n\n%s\n", head, g_ShaderName.c_str(), message);
    } else if (g_EventType == kEventTypeTimeline) {
        std::snprintf(buf.data(), buf.size(),
                      "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                      action, g_EventSubtype, Runner_TimeLineName(g_EventObject).c_str(), message);
    } else {
        std::snprintf(buf.data(), buf.size(), "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s",
                      prefix, action, Runner_EventName(g_EventType, g_EventSubtype).c_str(),
                      Runner_ObjectName(g_EventObject).c_str(), message);
    }
    return std::string(buf.data());
}

} // namespace

bool Error_IsAborting() {
    return s_aborting;
}
void Error_ClearAborting() {
    s_aborting = false;
}

const std::string& Error_LastMessage() {
    return s_lastError;
}
void Error_SetLastMessage(const std::string& text) {
    s_lastError = text;
}

std::string Error_ComposeReport(const char* message, bool fatal) {
    message = OrEmpty(message);

    ErrorCodeLocation where;
    // The location is used only when the hook answers true; an unset hook just leaves that line
    // out of the report.
    const bool interpreting = g_ErrorLocationHook != nullptr && g_ErrorLocationHook(&where);

    int32_t action = g_EventAction + 1;
    // The action number normally counts from 1, so index 0 is shown as 1. Code whose name starts
    // with the prefix carries its own number at the end: "zal_Object12_3" gives 3, as the backward
    // scan stops at the underscore. The - 1 leaves the prefix's terminating null out of the
    // comparison.
    if (interpreting && where.has_debug_info &&
        where.script_name.compare(0, sizeof kObjectPrefix - 1, kObjectPrefix) == 0) {
        action = TrailingNumber(where.script_name);
    }

    TErrStreamConsole stack;
    WriteCallStack(stack);

    TErrStreamConsole report;
    report.Output("%s", Rule('#').c_str());
    // One Output call stores at most 16383 bytes, so a longer context loses its end here, while
    // the lines after it are still added by their own calls.
    report.Output("%s\n", ComposeContext(message, fatal, action).c_str());
    if (interpreting) {
        if (where.has_debug_info)
            report.Output(" at %s (line %d) - %s\n", where.script_name.c_str(), where.line,
                          where.source_line.c_str());
        else
            report.Output("at %s\n", where.code_name.c_str());
    }
    report.Output("%s", Rule('#').c_str());
    report.Output("%s", stack.Text());
    return std::string(report.Text(), report.Length());
}

void Error_ShowWithCallStack(const char* message, bool fatal) {
    // A captured error ends nothing, so it leaves the exit code of the run.
    if (!g_ErrorsCaptured) g_ExitCode = 1;
    std::string report = Error_ComposeReport(message, fatal);
    if (!s_aborting) Error_Show(report.c_str(), fatal);
}

void Error_Show(const char* message, bool abort) {
    // The abort handler may return, so code can still run after an abort. Errors it raises are
    // dropped here, and the message that caused the abort stays the last one.
    if (s_aborting) return;
    message = OrEmpty(message);
    if (g_ErrorsCaptured) {
        // The outcome of a quiet evaluation: recorded, never shown, and the
        // run goes on.
        g_CapturedError = true;
        s_lastError = message;
        g_ErrorOccurred = true;
        return;
    }
    // Overrides the caller before the dialog is built, so the dialog then has no Ignore button.
    if (g_AbortOnError) abort = true;

    if (!g_Headless) {
        if (g_RunnerHooks.prepare_for_dialog != nullptr) g_RunnerHooks.prepare_for_dialog();
        if (!g_NoErrorDialogs) {
            // An error that already aborts discards the dialog's answer. Otherwise the answer
            // decides: the run goes on after Ignore, or when a connected debugger took the report.
            // In headless mode no one is asked, and abort keeps its value.
            if (abort)
                ErrorDialog_Show(message, false);
            else
                abort = ErrorDialog_Show(message, true);
        }
    }
    if (g_RunnerHooks.clear_input != nullptr) g_RunnerHooks.clear_input();

    s_lastError = message;
    g_OutputConsole->Output("ERROR!!! :: %s\n", message);
    g_ErrorOccurred = true;

    if (abort) {
        // Set before the hook and the handler are called, so an error raised inside either returns
        // at the top of this function instead of starting a second abort.
        s_aborting = true;
        g_NewRoom = kRoomChangeRelaunch;
        if (g_RunnerHooks.post_quit != nullptr) g_RunnerHooks.post_quit();
        s_abortHandler(s_abortExitCode);
    }
}

ErrorAbortHandler Error_SetAbortHandler(ErrorAbortHandler handler) {
    ErrorAbortHandler previous = s_abortHandler;
    // Null restores the default, so the pointer is never null and Error_Show can call it
    // unchecked.
    s_abortHandler = handler != nullptr ? handler : LeaveTheEndToTheFrameLoop;
    return previous;
}

void Error_EndRunAtOnce(int exit_code) {
    // While another game file waits to be launched, the process is not exited here: the end is
    // only requested, and control returns to the caller.
    if (g_RelaunchRequested) {
        if (g_RunnerHooks.game_end != nullptr) g_RunnerHooks.game_end(false, 0);
        return;
    }
    Process_Exit(exit_code);
}

void Error_ReportFatal(const char* message, int exit_code) {
    // Error_Show has no parameter for an exit code, so its handler's argument travels through this
    // variable. It is put back afterwards so that a later abort from elsewhere reports the usual
    // code.
    s_abortExitCode = exit_code;
    Error_ShowWithCallStack(message, true);
    s_abortExitCode = kErrorAbortExitCode;
    Error_EndRunAtOnce(exit_code);
}

std::string ErrorDialog_LayoutText(const char* report) {
    report = OrEmpty(report);
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    // Twice the length covers a report made only of line feeds, each of which becomes two bytes.
    // Tabs take seven, and beyond the reserve the string grows by itself.
    out.reserve(out.size() + 2 * std::strlen(report) + 256);
    for (const char* p = report; *p != '\0'; ++p) {
        // Any two neighbouring CR or LF bytes count as one line end, whichever they are: CR LF
        // gives one, and so does LF LF. The three LFs ahead of the message in a report therefore
        // become two line ends.
        if (*p == '\r' || *p == '\n') {
            out += "\r\n";
            if (p[1] == '\r' || p[1] == '\n') ++p; // part of the same line end
        } else if (*p == '\t') {
            out.append(7, ' ');
        } else {
            out += *p;
        }
    }
    return out;
}

void ErrorDialog_SetBreakOnError(bool on) {
    s_breakOnError = on;
}
bool ErrorDialog_BreaksOnError() {
    return s_breakOnError;
}

bool ErrorDialog_Show(const char* report, bool may_continue) {
    if (g_RunnerHooks.prepare_for_dialog != nullptr) g_RunnerHooks.prepare_for_dialog();
    std::string text = ErrorDialog_LayoutText(report);

    // A debugger that takes the report replaces the box, and false lets an error that may continue
    // do so.
    if (g_RunnerHooks.debugger_show_error != nullptr && g_RunnerHooks.debugger_show_error(text)) return false;

    if (s_breakOnError) platform::System_BreakIntoDebugger();
    // The game's window settles before the dialog takes the screen: twice a
    // tenth of a second, each followed by a drain of its messages.
    for (int i = 0; i < 2; ++i) {
        Timing_SleepMilliseconds(kErrorDialogSettleMilliseconds);
        Runner_PumpMessages();
    }
    std::vector<platform::DialogButton> buttons{{kErrorDialogAbort, "Abort"}};
    if (may_continue) buttons.push_back({kErrorDialogIgnore, "Ignore"});
    buttons.push_back({kErrorDialogCopy, "Copy"});
    buttons.push_back({kErrorDialogClear, "Clear"});

    // A message box closes on every button, so Copy and Clear act and then
    // show the box again. Clear empties the report; a box cannot show an
    // empty text, so it shows a blank meanwhile, which Copy never copies.
    for (;;) {
        int chosen =
            platform::Dialog_Show("Code Error", text.empty() ? " " : text, buttons, kErrorDialogAbort);
        if (chosen == kErrorDialogCopy) {
            if (!text.empty() && g_RunnerHooks.set_clipboard_text != nullptr)
                g_RunnerHooks.set_clipboard_text(text);
        } else if (chosen == kErrorDialogClear) {
            text.clear();
        } else {
            // Copy and Clear never get here, so every answer except Ignore counts as an abort.
            return chosen != kErrorDialogIgnore;
        }
    }
}
