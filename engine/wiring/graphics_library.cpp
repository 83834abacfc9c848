/*
 * Implements the Runner's GraphicsLibrary interface by forwarding to the graphics, shader and
 * camera functions, through one static object that g_Graphics points to after installation. Grabs
 * return heap bitmaps that the caller gives back through FreeBitmap. Group lookups return pointers
 * into a cache owned by the object, which callers must not free.
 */
#include "engine/wiring/graphics_library.h"

#include <map>
#include <string>
#include <vector>

#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/shaders/shaders.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/layers/cameras/camera_manager.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/images/bitmap32.h"

namespace {

class EngineGraphics final : public GraphicsLibrary {
  public:
    CBitmap32* GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height) override {
        // Width and height go in by address, so the grab can change them; the bitmap must be built
        // afterwards, from the values it leaves.
        const std::vector<uint8_t> pixels = GR_Screen_GrabPixels(x, y, &width, &height);
        return Bitmap(pixels, width, height);
    }
    CBitmap32* GrabSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height) override {
        // Sizes are checked before the conversion to size_t in Bitmap, where -1 by -1 would
        // multiply to 1 and pass as one pixel.
        if (!GR_Surface_Exists(surface) || width <= 0 || height <= 0) return nullptr;
        return Bitmap(GR_Surface_GrabPixels(surface, x, y, width, height), width, height);
    }
    void FreeBitmap(CBitmap32* bitmap) override { delete bitmap; }
    void FlushBatch() override { GR_Batch_Flush(); }

    void Prefetch(int32_t texture) override {
        if (D3DTexture* native = GR_Texture_GetNative(texture)) D3DTexture_Prefetch(native);
    }
    void Flush(int32_t texture) override {
        if (D3DTexture* native = GR_Texture_GetNative(texture)) D3DTexture_Flush(native);
    }
    bool IsLoaded(int32_t texture) const override {
        const D3DTexture* native = GR_Texture_GetNative(texture);
        return native != nullptr && D3DTexture_HasGpu(native);
    }
    const TextureGroupInfo* FindGroup(const std::string& name) const override {
        return Info(TextureGroup_Find(name.c_str()));
    }
    const TextureGroupInfo* GroupOfTexture(int32_t texture) const override {
        return Info(TextureGroup_FindByTexture(texture));
    }

    int32_t FindShader(const std::string& name) const override { return Shader_Find(name.c_str()); }
    void KeepCamera(int32_t camera) override { CCameraManager::KeepCamera(camera, true); }

  private:
    static CBitmap32* Bitmap(const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
        // Four bytes per pixel: 2 by 3 needs 24. Widening before multiplying avoids 32-bit
        // overflow.
        if (rgba.empty() || rgba.size() < size_t(width) * size_t(height) * 4) return nullptr;
        return CBitmap32::FromRGBA(rgba.data(), width, height).release();
    }

    // The Runner's copy of a group, made on first use and renewed when a
    // newly loaded game put another group at that place.
    const TextureGroupInfo* Info(const TextureGroup* group) const {
        if (group == nullptr) return nullptr;
        // Creates an empty entry on first use. Map entries keep their address when others are
        // added, so pointers handed out earlier stay valid, and a renewal shows through them.
        TextureGroupInfo& info = m_groups[group];
        const std::string name = group->name != nullptr ? group->name : "";
        if (info.name != name || info.textures != group->textures)
            info = {name, group->textures, group->sprites, group->fonts, group->tilesets};
        return &info;
    }

    // Mutable because the const lookups fill it.
    mutable std::map<const TextureGroup*, TextureGroupInfo> m_groups;
};

EngineGraphics g_EngineGraphics;

} // namespace

void GraphicsLibrary_Install() {
    g_Graphics = &g_EngineGraphics;
}
