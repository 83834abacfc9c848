// Registration of this subsystem's builtin families, run once at start-up
// through the Runner's family hooks. Each table's row count is exported for
// the test that checks the transcription.
#pragma once

#include <cstddef>

void InitBufferFunctions();
extern const size_t kBufferBuiltinRowCount;

void InitFileFunctions();
extern const size_t kFileBuiltinRowCount;

// The animated GIF builtins (version-2 mode only).
void InitGifFunctions();
extern const size_t kGifBuiltinRowCount;
