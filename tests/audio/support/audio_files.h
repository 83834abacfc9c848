// The sound files the build makes for the audio tests, read whole.
#pragma once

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
