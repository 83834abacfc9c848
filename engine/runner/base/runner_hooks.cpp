/*
 * Defines the hook tables and empties them by assigning default-constructed ones, so every entry
 * is null again until its subsystem refills it.
 */
#include "engine/runner/base/runner_hooks.h"

DrawHooks g_DrawHooks;
InputHooks g_InputHooks;
AudioHooks g_AudioHooks;
ServiceHooks g_ServiceHooks;
DebugHooks g_DebugHooks;
BuiltinFamilyHooks g_BuiltinFamilies;

void RunnerHooks_Reset() {
    g_DrawHooks = DrawHooks{};
    g_InputHooks = InputHooks{};
    g_AudioHooks = AudioHooks{};
    g_ServiceHooks = ServiceHooks{};
    g_DebugHooks = DebugHooks{};
    g_BuiltinFamilies = BuiltinFamilyHooks{};
}
