// PNG reading and writing over libpng. libpng reports errors by long-jumping
// back to the setjmp of the calling function; every object that must survive
// that jump lives in a context struct reached through libpng's user pointer,
// and the frames libpng unwinds are its own C frames.
#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "engine/sprites/codec/image_codec.h"

namespace {

constexpr size_t kSignatureSize = 8;

// Holds what one read needs. Read owns it and destroys the libpng structs after ReadPng returns,
// whichever way it returned.
struct PngReadContext {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Offset of the next unread byte. It never exceeds size, so size - cursor cannot wrap.
    size_t cursor = 0;
    std::string message;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end_info = nullptr;
    std::vector<png_bytep> rows;
};

// Shared by reading and writing. The error pointer is the context's message string, so the context
// must outlive the png struct. Only the first message is kept, and the function leaves by jumping,
// as libpng requires of an error handler.
void OnError(png_structp png, png_const_charp text) {
    auto* message = static_cast<std::string*>(png_get_error_ptr(png));
    if (message != nullptr && message->empty()) *message = text != nullptr ? text : "PNG error";
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadFromBlock(png_structp png, png_bytep out, png_size_t length) {
    auto* c = static_cast<PngReadContext*>(png_get_io_ptr(png));
    // Compares with the bytes left instead of adding to the cursor, so a huge length cannot
    // overflow the test. With 100 bytes and the cursor at 96, a request for 5 fails and one for 4
    // passes.
    if (length > c->size - c->cursor) png_error(png, "PNG data ends early");
    std::memcpy(out, c->data + c->cursor, length);
    c->cursor += length;
}

// Asks libpng for 8-bit RGBA whatever the colour type: grey to RGB, palette
// to RGB with its transparency as alpha, 16-bit channels stripped, small grey
// depths widened, and an opaque alpha byte where the image has none.
void RequestRGBA(png_structp png, png_infop info) {
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    // A palette with a tRNS chunk already expands to four channels, so it must not get a filler
    // byte as well.
    const bool palette_alpha = type == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_GRAY ||
        (type == PNG_COLOR_TYPE_PALETTE && !palette_alpha))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Has to be requested before png_read_update_info; it lets png_read_image run all passes of an
    // interlaced file.
    png_set_interlace_handling(png);
}

// Reads the header (and, with `pixels`, the whole image). Returns false with
// c->message set. Keeps no C++ object of its own alive across the setjmp.
bool ReadPng(PngReadContext* c, DecodedImage* pixels, int32_t* width, int32_t* height) {
    // The signature is tested before any libpng struct exists, so foreign data is refused cheaply
    // and Read has nothing to destroy.
    if (c->size < kSignatureSize || png_sig_cmp(c->data, 0, kSignatureSize) != 0) {
        c->message = "Not a PNG";
        return false;
    }
    c->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c->message, OnError, OnWarning);
    if (c->png == nullptr) {
        c->message = "png_create_read_struct failed";
        return false;
    }
    c->info = png_create_info_struct(c->png);
    c->end_info = png_create_info_struct(c->png);
    if (c->info == nullptr || c->end_info == nullptr) {
        c->message = "png_create_info_struct failed";
        return false;
    }
    // From here on each png_error lands on this line and returns false. The structs are reached
    // through c, not through locals, so their values are still good after the jump.
    if (setjmp(png_jmpbuf(c->png)) != 0) return false;

    png_set_user_limits(c->png, kMaxImageSide, kMaxImageSide);
    png_set_read_fn(c->png, c, ReadFromBlock);
    // The signature was already checked in the block, so the cursor skips it and png_set_sig_bytes
    // tells libpng not to expect those 8 bytes.
    c->cursor = kSignatureSize;
    png_set_sig_bytes(c->png, int(kSignatureSize));
    png_read_info(c->png, c->info);
    const png_uint_32 w = png_get_image_width(c->png, c->info);
    const png_uint_32 h = png_get_image_height(c->png, c->info);
    // Raised through png_error so that the text reaches c->message and the exit is the same as for
    // libpng's own failures.
    if (!ImageCodec_SizeAllowed(w, h)) png_error(c->png, "PNG image too large");
    *width = int32_t(w);
    *height = int32_t(h);
    // A size query stops here, with only the chunks before the image data read.
    if (pixels == nullptr) return true;

    RequestRGBA(c->png, c->info);
    // Applies the requested conversions to info; the row size asked for next is that of the
    // converted rows.
    png_read_update_info(c->png, c->info);
    const size_t row_bytes = png_get_rowbytes(c->png, c->info);
    // Guards the buffer: libpng writes row_bytes into each row, and callers count on four bytes
    // per pixel. A 10 pixel wide image must give 40.
    if (row_bytes != size_t(w) * 4) png_error(c->png, "PNG row size is not RGBA");
    pixels->rgba.assign(row_bytes * h, 0);
    // The row table sits in the context, not in a local, so a jump out of png_read_image does not
    // skip its destructor.
    c->rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        c->rows[y] = pixels->rgba.data() + size_t(y) * row_bytes;
    png_read_image(c->png, c->rows.data());
    png_read_end(c->png, c->end_info);
    return true;
}

