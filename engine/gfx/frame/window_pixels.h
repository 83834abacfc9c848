// Drawing in window pixels over the finished frame (the on-screen virtual
// keys): an orthographic projection over the back buffer with y growing
// downwards (depth range 1 to 32000), the whole back buffer as the viewport,
// and flat, opaque-blended drawing whatever states the game left set (no
// depth, stencil, culling, fog, alpha test or lighting; every colour channel
// written; solid fill). The end submits what was batched and gives back the
// render states, the three matrices and the viewport the begin found.
#pragma once

#include <cstdint>

#include "engine/gfx/base/matrix4.h"

struct WindowPixelsKept {
    static constexpr int32_t kStateCount = 15;
    uint32_t states[kStateCount];
    Matrix4 world, view, projection;
    int32_t viewport[4];
};

WindowPixelsKept Draw_BeginWindowPixels();
void Draw_EndWindowPixels(const WindowPixelsKept& kept);
