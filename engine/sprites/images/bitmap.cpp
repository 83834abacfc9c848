/*
 * Keeps bitmaps as one byte block, header and pixels together, and converts BMP files into that
 * form. A block is made on the first GetScanLine, by reading a BMP, by adopting a ready one in
 * Attach, or by copying another bitmap's in Assign. An empty block means there is no image, even
 * when a size is set. The pixel offset, format, size and stride members must agree with the block,
 * so the loading paths set them together. BitmapLoader keeps a finished block and gives each new
 * bitmap its own copy.
 */
#include "engine/sprites/images/bitmap.h"

#include <cstring>

#include "engine/core/text/stream.h"
#include "engine/sprites/codec/image_codec.h"

namespace {

// Field offsets count from the block's start, two less than in a BMP file. ReadBMP uses the same
// constants by pointing just past "BM".
constexpr size_t kDataOffsetField = 8;
constexpr size_t kInfoSizeField = 12;
constexpr size_t kWidthField = 16;
constexpr size_t kHeightField = 20;
constexpr size_t kPlanesField = 24;
constexpr size_t kBitsField = 26;
constexpr size_t kCompressionField = 28;
constexpr size_t kPaletteStart = 52; // after the 40-byte information header
constexpr uint32_t kInfoHeaderSize = 40;

// Assembled byte by byte, so it needs no alignment and gives the same result on any byte order.
// The casts keep a top byte of 0x80 or more from shifting into an int's sign bit.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Needed beside PixelFormatFromBitCount, which turns an unknown count into the 32-bit format;
// ReadBMP wants to refuse it instead.
bool KnownBitCount(int32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

int32_t PixelFormatFromBitCount(int32_t bits) {
    switch (bits) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 15:
        return 4;
    case 16:
        return 5;
    case 24:
        return 6;
    default:
        return kPixelFormat32Bit;
    }
}

// Undoes PixelFormatFromBitCount for the seven known formats, so a block's bit count leads back to
// the same format in ReadHeader.
int32_t PixelFormat_BitCount(int32_t format) {
    static constexpr int32_t kBits[] = {0, 1, 4, 8, 15, 16, 24};
    return format >= 1 && format <= 6 ? kBits[format] : 32;
}

// Computed in 64 bits because four times a large 32-bit width does not fit in 32. Below 8 bits a
// partial last byte is dropped: 10 pixels at 1 bit give 10 / 8 = 1 byte.
int64_t PixelFormat_Stride(int32_t format, int32_t width) {
    const int64_t w = width;
    switch (format) {
    case 1:
        return w / 8;
    case 2:
        return w / 2;
    case 3:
        return w;
    case 4:
    case 5:
        return 2 * w;
    case 6:
        return 3 * w;
    default:
        return 4 * w;
    }
}

// The zeroed header leaves file size, reserved fields and compression at 0, and the resize clears
// the pixels. The caller must pass a pixel_bytes that matches size and bit count; it is not
// checked here.
std::vector<uint8_t> Bitmap_NewBlock(int32_t width, int32_t height, int32_t bits, size_t pixel_bytes) {
    uint8_t header[kBitmapHeaderSize] = {};
    Put32(header + kDataOffsetField, kBitmapMemoryDataOffset);
    Put32(header + kInfoSizeField, kInfoHeaderSize);
    Put32(header + kWidthField, uint32_t(width));
    Put32(header + kHeightField, uint32_t(height));
    Put16(header + kPlanesField, 1);
    Put16(header + kBitsField, uint16_t(bits));
    std::vector<uint8_t> block(header, header + kBitmapHeaderSize);
    block.resize(kBitmapHeaderSize + pixel_bytes, 0);
    return block;
}

// ---- TBitmap -----------------------------------------------------------------------------

void TBitmap::UpdateStride() {
    const int64_t stride = PixelFormat_Stride(m_format, m_width);
    // A stride that is not positive or does not fit in 32 bits is stored as 0.
    m_stride = stride > 0 && stride <= INT32_MAX ? int32_t(stride) : 0;
}

void TBitmap::SetWidth(int32_t width) {
    m_width = width;
    UpdateStride();
}

void TBitmap::SetHeight(int32_t height) {
    m_height = height;
    UpdateStride();
}

void TBitmap::SetPixelFormat(int32_t format) {
    m_format = format;
    UpdateStride();
}

// The block is allocated lazily, so size and format should be set before the first call. When no
// block can be made, row_pointer is set to null but stride is left as it was.
uint8_t* TBitmap::GetScanLine(int32_t row, uint8_t** row_pointer, int32_t* stride) {
    if (m_block.empty()) {
        if (m_width <= 0 || m_height <= 0 || !ImageCodec_SizeAllowed(m_width, m_height)) {
            if (row_pointer != nullptr) *row_pointer = nullptr;
            return nullptr;
        }
        m_block = Bitmap_NewBlock(m_width, m_height, PixelFormat_BitCount(m_format),
                                  size_t(m_stride) * size_t(m_height));
        m_pixelOffset = kBitmapHeaderSize;
    }
    uint8_t* pixels = m_block.data() + m_pixelOffset;
    if (stride != nullptr) *stride = m_stride;
    if (row_pointer != nullptr) {
        // Tests the block's real length as well as the height, since the height may have changed
        // after allocation. A 2 x 2 32-bit block has 52 + 16 = 68 bytes; after SetHeight(3), row 2
        // would end at 76 and gives null.
        const bool inside = row >= 0 && row < m_height &&
                            m_pixelOffset + size_t(m_stride) * (size_t(row) + 1) <= m_block.size();
        *row_pointer = inside ? pixels + size_t(m_stride) * size_t(row) : nullptr;
    }
    return pixels;
}

void TBitmap::FreeImage() {
    m_block.clear();
    // Clearing alone would keep the capacity, so this asks for the memory to be released too.
    m_block.shrink_to_fit();
    m_pixelOffset = 0;
}

// Members are written only after every check has passed, so a false result leaves them unchanged.
bool TBitmap::ReadHeader() {
    if (m_block.size() < kBitmapHeaderSize) return false;
    const uint32_t data_offset = U32(&m_block[kDataOffsetField]);
    const int32_t width = int32_t(U32(&m_block[kWidthField]));
    const int32_t height = int32_t(U32(&m_block[kHeightField]));
    const int32_t format = PixelFormatFromBitCount(U16(&m_block[kBitsField]));
    if (data_offset < 2 || width <= 0 || height <= 0) return false;
    const int64_t stride = PixelFormat_Stride(format, width);
    // The stored data offset counts from "BM", hence the 2 taken off. The sum fits in 64 bits even
    // for the largest 32-bit width and height.
    const uint64_t end = uint64_t(data_offset - 2) + uint64_t(stride) * uint64_t(height);
    if (end > m_block.size()) return false;
    m_width = width;
    m_height = height;
    m_format = format;
    m_stride = int32_t(stride);
    m_pixelOffset = data_offset - 2;
    return true;
}

// A source without a block, or of another IBitmap class, passes on its size only and this bitmap
// keeps its own format. Otherwise the block is copied and its header decides size, format and
// stride.
void TBitmap::Assign(const IBitmap& source) {
    FreeImage();
    m_width = source.GetWidth();
    m_height = source.GetHeight();
    const auto* other = dynamic_cast<const TBitmap*>(&source);
    if (other == nullptr || other->m_block.empty()) {
        UpdateStride();
        return;
    }
    m_block = other->m_block;
    if (!ReadHeader()) FreeImage();
}

// Treats the pixels as 32-bit whatever bit count the header holds. Zero sizes are accepted here,
// unlike in ReadHeader, so an empty picture can still be attached.
bool TBitmap::Attach(std::vector<uint8_t> block) {
    if (!m_block.empty() || block.size() < kBitmapHeaderSize) return false;
    const int32_t width = int32_t(U32(&block[kWidthField]));
    const int32_t height = int32_t(U32(&block[kHeightField]));
    if (width < 0 || height < 0 || kBitmapHeaderSize + uint64_t(width) * uint64_t(height) * 4 > block.size())
        return false;
    m_block = std::move(block);
    m_pixelOffset = kBitmapHeaderSize;
    m_width = width;
    m_height = height;
    m_format = kPixelFormat32Bit;
    m_stride = 4 * width;
    return true;
}

void TBitmap::LoadFromStream(CStream* stream) {
    FreeImage();
    if (stream == nullptr) return;
    const uint8_t* file = stream->GetMemory();
    const uint64_t size = stream->GetSize64();
    // The position only tells whether anything is left to read; parsing starts at byte 0 in any
    // case.
    if (file == nullptr || stream->GetPosition64() >= size) return;
    if (!ReadBMP(file, size_t(size))) FreeImage();
}

// The file's rows are padded to four bytes and stored bottom row first; the
// block keeps them unpadded, top row first. 8-bit files become 32-bit through
// their palette (blue, green, red, reserved entries), opaque.
bool TBitmap::ReadBMP(const uint8_t* file, size_t size) {
    if (size < 2 + kBitmapHeaderSize || file[0] != 'B' || file[1] != 'M') return false;
    const uint8_t* header = file + 2;
    const uint32_t data_offset = U32(header + kDataOffsetField);
    const int32_t width = int32_t(U32(header + kWidthField));
    const int32_t height = int32_t(U32(header + kHeightField));
    const int32_t bits = U16(header + kBitsField);
    if (U32(header + kCompressionField) != 0 || !KnownBitCount(bits)) return false;
    // The size test also refuses negative heights, which BMP uses for rows stored top first, so
    // the row flip below holds for each file that gets through.
    if (!ImageCodec_SizeAllowed(width, height) || data_offset < 2 + kBitmapHeaderSize) return false;
    const int32_t format = PixelFormatFromBitCount(bits);
    const size_t stride = size_t(PixelFormat_Stride(format, width));
    const size_t file_bits = bits == 15 ? 16 : size_t(bits); // 15-bit pixels take two bytes
    // Rounds the row up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes, of which the block keeps 9.
    const size_t padded = (file_bits * size_t(width) + 31) / 32 * 4;
    const size_t pixel_start = data_offset - 2;
    // Covers all the row reads below, so the loops need no checks of their own.
    if (uint64_t(data_offset) + uint64_t(padded) * uint64_t(height) > size) return false;

    const uint8_t* rows = file + data_offset;
    if (format == kPixelFormat8Bit) {
        m_block = Bitmap_NewBlock(width, height, 32, size_t(width) * size_t(height) * 4);
        std::memcpy(m_block.data(), header, kBitmapHeaderSize);
        // The copied header still describes the 8-bit file. Data offset and bit count are patched
        // to match the widened pixels, or ReadHeader would misread the block in a later Assign.
        Put32(m_block.data() + kDataOffsetField, kBitmapMemoryDataOffset);
        Put16(m_block.data() + kBitsField, 32);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = rows + size_t(height - 1 - y) * padded;
            uint8_t* out = m_block.data() + kBitmapHeaderSize + size_t(y) * size_t(width) * 4;
            for (int32_t x = 0; x < width; ++x, out += 4) {
                const size_t entry = kPaletteStart + size_t(in[x]) * 4;
                // An entry must end before the pixel data. With pixels at block offset 1076, index
                // 255 sits at 52 + 1020 = 1072 and just fits; an index past a shorter palette
                // leaves the colour bytes at 0.
                if (entry + 4 <= pixel_start) std::memcpy(out, header + entry, 3);
                out[3] = 255;
            }
        }
        m_format = kPixelFormat32Bit;
        m_width = width;
        m_height = height;
        m_stride = 4 * width;
        m_pixelOffset = kBitmapHeaderSize;
        return true;
    }

