/*
 * Connects the debugger to the engine by storing its functions in the hook tables of the network,
 * interpreter, runner and built-in function layers. Functions whose signature already fits are
 * stored directly, the rest through the small adapters below. The one piece of state kept here is
 * the text of a runtime error, passed from ShowError to Debug_TakePendingError while the game is
 * held.
 */
#include "engine/debug/debugger/debugger_install.h"

#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/vm/vm_debug.h"
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_events.h"
#include "engine/debug/debugger/debug_paused.h"
#include "engine/debug/debugger/debug_server.h"
#include "engine/debug/debugger/debug_watch.h"
#include "engine/debug/profiler/profiler.h"
#include "engine/io/net/net_server.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/data/general_header.h"

namespace {

// Filled by ShowError for the length of its wait, and emptied by being taken, by a reset or by the
// end of the wait.
std::string s_pendingError;

void LoggedIn(qbSocket*) {
    DebuggerDestroyIPSocket();
    Debug_SetConnected(true);
}

void Disconnected() {
    // Words still in the code (the debugger thread serves while they are
    // armed) go back before the table is emptied.
    Debug_RestoreBreakpoints();
    Debug_ClearBreakpointTable();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

void WaitWhilePaused() {
    Debug_WaitWhilePaused();
}

void LogEvent(int32_t kind, const char* text) {
    // The text goes in as an argument, so a percent sign in it is not read as a format directive.
    Debug_LogEvent(uint16_t(kind), "%s", text);
}
void LogMessage(const char* text) {
    Debug_LogEvent(1, "%s", text);
}
bool DebugBuild() {
    return g_GeneralHeader.debug_flag != 0;
}

void ProfilerPaused(bool paused) {
    g_Profiler.SetPaused(paused);
}

// A runtime error while a debugger is connected holds the game in the
// paused loop instead of showing the dialog.
bool ShowError(const std::string& text) {
    if (!Debug_IsConnected()) return false;
    // The text has to be in place before the wait starts, since it is meant to be taken during it.
    // Clearing it afterwards keeps an untaken error from turning up at a later pause. Returning
    // false above leaves the report to the caller.
    s_pendingError = text;
    Debug_WaitWhilePaused();
    s_pendingError.clear();
    return true;
}

} // namespace

void Debugger_Install() {
    g_NetDebuggerHooks.logged_in = LoggedIn;
    g_NetDebuggerHooks.request = ProcessDebugPacket;
    g_NetDebuggerHooks.disconnected = Disconnected;
    g_NetDebuggerHooks.may_handle = Debug_PassMayHandle;
    g_DebuggerHooks.is_connected = Debug_IsConnected;
    g_DebuggerHooks.update = Debug_Update;
    g_DebuggerHooks.wait_while_paused = WaitWhilePaused;
    g_DebuggerHooks.profiler_set_paused = ProfilerPaused;
    g_DebuggerHooks.evaluate_condition = Debug_EvaluateCondition;
    g_DebuggerHooks.string_at = Debug_WatchString;
    g_DebugHooks.debugger_update = Debug_Update;
    g_DebugHooks.debugger_rearm = Debug_EndRestart;
    g_DebugHooks.debugger_log_event = LogEvent;
    g_DebugHooks.debugger_free = Debugger_Reset;
    g_DebugHooks.debugger_connected = Debug_IsConnected;
    g_DebugHooks.debugger_thread_start = Debug_StartThread;
    g_DebugHooks.debugger_thread_stop = Debug_StopThread;
    g_MiscHooks.debugger_log_event = LogMessage;
    g_MiscHooks.debug_build = DebugBuild;
    g_RunnerHooks.debugger_show_error = ShowError;
}

// Clears state only: the hooks set by Debugger_Install stay in place.
void Debugger_Reset() {
    Debug_ResetServer();
    Debug_ResetEvents();
    Debug_ResetPaused();
    Debug_ResetWatches();
    s_pendingError.clear();
}

std::string Debug_TakePendingError() {
    std::string text;
    // The swap empties the held text in the same step, so a second call returns an empty string.
    text.swap(s_pendingError);
    return text;
}
