// Registration of the legacy sound builtins, the CD builtins and MCI_command.
// With "-noaudio" the sound builtins do nothing; with the sound manager on
// they do nothing either, except the three 3D settings that still look their
// sound up in the legacy list. The CD builtins answer whatever the switches.
#pragma once

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kLegacySoundBuiltinRows[];
extern const size_t kLegacySoundBuiltinRowCount;

void InitLegacySoundFunctions();
