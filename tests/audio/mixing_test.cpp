// Offline rendering on a manual null device: resampling steps, block starts,
// ends, loops, queues, gain ramps, the 16-bit clamp and the panning tables.
#include <cmath>
#include <string>
#include <vector>

#include "tests/audio/support/console_lines.h"
#include "tests/audio/support/mixer_fixture.h"

namespace {

// Samples over the whole 16-bit range from a linear congruential sequence.
std::vector<int16_t> Noise(size_t n, uint32_t seed) {
    std::vector<int16_t> pcm(n);
    for (int16_t& v : pcm) {
        seed = seed * 1103515245u + 12345u;
        v = int16_t(int((seed >> 8) & 0xffff) - 32768);
    }
    return pcm;
}

TEST_F(MixerTest, OneSecondAtTheDeviceRateEndsAfterExactly48000Frames) {
    const uint32_t s = Flat(Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(48000, 1000)));
    alSourcePlay(s);
    device.pacer.start = clock.Now();
    int32_t blocks = 0;
    while (State(s) == int32_t(al::kPlaying) && blocks < 100) {
        clock.Advance(33333);
        blocks += device.pacer.Pump(&device, clock.Now() + 1);
    }
    EXPECT_EQ(blocks, 30) << "30 blocks of 1600 frames";
    EXPECT_EQ(Record(s)->position_frames, 0u);
}

TEST_F(MixerTest, NullDeviceBlocksFollowTheClock) {
    NullPacer pacer;
    pacer.start = 0;
    EXPECT_EQ(pacer.Pump(&device, 33332), 0);
    EXPECT_EQ(pacer.Pump(&device, 1000000), 30);
    EXPECT_EQ(pacer.start, 30 * 33333);
}

