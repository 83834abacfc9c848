// The builtin families of the input subsystem: their row tables and the
// registrations the Runner's family hooks run.
#pragma once

#include <cstddef>

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kKeyboardBuiltinRows[];
extern const size_t kKeyboardBuiltinRowCount;
extern const BuiltinRow kKeyboardVirtualRows[]; // version-2 mode only
extern const size_t kKeyboardVirtualRowCount;
extern const BuiltinRow kKeyboardClearRows[];
extern const size_t kKeyboardClearRowCount;
extern const BuiltinRow kWindowBuiltinRows[];
extern const size_t kWindowBuiltinRowCount;
extern const BuiltinRow kProgramBuiltinRows[];
extern const size_t kProgramBuiltinRowCount;

extern const BuiltinRow kDialogBuiltinRows[];
extern const size_t kDialogBuiltinRowCount;
extern const BuiltinRow kLegacyInteractionRows[];
extern const size_t kLegacyInteractionRowCount;
extern const BuiltinRow kGamepadBuiltinRows[];
extern const size_t kGamepadBuiltinRowCount;
extern const BuiltinRow kJoystickBuiltinRows[]; // outside version-2 mode
extern const size_t kJoystickBuiltinRowCount;

// The gamepad family, then the mapping database and the pad back end.
void InitGamepadFunctions();

// The interaction family: the caption store takes the game's display name,
// then the keyboard and mouse builtins, the window builtins and the
// clipboard and program builtins are registered.
void InitInteractionFunctions();
