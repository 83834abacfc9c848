// The mixing work of a busy scene: V looping 44.1 kHz mono 16-bit voices with
// varied pitch and position, rendered offline into 48 kHz stereo 16-bit in
// blocks of 1024 frames. The counter core_share_pct is the share of one core
// needed to render in real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/audio/device/output_device.h"
#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/mixer/mixing.h"

namespace {

constexpr uint32_t kBlock = 1024;

void BM_MixScene(benchmark::State& state) {
    const int voices = int(state.range(0));
    ALCdevice_null device(true);
    aluInitPanning(&device);
    MixerContext* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);

    std::vector<int16_t> pcm(44100);
    uint32_t seed = 12345;
    for (int16_t& s : pcm) {
        seed = seed * 1103515245u + 12345u;
        s = int16_t(int((seed >> 16) & 0x7fff) - 16384);
    }
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, al::kFormatMono16, pcm.data(), int32_t(pcm.size() * 2), 44100);
    std::vector<uint32_t> sources(static_cast<size_t>(voices));
    alGenSources(voices, sources.data());
    for (int i = 0; i < voices; ++i) {
        const uint32_t s = sources[size_t(i)];
        alSourcei(s, al::kBuffer, int32_t(buffer));
        alSourcei(s, al::kLooping, 1);
        alSourcef(s, al::kGain, 0.1f);
        alSourcef(s, al::kPitch, 0.75f + 0.5f * float(i) / float(voices));
        alSource3f(s, al::kPosition, std::cos(float(i) * 0.1f), 0.0f, std::sin(float(i) * 0.1f));
        alSourcePlay(s);
    }
    std::vector<int16_t> out(kBlock * 2);
    uint64_t frames = 0;
    for (auto _ : state) {
        aluMixData(&device, out.data(), kBlock);
        aluUpdateSources(&device, kBlock);
        benchmark::DoNotOptimize(out.data());
        frames += kBlock;
    }
    int32_t playing = 0;
    alGetSourcei(sources[0], al::kSourceState, &playing);
    if (playing != int32_t(al::kPlaying)) state.SkipWithError("the first voice stopped");
    // Seconds of processor time per second of audio, as a percentage.
    state.counters["core_share_pct"] =
        benchmark::Counter(double(kBlock) / (48000.0 * 100.0),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["audio_frames"] = double(frames);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}
BENCHMARK(BM_MixScene)->Arg(256)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
