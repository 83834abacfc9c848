// Buffers from RIFF WAVE images in memory: every field little-endian, every
// read checked against the bytes that remain.
#include <cstring>

#include "engine/audio/mixer/mixer_api.h"

namespace {

struct Reader {
    const uint8_t* at;
    size_t left;

    bool Bytes(size_t n) { return left >= n; }
    bool U16(uint16_t* v) {
        if (!Bytes(2)) return false;
        *v = uint16_t(at[0] | (at[1] << 8));
        Skip(2);
        return true;
    }
    bool U32(uint32_t* v) {
        if (!Bytes(4)) return false;
        *v = uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
        Skip(4);
        return true;
    }
    bool Tag(const char* tag) {
        if (!Bytes(4) || std::memcmp(at, tag, 4) != 0) return false;
        Skip(4);
        return true;
    }
    // Tests before subtracting, so left cannot wrap below zero; a failed skip moves nothing.
    bool Skip(size_t n) {
        if (!Bytes(n)) return false;
        at += n;
        left -= n;
        return true;
    }
};

// Walks the chunks in order until the first data chunk, stepping over unknown ones. Running out of
// bytes before that gives 0. riff_size is read only to get past it.
uint32_t FromImage(Reader& r) {
    uint32_t riff_size = 0;
    if (!r.Tag("RIFF") || !r.U32(&riff_size) || !r.Tag("WAVE")) return 0;
    bool have_format = false;
    uint16_t tag = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    while (true) {
        uint32_t id = 0, size = 0;
        // U32 moves the reader on, so the start of the id is kept to compare its bytes as text.
        const uint8_t* id_at = r.at;
        if (!r.U32(&id) || !r.U32(&size)) return 0;
        if (std::memcmp(id_at, "fmt ", 4) == 0) {
            uint32_t ignored = 0;
            uint16_t ignored16 = 0;
            // The size test comes first so that size - 16 cannot wrap. The fields take 2 + 2 + 4 +
            // 4 + 2 + 2 = 16 bytes; an 18-byte chunk skips 2 more.
            if (size < 16 || !r.U16(&tag) || !r.U16(&channels) || !r.U32(&rate) || !r.U32(&ignored) ||
                !r.U16(&ignored16) || !r.U16(&bits) || !r.Skip(size - 16))
                return 0;
            // Tag 1 is plain PCM; other encodings are refused.
            if (tag != 1) return 0;
            have_format = true;
        } else if (std::memcmp(id_at, "data", 4) == 0) {
            if (!have_format) return 0;
            // A data chunk cut short still plays what is there: a size of 1000 with 600 bytes left
            // gives 600.
            const size_t bytes = size < r.left ? size : r.left;
            return alBufferFromPcm(r.at, uint32_t(bytes), channels, bits, double(rate));
        } else if (!r.Skip(size)) {
            return 0;
        }
        // RIFF pads odd-sized chunks to an even length, so a 5-byte chunk is followed by one byte
        // that belongs to no chunk.
        if ((size & 1) != 0 && r.left > 0) r.Skip(1);
    }
}

} // namespace

uint32_t alBufferFromWaveMemory(const void* data, size_t size) {
    if (data == nullptr) return 0;
    Reader r{static_cast<const uint8_t*>(data), size};
    return FromImage(r);
}

uint32_t alBufferFromPcm(const void* data, uint32_t size, int32_t channels, int32_t bits, double rate) {
    // A buffer's rate is a positive int32: a header's 0 or a rate of 2^31 and
    // more names no rate at which the sound could play.
    if (!(rate >= 1.0 && rate <= 2147483647.0)) return 0;
    uint32_t id = 0;
    alGenBuffers(1, &id);
    if (alGetError() != al::kNoError || id == 0) return 0;
    uint32_t format = 0;
    if (channels == 1 && (bits == 8 || bits == 16))
        format = bits == 8 ? al::kFormatMono8 : al::kFormatMono16;
    else if (channels == 2 && (bits == 8 || bits == 16))
        format = bits == 8 ? al::kFormatStereo8 : al::kFormatStereo16;
    // Other layouts, such as 24-bit or six channels, leave format at 0 and fall through to the
    // delete.
    if (format != 0) {
        alBufferData(id, format, data, int32_t(size), int32_t(rate));
        if (alGetError() == al::kNoError) return id;
    }
    alDeleteBuffers(1, &id); // nothing keeps a buffer that could not be filled
    return 0;
}
