// TBitmap: a general bitmap whose pixels sit in a block laid out as a BMP
// file image without its "BM" signature, in one of seven pixel formats, rows
// top first and unpadded. BitmapLoader holds one decoded 32-bit image and
// hands out TBitmap copies of it.
//
// Block layout (little-endian, offsets from the block's start): 0 file size,
// 4 reserved, 8 data offset (counted from the "BM" two bytes before the
// block), 12 information-header size 40, 16 width, 20 height, 24 planes 1,
// 26 bits per pixel, 28 compression 0, 32..51 sizes and colour counts, then a
// palette (8-bit files) and the pixel rows. A block built in memory has its
// pixels at offset 52 and data offset 54.
//
// The bytes of a pixel stay in the order their producer wrote them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CStream;

// Pixel formats and their bits per pixel: 1 -> 1, 2 -> 4, 3 -> 8, 4 -> 15,
// 5 -> 16, 6 -> 24, 7 (and any other value) -> 32.
constexpr int32_t kPixelFormat1Bit = 1;
constexpr int32_t kPixelFormat8Bit = 3;
constexpr int32_t kPixelFormat24Bit = 6;
constexpr int32_t kPixelFormat32Bit = 7;

constexpr size_t kBitmapHeaderSize = 52;
constexpr uint32_t kBitmapMemoryDataOffset = 54;

// 1, 4, 8, 15, 16, 24, 32 give formats 1 to 7; any other count gives 7.
int32_t PixelFormatFromBitCount(int32_t bits);
int32_t PixelFormat_BitCount(int32_t format);
// Bytes per row of `width` pixels, rows unpadded, division truncating.
int64_t PixelFormat_Stride(int32_t format, int32_t width);

class IBitmap {
  public:
    virtual ~IBitmap() = default;
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetPixelFormat(int32_t format) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    virtual uint8_t* GetScanLine(int32_t row, uint8_t** row_pointer, int32_t* stride) = 0;
    virtual void Unlock(uint8_t* pixels) = 0;
    virtual void Assign(const IBitmap& source) = 0;
    virtual void FreeImage() = 0;
    virtual uint32_t GetUserData() const = 0;
    virtual bool Attach(std::vector<uint8_t> block) = 0;
};

class TBitmap : public IBitmap {
  public:
    static std::unique_ptr<TBitmap> Create() { return std::make_unique<TBitmap>(); }

    // Reads a BMP file from the stream's start. Anything that is not a BMP
    // this reader takes (no "BM", a header or rows outside the data, a
    // negative or zero size, compression, an unknown bit count) leaves the
    // bitmap without a block.
    void LoadFromStream(CStream* stream) override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return m_height; }
    void SetPixelFormat(int32_t format) override;
    int32_t GetPixelFormat() const override { return m_format; }
    // On first use allocates a cleared block for the size and format set at
    // that moment (a later change does not reallocate). Gives the pixel
    // start, the row's start (null for a row outside the bitmap) and the
    // stride; null when no block can be made for that size.
    uint8_t* GetScanLine(int32_t row, uint8_t** row_pointer, int32_t* stride) override;
    void Unlock(uint8_t*) override {}
    void Assign(const IBitmap& source) override;
    // Frees the block; width, height and format stay.
    void FreeImage() override;
    uint32_t GetUserData() const override { return m_userData; }
    // Adopts a block built in memory (32 bits per pixel); false, keeping
    // nothing, when the bitmap already has a block or the block is shorter
    // than its header says.
    bool Attach(std::vector<uint8_t> block) override;

    const std::vector<uint8_t>& Block() const { return m_block; }
    int32_t Stride() const { return m_stride; }
    // The pixel rows, or null without a block.
    const uint8_t* Pixels() const { return m_block.empty() ? nullptr : m_block.data() + m_pixelOffset; }

  private:
    void UpdateStride();
    // Takes size, format and pixel position from the block's header; false
    // when the header does not describe rows inside the block.
    bool ReadHeader();
    bool ReadBMP(const uint8_t* file, size_t size);

    std::vector<uint8_t> m_block;
    uint32_t m_userData = 0;
    size_t m_pixelOffset = 0;
    int32_t m_format = kPixelFormat32Bit;
    int32_t m_width = 0, m_height = 0;
    int32_t m_stride = 0;
};

// A header of a block built in memory, followed by room for the pixels.
std::vector<uint8_t> Bitmap_NewBlock(int32_t width, int32_t height, int32_t bits, size_t pixel_bytes);

class IBitmapLoader {
  public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsMultiFrame() const = 0;
    virtual int32_t GetFrameCount() const = 0;
    // A new bitmap of frame `index`, null when the index is not below the
    // frame count.
    virtual std::unique_ptr<TBitmap> CreateFrameBitmap(int32_t index) const = 0;
};

// One 32-bit image: not multi-frame, one frame, which is the whole picture.
class BitmapLoader : public IBitmapLoader {
  public:
    explicit BitmapLoader(std::vector<uint8_t> block) : m_block(std::move(block)) {}
    bool IsMultiFrame() const override { return false; }
    int32_t GetFrameCount() const override { return 1; }
    std::unique_ptr<TBitmap> CreateFrameBitmap(int32_t index) const override;

  private:
    std::vector<uint8_t> m_block;
};

// Wraps a copy of width x height 32-bit pixels; the caller keeps its buffer.
std::unique_ptr<IBitmapLoader> CreateBitmapLoader(const uint8_t* pixels, int32_t width, int32_t height);
