// A mixer context on a manual null device (no thread) and a fake clock, for
// rendering blocks offline; sources and buffers made through the mixer API.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/audio/device/output_device.h"
#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/mixer/mixing.h"
#include "engine/testing/fake_clock.h"

class MixerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        aluInitPanning(&device);
        context = alcCreateContext(&device, nullptr);
        alcMakeContextCurrent(context);
        Mixer_SetLastBlockTime(0);
        Mixer_SetPlayTimeStamp(0);
        alGetError();
    }
    void TearDown() override {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        Mixer_SetLastBlockTime(0);
    }

    uint32_t Source() {
        uint32_t id = 0;
        alGenSources(1, &id);
        return id;
    }
    // A buffer over samples the fixture keeps alive.
    template <typename T> uint32_t Buffer(uint32_t format, std::vector<T> samples, int32_t rate = 48000) {
        m_data.emplace_back(reinterpret_cast<const uint8_t*>(samples.data()),
                            reinterpret_cast<const uint8_t*>(samples.data() + samples.size()));
        uint32_t id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, format, m_data.back().data(), int32_t(m_data.back().size()), rate);
        return id;
    }
    // A source playing `buffer` straight to the output: no attenuation, no
    // panning.
    uint32_t Flat(uint32_t buffer) {
        const uint32_t s = Source();
        alSourcei(s, al::kBuffer, int32_t(buffer));
        alSourcei(s, al::kNoSpatialisation, 1);
        return s;
    }
    // One block mixed and advanced, as 16-bit stereo.
    std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * FormatChannels(device.format), 0);
        aluMixData(&device, out.data(), frames);
        aluUpdateSources(&device, frames);
        return out;
    }
    int32_t State(uint32_t s) {
        int32_t v = 0;
        alGetSourcei(s, al::kSourceState, &v);
        return v;
    }
    MixerSource* Record(uint32_t s) { return Mixer_FindSource(context, s); }

    FakeClock clock{1000000};
    ALCdevice_null device{true};
    MixerContext* context = nullptr;

  private:
    std::vector<std::vector<uint8_t>> m_data;
};
