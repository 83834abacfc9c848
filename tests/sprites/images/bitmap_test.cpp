// TBitmap and BitmapLoader: scan-line blocks, assignment, attaching, BMP
// files (valid, palette, damaged) and loader frames.
#include <gtest/gtest.h>

#include "engine/core/text/stream.h"
#include "engine/sprites/images/bitmap.h"
#include "tests/sprites/support/image_fixtures.h"

using fixtures::Bytes;

namespace {

// Loads a bitmap from bytes in memory. Empty input skips the write but still reaches
// LoadFromStream, which is how the "empty" case below is tested.
void LoadBmp(TBitmap* bitmap, const Bytes& file) {
    CStream stream;
    if (!file.empty()) stream.Write(file.data(), int64_t(file.size()));
    // Writing leaves the position at the end, so without this the loader would find nothing to
    // read.
    stream.SetPosition(0);
    bitmap->LoadFromStream(&stream);
}

TEST(TBitmapTest, StrideFollowsFormatAndWidth) {
    struct Case {
        int32_t format, width, stride;
    };
    // Rows are not padded to four bytes: 5 pixels take 15 bytes in format 6 and 20 in formats 7
    // and 9. Formats 1 and 2 pack several pixels to a byte and count whole bytes, so 17 pixels at
    // 1 bit give 2.
    const Case cases[] = {{1, 17, 2}, {2, 9, 4},  {3, 5, 5},  {4, 5, 10},
                          {5, 5, 10}, {6, 5, 15}, {7, 5, 20}, {9, 5, 20}};
    for (const Case& c : cases) {
        TBitmap b;
        b.SetPixelFormat(c.format);
        b.SetWidth(c.width);
        EXPECT_EQ(b.Stride(), c.stride) << c.format;
    }
    // The two lists are read in pairs. The last two counts, 2 and 0, match no format and fall back
    // to 7, the same as 32 bits.
    const int32_t bits[] = {1, 4, 8, 15, 16, 24, 32, 2, 0};
    const int32_t formats[] = {1, 2, 3, 4, 5, 6, 7, 7, 7};
    for (size_t i = 0; i < std::size(bits); ++i)
        EXPECT_EQ(PixelFormatFromBitCount(bits[i]), formats[i]) << bits[i];
}

TEST(TBitmapTest, ScanLineAllocatesAClearedBlockOnceAndFreeImageKeepsTheSize) {
    TBitmap b;
    b.SetPixelFormat(kPixelFormat24Bit);
    b.SetWidth(3);
    b.SetHeight(2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // The first request allocates the block from the size set so far: 2 rows of 3 * 3 = 9 bytes,
    // 18 after the header. It returns the start of the pixels, while row receives the requested
    // line, here 9 bytes further on.
    uint8_t* pixels = b.GetScanLine(1, &row, &stride);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(stride, 9);
    EXPECT_EQ(row, pixels + 9);
    EXPECT_EQ(b.Block().size(), kBitmapHeaderSize + 18);
    // A marker, so that the check after FreeImage can tell a new block from the old one.
    row[0] = 77;
    // A later size change does not reallocate.
    b.SetHeight(5);
    EXPECT_EQ(b.GetScanLine(0, nullptr, nullptr), pixels);
    // Row 4 would start at byte 36 of a block still holding 18, so row is set to null although the
    // pixel pointer is returned. Callers must check the row itself.
    EXPECT_EQ(b.GetScanLine(4, &row, nullptr), pixels);
    EXPECT_EQ(row, nullptr); // outside the block
    b.FreeImage();
    EXPECT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(b.GetHeight(), 5);
    EXPECT_EQ(b.GetPixelFormat(), kPixelFormat24Bit);
    // This allocates again, now for the 5 rows set earlier.
    b.GetScanLine(1, &row, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0], 0); // fresh and cleared
    EXPECT_EQ(b.GetUserData(), 0u);
}

TEST(TBitmapTest, AssignCopiesTheBlock) {
    TBitmap a;
    a.SetWidth(2);
    a.SetHeight(2);
    uint8_t* row = nullptr;
    a.GetScanLine(1, &row, nullptr);
    // No format was set, and a width of 2 gives a stride of 8, so byte 4 of row 1 is byte 8 + 4 =
    // 12 of the pixels, checked in the copy below.
    row[4] = 42;
    TBitmap b;
    b.Assign(a);
    EXPECT_EQ(b.GetWidth(), 2);
    EXPECT_EQ(b.Stride(), 8);
    ASSERT_NE(b.Pixels(), nullptr);
    EXPECT_EQ(b.Pixels()[12], 42);
    EXPECT_NE(b.Pixels(), a.Pixels());
    TBitmap empty;
    // Assigning a bitmap without a block drops the one held before.
    b.Assign(empty);
    EXPECT_EQ(b.Pixels(), nullptr);
}

TEST(TBitmapTest, ReadsBmpFilesTopRowFirst) {
    // 24-bit, 2 x 2, rows padded to 8 bytes in the file.
    const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    TBitmap b;
    LoadBmp(&b, fixtures::BuildBmp(2, 2, 24, rows));
    ASSERT_NE(b.Pixels(), nullptr);
    EXPECT_EQ(b.GetPixelFormat(), kPixelFormat24Bit);
    // In memory a row takes 2 * 3 = 6 bytes, so the 12 bytes match only if the file's padding has
    // been left out.
    EXPECT_EQ(Bytes(b.Pixels(), b.Pixels() + 12), rows);

    // 8-bit through the palette: blue, green, red, reserved entries.
    const Bytes palette = {10, 20, 30, 0, 40, 50, 60, 0};
    // Indices 1, 0, 1 pick the second, first and second palette entries. The result is widened to
    // 32 bits, with alpha 255 in place of the reserved 0.
    LoadBmp(&b, fixtures::BuildBmp(3, 1, 8, {1, 0, 1}, palette));
    ASSERT_NE(b.Pixels(), nullptr);
    EXPECT_EQ(b.GetPixelFormat(), kPixelFormat32Bit);
    EXPECT_EQ(Bytes(b.Pixels(), b.Pixels() + 12), (Bytes{40, 50, 60, 255, 10, 20, 30, 255, 40, 50, 60, 255}));
}

TEST(TBitmapTest, RefusesBmpFilesItCannotRead) {
    const Bytes good = fixtures::BuildBmp(4, 4, 24, Bytes(48, 1));
    // Overwrites consecutive bytes in a copy, so each case damages one field and leaves the good
    // file intact.
    const auto patch = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        for (uint8_t v : bytes)
            b[at++] = v;
        return b;
    };
    struct Case {
        const char* name;
        Bytes data;
    };
    // Header fields are little-endian: FC FF FF FF as the height is -4, and 00 00 01 00 as the
    // width is 65536.
    const Case cases[] = {
        {"empty", {}},
        {"not BM", patch(0, {'B', 'N'})},
        {"truncated rows", Bytes(good.begin(), good.end() - 1)},
        {"header only", Bytes(good.begin(), good.begin() + 20)},
        {"negative height", patch(22, {0xFC, 0xFF, 0xFF, 0xFF})},
        {"huge width", patch(18, {0x00, 0x00, 0x01, 0x00})},
        {"compressed", patch(30, {1})},
        {"two bits per pixel", patch(28, {2})},
        {"data offset past the end", patch(10, {0xFF, 0xFF, 0, 0})},
    };
    for (const Case& c : cases) {
        // A fresh bitmap for each case, so null pixels cannot be left over from another load.
        TBitmap b;
        LoadBmp(&b, c.data);
        EXPECT_EQ(b.Pixels(), nullptr) << c.name;
    }
    // A palette index beyond the palette reads as opaque black.
    TBitmap b;
    // The palette has one entry, so index 200 lies far outside it, yet the load still succeeds.
    LoadBmp(&b, fixtures::BuildBmp(1, 1, 8, {200}, {1, 2, 3, 0}));
    ASSERT_NE(b.Pixels(), nullptr);
    EXPECT_EQ(Bytes(b.Pixels(), b.Pixels() + 4), (Bytes{0, 0, 0, 255}));
}

TEST(BitmapLoaderTest, OneFrameCopiedWhole) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    auto loader = CreateBitmapLoader(pixels.data(), 2, 1);
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->IsMultiFrame());
    EXPECT_EQ(loader->GetFrameCount(), 1);
    auto frame = loader->CreateFrameBitmap(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 2);
    EXPECT_EQ(frame->GetHeight(), 1);
    EXPECT_EQ(frame->GetPixelFormat(), kPixelFormat32Bit);
    EXPECT_EQ(Bytes(frame->Pixels(), frame->Pixels() + 8), pixels);
    EXPECT_EQ(frame->Block().size(), kBitmapHeaderSize + 8);
    // With one frame only index 0 is valid; an index on either side gives null.
    EXPECT_EQ(loader->CreateFrameBitmap(1), nullptr);
    EXPECT_EQ(loader->CreateFrameBitmap(-1), nullptr);
}

} // namespace
