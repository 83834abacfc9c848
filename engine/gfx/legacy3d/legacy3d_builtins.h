// Script bindings of the legacy 3D interface: 3D mode, render switches,
// projections, the world transform and its stack, immediate 3D primitives,
// shapes and models (registered only outside version-2 data), and the
// frustum builtins every game has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/builtins/builtin_rows.h"

// io's buffers, for models saved to and loaded from them; filled by the
// file-and-buffer subsystem. Both are false when no buffer has that id.
struct ModelBufferHooks {
    // The buffer's bytes from its start up to its used size.
    bool (*used_bytes)(int32_t buffer, std::vector<uint8_t>* out) = nullptr;
    // Each text written at the buffer's position with a zero byte after it;
    // then the position goes back to the start.
    bool (*write_strings)(int32_t buffer, const std::vector<std::string>& texts) = nullptr;
};
extern ModelBufferHooks g_ModelBufferHooks;

extern const BuiltinRow kLegacy3DBuiltinRows[];
extern const size_t kLegacy3DBuiltinRowCount;

void InitLegacy3DFunctions();
// Models, the primitive under construction and the frustum back to their
// start (a new run).
void Legacy3D_Reset();
