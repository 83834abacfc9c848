// The mixer's operation set: property ranges, the error word, source states,
// queues, buffer ownership and the WAVE reader.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/audio/support/mixer_fixture.h"

namespace {

// Builds a small RIFF image: the header, an optional LIST chunk, a 16-byte fmt chunk and the data.
// The RIFF size, byte rate and block align are written as zero, so an image that is accepted also
// shows that the reader does not depend on them.
std::vector<uint8_t> Wave(uint16_t tag, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& data,
                          bool junk_chunk = false) {
    std::vector<uint8_t> w;
    // RIFF numbers are little-endian. u32 sends its low half through u16 first, so 22050 (0x5622)
    // becomes 22 56 00 00.
    auto u16 = [&](uint16_t v) { w.push_back(uint8_t(v)), w.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
    auto tag4 = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    tag4("RIFF");
    u32(0);
    tag4("WAVE");
    if (junk_chunk) {
        tag4("LIST");
        // The size counts the three payload bytes but not the padding. A reader that moved on by 3
        // would land on the padding byte and miss the fmt chunk.
        u32(3);
        w.insert(w.end(), {1, 2, 3, 0}); // odd size: one padding byte
    }
    tag4("fmt ");
    u32(16);
    u16(tag);
    u16(channels);
    u32(22050);
    u32(0);
    u16(0);
    u16(bits);
    tag4("data");
    u32(uint32_t(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

TEST_F(MixerTest, ErrorWordKeepsTheLastCodeAndClearsOnRead) {
    const uint32_t s = Source();
    // Two different errors are raised without a read between them: a bad value, then an unknown
    // property. Standard OpenAL would keep the first; here the second replaces it.
    alSourcef(s, al::kPitch, -1.0f);
    alSourcef(s, 0x7777, 1.0f);
    EXPECT_EQ(alGetError(), al::kInvalidEnum);
    EXPECT_EQ(alGetError(), al::kNoError);
}

TEST_F(MixerTest, SourcePropertiesAcceptTheirRangesOnly) {
    const uint32_t s = Source();
    float f = 0;
    // Zero is not refused but raised to 0.001. The negative value below is refused, and the stored
    // 0.001 must survive it.
    alSourcef(s, al::kPitch, 0.0f);
    alGetSourcef(s, al::kPitch, &f);
    EXPECT_FLOAT_EQ(f, 0.001f);
    alSourcef(s, al::kPitch, -1.0f);
    EXPECT_EQ(alGetError(), al::kInvalidValue);
    alGetSourcef(s, al::kPitch, &f);
    EXPECT_FLOAT_EQ(f, 0.001f);
    // Comparisons such as < and > are false for NaN, so a check that only looks for values below
    // or above the range would let it in.
    alSourcef(s, al::kMaxGain, std::nanf(""));
    EXPECT_EQ(alGetError(), al::kInvalidValue);
    alSourcef(s, al::kConeOuterAngle, 361.0f);
    EXPECT_EQ(alGetError(), al::kInvalidValue);

    // The gain read back is the one the mixer reached, not the target.
    alSourcef(s, al::kGain, 0.5f);
    // No block is rendered between the set and this read, so the gain reached is still 1.
    alGetSourcef(s, al::kGain, &f);
    EXPECT_FLOAT_EQ(f, 1.0f);

    // Unknown source: setters are silent, getters report it; a null result
    // pointer is reported first.
    alSourcef(999, al::kGain, 0.5f);
    EXPECT_EQ(alGetError(), al::kNoError);
    alGetSourcef(999, al::kGain, &f);
    EXPECT_EQ(alGetError(), al::kInvalidName);
    alGetSourcef(999, al::kGain, nullptr);
    EXPECT_EQ(alGetError(), al::kInvalidValue);
}

TEST_F(MixerTest, OffsetsReadZeroOutsidePlayAndBufferCannotChangeWhilePlaying) {
    const uint32_t b1 = Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(4800, 100));
    const uint32_t b2 = Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(4800, 100));
    const uint32_t s = Flat(b1);
    // This offset does not carry into the play below: after 480 rendered frames the position reads
    // 480, not 2880.
    alSourcef(s, al::kSampleOffset, 2400.0f);
    int32_t v = -1;
    alGetSourcei(s, al::kSampleOffset, &v);
    EXPECT_EQ(v, 0) << "initial state";
    alSourcePlay(s);
    Render(480);
    alGetSourcei(s, al::kSampleOffset, &v);
    EXPECT_EQ(v, 480);
    float seconds = 0;
    alGetSourcef(s, al::kSecOffset, &seconds);
    // 480 frames at 48000 Hz are 0.01 seconds.
    EXPECT_FLOAT_EQ(seconds, 0.01f);

    // Only 480 of the 4800 frames have played, so the source is still playing and must keep b1.
    alSourcei(s, al::kBuffer, int32_t(b2));
    EXPECT_EQ(alGetError(), al::kInvalidValue);
    EXPECT_EQ(Record(s)->current_buffer->id, b1);
    alSourceStop(s);
    alGetSourcei(s, al::kSampleOffset, &v);
    EXPECT_EQ(v, 0) << "stopped";
}

TEST_F(MixerTest, QueueUnqueueAndProcessedCounts) {
    const uint32_t a = Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(100, 1));
    const uint32_t b = Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(100, 1));
    const uint32_t s = Source();
    // The unknown id stands between two good ones, so a count of 2 also shows that the call goes
    // on past it.
    const uint32_t both[] = {a, 9999, b};
    alSourceQueueBuffers(s, 3, both);
    int32_t queued = 0;
    alGetSourcei(s, al::kBuffersQueued, &queued);
    EXPECT_EQ(queued, 2) << "an id naming no buffer is passed over";
    alSourcePlay(s);
    // 150 frames finish the 100 frames of the first buffer and leave the second one half played.
    Render(150);
    int32_t processed = 0;
    alGetSourcei(s, al::kBuffersProcessed, &processed);
    EXPECT_EQ(processed, 1);
    uint32_t out[2] = {};
    // Unqueueing is all or nothing: two are asked for and only one is processed, so the call fails
    // and even the finished one stays queued.
    alSourceUnqueueBuffers(s, 2, out);
    EXPECT_EQ(alGetError(), al::kInvalidValue);
    alGetSourcei(s, al::kBuffersQueued, &queued);
    EXPECT_EQ(queued, 2) << "nothing removed";
    alSourceUnqueueBuffers(s, 1, out);
    EXPECT_EQ(out[0], a);
    // The second buffer has 50 frames left, so the source runs dry inside this block.
    Render(100);
    EXPECT_EQ(State(s), int32_t(al::kStopped));
    EXPECT_EQ(Record(s)->current_buffer, nullptr) << "the last buffer finished";
}

TEST_F(MixerTest, HeldBuffersAreNotFreedAndDeletedSourcesLetGo) {
    const uint32_t b = Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(100, 1));
    const uint32_t q = Buffer<int16_t>(al::kFormatMono16, std::vector<int16_t>(100, 1));
    const uint32_t s = Flat(b);
    // One buffer is held as the source's own and the other through its queue. Either hold must
    // keep a buffer alive.
    alSourceQueueBuffers(s, 1, &q);
    alSourcePlay(s);
    alDeleteBuffers(1, &b);
    alDeleteBuffers(1, &q);
    EXPECT_TRUE(alIsBuffer(b));
    EXPECT_TRUE(alIsBuffer(q));
    // Two bytes are one whole mono 16-bit frame, so the size is not what gets this call refused.
    alBufferData(b, al::kFormatMono16, nullptr, 2, 48000);
    EXPECT_EQ(alGetError(), al::kInvalidValue) << "a held buffer is not refilled";