TEST_F(MixerTest, PitchTwoStepsTwoFramesPerOutputFrame) {
    std::vector<int16_t> ramp(4000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(i * 8);
    const uint32_t s = Flat(Buffer<int16_t>(al::kFormatMono16, ramp));
    alSourcef(s, al::kPitch, 2.0f);
    alSourcePlay(s);
    EXPECT_EQ(Mixer_SourceStep(Record(s), &device), 32768u);
    const std::vector<int16_t> out = Render(100);
    EXPECT_EQ(out[2 * 10], ramp[20]);
    EXPECT_EQ(Record(s)->position_frames, 200u);
}

// Every frame of a mono 16-bit source is the linear interpolation of its two
// neighbouring samples at the 14-bit fraction of its position, times the
// slot's gain, whichever way the block is mixed: panned at steady gains or
// ramping, at any pitch, from any position and fraction, ending inside the
// block or not, in blocks whose length is no multiple of the lane widths.
TEST_F(MixerTest, MonoSixteenBitFramesAreTheExactInterpolationAtEveryPitch) {
    device.format = al::kFormatStereoFloat32;
    aluInitPanning(&device);
    const std::vector<int16_t> pcm = Noise(6000, 7);
    struct Case {
        float pitch;
        size_t length;  // frames of the buffer: shorter ones end inside a block
        float new_gain; // set before the second block: other than 1, the gains ramp
    } cases[] = {{1.0f, 6000, 1.0f}, {0.5f, 6000, 1.0f},   {0.731f, 6000, 1.0f}, {1.37f, 6000, 1.0f},
                 {2.9f, 6000, 1.0f}, {1.37f, 6000, 0.25f}, {1.1f, 1700, 1.0f},   {2.9f, 3001, 1.0f}};
    constexpr uint32_t kFrames = 1001;
    for (const Case& c : cases) {
        const std::vector<int16_t> data(pcm.begin(), pcm.begin() + std::ptrdiff_t(c.length));
        const uint32_t s = Source();
        alSourcei(s, al::kBuffer, int32_t(Buffer<int16_t>(al::kFormatMono16, data, 44100)));
        alSourcei(s, al::kSourceRelative, 1);
        alSource3f(s, al::kPosition, 0.4f, 0.0f, -1.0f);
        alSourcef(s, al::kPitch, c.pitch);
        alSourcePlay(s);
        for (int block = 0; block < 2; ++block) {
            if (block == 1) alSourcef(s, al::kGain, c.new_gain);
            const MixerSource* r = Record(s);
            const uint64_t pos = r->position_frames;
            const uint32_t frac = r->position_fraction;
            const float from = r->params.gains[0];
            std::vector<float> out(2 * kFrames, 0.0f);
            aluMixData(&device, out.data(), kFrames);
            const uint32_t step = Mixer_SourceStep(r, &device);
            const float g0 = r->params.gains[0], g1 = r->params.gains[1];
            ASSERT_GT(step, 0u);
            ASSERT_GT(g0, 0.01f);
            ASSERT_GT(g1, g0) << "panned right: the two slots differ";
            const bool ramp = block == 1 && c.new_gain != 1.0f;
            for (uint32_t j = 0; j < kFrames; ++j) {
                const uint64_t acc = frac + uint64_t(j) * step;
                const uint64_t at = pos + (acc >> kFractionBits);
                if (at + 1 >= data.size()) {
                    // The last frame has no next one; after it, silence.
                    if (at >= data.size()) ASSERT_EQ(out[2 * j], 0.0f) << c.pitch << " frame " << j;
                    continue;
                }
                const float w = float(uint32_t(acc) & kFractionMask) * (1.0f / 16384.0f);
                const float v = (1.0f - w) * (float(data[at]) * (1.0f / 32768.0f)) +
                                w * (float(data[at + 1]) * (1.0f / 32768.0f));
                if (ramp) {
                    ASSERT_NEAR(out[2 * j], v * (from + (g0 - from) * float(j) / float(kFrames)), 1e-4f)
                        << c.pitch << " frame " << j;
                } else {
                    ASSERT_EQ(out[2 * j], v * g0) << c.pitch << " block " << block << " frame " << j;
                    ASSERT_EQ(out[2 * j + 1], v * g1) << c.pitch << " block " << block << " frame " << j;
                }
            }
            aluUpdateSources(&device, kFrames);
            if (State(s) != int32_t(al::kPlaying)) break;
        }
        alSourceStop(s);
    }
}

// Mono 16-bit voices on a stereo device at steady gains are mixed without
// the resampled buffer that every other voice goes through. The same samples
// as floats take that other way, so a scene of each must give the same mix to
// the bit: at steps below, near and above one frame, across loop wraps (from
// a loop start too), into the next queued buffer, and up to an end inside a
// block, where the frame written in the step that runs out is not heard; and
// in a block whose gains ramp, where both go through the resampled buffer.
TEST_F(MixerTest, MonoSixteenBitVoicesMixAsTheirFloatCopiesDo) {
    device.format = al::kFormatStereoFloat32;
    aluInitPanning(&device);
    const std::vector<int16_t> pcm = Noise(3001, 11);
    struct Voice {
        float pitch;
        size_t length; // frames of the (first) buffer
        bool looping;
        uint32_t loop_start;
        size_t queued_after; // frames of a second buffer queued behind the first; 0 for none
    } voices[] = {{0.31f, 1500, true, 0, 0},   {0.93f, 997, true, 0, 0},  {1.0f, 1201, true, 700, 0},
                  {1.37f, 1499, true, 0, 0},   {3.3f, 1000, true, 0, 0},  {1.1f, 1700, false, 0, 0},
                  {2.9f, 3000, false, 0, 0},   {2.7f, 3001, false, 0, 0}, {0.77f, 900, false, 0, 1300},
                  {1.9f, 640, false, 0, 2000}, {0.5f, 2, false, 0, 0},    {5.0f, 5, true, 0, 0}};
    // Renders every voice at once from sources of the given format, six blocks.
    auto scene = [&](bool sixteen) {
        Mixer_SetLastBlockTime(0);
        std::vector<uint32_t> sources;
        for (size_t i = 0; i < std::size(voices); ++i) {
            const Voice& v = voices[i];
            auto buffer = [&](size_t from, size_t length) {
                const std::vector<int16_t> part(pcm.begin() + std::ptrdiff_t(from),
                                                pcm.begin() + std::ptrdiff_t(from + length));
                if (sixteen) return Buffer<int16_t>(al::kFormatMono16, part, 44100);
                std::vector<float> copy;
                for (int16_t x : part)
                    copy.push_back(float(x) / 32768.0f);
                return Buffer<float>(al::kFormatMonoFloat32, copy, 44100);
            };
            const uint32_t s = Source();
            alSourcei(s, al::kSourceRelative, 1);
            alSource3f(s, al::kPosition, 0.9f - 0.15f * float(i), 0.0f, -1.0f);
            alSourcef(s, al::kPitch, v.pitch);
            if (v.queued_after > 0) {
                const uint32_t two[] = {buffer(0, v.length), buffer(v.length, v.queued_after)};
                alSourceQueueBuffers(s, 2, two);
            } else {
                const uint32_t b = buffer(0, v.length);
                Mixer_FindBuffer(context, b)->loop_start = v.loop_start;
                alSourcei(s, al::kBuffer, int32_t(b));
                alSourcei(s, al::kLooping, v.looping ? 1 : 0);
            }
            alSourcePlay(s);
            sources.push_back(s);
        }
        std::vector<float> out(2 * 6 * 1001, 0.0f);
        for (int block = 0; block < 6; ++block) {
            // A gain ramp takes both kinds through the resampled buffer for one block.
            if (block == 3)
                for (uint32_t s : sources)
                    alSourcef(s, al::kGain, 0.4f);
            aluMixData(&device, out.data() + 2 * 1001 * block, 1001);
            aluUpdateSources(&device, 1001);
        }
        EXPECT_EQ(State(sources[0]), int32_t(al::kPlaying));
        EXPECT_EQ(State(sources[5]), int32_t(al::kStopped));
        for (uint32_t s : sources)
            alSourceStop(s);
        return out;
    };
    const std::vector<float> sixteen = scene(true), floats = scene(false);
    for (size_t j = 0; j < sixteen.size(); ++j)
        ASSERT_EQ(sixteen[j], floats[j])
            << "block " << j / 2002 << " frame " << j % 2002 / 2 << " slot " << j % 2;
}

TEST_F(MixerTest, SourceStartingBetweenBlocksBeginsAtItsDelay) {
    const uint32_t s = Flat(Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(48000, 1000)));
    Mixer_SetLastBlockTime(5000000);
    Mixer_SetPlayTimeStamp(5010000); // 10 ms after the previous block
    alSourcePlay(s);
    const std::vector<int16_t> out = Render(1600);
    EXPECT_EQ(out[2 * 479], 0);
    EXPECT_NE(out[2 * 480], 0);
    EXPECT_EQ(Record(s)->position_frames, 1120u);
}

