/*
 * Connects the debugging code to the rest of the engine by assigning its functions to shared hook
 * tables, so that callers go through a table entry and need not name the profiler or the overlay.
 * Debug_Install does it in one pass: the profiler's entries, those of the overlay and timing bar,
 * then the event names and the break-on-error switch. The lambdas capture nothing and reach the
 * profiler through its global.
 */
#include "engine/debug/debug_install.h"

#include "engine/core/object/code.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/debug/errors/event_names.h"
#include "engine/debug/overlay/debug_overlay.h"
#include "engine/debug/overlay/debug_timing.h"
#include "engine/debug/profiler/profiler.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/misc_functions.h"

namespace {

void InstallProfiler() {
    DebugHooks& d = g_DebugHooks;
    d.profiler_start = [](const char* file, int32_t interval) { g_Profiler.Init(file, interval); };
    d.profiler_begin_frame = [] { g_Profiler.BeginFrame(); };
    d.profiler_end_frame = [] { g_Profiler.EndFrame(); };
    d.profiler_begin_step = [] { g_Profiler.BeginStep(); };
    d.profiler_end_step = [] { g_Profiler.EndStep(); };
    d.profiler_active = [] { return g_Profiler.Active(); };
    d.profiler_idle_time = [] { return static_cast<int64_t>(g_Profiler.Overhead()); };
    d.profiler_scope_begin = [](int32_t kind, int32_t id) { g_Profiler.BeginScope(kind, id); };
    d.profiler_scope_end = [] { g_Profiler.EndScope(); };
    d.profiler_dump = [] { g_Profiler.DumpIfConfigured(); };
    d.profiler_free = [] { g_Profiler.Free(); };

    // The code hooks drive the same g_Profiler as the debug hooks, so scopes opened through either
    // table go to one profiler.
    g_CodeHooks.profiler_active = [] { return g_Profiler.Active(); };
    g_CodeHooks.profiler_begin = [](int32_t kind, int32_t id) { g_Profiler.BeginScope(kind, id); };
    g_CodeHooks.profiler_end = [] { g_Profiler.EndScope(); };
}

void InstallOverlay() {
    DebugHooks& d = g_DebugHooks;
    d.timing_bar_begin = DebugTiming_Begin;
    d.timing_bar_end = DebugTiming_End;
    d.draw_wait_add = DebugTiming_AddDrawWait;
    d.overlay_frame_begin = DebugTiming_Reset;
    d.overlay_draw = DebugOverlay_Draw;
    d.overlay_release = DebugOverlay_Release;
    d.overlay_text_outlined = [](float x, float y, uint32_t outline, uint32_t colour, const char* text) {
        // The text goes in as an argument and not as the format, so a percent sign in it, as in
        // "100%", is drawn as it stands.
        return DebugOverlay_DrawTextOutlined(x, y, outline, colour, "%s", text);
    };
    d.overlay_rect = DebugOverlay_DrawRect;
    d.overlay_text_width = DebugOverlay_TextWidth;
    g_MiscHooks.set_debug_overlay = DebugOverlay_Show;
    // fps_real: the rate of the last frame's processing, as the overlay
    // measured it.
    g_GameVariableHooks.fps_real = [] { return double(DebugOverlay_ShownRate()); };
}

} // namespace

void Debug_Install() {
    InstallProfiler();
    InstallOverlay();
    g_RunnerHooks.event_name = Event_GetName;
    // The hook takes no argument and can only switch the setting on.
    g_MiscHooks.set_break_on_error = [] { ErrorDialog_SetBreakOnError(true); };
}
