// The Ogg layer on generated files: whole-sound decoding, gapless loops,
// stream channels served pass by pass into a manual mixer, seeks, stops and
// sync groups that sum their members with clipping.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/ogg/ogg_audio.h"
#include "engine/audio/sound/sound_manager.h"
#include "tests/audio/support/audio_files.h"
#include "tests/audio/support/console_lines.h"
#include "tests/audio/support/mixer_fixture.h"

namespace {

// Every 16-bit sample of an Ogg image, decoded in one go.
std::vector<int16_t> DecodeAll(const std::string& image) {
    // The image is passed as a raw pointer and a length. Both it and the source stay in scope
    // until ov_clear has closed the stream.
    OggSource source;
    source.image = OggImage{reinterpret_cast<const uint8_t*>(image.data()), uint32_t(image.size())};
    OggVorbis_File vf;
    std::string message;
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(OggStream_Open(&vf, &source, "reference", &message)) << message;
    // ov_pcm_total counts frames, and -1 asks for the whole file, so the channel count is needed
    // to get samples: 22050 stereo frames need 44100.
    std::vector<int16_t> out(size_t(ov_pcm_total(&vf, -1)) * size_t(ov_info(&vf, -1)->channels));
    // The decoder is given a size in bytes, twice the sample count. Looping is off, so a stream
    // shorter than its stated length shows up as a smaller result below.
    const int32_t bytes = OggStream_Decode(&vf, reinterpret_cast<uint8_t*>(out.data()),
                                           int32_t(out.size() * 2), false, &message);
    EXPECT_EQ(size_t(bytes), out.size() * 2);
    ov_clear(&vf);
    return out;
}

// Adds a pool of sources and a manually driven Ogg layer to the mixer fixture. Requests such as
// Play are carried out when a test runs a pass, which keeps decoding in step with Render.
class OggTest : public MixerTest {
  protected:
    void SetUp() override {
        MixerTest::SetUp();
        Audio_CreateSources(8);
        Audio_Ogg().SetManual(true);
    }
    void TearDown() override {
        // The Ogg layer goes first, because its channels use sources and buffers of the mixer that
        // the base class then takes down.
        Audio_Ogg().Shutdown();
        MixerTest::TearDown();
    }
    // Makes a sound whose compressed data points into a file image kept by the fixture. The caller
    // owns the asset but not the bytes, which last until the fixture is destroyed.
    std::unique_ptr<CAudioAsset> Sound(const std::string& file) {
        m_files.push_back(std::make_unique<std::string>(ReadAudioFixture(file)));
        auto s = std::make_unique<CAudioAsset>();
        s->file_name = file;
        s->compressed = true;
        s->compressed_data = reinterpret_cast<const uint8_t*>(m_files.back()->data());
        s->compressed_size = uint32_t(m_files.back()->size());
        s->gain.store(1.0f);
        return s;
    }
    // The samples a buffer holds.
    std::vector<int16_t> Samples(uint32_t buffer) {
        // The id must name an existing buffer of 16-bit data. Its size is in bytes, hence the
        // halving, and stereo samples come out interleaved. The result is a copy, so a later
        // refill of the buffer does not change it.
        const MixerBuffer* b = Mixer_FindBuffer(context, buffer);
        const int16_t* at = reinterpret_cast<const int16_t*>(b->data);
        return std::vector<int16_t>(at, at + b->size / 2);
    }

