/*
 * Holds an image as 32-bit pixels with alpha in the top byte, and builds it from a plain colour, a
 * gradient, a TBitmap, a cut of another image or raw RGBA bytes. Allocate marks the object valid;
 * a constructor that refuses its input returns before that call, and the other methods then do
 * nothing or give an empty result. Background removal first clears the alpha of the key colour,
 * then recolours the cleared pixels along the edge, and smoothing afterwards lowers the alpha next
 * to them. The editing methods other than Resize change the pixels in place.
 */
#include "engine/sprites/images/bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/sprites/codec/image_codec.h"
#include "engine/sprites/images/bitmap.h"

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
// Alpha taken from a pixel for each transparent pixel around it, an eighth of the 256 steps.
constexpr uint32_t kSmoothStep = 32;

uint32_t Alpha(uint32_t pixel) {
    return pixel >> 24;
}

// Each colour channel c1 x (1 - t) + c2 x t, rounded half to even.
uint32_t Blend(uint32_t c1, uint32_t c2, double t) {
    uint32_t result = kAlphaMask;
    for (int shift = 0; shift < 24; shift += 8) {
        const double a = double((c1 >> shift) & 0xFF), b = double((c2 >> shift) & 0xFF);
        result |= (uint32_t(std::nearbyint(a * (1.0 - t) + b * t)) & 0xFF) << shift;
    }
    return result;
}

// Tells whether a pixel lies in the ellipse inset by i on each side. The first test also rejects
// all pixels once 2 x i reaches the width or height, so the radii below are never zero when
// divided by.
bool InEllipseRing(int32_t x, int32_t y, int32_t w, int32_t h, int32_t i) {
    if (x < i || x >= w - i || y < i || y >= h - i) return false;
    const double dx = x - w * 0.5, dy = y - h * 0.5;
    const double rx = (w - 2.0 * i) * 0.5, ry = (h - 2.0 * i) * 0.5;
    return dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0;
}

} // namespace

// Starts with all pixels transparent black. Callers bound the size first; nothing is checked here.
void CBitmap32::Allocate(int32_t width, int32_t height) {
    m_valid = true;
    m_width = width;
    m_height = height;
    m_pixels.assign(size_t(width) * size_t(height), 0);
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
    // Sizes below 1 become 1, so only a too large size leaves the bitmap invalid.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!ImageCodec_SizeAllowed(width, height)) return;
    Allocate(width, height);
    std::fill(m_pixels.begin(), m_pixels.end(), (colour & kColourMask) | kAlphaMask);
}

// For each kind except 3, works out a position t for the pixel and blends the two colours by it.
// Sizes are raised to at least 1, which keeps the divisions by w, h and half_min defined.
CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind) {
    const int32_t w = std::max(width, 1), h = std::max(height, 1);
    if (!ImageCodec_SizeAllowed(w, h)) return;
    Allocate(w, h);
    const double half_min = std::min(w, h) * 0.5;
    if (kind == 3) {
        // Rings shrink with i, so a pixel takes the colour of the last ring
        // that holds it: found by bisection over the nested rings.
        const int32_t rings = int32_t(std::ceil(half_min));
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint32_t& px = m_pixels[size_t(y) * size_t(w) + size_t(x)];
                px = Blend(colour1, colour1, 0.0);
                // Pixels outside the outermost ellipse, such as the corners, keep plain colour1.
                if (!InEllipseRing(x, y, w, h, 0)) continue;
                // Ring 0 is known to hold the pixel, and ring number rings is empty because its
                // inset reaches the half size. The loop keeps that bracket and ends on the last
                // ring that holds it. In a 4 x 4 image, pixel (2, 2) is in ring 1 but not 2, so t
                // = 1 / 2.
                int32_t inside = 0, outside = rings;
                while (outside - inside > 1) {
                    const int32_t mid = inside + (outside - inside) / 2;
                    (InEllipseRing(x, y, w, h, mid) ? inside : outside) = mid;
                }
                px = Blend(colour1, colour2, inside / half_min);
            }
        }
        return;
    }
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            double t = 0;
            switch (kind) {
            case 0:
                // The last column stops short of colour2: with w = 4, t runs 0, 0.25, 0.5, 0.75.
                t = double(x) / w;
                break;
            case 1:
                t = double(y) / h;
                break;
            case 2:
                // Distance to the nearest edge, so the colours form nested rectangles. In a 5 x 5
                // image the centre gives 2 / 2.5 = 0.8.
                t = std::min({x, w - 1 - x, y, h - 1 - y}) / half_min;
                break;
            case 4:
                // Mirrored left to right: with w = 4, t is 0, 0.5, 0.5, 0. Kind 5 does the same
                // from top to bottom.
                t = std::min(x, w - 1 - x) / (w * 0.5);
                break;
            case 5:
                t = std::min(y, h - 1 - y) / (h * 0.5);
                break;
            default:
                // An unknown kind gives opaque black, and the continue skips the blend.
                m_pixels[size_t(y) * size_t(w) + size_t(x)] = kAlphaMask;
                continue;
            }
            m_pixels[size_t(y) * size_t(w) + size_t(x)] = Blend(colour1, colour2, t);
        }
    }
}

