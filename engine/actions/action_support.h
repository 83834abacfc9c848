// What every legacy action shares: the caller as an instance, the relative
// flag, the non-fatal report, and calls of the builtins that do an action's
// work, by name, as compiled code calls them. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/owned_value.h"
#include "engine/core/value/rvalue.h"

// The caller when it is an instance; null in room creation code.
inline CInstance* Action_Instance(CInstance* self) {
    return Instance_From(self);
}

inline bool Action_Relative() {
    return g_ArgumentRelative;
}

// The point moved by the caller's position when the relative flag is set.
inline void Action_Relate(CInstance* self, float* x, float* y) {
    CInstance* instance = Action_Instance(self);
    if (!Action_Relative() || instance == nullptr) return;
    *x += instance->x;
    *y += instance->y;
}

// The value, or current + value when the relative flag is set.
inline float Action_Value(float current, float value) {
    return Action_Relative() ? current + value : value;
}

// The non-fatal report of an action; the action then does nothing more.
void Action_Report(const char* message);

// One argument of a builtin that an action calls: a number, or a text that
// the call copies into a string value of its own (the text only has to live
// until the call returns).
struct ActionArgument {
    double number = 0;
    const char* text = nullptr;
    bool is_text = false;
};
ActionArgument Action_Number(double value);
ActionArgument Action_Text(const char* text);

// Runs the registered builtin with self and other as given and the
// arguments. The result is handed to the caller (undefined when no builtin
// of that name is registered).
OwnedValue Action_CallBuiltin(const char* name, CInstance* self, CInstance* other,
                              std::initializer_list<ActionArgument> args);
// The same, with the result read as a number (0 when it is not one) and
// released.
double Action_CallNumber(const char* name, CInstance* self, CInstance* other,
                         std::initializer_list<ActionArgument> args);
