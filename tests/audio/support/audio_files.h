// The sound files the build makes for the audio tests, read whole.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

inline std::string AudioFixturePath(const std::string& name) {
    return std::string(ZR_AUDIO_FIXTURES) + "/" + name;
}

inline std::string ReadAudioFixture(const std::string& name) {
    std::ifstream in(AudioFixturePath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A WAV image of the fixtures (its format chunk first, as the fixture maker
// writes it) with another sample rate in its header.
inline std::string WithSampleRate(std::string wav, uint32_t rate) {
    for (int i = 0; i < 4; ++i)
        wav[size_t(24 + i)] = char((rate >> (8 * i)) & 0xFF);
    return wav;
}
