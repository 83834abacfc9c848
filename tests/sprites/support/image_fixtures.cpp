/*
 * Encodes tiny pictures into byte vectors that image decoders can read. PNG and BMP files are laid
 * out by hand, byte order, padding and checksums included, with zlib supplying only compression
 * and CRCs, while GIF and JPEG data comes from giflib and libjpeg. The PNG editing functions work
 * on finished files: one finds a chunk, another rewrites its CRC, and the size change uses both.
 * No state is kept between calls, and pixel buffers must hold every row their dimensions imply,
 * because the row copies do not check lengths.
 */
#include "tests/sprites/support/image_fixtures.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <zlib.h>

#include "engine/sprites/codec/image_codec.h"

namespace fixtures {

namespace {

// Most significant byte first, as PNG stores lengths, sizes and CRCs: 0x0102 becomes 00 00 01 02.
void PutBE(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// Least significant byte first, as BMP stores its header fields: 54 becomes 36 00 00 00 in hex.
void PutLE32(Bytes& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(v >> shift));
}
void PutLE16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The length field counts the data alone, but the CRC covers type and data, so the start is noted
// after the length is written. Exactly four characters of the type are read.
void Chunk(Bytes& png, const char* type, const Bytes& data) {
    PutBE(png, uint32_t(data.size()));
    const size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBE(png, uint32_t(crc32(0, png.data() + at, uInt(4 + data.size()))));
}

// The table is indexed by colour type, which must lie between 0 and 6; types 1 and 5, undefined in
// PNG, give 0. RGB at 16 bits gives 3 * 16 = 48.
size_t BitsPerPixel(const PngPicture& s) {
    static const int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    return size_t(kChannels[s.colour_type]) * s.bit_depth;
}

// Filter byte 0 before every row; Adam7 passes each taken from the full rows.
Bytes FilteredRows(const PngPicture& s) {
    const size_t bpp = BitsPerPixel(s);
    // Rows start on a byte boundary, so a partial byte counts as whole: 10 pixels of 1 bit take
    // (10 + 7) / 8 = 2 bytes.
    const size_t row_bytes = (bpp * s.width + 7) / 8;
    Bytes out;
    if (!s.interlaced) {
        for (uint32_t y = 0; y < s.height; ++y) {
            out.push_back(0);
            out.insert(out.end(), s.rows.begin() + y * row_bytes, s.rows.begin() + (y + 1) * row_bytes);
        }
        return out;
    }
    // The passes below pick out single pixels by copying bytes; pixels smaller than a byte would
    // have to be repacked bit by bit.
    if (bpp % 8 != 0) throw std::runtime_error("interlaced fixtures need whole bytes per pixel");
    const size_t px = bpp / 8;
    // Start and step of each pass in x and y. In an 8 x 8 picture pass 0 takes only pixel (0, 0)
    // and pass 1 only (4, 0).
    static const int kX0[] = {0, 4, 0, 2, 0, 1, 0}, kY0[] = {0, 0, 4, 0, 2, 0, 1};
    static const int kDx[] = {8, 8, 4, 4, 2, 2, 1}, kDy[] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < 7; ++pass) {
        // A pass without columns must not leave filter bytes behind: at width 4, pass 1 starts at
        // x = 4 and is skipped. A pass without rows needs no check, as its loop never runs.
        if (uint32_t(kX0[pass]) >= s.width) continue;
        for (uint32_t y = kY0[pass]; y < s.height; y += kDy[pass]) {
            out.push_back(0);
            for (uint32_t x = kX0[pass]; x < s.width; x += kDx[pass])
                out.insert(out.end(), s.rows.begin() + y * row_bytes + x * px,
                           s.rows.begin() + y * row_bytes + (x + 1) * px);
        }
    }
    return out;
}

} // namespace

// Chunks follow the order PNG demands: IHDR first, PLTE before tRNS, both before the image data,
// IEND last. All the compressed rows go into a single IDAT.
Bytes BuildPng(const PngPicture& s) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBE(ihdr, s.width);
    PutBE(ihdr, s.height);
    ihdr.push_back(s.bit_depth);
    ihdr.push_back(s.colour_type);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(s.interlaced ? 1 : 0);
    Chunk(png, "IHDR", ihdr);
    if (!s.palette.empty()) Chunk(png, "PLTE", s.palette);
    if (!s.trns.empty()) Chunk(png, "tRNS", s.trns);
    const Bytes raw = FilteredRows(s);
    // The bound is the worst case; compress2 replaces it with the size really used, and the buffer
    // is then cut to that.
    uLongf packed_size = compressBound(uLong(raw.size()));
    Bytes packed(packed_size);
    compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 9);
    packed.resize(packed_size);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return png;
}

Bytes RgbaPng(uint32_t width, uint32_t height, const Bytes& rgba) {
    Bytes png;
    std::string error;
    ImageCodec_EncodePNG(rgba.data(), int32_t(width), int32_t(height), &png, &error);
    return png;
}

