// The first frame of a GIF over giflib's record-level reader, so that only
// the first frame's raster is ever allocated and its size is checked first.
#include <algorithm>
#include <cstring>
#include <memory>

#include <gif_lib.h>

#include "engine/sprites/codec/image_codec.h"

namespace {

// Walks the GIF's records in order until the first image, remembering the transparent index from
// extensions on the way, then paints that frame onto a cleared canvas of the screen's size. giflib
// pulls its bytes through ReadFromBlock, whose cursor lives in a GifInput on the decoder's stack.
// Sizes are checked before the buffers that depend on them are allocated. The output is filled
// only after the raster has been read completely, so the failing paths leave it empty.
constexpr int kGraphicsControl = 0xF9;
// Lies outside 0 to 255, so it can never match a pixel's index.
constexpr int kNoTransparency = -1;

// Borrows the caller's bytes. cursor never passes size, which keeps the subtraction in
// ReadFromBlock from wrapping.
struct GifInput {
    const uint8_t* data;
    size_t size;
    size_t cursor;
};

// Gives at most what is left; giflib treats a short read as an error.
int ReadFromBlock(GifFileType* gif, GifByteType* out, int length) {
    auto* in = static_cast<GifInput*>(gif->UserData);
    // Must come before the cast below, where a negative length would turn into a huge one.
    if (length <= 0) return 0;
    const size_t n = std::min(size_t(length), in->size - in->cursor);
    std::memcpy(out, in->data + in->cursor, n);
    in->cursor += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        // The close status is dropped: the decode's result is already settled by then.
        DGifCloseFile(gif, &ignored);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

// Reads the extension blocks of one record; returns the transparent index a
// graphics-control block gives, or `transparent` unchanged.
bool ReadExtension(GifFileType* gif, int* transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    bool first = true;
    // Runs through all blocks, even those not needed, because the next record begins only after
    // the last one.
    while (block != nullptr) {
        // block[0] is the block's length; a graphics control block holds 4
        // bytes: flags, delay (2), transparent index.
        if (first && code == kGraphicsControl && block[0] == 4 && (block[1] & 1) != 0)
            *transparent = block[4];
        first = false;
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// Reads the current frame's raster (interlaced or not) into `raster`.
bool ReadRaster(GifFileType* gif, std::vector<uint8_t>* raster) {
    const GifImageDesc& d = gif->Image;
    const size_t width = size_t(d.Width);
    // Allocates without a check of its own; the caller must have passed the frame size through
    // ImageCodec_SizeAllowed.
    raster->assign(width * size_t(d.Height), 0);
    if (d.Interlace) {
        static constexpr int kOffsets[] = {0, 4, 2, 1};
        static constexpr int kJumps[] = {8, 8, 4, 2};
        // Interlaced rows arrive in four passes. For 10 rows the order is 0, 8, then 4, then 2, 6,
        // then 1, 3, 5, 7, 9, so each row is filled once.
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kOffsets[pass]; y < d.Height; y += kJumps[pass])
                if (DGifGetLine(gif, raster->data() + size_t(y) * width, d.Width) == GIF_ERROR) return false;
        return true;
    }
    for (int y = 0; y < d.Height; ++y)
        if (DGifGetLine(gif, raster->data() + size_t(y) * width, d.Width) == GIF_ERROR) return false;
    return true;
}

} // namespace

bool ImageCodec_DecodeGIF(const uint8_t* data, size_t size, DecodedImage* out, std::string* error) {
    *out = DecodedImage{};
    if (data == nullptr) return Fail(error, "no GIF data");
    GifInput input{data, size, 0};
    int status = 0;
    // giflib keeps the address of input, which is declared before the handle and so outlives it.
    GifHandle gif(DGifOpen(&input, ReadFromBlock, &status));
    if (!gif) return Fail(error, "not a GIF");
    if (!ImageCodec_SizeAllowed(gif->SWidth, gif->SHeight)) return Fail(error, "GIF screen too large");

    int transparent = kNoTransparency;
    std::vector<uint8_t> raster;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return Fail(error, "GIF data ends early");
        if (record == TERMINATE_RECORD_TYPE) return Fail(error, "GIF has no image");
        if (record == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif.get(), &transparent)) return Fail(error, "damaged GIF extension");
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Fail(error, "damaged GIF image descriptor");
        const GifImageDesc& d = gif->Image;
        // A negative offset would place pixels before the canvas. The frame may still reach past
        // the screen; the painting below clips it.
        if (d.Left < 0 || d.Top < 0 || !ImageCodec_SizeAllowed(d.Width, d.Height))
            return Fail(error, "GIF frame too large");
        if (!ReadRaster(gif.get(), &raster)) return Fail(error, "GIF data ends early");
        break;
    }

    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    const int32_t width = gif->SWidth, height = gif->SHeight;
    out->width = width;
    out->height = height;
    // Pixels the frame does not cover stay 0, thus fully transparent.
    out->rgba.assign(size_t(width) * size_t(height) * 4, 0);
    if (map == nullptr) return true;
    // On a screen 100 wide, a frame at 90 with width 20 is cut at 100 and paints 10 columns.
    const int32_t right = std::min<int32_t>(width, frame.Left + frame.Width);
    const int32_t bottom = std::min<int32_t>(height, frame.Top + frame.Height);
    for (int32_t y = frame.Top; y < bottom; ++y) {
        // Found anew for each row with the full frame width, so columns clipped on the right do
        // not shift the next row.
        const uint8_t* in = raster.data() + size_t(y - frame.Top) * size_t(frame.Width);
        uint8_t* px = out->rgba.data() + (size_t(y) * size_t(width) + size_t(frame.Left)) * 4;
        for (int32_t x = frame.Left; x < right; ++x, ++in, px += 4) {
            const int index = *in;
            // An index beyond the colour map keeps black, and is opaque unless it is the
            // transparent one.
            if (index < map->ColorCount) {
                px[0] = map->Colors[index].Red;
                px[1] = map->Colors[index].Green;
                px[2] = map->Colors[index].Blue;
            }
            px[3] = index == transparent ? 0 : 255;
        }
    }
    return true;
}