TEST_F(MixerTest, EndsLoopsAndQueues) {
    // A non-looping sound ending mid-block: only its frames, then stopped at 0.
    const uint32_t once = Flat(Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(1000, 16384)));
    alSourcePlay(once);
    std::vector<int16_t> out = Render(1600);
    EXPECT_EQ(out[2 * 998], 16384);
    EXPECT_EQ(out[2 * 1000], 0);
    EXPECT_EQ(State(once), int32_t(al::kStopped));
    EXPECT_EQ(Record(once)->position_frames, 0u);

    // A loop continues at its loop start plus the overflow.
    const uint32_t loop_buffer = Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(1500, 100));
    Mixer_FindBuffer(context, loop_buffer)->loop_start = 1000;
    const uint32_t looped = Flat(loop_buffer);
    alSourcei(looped, al::kLooping, 1);
    alSourcePlay(looped);
    Render(1600);
    EXPECT_EQ(Record(looped)->position_frames, 1000u + (1600u - 1500u) % 500u);
    EXPECT_EQ(State(looped), int32_t(al::kPlaying));

    // A loop start at or past the end plays out like a sound that does not loop.
    const uint32_t bad_buffer = Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(100, 100));
    Mixer_FindBuffer(context, bad_buffer)->loop_start = 100;
    const uint32_t bad = Flat(bad_buffer);
    alSourcei(bad, al::kLooping, 1);
    alSourcePlay(bad);
    Render(1600);
    EXPECT_EQ(State(bad), int32_t(al::kStopped));
}

TEST_F(MixerTest, QueuedBuffersAreProcessedOneAtATime) {
    const uint32_t ids[] = {Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(600, 1000)),
                            Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(600, 2000)),
                            Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(600, 3000))};
    const uint32_t s = Source();
    alSourcei(s, al::kNoSpatialisation, 1);
    alSourceQueueBuffers(s, 3, ids);
    alSourcePlay(s);
    const std::vector<int16_t> out = Render(1000);
    EXPECT_EQ(out[2 * 599], 1000);
    EXPECT_EQ(out[2 * 601], 2000) << "the kernel crosses into the next queued buffer";
    EXPECT_EQ(Record(s)->buffers_processed, 1);
    Render(1000);
    EXPECT_EQ(Record(s)->buffers_processed, 3);
    EXPECT_EQ(State(s), int32_t(al::kStopped));
}

TEST_F(MixerTest, SixtyFourBitFloatHasNoKernelButAdvances) {
    ConsoleLines debug(g_DebugConsole);
    const uint32_t s = Flat(Buffer<double>(al::kFormatMonoDouble, std::vector<double>(4800, 0.5)));
    alSourcePlay(s);
    const std::vector<int16_t> out = Render(1600);
    ASSERT_EQ(debug.lines.size(), 1u);
    EXPECT_EQ(debug.lines[0], "no mixing function for 1 source channels 8 source bytes\n");
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Record(s)->position_frames, 1600u);
}