    // The source is deleted while it plays. That must release both holds, so the same two deletes
    // now succeed.
    alDeleteSources(1, &s);
    alDeleteBuffers(1, &b);
    alDeleteBuffers(1, &q);
    EXPECT_FALSE(alIsBuffer(b));
    EXPECT_FALSE(alIsBuffer(q));
    // The record comes back with its id and properties, stopped and empty.
    const uint32_t again = Source();
    EXPECT_EQ(again, s);
    EXPECT_EQ(State(again), int32_t(al::kStopped));
    // Since properties outlive deletion, code that takes a source must set every property it
    // relies on.
    EXPECT_EQ(Record(again)->no_spatialisation, 1);
    EXPECT_EQ(Record(again)->current_buffer, nullptr);
}

TEST_F(MixerTest, BufferDataChecksFormatAndWholeFrames) {
    uint32_t id = 0;
    alGenBuffers(1, &id);
    const int16_t samples[4] = {};
    // A stereo 16-bit frame is 4 bytes, so 6 bytes are one and a half frames.
    alBufferData(id, al::kFormatStereo16, samples, 6, 48000);
    EXPECT_EQ(alGetError(), al::kInvalidValue);
    // 8 bytes are exactly one frame of four 16-bit channels, so the format alone is at fault and
    // the error is a different one.
    alBufferData(id, al::kFormatQuad16, samples, 8, 48000);
    EXPECT_EQ(alGetError(), al::kInvalidEnum);
    alBufferData(id, al::kFormatStereo16, samples, 8, 44100);
    int32_t v = 0;
    alGetBufferi(id, al::kChannels, &v);
    EXPECT_EQ(v, 2);
    alGetBufferi(id, al::kBits, &v);
    EXPECT_EQ(v, 16);
    alGetBufferi(id, al::kFrequency, &v);
    EXPECT_EQ(v, 44100);
    EXPECT_STREQ(alGetBufferName(id), "test");
    alBufferName(id, "snd.wav");
    EXPECT_STREQ(alGetBufferName(id), "snd.wav");
}