// Common path of decoding and size queries: a null out means header only. Width and height are
// written only on success, while a failed decode resets out, which may already hold some rows.
bool Read(const uint8_t* data, size_t size, DecodedImage* out, int32_t* width, int32_t* height,
          std::string* error) {
    PngReadContext c;
    c.data = data;
    // Null data counts as size zero, so the signature test refuses it before touching the pointer.
    c.size = data != nullptr ? size : 0;
    int32_t w = 0, h = 0;
    const bool ok = ReadPng(&c, out, &w, &h);
    if (c.png != nullptr) png_destroy_read_struct(&c.png, &c.info, &c.end_info);
    if (!ok) {
        if (error != nullptr) *error = c.message;
        if (out != nullptr) *out = DecodedImage{};
        return false;
    }
    if (out != nullptr) {
        out->width = w;
        out->height = h;
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return true;
}

// Current limit for encoded output, shared by all encodes in the process.
// ImageCodec_SetEncodeMaxBytes keeps it between 1 and kPngEncodeMaxBytes.
size_t g_EncodeMaxBytes = kPngEncodeMaxBytes;

struct PngWriteContext {
    std::vector<uint8_t>* out = nullptr;
    std::string message;
    const char* stage = "Error during init_io"; // what a failure from here on reports
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
};

void WriteToVector(png_structp png, png_bytep bytes, png_size_t length) {
    auto* c = static_cast<PngWriteContext*>(png_get_io_ptr(png));
    // The inner min keeps the subtraction from wrapping if the output is already over the limit.
    // With a limit of 100 and 90 bytes written, 10 more pass and 11 fail.
    if (length > g_EncodeMaxBytes - std::min(c->out->size(), g_EncodeMaxBytes))
        png_error(png, "PNG output too large");
    c->out->insert(c->out->end(), bytes, bytes + length);
}

// The vector has no buffer to flush, but a null flush function would make libpng fall back to its
// default for stdio files.
void FlushNothing(png_structp) {}

// Works like ReadPng, with the caller destroying the structs. The stage text is moved forward
// before each group of calls, so a failure names the phase it happened in.
bool WritePng(PngWriteContext* c, const uint8_t* rgba, int32_t width, int32_t height) {
    c->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c->message, OnError, OnWarning);
    if (c->png == nullptr) {
        c->message = "png_create_write_struct failed";
        return false;
    }
    c->info = png_create_info_struct(c->png);
    if (c->info == nullptr) {
        c->message = "png_create_info_struct failed";
        return false;
    }
    if (setjmp(png_jmpbuf(c->png)) != 0) {
        // Replaces the detailed text stored by OnError with the stage, so "no pixels" reaches the
        // caller as "Error during writing bytes".
        c->message = c->stage;
        return false;
    }
    png_set_write_fn(c->png, c, WriteToVector, FlushNothing);
    c->stage = "Error during writing header";
    if (!ImageCodec_SizeAllowed(width, height)) png_error(c->png, "image size not allowed");
    png_set_IHDR(c->png, c->info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(c->png, c->info);
    c->stage = "Error during writing bytes";
    if (rgba == nullptr) png_error(c->png, "no pixels");
    c->rows.resize(size_t(height));
    // Rows are taken as tightly packed, width x 4 bytes each. The cast only satisfies libpng's row
    // pointer type.
    for (int32_t y = 0; y < height; ++y)
        c->rows[size_t(y)] = const_cast<png_bytep>(rgba + size_t(y) * size_t(width) * 4);
    png_write_image(c->png, c->rows.data());
    c->stage = "Error during end of write";
    png_write_end(c->png, nullptr);
    return true;
}

} // namespace

// Takes 64-bit values so that both unsigned and signed callers convert without loss. The sides are
// tested before the product, which is therefore computed only for positive sides within the limit.
bool ImageCodec_SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// Looks at four bytes only, so it is a quick guess at the type; ReadPng still checks the full
// 8-byte signature.
bool ImageCodec_IsPNG(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0;
}

bool ImageCodec_IsGIF(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 4 && std::memcmp(data, "GIF8", 4) == 0;
}

bool ImageCodec_IsJPEG(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool ImageCodec_DecodePNG(const uint8_t* data, size_t size, DecodedImage* out, std::string* error) {
    return Read(data, size, out, nullptr, nullptr, error);
}

// Gives -1 for both sizes on failure, where Read itself leaves them untouched.
bool ImageCodec_PNGSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                        std::string* error) {
    if (Read(data, size, nullptr, width, height, error)) return true;
    if (width != nullptr) *width = -1;
    if (height != nullptr) *height = -1;
    return false;
}

bool ImageCodec_EncodePNG(const uint8_t* rgba, int32_t width, int32_t height, std::vector<uint8_t>* out,
                          std::string* error) {
    out->clear();
    PngWriteContext c;
    c.out = out;
    const bool ok = WritePng(&c, rgba, width, height);
    if (c.png != nullptr) png_destroy_write_struct(&c.png, &c.info);
    if (!ok) {
        // Drops the part of the file written before the failure, so callers never see a truncated
        // PNG.
        out->clear();
        if (error != nullptr) *error = c.message;
    }
    return ok;
}

size_t ImageCodec_EncodeMaxBytes() {
    return g_EncodeMaxBytes;
}

// Can only lower the limit: 0 or a value above kPngEncodeMaxBytes restores that maximum.
void ImageCodec_SetEncodeMaxBytes(size_t bytes) {
    g_EncodeMaxBytes = bytes == 0 || bytes > kPngEncodeMaxBytes ? kPngEncodeMaxBytes : bytes;
}
