/*
 * Copies rectangles of pixels between textures or the back buffer and packed memory, and draws one
 * texture into another. The texture read and write share ClipTo, which splits a request into the
 * part on the texture and its offset within the caller's image, so both sides of a copy stay
 * aligned. A screen read takes the texture path when there is a screen render texture and asks the
 * device otherwise. Each public routine flushes the vertex batch before anything else, because
 * queued quads would otherwise be missing from a read or land after a write.
 */
#include "engine/gfx/textures/texture_pixels.h"

#include <algorithm>
#include <cstring>

#include "engine/core/system/console.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/gfx/view/matrices.h"

namespace {

// The offset (dx, dy) counts pixels into the caller's image, while (x, y, w, h) is the rectangle
// on the texture. The two differ only when the request starts left of or above the texture.
struct Clip {
    int32_t dx = 0, dy = 0, x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
};

// One axis of the clip, in 64 bits so that no start or length a script
// passes can overflow: the offset into the image, the start on the texture
// and the length that lies on it (not positive when nothing does).
void ClipAxis(int32_t at, int32_t length, int32_t size, int32_t* offset, int32_t* start, int32_t* clipped) {
    // For example at = -3, length = 10 and size = 5 give from = 0 and to = 5: offset 3, start 0,
    // clipped length 5.
    const int64_t from = std::max<int64_t>(at, 0);
    const int64_t to = std::min<int64_t>(int64_t(at) + length, size);
    *offset = int32_t(from - at);
    *start = int32_t(std::min<int64_t>(from, size));
    *clipped = int32_t(std::max<int64_t>(to - from, 0));
}

Clip ClipTo(int32_t x, int32_t y, int32_t width, int32_t height, int32_t W, int32_t H) {
    Clip c;
    ClipAxis(x, width, W, &c.dx, &c.x, &c.w);
    ClipAxis(y, height, H, &c.dy, &c.y, &c.h);
    return c;
}

// A picture is as large as asked, whatever part of it lies on the texture:
// one no texture could hold is refused (reported) before it is allocated.
bool TooLarge(int32_t width, int32_t height) {
    // The product of the sides is used as an allocation size afterwards, so this test has to come
    // before the image vector is made.
    if (width <= kTextureDimensionLimit && height <= kTextureDimensionLimit) return false;
    g_DebugConsole->Output("Reading %d x %d pixels refused: a side is larger than %d\n", width, height,
                           kTextureDimensionLimit);
    return true;
}

} // namespace

std::vector<uint8_t> GR_D3D_ReadPixels(D3DTexture* texture, int32_t x, int32_t y, int32_t width,
                                       int32_t height) {
    GR_Batch_Flush();
    if (texture == nullptr || width <= 0 || height <= 0 || !GpuDevice_Exists()) return {};
    if (TooLarge(width, height)) return {};
    const Clip c = ClipTo(x, y, width, height, texture->width, texture->height);
    if (c.Empty()) return {};
    // Holds the clipped rectangle alone, with rows c.w pixels long; the loop below spreads them
    // out to rows of the full width.
    std::vector<uint8_t> rows(size_t(c.w) * size_t(c.h) * 4);
    D3DTexture_ReadRect(texture, c.x, c.y, c.w, c.h, rows.data());
    // Zero-filled, so pixels that no copied row reaches stay transparent black.
    std::vector<uint8_t> image(size_t(width) * size_t(height) * 4, 0);
    for (int32_t i = 0; i < c.h; ++i) {
        // With width 10, dx 3 and dy 0, row 1 lands at byte (1 * 10 + 3) * 4 = 52.
        std::memcpy(image.data() + (size_t(c.dy + i) * size_t(width) + size_t(c.dx)) * 4,
                    rows.data() + size_t(i) * size_t(c.w) * 4, size_t(c.w) * 4);
    }
    return image;
}

std::vector<uint8_t> GR_Screen_ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height) {
    GR_Batch_Flush();
    if (D3DTexture* screen = D3DTexture_ScreenTarget()) return GR_D3D_ReadPixels(screen, x, y, width, height);
    // Frames draw into the back buffer itself.
    if (width <= 0 || height <= 0 || !GpuDevice_Exists() || TooLarge(width, height)) return {};
    // The rectangle goes to the device unclipped, so the buffer has the full requested size and
    // starts out as zeros.
    std::vector<uint8_t> image(size_t(width) * size_t(height) * 4, 0);
    if (!GpuDevice_ReadBackBuffer(x, y, width, height, image.data())) return {};
    return image;
}

void GR_D3D_WritePixels(const uint8_t* image, D3DTexture* texture, int32_t x, int32_t y, int32_t width,
                        int32_t height) {
    GR_Batch_Flush();
    if (image == nullptr || texture == nullptr || width <= 0 || height <= 0) return;
    const Clip c = ClipTo(x, y, width, height, texture->width, texture->height);
    if (c.Empty()) return;
    // The pointer skips the rows and pixels that were cut off, and the full width goes along as
    // the row length: a clipped row is shorter than the distance between two rows of the image.
    D3DTexture_WriteRect(texture, c.x, c.y, c.w, c.h,
                         image + (size_t(c.dy) * size_t(width) + size_t(c.dx)) * 4, width);
}

void GR_Surface_Copy(D3DTexture* destination, float x, float y, D3DTexture* source, float source_x,
                     float source_y, float width, float height) {
    GR_Batch_Flush();
    if (destination == nullptr || source == nullptr) return;
    Matrix4 saved[5];
    for (int32_t slot = 0; slot < 5; ++slot)
        GR_GetMatrix(slot, &saved[slot]);
    int32_t vx, vy, vw, vh;
    GR_D3D_GetViewport(&vx, &vy, &vw, &vh);
    // The view is changed only after the matrices and the viewport have been read, since they are
    // what the end of the routine puts back.
    GR_SetView2D(0.0f, 0.0f, float(destination->width), float(destination->height), 0.0f);
    const float sw = float(source->width), sh = float(source->height);
    GR_Texture_DrawQuad(source, x, y, x + width, y, x + width, y + height, x, y + height, source_x / sw,
                        source_y / sh, (source_x + width) / sw, (source_y + height) / sh, 0xFFFFFFFF,
                        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    // The quad must be submitted while the temporary view is still set; left in the batch, it
    // would be drawn with the restored matrices.
    GR_Batch_Flush();
    GR_SetMatrix(kMatrixView, saved[kMatrixView]);
    GR_SetMatrix(kMatrixProjection, saved[kMatrixProjection]);
    GR_SetMatrix(kMatrixWorld, saved[kMatrixWorld]);
    GR_D3D_SetViewport(vx, vy, vw, vh);
}
