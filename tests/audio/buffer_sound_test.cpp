// Buffer sounds through the engine's own wiring: samples written into a
// binary buffer by the buffer builtins become a sound the null device mixes.
#include <algorithm>
#include <cmath>

#include "engine/audio/device/output_device.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/runner/base/runner_hooks.h"
#include "tests/audio/support/console_lines.h"
#include "tests/audio/support/sound_game.h"

namespace sound_game {
namespace {

// Drives buffer sounds and play queues through the builtins a game would call, then checks them
// from several sides: the returned ids, the count of holders on the source buffer, the block the
// null device mixed, the console messages and the events waiting to be delivered. The fixture's
// helpers make the buffers and read these results. Time moves by whole frames through Step, or by
// advancing the harness clock and running the audio update alone when a test must see events
// before they are handed to the game.
constexpr int32_t kU8 = 1, kS16 = 4;
constexpr int32_t kMono = 0, kStereo = 1, k3D = 2;
constexpr int32_t kFixed = 0;

class BufferSound : public SoundGameTest {
  protected:
    // A fixed buffer of `bytes` bytes, every byte written.
    static int32_t FilledBuffer(int32_t bytes, int32_t value = 0x40) {
        // Creating a buffer only allocates it. One that nothing was written to is refused as
        // empty, which is why the bytes are filled in next.
        const int32_t buffer = int32_t(Number("buffer_create", {N(bytes), N(kFixed), N(1)}));
        Number("buffer_fill", {N(buffer), N(0), N(kU8), N(value), N(bytes)});
        return buffer;
    }
    // `samples` samples of a 440 Hz sine, signed 16-bit at 48 kHz.
    static int32_t ToneBuffer(int32_t samples) {
        // Two bytes for each 16-bit sample, so the writes below, which follow one another from the
        // start, fill the buffer exactly.
        const int32_t buffer = int32_t(Number("buffer_create", {N(samples * 2), N(kFixed), N(1)}));
        for (int32_t i = 0; i < samples; ++i)
            Number("buffer_write",
                   {N(buffer), N(kS16), N(std::round(12000.0 * std::sin(i * 2.0 * M_PI * 440.0 / 48000.0)))});
        return buffer;
    }
    // A live buffer sound counts as one holder of its source buffer, and so does a queued piece,
    // so 0 means they have all let go.
    static int32_t HolderCount(int32_t buffer) { return Buffer_Get(buffer)->ref_count; }
    static bool Mentions(const ConsoleLines& capture, const std::string& text) {
        // Matches part of a line, so an expected text may leave out the line's ending or whatever
        // surrounds it.
        return std::any_of(capture.lines.begin(), capture.lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // Error reports go to the console, never to a dialog that would end the run.
    struct HeadlessGuard {
        // The initializer runs before the constructor body, so this keeps the value from before
        // the guard. The destructor puts it back even when a failed ASSERT leaves the test early.
        bool previous = g_Headless;
        HeadlessGuard() { g_Headless = true; }
        ~HeadlessGuard() { g_Headless = previous; }
    };
    // Three Audio Playback events of the first queue, each for a piece of the buffer.
    static void ExpectPieceEvents(const std::vector<PostedEvent>& events, int32_t buffer,
                                  const char* shutdown) {
        // A failure here returns from this helper alone; the calling test carries on. The size is
        // checked first because the loop would pass on an empty list.
        ASSERT_EQ(events.size(), 3u);
        for (const PostedEvent& e : events) {
            EXPECT_EQ(e.subtype, 74);
            EXPECT_EQ(e.values.at("queue_id"), "200000");
            EXPECT_EQ(e.values.at("buffer_id"), std::to_string(buffer));
            EXPECT_EQ(e.values.at("queue_shutdown"), shutdown);
        }
    }
    // The last block the manual null device mixed has a sample off zero.
    static bool MixedSound() {
        // The cast is unchecked: it holds as long as the fixture runs the game on the null device.
        auto* device = static_cast<ALCdevice_null*>(OutputDevice_Default());
        return std::any_of(device->pacer.output.begin(), device->pacer.output.end(),
                           [](uint8_t b) { return b != 0; });
    }
};

TEST_F(BufferSound, AToneWrittenIntoABufferPlaysThroughTheMixerAndIsFreed) {
    ASSERT_TRUE(Start());
    Step();
    // 0.1 s of a 440 Hz sine, signed 16-bit mono at 48 kHz.
    constexpr int32_t kSamples = 4800;
    const int32_t buffer = ToneBuffer(kSamples);

    // The arguments are buffer, format, rate, offset, length and channels. Length 0 takes
    // everything from the offset on, here all 9600 bytes.
    const int32_t sound =
        int32_t(Number("audio_create_buffer_sound", {N(buffer), N(kS16), N(48000), N(0), N(0), N(kMono)}));
    ASSERT_EQ(sound, kBufferSoundBase);
    EXPECT_EQ(HolderCount(buffer), 1);
    // 4800 samples at 48000 a second last 0.1 s.
    EXPECT_NEAR(Number("audio_sound_length", {N(sound)}), 0.1, 1e-6);

    // The copy plays whatever the buffer holds later.
    Number("buffer_fill", {N(buffer), N(0), N(kU8), N(0), N(kSamples * 2)});
    Step(2);
    // Silence at this point ties the sound found below to the voice and not to the creation of the
    // sound.
    EXPECT_FALSE(MixedSound()) << "silent before the sound plays";
    const int32_t voice = int32_t(Number("audio_play_sound", {N(sound), N(1), N(0)}));
    ASSERT_GE(voice, kVoiceBase);
    Step(2); // the first frame's block is mixed before the voice starts
    EXPECT_EQ(Number("audio_is_playing", {N(voice)}), 1);
    EXPECT_TRUE(MixedSound());

    // Freeing does three things checked below: it stops the voice, drops the hold on the buffer
    // and makes the id invalid.
    EXPECT_EQ(Number("audio_free_buffer_sound", {N(sound)}), 1);
    EXPECT_EQ(Number("audio_is_playing", {N(voice)}), 0) << "its voice stopped at once";
    EXPECT_EQ(HolderCount(buffer), 0);
    EXPECT_EQ(Number("audio_free_buffer_sound", {N(sound)}), 0) << "freed already";
    EXPECT_LT(Number("audio_play_sound", {N(sound), N(1), N(0)}), kVoiceBase) << "nothing left to play";
    Step(2);
    EXPECT_FALSE(MixedSound());
}

TEST_F(BufferSound, LengthsRatesSlicesAndSlots) {
    ASSERT_TRUE(Start());
    const int32_t big = FilledBuffer(192000);
    const int32_t small = FilledBuffer(1000);
    struct Case {
        const char* what;
        int32_t buffer, format, rate, offset, length, channels;
        double seconds;
    };
    // The expected seconds are the bytes used divided by bytes per sample, channels and effective
    // rate: 192000 / (2 * 2 * 48000) = 1.0 for the first case. The rate cases show the clamp,
    // since 1000 bytes at an unclamped 500 would last 2 s, not 1. With offset 100, the remaining
    // 900 bytes at 1000 a second give 0.9.
    const Case cases[] = {
        {"s16 stereo, 48000 frames", big, kS16, 48000, 0, 0, kStereo, 1.0},
        {"the same bytes as u8 mono", big, kU8, 48000, 0, 0, kMono, 4.0},
        {"3d plays mono", big, kS16, 48000, 0, 0, k3D, 2.0},
        {"rate 500 is 1000", small, kU8, 500, 0, 0, kMono, 1.0},
        {"rate 96000 is 48000", big, kU8, 96000, 0, 0, kMono, 4.0},
        {"length 0 runs from the offset to the end", small, kU8, 1000, 100, 0, kMono, 0.9},
        {"a negative offset is 0", small, kU8, 1000, -50, 500, kMono, 0.5},
    };
    for (const Case& c : cases) {
        const int32_t id =
            int32_t(Number("audio_create_buffer_sound",
                           {N(c.buffer), N(c.format), N(c.rate), N(c.offset), N(c.length), N(c.channels)}));
        // Each case frees its sound at the end of the loop, so the next one gets the first slot
        // again.
        ASSERT_EQ(id, kBufferSoundBase) << c.what;
        EXPECT_NEAR(Number("audio_sound_length", {N(id)}), c.seconds, 1e-6) << c.what;
        EXPECT_EQ(Number("audio_free_buffer_sound", {N(id)}), 1) << c.what;
    }

    // Slots are taken lowest first and reused once freed.
    const int32_t a =
        int32_t(Number("audio_create_buffer_sound", {N(small), N(kU8), N(8000), N(0), N(0), N(kMono)}));
    const int32_t b =
        int32_t(Number("audio_create_buffer_sound", {N(small), N(kU8), N(8000), N(0), N(0), N(kMono)}));
    EXPECT_EQ(a, kBufferSoundBase);
    EXPECT_EQ(b, kBufferSoundBase + 1);
    EXPECT_EQ(HolderCount(small), 2);
    EXPECT_EQ(Number("audio_free_buffer_sound", {N(a)}), 1);
    // The lower slot is free while b still holds the second, so the new sound takes a's id and the
    // holder count goes from 1 back to 2.
    EXPECT_EQ(Number("audio_create_buffer_sound", {N(small), N(kU8), N(8000), N(0), N(0), N(kMono)}), a);
    EXPECT_EQ(HolderCount(small), 2);
    EXPECT_EQ(HolderCount(big), 0);
}

TEST_F(BufferSound, BadArgumentsAreReportedAndMakeNothing) {
    ASSERT_TRUE(Start());
    const int32_t buffer = FilledBuffer(1000);
    // Sixteen bytes are allocated but none written. As the second buffer made it gets id 1, which
    // the expected message spells out and the assertion below confirms.
    const int32_t empty = int32_t(Number("buffer_create", {N(16), N(kFixed), N(1)}));
    struct Case {
        const char* message;
        int32_t buffer, format, offset, length, channels;
    };
    // The buffer holds 1000 bytes. Offset 900 with length 200 would need 1100, and offset 1001 is
    // past the end even with length 0. A length of 999 is not a whole number of 16-bit samples,
    // and -5 is negative.
    const Case cases[] = {
        {"audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", buffer, 2, 0, 0, kMono},
        {"audio_create_buffer_sound: Invalid buffer id: 77\n", 77, kU8, 0, 0, kMono},
        {"audio_create_buffer_sound: not queueing data, buffer 1 is empty\n", empty, kU8, 0, 0, kMono},
        {"audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", buffer, kU8,
         0, 0, 3},
        {"audio_create_buffer_sound: not enough data in buffer to create sound with offset 900 length 200",
         buffer, kU8, 900, 200, kMono},
        {"audio_create_buffer_sound: not enough data in buffer to create sound with offset 1001 length 0",
         buffer, kU8, 1001, 0, kMono},
        {"audio_create_buffer_sound: can't create buffer from this data - please check the parameters\n",
         buffer, kS16, 0, 999, kMono},
        {"audio_create_buffer_sound: can't create buffer from this data - please check the parameters\n",
         buffer, kU8, 0, -5, kMono},
    };
    ASSERT_EQ(empty, 1);
    HeadlessGuard headless;
    for (const Case& c : cases) {
        // New captures for each case keep an earlier message from satisfying a later check. Both
        // consoles are watched because the message may arrive on either.
        ConsoleLines debug(g_DebugConsole);
        ConsoleLines output(g_OutputConsole);
        EXPECT_EQ(Number("audio_create_buffer_sound",
                         {N(c.buffer), N(c.format), N(8000), N(c.offset), N(c.length), N(c.channels)}),
                  -1)
            << c.message;
        EXPECT_TRUE(Mentions(debug, c.message) || Mentions(output, c.message)) << c.message;
    }
    EXPECT_EQ(HolderCount(buffer), 0);
    EXPECT_EQ(HolderCount(empty), 0);
    EXPECT_EQ(Number("audio_create_buffer_sound", {N(buffer), N(kU8), N(8000), N(0), N(0), N(kMono)}),
              kBufferSoundBase)
        << "no failed creation kept a slot";
    // An unused slot, an id below the range, a queue's id and -1 are all refused, while the sound
    // just made stays in the first slot.
    for (int32_t id : {kBufferSoundBase + 1, kBufferSoundBase - 1, kQueueBase, -1})
        EXPECT_EQ(Number("audio_free_buffer_sound", {N(id)}), 0) << id;
}

// Three pieces of 1600 samples, each a thirtieth of a second, from one buffer.
TEST_F(BufferSound, AQueueReportsEachPlayedPieceAndFreesIt) {
    ASSERT_TRUE(Start());
    Step(); // hands the status event over
    // 4800 samples are 9600 bytes, cut below into three pieces of 3200 bytes at offsets 0, 3200
    // and 6400.
    const int32_t buffer = ToneBuffer(4800);
    ConsoleLines debug(g_DebugConsole);
    const int32_t queue = int32_t(Number("audio_create_play_queue", {N(kS16), N(48000), N(kMono)}));
    ASSERT_EQ(queue, kQueueBase);
    EXPECT_TRUE(debug.Has("create queue 200000\n"));
    int32_t voice = -1;
    for (int32_t piece = 0; piece < 3; ++piece) {
        const int32_t v =
            int32_t(Number("audio_queue_sound", {N(queue), N(buffer), N(piece * 3200), N(3200)}));
        if (piece == 0) voice = v;
        EXPECT_EQ(v, voice) << "one voice for the queue";
    }
    ASSERT_GE(voice, kVoiceBase);
    EXPECT_EQ(HolderCount(buffer), 3);
    Step(2);
    EXPECT_FALSE(MixedSound()) << "queueing does not start playback";

    // Playing the queue's id is what starts the pieces already queued.
    ASSERT_GE(Number("audio_play_sound", {N(queue), N(1), N(0)}), kVoiceBase);
    std::vector<PostedEvent> events;
    // The three pieces last 0.1 s together, so the limit of 30 frames, about a second, just keeps
    // a queue that reports nothing from looping forever.
    for (int frame = 0; frame < 30 && events.size() < 3; ++frame) {
        harness->Clock().Advance(1000000 / 30);
        g_AudioHooks.update(); // the audio update alone, so the events wait for the pass
        events = WaitingEvents();
        if (frame == 1) EXPECT_TRUE(MixedSound());
    }
    // Shutdown is "0" because the pieces were played to their end while the queue still existed.
    ExpectPieceEvents(events, buffer, "0");
    EXPECT_EQ(HolderCount(buffer), 0) << "every played piece was freed";
    EXPECT_EQ(Number("audio_free_buffer_sound", {N(kBufferSoundBase)}), 0);
    // A full frame delivers the waiting events, and the finished queue posts no more.
    Step();
    EXPECT_TRUE(WaitingEvents().empty());
    EXPECT_EQ(Number("audio_free_play_queue", {N(queue)}), 1);
    EXPECT_EQ(Number("audio_free_play_queue", {N(queue)}), 0);
}

TEST_F(BufferSound, FreeingAQueueReportsItsUnplayedPiecesAndBadQueuesAreRefused) {
    ASSERT_TRUE(Start());
    Step();
    const int32_t buffer = FilledBuffer(3000);
    const int32_t queue = int32_t(Number("audio_create_play_queue", {N(kU8), N(96000), N(kStereo)}));
    ASSERT_EQ(queue, kQueueBase);
    // The queue is filled but not played, so all three pieces are still waiting when it is freed.
    for (int32_t piece = 0; piece < 3; ++piece)
        ASSERT_GE(Number("audio_queue_sound", {N(queue), N(buffer), N(piece * 1000), N(1000)}), kVoiceBase);
    EXPECT_EQ(HolderCount(buffer), 3);
    EXPECT_EQ(Number("audio_free_play_queue", {N(queue)}), 1);
    // Read before the next Step, which would hand the events over. Shutdown is "1" here because
    // freeing the queue, not playback, ended the pieces.
    ExpectPieceEvents(WaitingEvents(), buffer, "1");
    EXPECT_EQ(HolderCount(buffer), 0);
    Step();

    HeadlessGuard headless;
    ConsoleLines debug(g_DebugConsole);
    ConsoleLines output(g_OutputConsole);
    EXPECT_EQ(Number("audio_queue_sound", {N(queue), N(buffer), N(0), N(100)}), -1);
    EXPECT_TRUE(debug.Has("audio_queue_buffer_sound : Invalid queue id: 200000\n"));
    EXPECT_EQ(Number("audio_create_play_queue", {N(kU8), N(8000), N(3)}), -1);
    EXPECT_TRUE(Mentions(
        output, "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"));
    // Format 2 is neither kU8 nor kS16.
    EXPECT_EQ(Number("audio_create_play_queue", {N(2), N(8000), N(kMono)}), -1);
    EXPECT_TRUE(Mentions(output, "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"));
    const int32_t again = int32_t(Number("audio_create_play_queue", {N(kU8), N(8000), N(kMono)}));
    EXPECT_EQ(again, kQueueBase) << "the freed slot is reused";
    // 2900 + 200 = 3100 bytes, more than the 3000 in the buffer. No sound can be made for the
    // piece, so the message names id -1, and the buffer gains no holder.
    EXPECT_EQ(Number("audio_queue_sound", {N(again), N(buffer), N(2900), N(200)}), -1) << "not enough data";
    EXPECT_TRUE(debug.Has("audio_queue_buffer_sound : Invalid buffer sound id: -1\n"));
    EXPECT_EQ(HolderCount(buffer), 0);
}

// The frame's audio update hands over the recordings first and the play
// queues' finished pieces last.
TEST_F(BufferSound, WithinOneAudioUpdateRecordingsComeBeforeFinishedPieces) {
    ASSERT_TRUE(Start());
    Step(); // hands the status event over
    const int32_t buffer = ToneBuffer(1600);
    const int32_t queue = int32_t(Number("audio_create_play_queue", {N(kS16), N(48000), N(kMono)}));
    ASSERT_GE(Number("audio_queue_sound", {N(queue), N(buffer), N(0), N(3200)}), kVoiceBase);
    ASSERT_EQ(Number("audio_get_recorder_count"), 1);
    ASSERT_EQ(Number("audio_start_recording", {N(0)}), 0);
    ASSERT_GE(Number("audio_play_sound", {N(queue), N(1), N(0)}), kVoiceBase);
    // 0.2 s is well past the piece's 1600 / 48000 s, so a single update has both a finished piece
    // and recorded data to report.
    harness->Clock().Advance(200000); // the piece (a thirtieth of a second) and a recording's worth
    // Running the update alone leaves its events waiting in the order they were posted, which is
    // the order checked below.
    g_AudioHooks.update();
    const std::vector<PostedEvent> events = WaitingEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].subtype, 73) << "the recording first";
    EXPECT_EQ(events[1].subtype, 74) << "then the finished piece";
    Number("audio_stop_recording", {N(0)});
}

} // namespace
} // namespace sound_game
