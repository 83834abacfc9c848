// Encoded images in memory to and from 8-bit RGBA pixels, over libpng,
// libjpeg and giflib. Nothing here knows the engine: errors come back as
// text for the caller to report, and the data-file tool links this too.
//
// Rules for every decoder:
// - Input is outside data. No read goes past `size`; a truncated or damaged
//   image fails with an error text, never ends the process.
// - An image wider or taller than kMaxImageSide, or with more than
//   kMaxImagePixels pixels, is refused before its pixels are allocated.
// - Pixels come out as rows top to bottom, packed, each red, green, blue,
//   alpha in memory order; a failed decode leaves `out` empty (0 x 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t(1) << 25;

struct DecodedImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// True when width x height is a size the decoders accept.
bool ImageCodec_SizeAllowed(int64_t width, int64_t height);

// Format signatures, by the first bytes.
bool ImageCodec_IsPNG(const uint8_t* data, size_t size);  // 0x89 "PNG"
bool ImageCodec_IsGIF(const uint8_t* data, size_t size);  // "GIF8"
bool ImageCodec_IsJPEG(const uint8_t* data, size_t size); // FF D8 FF

// PNG: every colour type arrives as RGBA 8 bits; a palette's transparency
// chunk becomes alpha, a grey or RGB image's transparency chunk is not used.
// The PNG signature must be present; "Not a PNG" is the error without it.
bool ImageCodec_DecodePNG(const uint8_t* data, size_t size, DecodedImage* out, std::string* error);
// The size from the header alone.
bool ImageCodec_PNGSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                        std::string* error);

// GIF: the first frame only, placed at its own offset on the logical screen
// (the rest of the screen stays 0); its local colour map before the global
// one; the transparent index of the last graphics-control block before it
// gives alpha 0, every other pixel alpha 255.
bool ImageCodec_DecodeGIF(const uint8_t* data, size_t size, DecodedImage* out, std::string* error);

// JPEG: grey gives equal red, green and blue; three components give RGB;
// four are copied as they are. Alpha is 255 except for four components.
bool ImageCodec_DecodeJPEG(const uint8_t* data, size_t size, DecodedImage* out, std::string* error);

// PNG writing: 8-bit RGBA, no interlace, default compression and filters.
// The same pixels always give the same bytes. A failure names the stage it
// happened in: "png_create_write_struct failed", "png_create_info_struct
// failed", "Error during init_io", "Error during writing header" (a size
// the header cannot hold among them), "Error during writing bytes" or
// "Error during end of write".
bool ImageCodec_EncodePNG(const uint8_t* rgba, int32_t width, int32_t height, std::vector<uint8_t>* out,
                          std::string* error);

// The most bytes an encoded PNG may take, the largest file a buffer holds,
// unless a harness lowered it: an encoding that would grow past it fails in
// the stage it reached. A limit of 0 restores the ceiling.
constexpr size_t kPngEncodeMaxBytes = 0x7FFFFFFF;
size_t ImageCodec_EncodeMaxBytes();
void ImageCodec_SetEncodeMaxBytes(size_t bytes);
