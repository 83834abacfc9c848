/*
 * Feeds Ogg Vorbis data to the Tremor decoder, from memory or from an open file, and decodes it to
 * 16-bit samples. Both open calls fill an OggSource and pass it to OpenDecoder, which registers
 * the callbacks; the decoder then pulls data through them whenever OggStream_Decode reads or
 * rewinds. A non-null file selects file access, otherwise the image and its position are used. The
 * decoder keeps the source pointer, so the source must stay in place until ov_clear.
 */
#include "engine/audio/ogg/ogg_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

size_t Read(void* destination, size_t size, size_t count, void* datasource) {
    auto* s = static_cast<OggSource*>(datasource);
    if (size == 0) return 0;
    if (s->file != nullptr) return std::fread(destination, 1, size * count, s->file);
    if (s->position >= s->image.size) return 0;
    const uint64_t wanted = uint64_t(size) * count;
    // A request is shortened to what is left: at position 90 of a 100-byte image, asking for 20
    // bytes copies 10, and the next call returns 0, which the decoder takes as the end of the
    // data.
    const uint64_t n = std::min<uint64_t>(wanted, s->image.size - s->position);
    std::memcpy(destination, s->image.data + s->position, size_t(n));
    s->position += n;
    return size_t(n); // bytes, as the decoder expects of a byte-sized read
}

int Seek(void* datasource, ogg_int64_t offset, int whence) {
    auto* s = static_cast<OggSource*>(datasource);
    if (s->file != nullptr) {
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
        return fseeko(s->file, off_t(offset), whence) == 0 ? 0 : -1;
    }
    int64_t to;
    switch (whence) {
    case SEEK_SET:
        to = offset;
        break;
    case SEEK_CUR:
        to = int64_t(s->position) + offset;
        break;
    case SEEK_END:
        to = int64_t(s->image.size) - offset;
        break;
    default:
        return -1;
    }
    if (to < 0) return -1;
    // A target past the end parks the position at the end and still reports failure, while a
    // negative one leaves the position alone. The end itself is a valid target, from which Read
    // returns 0.
    if (uint64_t(to) > s->image.size) {
        s->position = s->image.size;
        return -1;
    }
    s->position = uint64_t(to);
    return 0;
}

int Close(void* datasource) {
    auto* s = static_cast<OggSource*>(datasource);
    if (s->file != nullptr) std::fclose(s->file);
    s->file = nullptr;
    return 0;
}

long Tell(void* datasource) {
    auto* s = static_cast<OggSource*>(datasource);
    if (s->file != nullptr) return long(ftello(s->file));
    return long(s->position);
}

std::string Line(const char* format, int value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

namespace {

// Opens the decoder over a source that is ready (an image, or a file at its
// start) and checks the stream; `opener` names the call in its failure line.
bool OpenDecoder(OggVorbis_File* vf, OggSource* source, const char* name, const char* opener,
                 std::string* message) {
    const ov_callbacks callbacks{Read, Seek, Close, Tell};
    const int result = ov_open_callbacks(source, vf, nullptr, 0, callbacks);
    if (result < 0) {
        // A refused stream is not cleared by the decoder: its file is ours.
        Close(source);
        *message = Line(opener, result);
        std::memset(vf, 0, sizeof *vf);
        return false;
    }
    const vorbis_info* info = ov_info(vf, -1);
    char text[512];
    if (info == nullptr || info->channels < 1 || info->channels > 2) {
        std::snprintf(text, sizeof text, "Ogg stream %s has %d channels: only mono and stereo sounds play\n",
                      name, info != nullptr ? info->channels : 0);
    } else if (info->rate < 1 || info->rate > 2147483647) {
        std::snprintf(text, sizeof text, "Ogg stream %s has a rate of %lld Hz: no sound plays at it\n", name,
                      static_cast<long long>(info->rate));
    } else {
        return true;
    }
    *message = text;
    // This stream did open, so ov_clear runs the Close callback, and that closes the file.
    ov_clear(vf);
    return false;
}

} // namespace

// Overwrites source->file without closing it, so the source must not hold an open file on entry.
bool OggStream_Open(OggVorbis_File* vf, OggSource* source, const char* name, std::string* message) {
    std::memset(vf, 0, sizeof *vf);
    source->position = 0;
    source->file = nullptr;
    if (source->image.data == nullptr || source->image.size == 0) {
        *message = std::string("Could not open Ogg file ") + name + "\n";
        return false;
    }
    return OpenDecoder(vf, source, name, "ov_open_callbacks error %d\n", message);
}

bool OggStream_OpenSound(OggVorbis_File* vf, OggSource* source, const CAudioAsset* sound,
                         std::string* message) {
    if (!sound->streamed) {
        source->image = sound->Image();
        return OggStream_Open(vf, source, sound->file_name.c_str(), message);
    }
    std::memset(vf, 0, sizeof *vf);
    source->image = {};
    source->position = 0;
    const std::string& path = sound->resolved_path;
    source->file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (source->file == nullptr) {
        *message = "Could not open Ogg file " + (path.empty() ? sound->file_name : path) + "\n";
        return false;
    }
    return OpenDecoder(vf, source, path.c_str(), "ov_open error %d\n", message);
}

int32_t OggStream_Decode(OggVorbis_File* vf, uint8_t* out, int32_t size, bool loop, std::string* message) {
    int32_t filled = 0;
    bool rewound = false;
    while (filled < size) {
        int bitstream = 0;
        // ov_read may hand back less than was asked, so the loop calls it until out is full. With
        // size 16384 and a looping stream of 5000 bytes, out receives three whole passes and then
        // the first 1384 bytes of a fourth.
        const long got = ov_read(vf, reinterpret_cast<char*>(out + filled), size - filled, &bitstream);
        if (got < 0) {
            *message = Line("ov_read error: %d\n", int(got));
            return -1;
        }
        if (got == 0) {
            // A stream that yields nothing right after its rewind is empty.
            if (!loop || rewound) break;
            const int r = ov_raw_seek(vf, 0);
            if (r != 0) {
                *message = Line("ov_raw_seek error %d\n", r);
                // Unlike a read error, a failed rewind keeps the samples already decoded: their
                // count is returned and only the message tells of the failure.
                break;
            }
            rewound = true;
            continue;
        }
        // Data arrived, so the next end of stream may rewind again; without this reset a loop
        // would stop at its second end.
        rewound = false;
        filled += int32_t(got);
    }
    return filled;
}
