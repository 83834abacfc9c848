// The input subsystem behind the window layer as the start-up wires it, for
// tests that feed the window's event queue: Input_Install fills the hooks,
// the window reports to them, and the input state starts from zero.
#pragma once

#include <gtest/gtest.h>

#include "engine/input/input_install.h"
#include "engine/input/state/input_state.h"
#include "engine/runner/base/runner_hooks.h"
#include "platform/window.h"

namespace input_test {

inline void WireWindowToInput() {
    RunnerHooks_Reset();
    Input_Install();
    platform::WindowCallbacks callbacks;
    callbacks.key_down = g_InputHooks.key_down;
    callbacks.key_up = g_InputHooks.key_up;
    callbacks.character = g_InputHooks.character;
    callbacks.mouse_move = g_InputHooks.mouse_move;
    callbacks.mouse_down = g_InputHooks.mouse_down;
    callbacks.mouse_up = g_InputHooks.mouse_up;
    callbacks.mouse_wheel = g_InputHooks.mouse_wheel;
    platform::Window_SetCallbacks(callbacks);
    platform::Window_SetMainThread();
    platform::Window_ResetQuit();
    IO_ResetAll();
    IO_Init();
    // The first update seeds the pending input from the state.
    IO_Update();
}

inline void UnwireWindow() {
    platform::Window_SetCallbacks(platform::WindowCallbacks{});
    IO_ResetAll();
    RunnerHooks_Reset();
}

} // namespace input_test