TEST_F(MixerTest, GainRampsOverOneBlockAndFreshSourcesStartAtFullGain) {
    const uint32_t s = Flat(Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(48000, 16384)));
    alSourcePlay(s);
    std::vector<int16_t> out = Render(1000);
    EXPECT_EQ(out[0], 16384) << "no ramp in from silence";
    alSourcef(s, al::kGain, 0.0f);
    out = Render(1000);
    EXPECT_EQ(out[0], 16384);
    EXPECT_NEAR(out[2 * 500], 8192, 20);
    EXPECT_NEAR(out[2 * 999], 16, 20);
    float gain = -1;
    alGetSourcef(s, al::kGain, &gain);
    EXPECT_EQ(gain, 0.0f);
    out = Render(1000);
    EXPECT_EQ(out[0], 0);
}

TEST_F(MixerTest, SixteenBitOutputClampsAndFloatOutputPassesThrough) {
    const uint32_t high = Flat(Buffer<float>(al::kFormatMonoFloat32, std::vector<float>(100, 1.5f)));
    alSourcePlay(high);
    EXPECT_EQ(Render(10)[0], 32767);
    alSourceStop(high);
    const uint32_t low = Flat(Buffer<float>(al::kFormatMonoFloat32, std::vector<float>(100, -1.5f)));
    alSourcePlay(low);
    EXPECT_EQ(Render(10)[0], -32768);

    device.format = al::kFormatStereoFloat32;
    std::vector<float> floats(20);
    aluMixData(&device, floats.data(), 10);
    EXPECT_FLOAT_EQ(floats[0], -1.5f);
}

TEST_F(MixerTest, PanningFollowsTheSpeakerTables) {
    const float a = 1.0f / std::sqrt(2.0f);
    struct Case {
        const char* what;
        uint32_t format;
        float x, z;
        std::vector<float> gains;
    } cases[] = {
        {"stereo, at the listener: all ambient", al::kFormatStereo16, 0, 0, {a, a}},
        {"stereo, ahead", al::kFormatStereo16, 0, -1, {a, a}},
        {"stereo, right", al::kFormatStereo16, 1, 0, {0, 1}},
        {"stereo, left", al::kFormatStereo16, -1, 0, {1, 0}},
        {"stereo, behind right: between the last and first speaker",
         al::kFormatStereo16,
         1,
         1,
         {0.38268343f, 0.92387953f}},
        {"mono, right", al::kFormatMono16, 1, 0, {1}},
        {"mono, at the listener", al::kFormatMono16, 0, 0, {1}},
    };
    for (const Case& c : cases) {
        device.format = c.format;
        aluInitPanning(&device);
        MixerSource s;
        s.source_relative = 1;
        s.position[0] = c.x;
        s.position[2] = c.z;
        s.distance_model = al::kNone;
        const MixParams p = CalcSourceParams(&s, context, &device, 1.0f);
        ASSERT_EQ(device.slot_count, int32_t(c.gains.size())) << c.what;
        for (size_t i = 0; i < c.gains.size(); ++i)
            EXPECT_NEAR(p.gains[i], c.gains[i], 1e-5) << c.what << " slot " << i;
    }
}

TEST_F(MixerTest, StereoSourcesOnMonoAndStereoDevices) {
    std::vector<int16_t> frames;
    for (int i = 0; i < 100; ++i)
        frames.insert(frames.end(), {16384, 0});
    const uint32_t s = Flat(Buffer<int16_t>(al::kFormatStereo16, frames));
    alSourcePlay(s);
    std::vector<int16_t> out = Render(10);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], 0);
    device.format = al::kFormatMono16;
    aluInitPanning(&device);
    out = Render(10);
    EXPECT_EQ(out[0], 8192) << "each channel at 0.5";
}

TEST_F(MixerTest, DistanceModelsAttenuate) {
    struct Case {
        uint32_t model;
        float distance, expected;
    } cases[] = {
        {al::kNone, 10, 1.0f},
        {al::kInverseDistance, 4, 0.25f},
        {al::kInverseDistanceClamped, 0.5f, 1.0f},
        {al::kLinearDistance, 50.5f, 0.5f},
        {al::kExponentDistance, 4, 0.25f},
    };
    for (const Case& c : cases) {
        MixerSource s;
        s.source_relative = 1;
        s.no_spatialisation = 1;
        s.position[2] = -c.distance;
        s.distance_model = c.model;
        s.max_distance = 100.0f;
        const MixParams p = CalcSourceParams(&s, context, &device, 1.0f);
        EXPECT_NEAR(p.gains[0], c.expected, 1e-5) << "model " << std::hex << c.model;
    }
}

} // namespace
