// JPEG reading over libjpeg. The library's fatal errors long-jump back here
// instead of ending the process; the memory source gives an end-of-image
// marker when the data runs out, so no read passes the block's end.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "engine/sprites/codec/image_codec.h"

namespace {

struct JpegErrors {
    // Must stay the first member: libjpeg hands back a pointer to this manager, and OnFatal casts
    // it to the whole JpegErrors.
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Must not return, since libjpeg does not expect error_exit to come back. It formats the text
// first, then jumps to the setjmp in ReadJpeg.
void OnFatal(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr) {}

// Lives in the caller's frame, so its values survive the jump out of ReadJpeg and the row buffer
// is still freed by its destructor.
struct JpegContext {
    jpeg_decompress_struct info;
    JpegErrors errors;
    // Set once jpeg_create_decompress has returned; the caller destroys the decompressor only
    // then.
    bool created = false;
    std::vector<uint8_t> row;
};

// Decodes into `out`; false with the library's message in c->errors. Keeps
// no C++ object of its own alive across the setjmp.
bool ReadJpeg(JpegContext* c, const uint8_t* data, size_t size, DecodedImage* out) {
    c->info.err = jpeg_std_error(&c->errors.manager);
    // The overrides come after jpeg_std_error, which fills in the default handlers and would
    // overwrite them.
    c->errors.manager.error_exit = OnFatal;
    c->errors.manager.output_message = OnMessage;
    c->errors.message[0] = '\0';
    // Armed before the decompressor is created, because creation can already report a fatal error.
    if (setjmp(c->errors.jump) != 0) return false;
    jpeg_create_decompress(&c->info);
    c->created = true;
    jpeg_mem_src(&c->info, data, static_cast<unsigned long>(size));
    int header = JPEG_HEADER_TABLES_ONLY;
    // With FALSE, a stream holding only tables is reported instead of being fatal, so reading goes
    // on to the image that may follow.
    while (header == JPEG_HEADER_TABLES_ONLY)
        header = jpeg_read_header(&c->info, FALSE);
    if (header != JPEG_HEADER_OK) {
        std::snprintf(c->errors.message, sizeof c->errors.message, "JPEG has no image");
        return false;
    }
    // Checked on the header alone, before decompression starts and before the pixel buffer is
    // sized from these numbers.
    if (!ImageCodec_SizeAllowed(c->info.image_width, c->info.image_height)) {
        std::snprintf(c->errors.message, sizeof c->errors.message, "JPEG image too large");
        return false;
    }
    jpeg_start_decompress(&c->info);
    const size_t width = c->info.output_width, height = c->info.output_height;
    const int components = c->info.output_components;
    c->row.assign(width * size_t(components > 0 ? components : 1), 0);
    out->rgba.assign(width * height * 4, 0);
    while (c->info.output_scanline < c->info.output_height) {
        // Taken before the read, which advances output_scanline.
        const size_t y = c->info.output_scanline;
        JSAMPROW row = c->row.data();
        if (jpeg_read_scanlines(&c->info, &row, 1) != 1) break;
        const uint8_t* in = c->row.data();
        uint8_t* px = out->rgba.data() + y * width * 4;
        for (size_t x = 0; x < width; ++x, px += 4) {
            // A grey sample is repeated into red, green and blue: 90 becomes 90, 90, 90, 255.
            if (components == 1) {
                px[0] = px[1] = px[2] = *in++;
                px[3] = 255;
            } else if (components == 3) {
                px[0] = *in++;
                px[1] = *in++;
                px[2] = *in++;
                px[3] = 255;
            } else if (components == 4) {
                px[0] = *in++;
                px[1] = *in++;
                px[2] = *in++;
                px[3] = *in++;
            }
        }
    }
    jpeg_finish_decompress(&c->info);
    out->width = int32_t(width);
    out->height = int32_t(height);
    return true;
}

} // namespace

bool ImageCodec_DecodeJPEG(const uint8_t* data, size_t size, DecodedImage* out, std::string* error) {
    *out = DecodedImage{};
    if (data == nullptr || size == 0) {
        if (error != nullptr) *error = "no JPEG data";
        return false;
    }
    JpegContext c{};
    const bool ok = ReadJpeg(&c, data, size, out);
    // Runs after success and failure alike, as ReadJpeg leaves the cleanup to its caller.
    if (c.created) jpeg_destroy_decompress(&c.info);
    if (!ok) {
        *out = DecodedImage{};
        if (error != nullptr) *error = c.errors.message[0] != '\0' ? c.errors.message : "JPEG error";
    }
    return ok;
}
