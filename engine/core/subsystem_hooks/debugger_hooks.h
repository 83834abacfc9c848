// What the interpreter needs of the remote debugger and the profiler, which
// sit above the core; the debugger fills the table and keeps the state
// current. Every hook is optional: unset, no debugger is connected.
#pragma once

#include <cstdint>

struct RValue;

struct DebuggerHooks {
    // True while a debugger client is connected: runs use the
    // debugger-aware loop.
    bool (*is_connected)() = nullptr;
    // The debugger's service routine (commands, socket); it records the time
    // it ran in g_DebuggerState.last_service_time.
    void (*update)() = nullptr;
    // Runs a breakpoint condition (the debugger's compiled code) with errors
    // captured and stores its value; an error shows as g_CapturedError.
    void (*evaluate_condition)(const uint8_t* condition, uint32_t length, RValue* result) = nullptr;
    // Holds the game in the paused loop until the debugger resumes.
    void (*wait_while_paused)() = nullptr;
    // The text of entry `index` of the debugger's string table (the operands
    // of its compiled conditions and watches), or null.
    const char* (*string_at)(uint32_t index) = nullptr;
    // Pauses or resumes the profiler.
    void (*profiler_set_paused)(bool paused) = nullptr;
};

extern DebuggerHooks g_DebuggerHooks;

// The debugger's state that the interpreter reads and, for a step or pause,
// clears.
struct DebuggerState {
    bool breakpoints_suspended = false; // arming breakpoints does nothing
    bool pause_requested = false;
    int32_t step_mode = -1;            // -1 no step; 0, 1 or 2
    const char* step_source = nullptr; // source text of the code the step began in
    int32_t step_line = 0;
    int32_t step_depth = 0;
    int64_t last_service_time = 0; // microseconds, as Timing_Time counts
    // Instructions the debugger's evaluation may still run; -1 while none
    // runs. At 0 every further instruction stops its run with an error.
    int64_t evaluation_budget = -1;
    // The evaluating thread's processor time (Timing_ThreadTime) at which
    // the evaluation's time is spent, and the system time (Timing_SystemTime)
    // before which it cannot be: only then is the processor time read.
    int64_t evaluation_deadline = 0;
    int64_t evaluation_check_at = 0;
};

extern DebuggerState g_DebuggerState;

// True while the debugger evaluates a watch or a breakpoint condition: the
// evaluation opens no modal dialog.
inline bool Debug_Evaluating() {
    return g_DebuggerState.evaluation_budget >= 0;
}
