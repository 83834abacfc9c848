// Small encoded images built in memory for the decoder tests: PNGs chunk by
// chunk (any colour type, palette and transparency, damaged on purpose),
// GIFs through giflib's encoder and JPEGs through libjpeg's compressor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

struct PngPicture {
    uint32_t width = 1, height = 1;
    uint8_t bit_depth = 8;
    uint8_t colour_type = 6; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool interlaced = false;
    Bytes rows;    // packed rows as the format stores them, without filter bytes
    Bytes palette; // PLTE: red, green, blue per entry
    Bytes trns;    // tRNS as stored
};

Bytes BuildPng(const PngPicture& picture);
// A whole RGBA image through the ordinary chunk writer.
Bytes RgbaPng(uint32_t width, uint32_t height, const Bytes& rgba);

// Offset of the first chunk of that type (its length field), or 0.
size_t FindChunk(const Bytes& png, const char* type);
// Recomputes the CRC of the chunk at that offset.
void FixCrc(Bytes& png, size_t chunk);
// IHDR's width and height rewritten, CRC kept valid.
Bytes WithPngSize(Bytes png, uint32_t width, uint32_t height);

struct GifFrame {
    int left = 0, top = 0, width = 1, height = 1;
    bool interlaced = false;
    Bytes indices;
    Bytes local_map;      // red, green, blue per entry; empty for none
    int transparent = -1; // written as a graphics-control block before the frame
};
Bytes BuildGif(int width, int height, const Bytes& global_map, const std::vector<GifFrame>& frames);

// Grey (1 component) or RGB (3) pixels compressed at the highest quality.
Bytes BuildJpeg(int width, int height, int components, const Bytes& pixels);

// A BMP file: 24-bit rows (blue, green, red) or 8-bit rows with a palette of
// (blue, green, red, 0) entries; rows given top first, written bottom first
// and padded.
Bytes BuildBmp(int width, int height, int bits, const Bytes& top_first_rows, const Bytes& palette = {});

} // namespace fixtures