  private:
    // Each string has its own allocation, so the vector can grow without moving it and the
    // pointers held by earlier sounds stay valid.
    std::vector<std::unique_ptr<std::string>> m_files;
};

TEST_F(OggTest, WholeSoundsDecodeToTheirLengthAndWideStreamsAreRefused) {
    auto sweep = Sound("sweep_5s_mono.ogg");
    const uint32_t buffer = DecompressOgg(sweep.get());
    ASSERT_NE(buffer, 0u);
    int32_t size = 0;
    alGetBufferi(buffer, al::kSize, &size);
    // Five seconds of 44100 mono frames at 2 bytes each: 441000 bytes.
    EXPECT_EQ(size, 5 * 44100 * 2);
    alBufferOwnsData(buffer);

    auto wide = Sound("three_channels.ogg");
    ConsoleLines debug(g_DebugConsole);
    // A refused stream gives 0, the id that names no buffer, and the reason goes to the debug
    // console.
    EXPECT_EQ(DecompressOgg(wide.get()), 0u);
    EXPECT_TRUE(
        debug.Has("Ogg stream three_channels.ogg has 3 channels: only mono and stereo sounds play\n"));
}

TEST_F(OggTest, LoopingDecodeIsContinuousAcrossTheSeam) {
    const std::string image = ReadAudioFixture("sweep_1s_stereo.ogg");
    const std::vector<int16_t> once = DecodeAll(image);
    OggSource source;
    source.image = OggImage{reinterpret_cast<const uint8_t*>(image.data()), uint32_t(image.size())};
    OggVorbis_File vf;
    std::string message;
    ASSERT_TRUE(OggStream_Open(&vf, &source, "loop", &message));
    // The extra 4000 samples, 2000 stereo frames, can only be filled by wrapping to the start.
    // Without looping the decode would stop at once.size() * 2 bytes.
    std::vector<int16_t> twice(once.size() + 4000);
    const int32_t bytes = OggStream_Decode(&vf, reinterpret_cast<uint8_t*>(twice.data()),
                                           int32_t(twice.size() * 2), true, &message);
    ov_clear(&vf);
    ASSERT_EQ(size_t(bytes), twice.size() * 2) << "a looping stream does not end";
    EXPECT_TRUE(std::equal(once.begin(), once.end(), twice.begin()));
    EXPECT_TRUE(std::equal(once.begin(), once.begin() + 4000, twice.begin() + once.size()))
        << "the sample after the last one is the first one";
}

TEST_F(OggTest, StreamsPlayOutThroughTheirChannelAndStopAtOnce) {
    auto sweep = Sound("sweep_1s_stereo.ogg");
    OggThread thread;
    ASSERT_TRUE(thread.Init(0, 1, 2, false));
    SOggChannel* channel = thread.Channel(0);
    thread.Play(0, sweep.get(), false, 0.0f, 1);
    // A single pass opens the stream, fills and queues both buffers and starts the source.
    thread.RunPass();
    EXPECT_EQ(State(uint32_t(channel->source)), int32_t(al::kPlaying));
    EXPECT_EQ(Record(uint32_t(channel->source))->buffers_queued, 2);
    EXPECT_STREQ(alGetBufferName(channel->buffers[0]), "sweep_1s_stereo.ogg");
    int32_t passes = 0;
    // Rendering uses up queued data and the pass after it refills the queue. The limit of 100
    // makes a stream that never ends fail the test rather than hang it.
    while (thread.ChannelActive(0) && passes++ < 100) {
        Render(1600);
        thread.RunPass();
    }
    EXPECT_FALSE(thread.ChannelActive(0)) << "the stream ended and its channel let go";
    EXPECT_EQ(channel->state, kStreamClosed);
    // 22050 frames at 22050 Hz on a 48000 Hz device: about 30 blocks of 1600.
    EXPECT_NEAR(passes, 30, 3);

    // This one loops, so it cannot end by itself and only the stop can close it.
    thread.Play(1, sweep.get(), true, 0.0f, 1);
    thread.RunPass();
    ASSERT_TRUE(thread.ChannelActive(1));
    thread.Stop(1);
    thread.RunPass();
    EXPECT_FALSE(thread.ChannelActive(1)) << "a stop closes the stream in the same pass";
    EXPECT_EQ(State(uint32_t(thread.Channel(1)->source)), int32_t(al::kStopped));
}

// The same from the sound's image in memory and from its file, which the
// channel reads a piece at a time.
TEST_F(OggTest, AStartPositionSeeksBeforeTheFirstFill) {
    auto sweep = Sound("sweep_5s_mono.ogg");
    auto streamed = std::make_unique<CAudioAsset>();
    streamed->file_name = "sweep_5s_mono.ogg";
    // This sound gets no image in memory, only a path, so its data has to come from the file.
    streamed->streamed = streamed->compressed = true;
    streamed->resolved_path = AudioFixturePath("sweep_5s_mono.ogg");
    const std::vector<int16_t> reference = DecodeAll(ReadAudioFixture("sweep_5s_mono.ogg"));
    for (CAudioAsset* sound : {sweep.get(), streamed.get()}) {
        SCOPED_TRACE(sound->streamed ? "from the file" : "from memory");
        OggThread thread;
        ASSERT_TRUE(thread.Init(0, 1, 1, false));
        thread.Play(0, sound, false, 2.5f, 1);
        thread.RunPass();
        const std::vector<int16_t> first = Samples(thread.Channel(0)->buffers[0]);
        ASSERT_EQ(first.size(), 8192u);
        // The file is mono, so a frame index is also a sample index: 2.5 seconds is sample 110250.
        const size_t at = size_t(2.5 * 44100);
        // A stride of 97 checks 85 samples spread over the whole buffer, so a drift later in it is
        // seen as well as a wrong start.
        for (size_t i = 0; i < first.size(); i += 97)
            ASSERT_NEAR(first[i], reference[at + i], 2) << "sample " << i;
    }
}

TEST_F(OggTest, SyncGroupsSumTheirMembersWithClipping) {
    auto a = Sound("square_2s_mono.ogg");
    auto b = Sound("square_1s_mono.ogg");
    const int32_t group = Audio_Ogg().CreateSyncGroup(true);
    OggSyncThread* g = Audio_Ogg().SyncGroup(group);
    ASSERT_NE(g, nullptr);
    // With a group given, the result is the member's index in that group, counted from 0.
    EXPECT_EQ(Audio_Ogg().PlaySound(-1, a.get(), false, 0.0f, 1, group), 0);
    EXPECT_EQ(Audio_Ogg().PlaySound(-1, b.get(), false, 0.0f, 1, group), 1);
    g->Play();
    Audio_Ogg().RunPasses();
    ASSERT_EQ(State(g->source), int32_t(al::kPlaying));
    const std::vector<int16_t> one = DecodeAll(ReadAudioFixture("square_2s_mono.ogg"));
    // Nothing has been rendered yet, so the queue head is still the first mixed buffer and its
    // samples line up with the reference from index 0.
    const std::vector<int16_t> mix = Samples(Record(g->source)->queue_head->id);
    ASSERT_EQ(mix.size(), 8192u);
    int clipped = 0;
    for (size_t i = 0; i < mix.size(); ++i) {
        // The lower clip limit is -32767, not -32768, so the range is symmetric.
        EXPECT_GE(mix[i], -32767) << i;
        // Two members at 20000 sum to 40000, past the 16-bit limit. Stored without clipping, that
        // would wrap to -25536.
        if (one[i] > 20000) {
            EXPECT_EQ(mix[i], 32767) << "two loud members clip, never wrap: sample " << i;
            ++clipped;
        }
    }
    // Without this count the test would pass even if no sample were loud enough to reach the
    // clipping check.
    EXPECT_GT(clipped, 1000);

    ConsoleLines debug(g_DebugConsole);
    g->Play();
    Audio_Ogg().RunPasses();
    // The group's messages are flushed before the console lines are read. Two are expected, and
    // only the second is the refusal checked here.
    g->FlushMessages();
    ASSERT_EQ(debug.lines.size(), 2u);
    EXPECT_EQ(debug.lines[1], "OggSyncThread already playing, ignoring new play request\n");
    EXPECT_GT(Audio_Ogg().GetSyncGroupPosition(group), 0.0);
    // An id that names no group gives -1.
    EXPECT_EQ(Audio_Ogg().GetSyncGroupPosition(group + 5), -1.0);
}

TEST_F(OggTest, FullSyncGroupsRefuseMoreMembers) {
    auto a = Sound("square_1s_mono.ogg");
    const int32_t group = Audio_Ogg().CreateSyncGroup(false);
    // The member array has its full size before any sound is added, so its size is the capacity
    // and not a count of members in use.
    const int32_t capacity = int32_t(Audio_Ogg().SyncGroup(group)->members.size());
    for (int32_t i = 0; i < capacity; ++i)
        Audio_Ogg().PlaySound(-1, a.get(), false, 0.0f, 1, group);
    ConsoleLines debug(g_DebugConsole);
    // A refused sound returns the capacity, one past the last valid index. The result is not
    // negative, so a caller has to compare it with the capacity to notice the refusal.
    EXPECT_EQ(Audio_Ogg().PlaySound(-1, a.get(), false, 0.0f, 1, group), capacity);
    EXPECT_TRUE(debug.Has("Too many sounds added to sync group, not adding this one.\n"));
}

} // namespace
