/*
 * Gives the table of script runtime hooks its global storage.
 */
#include "engine/core/seams/script_runtime_hooks.h"

ScriptRuntimeHooks g_ScriptRuntimeHooks;
