// Image decoding for textures, sprites and backgrounds: the decoders of
// engine/sprites/codec with the engine's messages, the texture global scale
// and the halving it asks of PNG texture pages. Pixels are RGBA, rows top
// first, packed; a failure leaves the pixels empty and the size -1 x -1 (PNG)
// or 0 x 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sprites/codec/image_codec.h"

// How many times images may be halved: a positive integer, 1 at start.
int32_t Image_GetGlobalScale();
void Image_SetGlobalScale(int32_t scale);

// PNG: "Not a PNG" and "ReadPNG :: a PNG error occured" on the debug console
// when it fails. With apply_global_scale and a scale s above 1 the image is
// halved while s > 1 and both sides are at least 2, s shifted right each time.
bool ReadPNG(const uint8_t* data, size_t size, bool apply_global_scale, std::vector<uint8_t>* rgba,
             int32_t* width, int32_t* height);
bool ReadPNG_GetSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// Halves width x height pixels in place into (width / 2) x (height / 2),
// each target pixel the rounded-down mean of a 2 x 2 block (16.16 steps).
void ReadPNG_Halve(uint8_t* rgba, int32_t width, int32_t height);

bool ReadGIF(const uint8_t* data, size_t size, DecodedImage* out);
bool ReadJPEG(const uint8_t* data, size_t size, DecodedImage* out);

// By the first bytes: JPEG, then GIF, then PNG; a decoder that fails lets the
// next signature be tried, and PNG is tried last whatever the bytes are.
bool Image_Decode(const uint8_t* data, size_t size, DecodedImage* out);
