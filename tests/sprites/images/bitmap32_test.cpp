// CBitmap32: fills, gradients, copies, background removal, bleeding,
// smoothing, alpha from another bitmap, opaque bounds and resizing.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sprites/images/bitmap.h"
#include "engine/sprites/images/bitmap32.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

CBitmap32 FromPixels(int32_t w, int32_t h, const std::vector<uint32_t>& px) {
    return *CBitmap32::FromRGBA(reinterpret_cast<const uint8_t*>(px.data()), w, h);
}

std::vector<uint32_t> PixelsOf(const CBitmap32& b) {
    return std::vector<uint32_t>(b.Pixels(), b.Pixels() + size_t(b.GetWidth()) * size_t(b.GetHeight()));
}

TEST(CBitmap32Test, ColourFillIsRedFirstAndAtLeastOnePixel) {
    const CBitmap32 b(0, 0, 0x00332211);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.GetHeight(), 1);
    EXPECT_EQ(b.Bytes()[0], 0x11); // red
    EXPECT_EQ(b.Bytes()[2], 0x33); // blue
    EXPECT_EQ(b.Bytes()[3], 0xFF);
}

TEST(CBitmap32Test, GradientsBlendByKind) {
    // Horizontal black to white over 4 columns: t = 0, .25, .5, .75.
    const CBitmap32 h(4, 1, 0x000000, 0xFFFFFF, 0);
    EXPECT_EQ(PixelsOf(h), (std::vector<uint32_t>{Rgba(0, 0, 0, 255), Rgba(64, 64, 64, 255),
                                                  Rgba(128, 128, 128, 255), Rgba(191, 191, 191, 255)}));
    // Vertical from red to blue over 2 rows.
    const CBitmap32 v(1, 2, 0x0000FF, 0xFF0000, 1);
    EXPECT_EQ(PixelsOf(v), (std::vector<uint32_t>{Rgba(255, 0, 0, 255), Rgba(128, 0, 128, 255)}));
    // Double horizontal: edges at c1, middle towards c2.
    const CBitmap32 d(4, 1, 0x000000, 0x0000FF, 4);
    EXPECT_EQ(PixelsOf(d), (std::vector<uint32_t>{Rgba(0, 0, 0, 255), Rgba(128, 0, 0, 255),
                                                  Rgba(128, 0, 0, 255), Rgba(0, 0, 0, 255)}));
    // Rectangle: the border is c1, the centre of a 3 x 3 t = 1 / 1.5.
    const CBitmap32 r(3, 3, 0x000000, 0x0000FF, 2);
    EXPECT_EQ(r.At(0, 0), Rgba(0, 0, 0, 255));
    EXPECT_EQ(r.At(1, 1), Rgba(170, 0, 0, 255));
    // Ellipse: the corners stay c1, the centre takes the innermost ring.
    const CBitmap32 e(8, 8, 0x000000, 0x0000FF, 3);
    EXPECT_EQ(e.At(0, 0), Rgba(0, 0, 0, 255));
    EXPECT_EQ(e.At(4, 4), Rgba(191, 0, 0, 255)); // ring 3 of 4
    EXPECT_EQ(e.At(4, 0), Rgba(0, 0, 0, 255));   // ring 0 only
    // An unknown kind is black.
    const CBitmap32 k(2, 1, 0xFFFFFF, 0xFFFFFF, 9);
    EXPECT_EQ(k.At(1, 0), Rgba(0, 0, 0, 255));
}