CBitmap32::CBitmap32(const TBitmap* bitmap, bool remove_background, bool smooth_edges, bool keep_alpha) {
    if (bitmap == nullptr || bitmap->Pixels() == nullptr) return;
    const int32_t format = bitmap->GetPixelFormat();
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    // Keeping alpha needs a source that has an alpha byte, so 24-bit bitmaps are accepted only
    // without keep_alpha.
    const bool takes =
        keep_alpha ? format == kPixelFormat32Bit : format == kPixelFormat24Bit || format == kPixelFormat32Bit;
    if (!takes || !ImageCodec_SizeAllowed(w, h)) return;
    Allocate(w, h);
    const size_t bytes_per_pixel = format == kPixelFormat24Bit ? 3 : 4;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = bitmap->Pixels() + size_t(y) * size_t(bitmap->Stride());
        uint32_t* out = m_pixels.data() + size_t(y) * size_t(w);
        if (keep_alpha) {
            std::memcpy(out, in, size_t(w) * 4);
            continue;
        }
        // The first byte goes to the lowest bits, and the source's fourth byte, if there is one,
        // is ignored in favour of full alpha.
        for (int32_t x = 0; x < w; ++x, in += bytes_per_pixel)
            out[x] = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | kAlphaMask;
    }
    if (remove_background) {
        RemoveBackground();
        // Only useful after the background is gone, since smoothing works from transparent pixels.
        if (smooth_edges) SmoothEdges();
    }
}

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The sums are made in 64 bits so they cannot overflow. A cut must lie fully inside the
    // source: with a source width of 10, x = 8 and width 3 reach 11 and leave this bitmap invalid.
    // A zero width or height gives a valid, empty one.
    if (!source.m_valid || x < 0 || y < 0 || width < 0 || height < 0 || int64_t(x) + width > source.m_width ||
        int64_t(y) + height > source.m_height)
        return;
    Allocate(width, height);
    for (int32_t row = 0; row < height; ++row)
        std::copy_n(source.m_pixels.data() + size_t(y + row) * size_t(source.m_width) + size_t(x),
                    size_t(width), m_pixels.data() + size_t(row) * size_t(width));
}

// Never returns null: refused input gives an object without pixels, so callers have to check the
// bitmap, not the pointer.
std::unique_ptr<CBitmap32> CBitmap32::FromRGBA(const uint8_t* pixels, int32_t width, int32_t height) {
    auto bitmap = std::make_unique<CBitmap32>();
    if (pixels == nullptr || !ImageCodec_SizeAllowed(width, height)) return bitmap;
    bitmap->Allocate(width, height);
    std::memcpy(bitmap->m_pixels.data(), pixels, bitmap->ByteSize());
    return bitmap;
}

std::unique_ptr<TBitmap> CBitmap32::CreateTBitmap() const {
    if (!m_valid) return nullptr;
    std::vector<uint8_t> block = Bitmap_NewBlock(m_width, m_height, 32, ByteSize());
    std::memcpy(block.data() + kBitmapHeaderSize, m_pixels.data(), ByteSize());
    auto bitmap = TBitmap::Create();
    // Attach refuses a bitmap that already has a block or a block that is too short; a new bitmap
    // and a block sized from the same width and height avoid both.
    bitmap->Attach(std::move(block));
    return bitmap;
}

