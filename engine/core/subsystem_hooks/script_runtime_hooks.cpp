/*
 * Storage for the script runtime's hook table, every entry initially null.
 */
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"

ScriptRuntimeHooks g_ScriptRuntimeHooks;
