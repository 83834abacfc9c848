// Surface pixels in and out of buffers.
#include <algorithm>
#include <cstring>

#include "engine/io/buffers/buffer.h"
#include "engine/io/buffers/buffer_exchange.h"

BufferGraphicsExchange g_BufferGraphics;

bool BufferGraphics_SurfaceExists(int32_t surface) {
    return g_BufferGraphics.surface_exists != nullptr && g_BufferGraphics.surface_exists(surface);
}

namespace {

bool SurfaceSize(int32_t surface, int64_t* width, int64_t* height) {
    int32_t w = 0, h = 0;
    if (!BufferGraphics_SurfaceExists(surface) || g_BufferGraphics.surface_size == nullptr ||
        !g_BufferGraphics.surface_size(surface, &w, &h) || w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

} // namespace

// Every row, with the gaps between rows, must lie inside the buffer: the
// row starts are checked at both ends of the rectangle.
void IBuffer::GetSurface(int32_t surface, int64_t offset, int64_t row_gap) {
    int64_t w = 0, h = 0;
    if (!SurfaceSize(surface, &w, &h) || g_BufferGraphics.read_surface == nullptr) return;
    const int64_t row = 4 * w;
    const int64_t pitch = row + row_gap;
    const int64_t first = offset, last = offset + (h - 1) * pitch;
    if (std::min(first, last) < 0 || std::max(first, last) + row > m_size) return;
    std::vector<uint8_t> pixels;
    if (!g_BufferGraphics.read_surface(surface, &pixels) || int64_t(pixels.size()) < row * h) return;
    for (int64_t y = 0; y < h; ++y) {
        std::memcpy(m_data + offset + y * pitch, pixels.data() + y * row, size_t(row));
        RaiseUsed(offset + y * pitch + row);
    }
}

void IBuffer::SetSurface(int32_t surface, int64_t offset) {
    int64_t w = 0, h = 0;
    if (!SurfaceSize(surface, &w, &h) || g_BufferGraphics.write_surface == nullptr) return;
    if (offset < 0 || offset + w * h * 4 > m_size) return;
    g_BufferGraphics.write_surface(surface, m_data + offset);
}