// The walk starts after the 8-byte signature, so 0 can never be a real chunk offset. Each step
// adds 12 for length, type and CRC: IHDR at 8 with 13 data bytes puts the next chunk at 33.
size_t FindChunk(const Bytes& png, const char* type) {
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
        at += 12 + length;
    }
    return 0;
}

// The chunk's own length field decides which bytes are summed and where the CRC goes, so it must
// be right beforehand.
void FixCrc(Bytes& png, size_t chunk) {
    const uint32_t length =
        uint32_t(png[chunk]) << 24 | png[chunk + 1] << 16 | png[chunk + 2] << 8 | png[chunk + 3];
    const uint32_t crc = uint32_t(crc32(0, &png[chunk + 4], uInt(4 + length)));
    for (int i = 0; i < 4; ++i)
        png[chunk + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
}

// Works on its own copy, leaving the caller's picture alone. The compressed rows stay as they
// were, so the header can claim a size the data does not have.
Bytes WithPngSize(Bytes png, uint32_t width, uint32_t height) {
    const size_t ihdr = FindChunk(png, "IHDR");
    for (int i = 0; i < 4; ++i) {
        png[ihdr + 8 + size_t(i)] = uint8_t(width >> (24 - 8 * i));
        png[ihdr + 12 + size_t(i)] = uint8_t(height >> (24 - 8 * i));
    }
    FixCrc(png, ihdr);
    return png;
}

namespace {

// giflib hands back the vector given to EGifOpen as UserData; returning the full length reports a
// complete write.
int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// GIF colour tables hold a power of two of entries, so three colours get a table of four. The
// caller frees the map.
ColorMapObject* MakeMap(const Bytes& rgb) {
    int count = 2;
    while (count < int(rgb.size() / 3))
        count *= 2;
    ColorMapObject* map = GifMakeMapObject(count, nullptr);
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        map->Colors[i] = GifColorType{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return map;
}

} // namespace

Bytes BuildGif(int width, int height, const Bytes& global_map, const std::vector<GifFrame>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
    ColorMapObject* global = global_map.empty() ? nullptr : MakeMap(global_map);
    EGifPutScreenDesc(gif, width, height, 8, 0, global);
    for (const GifFrame& f : frames) {
        if (f.transparent >= 0) {
            // The first byte has only the transparency flag set, the next two are a zero delay,
            // and the last is the transparent index.
            const GifByteType gcb[4] = {1, 0, 0, GifByteType(f.transparent)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gcb);
        }
        ColorMapObject* local = f.local_map.empty() ? nullptr : MakeMap(f.local_map);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
        // The encoder takes rows in file order: for an interlaced frame,
        // rows 0, 8, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
        std::vector<int> order;
        // A height of 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. The indices themselves stay in
        // top-first order.
        if (f.interlaced) {
            static const int kOffsets[] = {0, 4, 2, 1}, kJumps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kOffsets[pass]; y < f.height; y += kJumps[pass])
                    order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y)
                order.push_back(y);
        }
        for (int y : order)
            EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + size_t(y) * size_t(f.width)),
                        f.width);
        if (local != nullptr) GifFreeMapObject(local);
    }
    // Closing writes the trailer, so the bytes are complete only after this call.
    EGifCloseFile(gif, &error);
    if (global != nullptr) GifFreeMapObject(global);
    return out;
}

Bytes BuildJpeg(int width, int height, int components, const Bytes& pixels) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates and grows its own; pointer and size are final only
    // after jpeg_finish_compress, and the caller must free the memory.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality follows
    // because the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() +
                                            size_t(info.next_scanline) * size_t(width) * size_t(components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

Bytes BuildBmp(int width, int height, int bits, const Bytes& rows, const Bytes& palette) {
    const size_t row_bytes = size_t(width) * size_t(bits / 8);
    // BMP rows fill whole groups of four bytes: three 24-bit pixels take 9 bytes, padded to 12.
    const size_t padded = (row_bytes + 3) / 4 * 4;
    const uint32_t data_offset = uint32_t(14 + 40 + palette.size());
    Bytes out = {'B', 'M'};
    PutLE32(out, uint32_t(data_offset + padded * size_t(height)));
    PutLE32(out, 0);
    PutLE32(out, data_offset);
    PutLE32(out, 40);
    PutLE32(out, uint32_t(width));
    // A positive height declares the bottom row first, which the loop at the end must match.
    PutLE32(out, uint32_t(height));
    PutLE16(out, 1);
    PutLE16(out, uint16_t(bits));
    PutLE32(out, 0);
    for (int i = 0; i < 5; ++i)
        PutLE32(out, 0);
    out.insert(out.end(), palette.begin(), palette.end());
    for (int y = height - 1; y >= 0; --y) {
        out.insert(out.end(), rows.begin() + size_t(y) * row_bytes, rows.begin() + size_t(y + 1) * row_bytes);
        out.resize(out.size() + padded - row_bytes, 0);
    }
    return out;
}

} // namespace fixtures
