// Ogg Vorbis images in memory opened with Tremor: the read, seek, close and
// tell callbacks over an image, and the checks every stream passes before it
// is decoded (one or two channels, a known rate).
#pragma once

#include <cstdint>
#include <string>

#include <tremor/ivorbisfile.h>

#include "engine/audio/sound/audio_records.h"

// The decoder's view of an image: the bytes and a read position.
struct OggMemorySource {
    OggImage image;
    uint64_t position = 0;
};

// Opens vf over the image. False with a message (one line, ending in a line
// break) when the decoder refuses it or the stream is not one the mixer
// plays; vf is then cleared.
bool OggStream_Open(OggVorbis_File* vf, OggMemorySource* source, const char* name, std::string* message);

// Decodes 16-bit little-endian samples into out until it holds `size` bytes
// or the data ends. A looping stream seeks back to its start at the end and
// goes on. Returns the bytes decoded, or -1 after a decoder error (message
// set).
int32_t OggStream_Decode(OggVorbis_File* vf, uint8_t* out, int32_t size, bool loop, std::string* message);