TEST(CBitmap32Test, EllipseMatchesRingByRingPainting) {
    // The bisection over nested rings gives what painting every ring in turn
    // gives, on odd and even sizes.
    for (auto [w, h] : {std::pair{7, 5}, std::pair{6, 9}, std::pair{1, 4}}) {
        const CBitmap32 e(w, h, 0x000000, 0xFFFFFF, 3);
        const double half = std::min(w, h) * 0.5;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                double t = 0;
                for (int i = 0; i < half; ++i) {
                    if (x < i || x >= w - i || y < i || y >= h - i) continue;
                    const double dx = x - w * 0.5, dy = y - h * 0.5;
                    const double rx = (w - 2.0 * i) * 0.5, ry = (h - 2.0 * i) * 0.5;
                    if (dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0) t = i / half;
                }
                const uint32_t c = uint32_t(std::nearbyint(255 * t));
                EXPECT_EQ(e.At(x, y), Rgba(c, c, c, 255)) << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
}

TEST(CBitmap32Test, FromTBitmapOpaqueOrKeepingAlpha) {
    TBitmap t24;
    t24.SetPixelFormat(kPixelFormat24Bit);
    t24.SetWidth(1);
    t24.SetHeight(1);
    uint8_t* row = nullptr;
    t24.GetScanLine(0, &row, nullptr);
    row[0] = 1, row[1] = 2, row[2] = 3;
    const CBitmap32 opaque(&t24, false, false, false);
    EXPECT_EQ(opaque.At(0, 0), Rgba(1, 2, 3, 255));
    EXPECT_FALSE(CBitmap32(&t24, false, false, true).IsValid()); // keeping alpha needs 32 bits

    const CBitmap32 source = FromPixels(1, 1, {Rgba(9, 8, 7, 6)});
    const auto t32 = source.CreateTBitmap();
    EXPECT_EQ(CBitmap32(t32.get(), false, false, true).At(0, 0), Rgba(9, 8, 7, 6));
    EXPECT_EQ(CBitmap32(t32.get(), false, false, false).At(0, 0), Rgba(9, 8, 7, 255));
    EXPECT_FALSE(CBitmap32(nullptr, false, false, false).IsValid());
    TBitmap t8;
    t8.SetPixelFormat(kPixelFormat8Bit);
    t8.SetWidth(1);
    t8.SetHeight(1);
    t8.GetScanLine(0, nullptr, nullptr);
    EXPECT_FALSE(CBitmap32(&t8, false, false, false).IsValid());
}

TEST(CBitmap32Test, PartMustLieInsideTheSource) {
    const CBitmap32 s = FromPixels(3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(PixelsOf(CBitmap32(s, 1, 0, 2, 2)), (std::vector<uint32_t>{2, 3, 5, 6}));
    EXPECT_FALSE(CBitmap32(s, 2, 0, 2, 1).IsValid());
    EXPECT_FALSE(CBitmap32(s, 0, 1, 1, 2).IsValid());
    EXPECT_FALSE(CBitmap32(CBitmap32(), 0, 0, 1, 1).IsValid());
}

TEST(CBitmap32Test, RemovingTheBackgroundKeysOnTheBottomLeftAndBleeds) {
    // The bottom-left pixel is the only one of its colour: it alone turns
    // transparent and takes its left-right-above-below neighbour's colour.
    const uint32_t a = Rgba(10, 0, 0, 255), b = Rgba(0, 20, 0, 255), key = Rgba(1, 1, 1, 255);
    CBitmap32 bm = FromPixels(2, 2, {a, a, key, b});
    bm.RemoveBackground();
    EXPECT_EQ(bm.At(0, 1), Rgba(0, 20, 0, 0)); // right neighbour first
    EXPECT_EQ(bm.At(1, 1), b);
    EXPECT_EQ(bm.At(0, 0), a);

    // A bled pixel keeps alpha 0 and never serves as a neighbour.
    CBitmap32 row = FromPixels(3, 1, {Rgba(5, 5, 5, 0), Rgba(6, 6, 6, 0), Rgba(7, 7, 7, 255)});
    row.BleedIntoTransparent();
    EXPECT_EQ(row.At(0, 0), Rgba(5, 5, 5, 0));
    EXPECT_EQ(row.At(1, 0), Rgba(7, 7, 7, 0));
}

TEST(CBitmap32Test, SmoothingTakes32PerTransparentNeighbour) {
    const uint32_t o = Rgba(1, 2, 3, 255);
    CBitmap32 bm = FromPixels(3, 3, {o, o, o, o, Rgba(1, 2, 3, 0), o, o, o, o});
    bm.SmoothEdges();
    for (int i = 0; i < 9; ++i) {
        if (i == 4) continue;
        EXPECT_EQ(bm.Pixels()[i] >> 24, 223u) << i;
    }
    EXPECT_EQ(bm.Pixels()[4] >> 24, 0u);

    // A pixel between two transparent ones loses 64; one below 32 keeps its
    // alpha.
    CBitmap32 pair = FromPixels(4, 1, {Rgba(0, 0, 0, 0), o, Rgba(0, 0, 0, 0), Rgba(0, 0, 0, 20)});
    pair.SmoothEdges();
    EXPECT_EQ(pair.At(1, 0) >> 24, 191u);
    EXPECT_EQ(pair.At(3, 0) >> 24, 20u);
}

TEST(CBitmap32Test, AlphaFromAnotherBitmapOverTheCommonArea) {
    CBitmap32 bm(3, 2, 0xFFFFFF);
    const CBitmap32 mask = FromPixels(2, 1, {Rgba(30, 60, 90, 255), Rgba(255, 255, 255, 0)});
    bm.SetAlphaFromBitmap(&mask);
    EXPECT_EQ(bm.At(0, 0) >> 24, 60u);
    EXPECT_EQ(bm.At(1, 0) >> 24, 255u);
    EXPECT_EQ(bm.At(2, 0) >> 24, 255u);
    EXPECT_EQ(bm.At(0, 1) >> 24, 255u);
    EXPECT_EQ(bm.At(0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(CBitmap32Test, OpaqueBounds) {
    EXPECT_EQ(FromPixels(10, 8, std::vector<uint32_t>(80, Rgba(9, 9, 9, 0))).GetOpaqueBounds(),
              (IntRect{9, 7, 0, 0}));
    std::vector<uint32_t> px(80, 0);
    px[2 * 10 + 3] = Rgba(0, 0, 0, 1);
    px[5 * 10 + 7] = Rgba(0, 0, 0, 255);
    EXPECT_EQ(FromPixels(10, 8, px).GetOpaqueBounds(), (IntRect{3, 2, 7, 5}));
    EXPECT_EQ(CBitmap32().GetOpaqueBounds(), (IntRect{0, 0, 0, 0}));
}

TEST(CBitmap32Test, ResizeByNearestNeighbour) {
    CBitmap32 bm = FromPixels(2, 2, {1, 2, 3, 4});
    bm.Resize(4, 4);
    EXPECT_EQ(PixelsOf(bm), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    bm.Resize(4, 4);
    EXPECT_EQ(bm.At(3, 3), 4u);
    bm.Resize(1, 2);
    EXPECT_EQ(PixelsOf(bm), (std::vector<uint32_t>{1, 3}));
}

} // namespace
