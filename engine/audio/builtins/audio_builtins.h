// Registration of the audio builtins.
#pragma once

#include "engine/core/builtins/builtin_rows.h"

extern const BuiltinRow kAudioBuiltinRows[];
extern const size_t kAudioBuiltinRowCount;

void InitAudioFunctions();
