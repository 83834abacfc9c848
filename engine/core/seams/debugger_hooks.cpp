/*
 * Gives the debugger's hook table and its state their storage.
 */
#include "engine/core/seams/debugger_hooks.h"

DebuggerHooks g_DebuggerHooks;
DebuggerState g_DebuggerState;
