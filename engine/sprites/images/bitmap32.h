// CBitmap32: the 32-bit picture that run-time sprite frames and backgrounds
// keep and that textures are made from. width x height pixels, top row
// first, no padding; within a pixel byte 3 is alpha and bytes 0 to 2 the
// colour. Every producer writes red, green, blue in bytes 0, 1, 2 (decoded
// images, colour fills and gradients alike), so a bitmap uploads as RGBA.
//
// An invalid bitmap has no pixels and size 0 x 0; constructors that cannot
// take their source give one, and every operation leaves it unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object/sprite_hooks.h"

class TBitmap;

class CBitmap32 {
  public:
    CBitmap32() = default;
    virtual ~CBitmap32() = default;
    // Every pixel the colour word's red, green, blue and alpha 255; width and
    // height raised to at least 1.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    // Gradient kinds: 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse, 4
    // double horizontal, 5 double vertical; any other kind gives black. Opaque.
    CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);
    // From a TBitmap (null allowed): with keep_alpha the 32-bit rows byte for
    // byte; otherwise the first three bytes of each 24- or 32-bit pixel with
    // alpha 255. Then the background removed and edges smoothed as asked
    // (smoothing only after removal).
    CBitmap32(const TBitmap* bitmap, bool remove_background, bool smooth_edges, bool keep_alpha);
    // The rectangle (x, y, width, height) of the source; invalid unless it
    // lies wholly inside a valid source.
    CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
    CBitmap32(const CBitmap32& other) = default;
    CBitmap32& operator=(const CBitmap32& other) = default;

    // Width x height pixels (RGBA) copied as they are.
    static std::unique_ptr<CBitmap32> FromRGBA(const uint8_t* pixels, int32_t width, int32_t height);

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    size_t ByteSize() const { return m_pixels.size() * 4; }
    const uint32_t* Pixels() const { return m_pixels.data(); }
    uint32_t* Pixels() { return m_pixels.data(); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(m_pixels.data()); }
    uint32_t At(int32_t x, int32_t y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

    void Assign(const CBitmap32& other) { *this = other; }
    // A 32-bit TBitmap holding a copy of the pixels; null when invalid.
    std::unique_ptr<TBitmap> CreateTBitmap() const;

    // The smallest box holding every pixel with alpha above 0; {width - 1,
    // height - 1, 0, 0} when there is none, all zero when invalid or empty.
    IntRect GetOpaqueBounds() const;
    // Pixels of the bottom-left pixel's colour become transparent, then
    // bleed; nothing for an invalid or empty bitmap.
    void RemoveBackground();
    // Each transparent pixel, scanning rows top first, takes the colour of
    // its first opaque neighbour (left, right, above, below); alpha stays 0.
    void BleedIntoTransparent();
    // Each transparent pixel, in scan order, takes 32 of alpha from every
    // pixel of its 3 x 3 block whose alpha is at least 32.
    void SmoothEdges();
    // Over the common area, alpha := min(alpha, mean of the other's three
    // colour bytes).
    void SetAlphaFromBitmap(const CBitmap32* other);
    // Nearest-neighbour resampling to the new size (both at least 1).
    void Resize(int32_t width, int32_t height);

  private:
    void Allocate(int32_t width, int32_t height);

    bool m_valid = false;
    int32_t m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels;
};
