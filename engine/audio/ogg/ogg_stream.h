// Ogg Vorbis streams opened with Tremor, from an image in memory or from a
// file read a piece at a time: the read, seek, close and tell callbacks over
// either, and the checks every stream passes before it is decoded (one or two
// channels, a rate of 1 Hz up to 2^31 - 1).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <tremor/ivorbisfile.h>

#include "engine/audio/sound/audio_records.h"

// The decoder's view of its data: an image in memory with a read position,
// or an open file, which the decoder closes when it is cleared.
struct OggSource {
    OggImage image;
    uint64_t position = 0;
    std::FILE* file = nullptr;
};

// Opens vf over the image. False with a message (one line, ending in a line
// break) when the decoder refuses it or the stream is not one the mixer
// plays; vf is then cleared.
bool OggStream_Open(OggVorbis_File* vf, OggSource* source, const char* name, std::string* message);

// Opens vf over a sound: a streamed sound's file at its resolved path ("Could
// not open Ogg file %s" when it cannot be opened), else its image in memory.
// The file stays open until vf is cleared (ov_clear).
bool OggStream_OpenSound(OggVorbis_File* vf, OggSource* source, const CAudioAsset* sound,
                         std::string* message);

// Decodes 16-bit little-endian samples into out until it holds `size` bytes
// or the data ends. A looping stream seeks back to its start at the end and
// goes on. Returns the bytes decoded, or -1 after a decoder error (message
// set).
int32_t OggStream_Decode(OggVorbis_File* vf, uint8_t* out, int32_t size, bool loop, std::string* message);
