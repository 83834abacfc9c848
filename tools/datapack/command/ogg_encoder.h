// The command's Ogg Vorbis encoder for music: mono, quality 0.4, stream
// serial number 1, one comment ENCODER=rodoro-datapack. The same samples
// always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool OggEncoder_Encode(const std::vector<float>& samples, int32_t rate, std::vector<uint8_t>* out,
                       std::string* error);
