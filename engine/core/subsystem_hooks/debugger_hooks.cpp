/*
 * Storage for the debugger hooks, initially unset, and the debugger's state.
 */
#include "engine/core/subsystem_hooks/debugger_hooks.h"

DebuggerHooks g_DebuggerHooks;
DebuggerState g_DebuggerState;
