// Surface pixels in and out of buffers.
#include <algorithm>
#include <cstring>

#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/io/buffers/buffer.h"

namespace {

bool SurfaceSize(int32_t surface, int64_t* width, int64_t* height) {
    if (!GR_Surface_Exists(surface)) return false;
    const int32_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
    if (w <= 0 || h <= 0) return false;
    *width = w;
    *height = h;
    return true;
}

} // namespace

// Every row, with the gaps between rows, must lie inside the buffer: the
// row starts are checked at both ends of the rectangle. The surface's
// pixels are 4 bytes each in its texture's byte order, rows from the top.
void IBuffer::GetSurface(int32_t surface, int64_t offset, int64_t row_gap) {
    int64_t w = 0, h = 0;
    if (!SurfaceSize(surface, &w, &h)) return;
    const int64_t row = 4 * w;
    const int64_t pitch = row + row_gap;
    const int64_t first = offset, last = offset + (h - 1) * pitch;
    if (std::min(first, last) < 0 || std::max(first, last) + row > m_size) return;
    const std::vector<uint8_t> pixels = GR_Surface_GrabPixels(surface, 0, 0, int32_t(w), int32_t(h));
    if (pixels.empty() || int64_t(pixels.size()) < row * h) return;
    for (int64_t y = 0; y < h; ++y) {
        std::memcpy(m_data + offset + y * pitch, pixels.data() + y * row, size_t(row));
        RaiseUsed(offset + y * pitch + row);
    }
}

void IBuffer::SetSurface(int32_t surface, int64_t offset) {
    int64_t w = 0, h = 0;
    if (!SurfaceSize(surface, &w, &h)) return;
    if (offset < 0 || offset + w * h * 4 > m_size) return;
    D3DTexture* texture = GR_Texture_GetNative(GR_Surface_GetTexture(surface));
    if (texture != nullptr) GR_D3D_WritePixels(m_data + offset, texture, 0, 0, int32_t(w), int32_t(h));
}
