/*
 * Answers a pixel request entry by entry: a surface is resolved to its texture, the whole texture
 * is read back from the device, and either a full record or a lone -1 is written.
 */
#include "engine/debug/debugger/debug_pixels.h"

#include <vector>

#include "engine/debug/debugger/debug_wire.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/gfx/textures/texture_table.h"

namespace {

void PackPixels(DebugWriter* out, int32_t id, bool surface) {
    int32_t texture_id = id;
    if (surface) {
        const GRSurface* s = GR_Surface_Get(id);
        if (s == nullptr) return out->S32(-1);
        texture_id = s->texture;
    }
    D3DTexture* native = GR_Texture_GetNative(texture_id);
    // This and the other checks come before the first field is written, so a failed entry is -1
    // and no half record.
    if (native == nullptr || native->width <= 0 || native->height <= 0) return out->S32(-1);
    const std::vector<uint8_t> pixels = GR_D3D_ReadPixels(native, 0, 0, native->width, native->height);
    // Four bytes per pixel: 64 by 32 gives 8192. A read-back of another size counts as missing,
    // which keeps the announced byte count true.
    const size_t count = size_t(native->width) * size_t(native->height) * 4;
    if (pixels.size() != count) return out->S32(-1);
    out->S32(texture_id);
    out->S32(surface ? id : -1);
    out->U32(uint32_t(native->width));
    out->U32(uint32_t(native->height));
    out->U32(uint32_t(count));
    out->Bytes(pixels.data(), count);
}

} // namespace

bool Debug_CmdPixels(DebugReader* request, DebugWriter* reply) {
    const int32_t n = request->S32();
    if (request->Failed()) return false;
    reply->U32(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = request->S32();
        const uint32_t kind = request->U32();
        if (request->Failed()) return false;
        PackPixels(reply, id, kind == 0);
    }
    return true;
}
