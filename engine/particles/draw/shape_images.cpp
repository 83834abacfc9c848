/*
 * Keeps one engine texture handle per built-in shape, filled at creation, read by the particle
 * drawing and given back on release.
 */
#include "engine/particles/draw/shape_images.h"

#include "engine/gfx/device/embedded_images.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/particles/system/particle_records.h"

namespace {

constexpr int32_t kFirstShapeEntry = 1;

int32_t s_textures[kParticleShapeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

} // namespace

void Particle_CreateShapeTextures() {
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
        // A repeated call retries only the shapes that have no texture yet.
        if (s_textures[shape] >= 0) continue;
        D3DTexture* native = Texture_CreateFromEmbedded(kFirstShapeEntry + shape);
        if (native != nullptr) s_textures[shape] = GR_Texture_Register(native, native->width, native->height);
    }
}

void Particle_FreeShapeTextures() {
    for (int32_t& texture : s_textures) {
        if (texture >= 0) GR_Texture_Free(texture);
        // Back to -1, so a second release does nothing and a later creation starts afresh.
        texture = -1;
    }
}

int32_t Particle_ShapeTexture(int32_t shape) {
    return shape >= 0 && shape < kParticleShapeCount ? s_textures[shape] : -1;
}
