/*
 * Turns PNG, GIF and JPEG bytes into RGBA pixels through the codec. ReadPNG can also shrink its
 * result by repeated calls of ReadPNG_Halve, as often as the process-wide scale asks. Image_Decode
 * picks a decoder from the data and does not apply that scale.
 */
#include "engine/sprites/images/image_decode.h"

#include <string>

#include "engine/core/system/console.h"

namespace {

int32_t g_TextureGlobalScale = 1;

} // namespace

int32_t Image_GetGlobalScale() {
    return g_TextureGlobalScale;
}

// Zero and negative scales become 1, which means no halving.
void Image_SetGlobalScale(int32_t scale) {
    g_TextureGlobalScale = scale > 0 ? scale : 1;
}

// Working in place is possible because the write position stays behind the blocks still to be
// read.
void ReadPNG_Halve(uint8_t* rgba, int32_t width, int32_t height) {
    const int32_t tw = width / 2, th = height / 2;
    if (tw < 1 || th < 1) return;
    // Width 5 gives tw = 2 and a step of 2.5, so the blocks start at columns 0 and 2 and column 4
    // is dropped. The last block starts at width - 2 at the latest, so its right neighbour exists.
    const int64_t step_x = (int64_t(width) << 16) / tw, step_y = (int64_t(height) << 16) / th;
    const size_t stride = size_t(width) * 4;
    uint8_t* out = rgba;
    for (int32_t y = 0; y < th; ++y) {
        const size_t sy = size_t((y * step_y) >> 16);
        for (int32_t x = 0; x < tw; ++x, out += 4) {
            const size_t sx = size_t((x * step_x) >> 16);
            const uint8_t* a = rgba + sy * stride + sx * 4;
            const uint8_t* b = a + stride;
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t((a[c] + a[c + 4] + b[c] + b[c + 4]) / 4);
        }
    }
}

bool ReadPNG(const uint8_t* data, size_t size, bool apply_global_scale, std::vector<uint8_t>* rgba,
             int32_t* width, int32_t* height) {
    DecodedImage image;
    std::string error;
    if (!ImageCodec_DecodePNG(data, size, &image, &error)) {
        // Matches the codec's error text, so the two strings must stay the same.
        if (error == "Not a PNG") g_DebugConsole->Output("Not a PNG\n");
        g_DebugConsole->Output("ReadPNG :: a PNG error occured\n");
        rgba->clear();
        *width = *height = -1;
        return false;
    }
    int32_t w = image.width, h = image.height;
    if (apply_global_scale) {
        // Scale 4 takes 100 x 50 to 50 x 25 and then 25 x 12; scale 3 halves once, since 3 >> 1 is
        // 1.
        for (int32_t s = g_TextureGlobalScale; s > 1 && w >= 2 && h >= 2; s >>= 1) {
            ReadPNG_Halve(image.rgba.data(), w, h);
            w /= 2;
            h /= 2;
        }
        // The halved pixels lie packed at the front of the buffer; the rest is cut off.
        image.rgba.resize(size_t(w) * size_t(h) * 4);
    }
    *rgba = std::move(image.rgba);
    *width = w;
    *height = h;
    return true;
}

bool ReadPNG_GetSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
    std::string error;
    return ImageCodec_PNGSize(data, size, width, height, &error);
}

bool ReadGIF(const uint8_t* data, size_t size, DecodedImage* out) {
    std::string error;
    return ImageCodec_DecodeGIF(data, size, out, &error);
}

bool ReadJPEG(const uint8_t* data, size_t size, DecodedImage* out) {
    std::string error;
    return ImageCodec_DecodeJPEG(data, size, out, &error);
}

bool Image_Decode(const uint8_t* data, size_t size, DecodedImage* out) {
    if (ImageCodec_IsJPEG(data, size) && ReadJPEG(data, size, out)) return true;
    if (ImageCodec_IsGIF(data, size) && ReadGIF(data, size, out)) return true;
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    // Data that no decoder takes ends here, so it also prints ReadPNG's console messages.
    if (!ReadPNG(data, size, false, &rgba, &w, &h)) return false;
    out->rgba = std::move(rgba);
    out->width = w;
    out->height = h;
    return true;
}