    // Everything up to the pixels is kept, palette or gap included, so the header's data offset
    // stays correct without patching.
    m_block.assign(header, header + pixel_start);
    m_block.resize(pixel_start + stride * size_t(height));
    // Turns the rows over: with height 3, block row 0 comes from file row 2.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(m_block.data() + pixel_start + size_t(y) * stride, rows + size_t(height - 1 - y) * padded,
                    stride);
    m_format = format;
    m_width = width;
    m_height = height;
    m_stride = int32_t(stride);
    m_pixelOffset = pixel_start;
    return true;
}

// ---- BitmapLoader ----------------------------------------------------------------------------

std::unique_ptr<TBitmap> BitmapLoader::CreateFrameBitmap(int32_t index) const {
    if (index < 0 || index >= GetFrameCount()) return nullptr;
    auto bitmap = TBitmap::Create();
    // Attach takes its block by value, so this passes a copy and the loader can serve further
    // calls.
    if (!bitmap->Attach(m_block)) return nullptr;
    return bitmap;
}

std::unique_ptr<IBitmapLoader> CreateBitmapLoader(const uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width < 0 || height < 0) return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    std::vector<uint8_t> block = Bitmap_NewBlock(width, height, 32, bytes);
    std::memcpy(block.data() + kBitmapHeaderSize, pixels, bytes);
    return std::make_unique<BitmapLoader>(std::move(block));
}