TEST_F(MixerTest, WaveImagesBecomeBuffersOnlyWhenPcm8Or16) {
    // Eight bytes are whole frames in the 16-bit mono, 8-bit stereo and 32-bit float cases, as six
    // are in the 24-bit one, so no case is refused for a partial frame.
    const std::vector<uint8_t> pcm(8, 0x10);
    // The full image is 52 bytes. Its first 30 end inside the fmt chunk, which runs from byte 20
    // to 36 after its 8-byte header.
    const std::vector<uint8_t> whole = Wave(1, 1, 16, pcm);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool accepted;
    } cases[] = {
        {"16-bit mono", Wave(1, 1, 16, pcm), true},
        {"8-bit stereo after an odd chunk", Wave(1, 2, 8, pcm, true), true},
        {"float", Wave(3, 1, 32, pcm), false},
        {"24-bit", Wave(1, 1, 24, std::vector<uint8_t>(6, 0)), false},
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 30), false},
    };
    for (const Case& c : cases) {
        const uint32_t id = alBufferFromWaveMemory(c.image.data(), c.image.size());
        EXPECT_EQ(id != 0, c.accepted) << c.what;
    }
    // A data chunk that claims more than the image holds is cut to it.
    std::vector<uint8_t> long_claim = Wave(1, 1, 16, pcm);
    // The data size sits in the four bytes before the payload, here at offset 40. Changing its low
    // byte turns 8 into 200.
    long_claim[long_claim.size() - pcm.size() - 4] = 200;
    const uint32_t id = alBufferFromWaveMemory(long_claim.data(), long_claim.size());
    int32_t size = 0;
    alGetBufferi(id, al::kSize, &size);
    EXPECT_EQ(size, 8);
}

TEST_F(MixerTest, DeviceStrings) {
    EXPECT_STREQ(alcGetString(&device, al::kDeviceSpecifier), "QbOpenAL Device");
    // Without a device there is no name to give, so the result is a null pointer and not an empty
    // string.
    EXPECT_EQ(alcGetString(nullptr, al::kDeviceSpecifier), nullptr);
}

} // namespace
