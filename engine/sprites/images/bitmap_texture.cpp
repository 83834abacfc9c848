/*
 * Passes a valid bitmap's size, bytes and byte count on to the texture table and returns that
 * call's result unchanged.
 */
#include "engine/sprites/images/bitmap_texture.h"

#include "engine/gfx/textures/texture_table.h"
#include "engine/sprites/images/bitmap32.h"

int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap) {
    if (bitmap == nullptr || !bitmap->IsValid()) return -1;
    return GR_Texture_CreateFromRGBA(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->Bytes(),
                                     bitmap->ByteSize());
}