IntRect CBitmap32::GetOpaqueBounds() const {
    if (!m_valid || m_width == 0 || m_height == 0) return IntRect{};
    // Starts inverted so that the first visible pixel sets all four sides. Right and bottom are
    // inclusive: a lone pixel at (3, 4) gives 3, 4, 3, 4. With nothing visible in a 10 x 10 image
    // the result stays 9, 9, 0, 0.
    IntRect r{m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (Alpha(At(x, y)) == 0) continue;
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            r.right = std::max(r.right, x);
            r.bottom = std::max(r.bottom, y);
        }
    }
    return r;
}

void CBitmap32::RemoveBackground() {
    if (!m_valid || m_width == 0 || m_height == 0) return;
    // The bottom left pixel is the key. Its colour is cleared wherever it occurs, also inside the
    // picture, and alpha plays no part in the match.
    const uint32_t key = At(0, m_height - 1) & kColourMask;
    for (uint32_t& px : m_pixels)
        if ((px & kColourMask) == key) px &= kColourMask;
    BleedIntoTransparent();
}

// Gives each fully transparent pixel the colour of its first visible neighbour, in the order left,
// right, above, below. Alpha stays 0, so a pixel recoloured here never serves as a source for the
// next, and colour spreads by one pixel only.
void CBitmap32::BleedIntoTransparent() {
    if (!m_valid || m_width == 0 || m_height == 0) return;
    const size_t w = size_t(m_width);
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t& px = m_pixels[size_t(y) * w + size_t(x)];
            if (Alpha(px) != 0) continue;
            const uint32_t* neighbours[4] = {
                x > 0 ? &px - 1 : nullptr,
                x + 1 < m_width ? &px + 1 : nullptr,
                y > 0 ? &px - w : nullptr,
                y + 1 < m_height ? &px + w : nullptr,
            };
            for (const uint32_t* n : neighbours) {
                if (n == nullptr || Alpha(*n) == 0) continue;
                px = *n & kColourMask;
                break;
            }
        }
    }
}

// Each transparent pixel takes one step of alpha from the visible pixels in the 3 x 3 square
// around it, so the loss adds up: an opaque pixel with three transparent neighbours ends at 255 -
// 96 = 159.
void CBitmap32::SmoothEdges() {
    if (!m_valid || m_width == 0 || m_height == 0) return;
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (Alpha(At(x, y)) != 0) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
                    uint32_t& n = m_pixels[size_t(ny) * size_t(m_width) + size_t(nx)];
                    // The test keeps the subtraction from wrapping. An opaque pixel stops at 31
                    // after seven steps, so it never becomes transparent and cannot wear down its
                    // own neighbours later in the scan.
                    if (Alpha(n) >= kSmoothStep) n -= kSmoothStep << 24;
                }
            }
        }
    }
}

// Uses the other image's brightness as a mask over the area both share; pixels beyond it keep
// their alpha. The smaller value wins, so the mask can only make pixels more transparent: alpha
// 255 under colour 10, 20, 30 becomes 20.
void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other) {
    if (!m_valid || other == nullptr || !other->m_valid) return;
    const int32_t w = std::min(m_width, other->m_width), h = std::min(m_height, other->m_height);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t o = other->At(x, y);
            const uint32_t mean = ((o & 0xFF) + ((o >> 8) & 0xFF) + ((o >> 16) & 0xFF)) / 3;
            uint32_t& px = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
            px = (px & kColourMask) | std::min(Alpha(px), mean) << 24;
        }
    }
}

// Picks the nearest source pixel, rounding down, without mixing colours. A size that is not
// allowed leaves the image as it was, and a valid but empty source gives transparent pixels.
void CBitmap32::Resize(int32_t width, int32_t height) {
    if (!m_valid || (width == m_width && height == m_height)) return;
    if (!ImageCodec_SizeAllowed(width, height)) return;
    std::vector<uint32_t> resized(size_t(width) * size_t(height), 0);
    for (int32_t y = 0; y < height && !m_pixels.empty(); ++y) {
        const int64_t sy = int64_t(m_height) * y / height;
        for (int32_t x = 0; x < width; ++x) {
            // Multiplied before dividing, in 64 bits, to keep precision without overflow. From
            // width 4 to 2 the columns are 0 and 2; from 2 to 4 they are 0, 0, 1, 1. As x is below
            // width, the result is below m_width.
            const int64_t sx = int64_t(m_width) * x / width;
            resized[size_t(y) * size_t(width) + size_t(x)] =
                m_pixels[size_t(sy) * size_t(m_width) + size_t(sx)];
        }
    }
    m_pixels = std::move(resized);
    m_width = width;
    m_height = height;
}
