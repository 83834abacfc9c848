// Engine textures made from 32-bit bitmaps.
#pragma once

#include <cstdint>

class CBitmap32;

// -1 for a null or invalid bitmap; otherwise a texture of the bitmap's size
// holding its pixels.
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
