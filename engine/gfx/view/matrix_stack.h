// The script matrix stack of version-2 game data: 51 matrices (entries 0 to
// 50) and the index of the top entry. Entry 0 is the identity after a clear.
// A push refused for a full stack leaves the stack as it was.
#pragma once

#include <cstdint>

#include "engine/gfx/base/matrix4.h"

constexpr int32_t kMatrixStackTop = 50;

void MatrixStack_Clear();
int32_t MatrixStack_Depth();
const Matrix4& MatrixStack_Top();
// False when full (depth 50). The new top is a copy of the entry below, or
// `matrix` x (entry below) when given.
bool MatrixStack_Push(const Matrix4* matrix);
// Raises the depth by one without writing the new top, which keeps whatever
// it held (a push whose matrix argument is rejected); false when full.
bool MatrixStack_Raise();
// Below 0 the depth stays 0 and entry 0 becomes the identity.
void MatrixStack_Pop();
void MatrixStack_Set(const Matrix4& matrix);
