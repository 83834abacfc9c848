// Recording through the engine's own wiring: the null capture input beside
// the manual null output records a known signal, which reaches the game in
// "Audio Recording" events whose buffers live until the event has run.
#include "engine/audio/device/null_capture.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/runner/base/runner_hooks.h"
#include "tests/audio/support/console_lines.h"
#include "tests/audio/support/sound_game.h"

namespace sound_game {
namespace {

constexpr int32_t kU8 = 1;

class Recording : public SoundGameTest {
  protected:
    // Frames at 30 per second, each running the audio update alone, until a
    // recording event waits; the number of frames run.
    int32_t FramesUntilEvent(std::vector<PostedEvent>* events) {
        for (int32_t frame = 1; frame <= 30; ++frame) {
            harness->Clock().Advance(1000000 / 30);
            g_AudioHooks.update();
            *events = WaitingEvents();
            if (!events->empty()) return frame;
        }
        return -1;
    }
    // The event's buffer holds the null input's samples from `first` on.
    static void ExpectSamples(const PostedEvent& event, uint64_t first) {
        const int32_t buffer = std::stoi(event.values.at("buffer_id"));
        const int32_t bytes = std::stoi(event.values.at("data_len"));
        ASSERT_NE(Buffer_Get(buffer), nullptr);
        EXPECT_EQ(Buffer_Get(buffer)->UsedSize(), bytes);
        for (int32_t i = 0; i < bytes / 2; ++i) {
            // Fast buffers are read byte by byte; samples are little-endian.
            const int32_t low = int32_t(Number("buffer_peek", {N(buffer), N(i * 2), N(kU8)}));
            const int32_t high = int32_t(Number("buffer_peek", {N(buffer), N(i * 2 + 1), N(kU8)}));
            ASSERT_EQ(int16_t(low | high << 8), NullCapture_Sample(first + uint64_t(i))) << "sample " << i;
        }
    }
};

TEST_F(Recording, ARecorderHandsItsSamplesToTheGameInBuffersThatLiveForTheEvent) {
    ASSERT_TRUE(Start());
    Step(); // hands the status event over
    ASSERT_EQ(Number("audio_get_recorder_count"), 1);
    const int32_t info = int32_t(Number("audio_get_recorder_info", {N(0)}));
    ASSERT_GE(info, 0);
    std::map<std::string, std::string> described;
    CDS_Map* map = GetDsMap(info);
    ASSERT_NE(map, nullptr);
    for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key))
        described[RValue_GetRefString(&e->key)] = e->value.Kind() == VALUE_STRING
                                                      ? RValue_GetRefString(&e->value)
                                                      : std::to_string(int64_t(e->value.real));
    EXPECT_EQ(described, (std::map<std::string, std::string>{{"name", kNullCaptureName},
                                                             {"index", "0"},
                                                             {"data_format", "4"},
                                                             {"sample_rate", "16000"},
                                                             {"channels", "0"}}));

    ASSERT_EQ(Number("audio_start_recording", {N(0)}), 0);
    std::vector<PostedEvent> events;
    // A thirtieth of a second brings 533 samples: the fourth frame passes a tenth.
    ASSERT_EQ(FramesUntilEvent(&events), 4);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, 73);
    EXPECT_EQ(events[0].values.at("channel_index"), "0");
    EXPECT_EQ(events[0].values.at("data_len"), "4266");
    ExpectSamples(events[0], 0);
    const int32_t first_buffer = std::stoi(events[0].values.at("buffer_id"));
    Step(); // the asynchronous pass runs the event and frees its buffer
    EXPECT_EQ(Number("buffer_exists", {N(first_buffer)}), 0);

    ASSERT_GT(FramesUntilEvent(&events), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_GT(std::stoi(events[0].values.at("data_len")), 3200);
    ExpectSamples(events[0], 2133); // the second event goes on where the first ended
    Step();

    EXPECT_EQ(Number("audio_stop_recording", {N(0)}), 0);
    harness->Clock().Advance(1000000);
    g_AudioHooks.update();
    EXPECT_TRUE(WaitingEvents().empty()) << "a stopped recorder posts nothing";
    EXPECT_EQ(Number("audio_start_recording", {N(0)}), 0) << "the id is reused";
}

TEST_F(Recording, BadDevicesAndRecordersAreRefused) {
    ASSERT_TRUE(Start());
    ConsoleLines debug(g_DebugConsole);
    // Before the devices are counted the list is empty.
    EXPECT_EQ(Number("audio_start_recording", {N(0)}), -1);
    EXPECT_TRUE(debug.Has("audio_start_recording: device 0 not available\n"));
    EXPECT_EQ(Number("audio_start_recording", {N(1)}), -1);
    EXPECT_TRUE(debug.Has("audio_start_recording: device 1 out of range\n"));
    EXPECT_EQ(Number("audio_get_recorder_info", {N(0)}), -1);
    EXPECT_TRUE(debug.Has("audio_get_recorder_info: device 0 no longer attached\n"));

    ASSERT_EQ(Number("audio_get_recorder_count"), 1);
    struct Case {
        const char* builtin;
        double argument;
        const char* message;
    };
    const Case cases[] = {
        {"audio_start_recording", -1, "audio_start_recording: device -1 out of range\n"},
        {"audio_start_recording", 2, "audio_start_recording: device 2 out of range\n"},
        {"audio_get_recorder_info", 2, "audio_get_recorder_info: device 2 not available\n"},
        {"audio_get_recorder_info", -3, "audio_get_recorder_info: device -3 not available\n"},
        {"audio_get_recorder_info", 1, "audio_get_recorder_info: device 1 no longer attached\n"},
        {"audio_stop_recording", 0, "audio_stop_recording : recorder 0 is not currently recording\n"},
        {"audio_stop_recording", -1, "audio_stop_recording : recorder -1 is not currently recording\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.builtin, {N(c.argument)}), -1) << c.message;
        EXPECT_TRUE(debug.Has(c.message)) << c.message;
    }
    ASSERT_EQ(Number("audio_start_recording", {N(0)}), 0);
    EXPECT_EQ(Number("audio_start_recording", {N(0)}), -1);
    EXPECT_TRUE(debug.Has("audio_start_recording: device 0 already recording\n"));
    EXPECT_EQ(Number("audio_stop_recording", {N(0)}), 0);
    EXPECT_EQ(Number("audio_stop_recording", {N(0)}), -1) << "stopped already";
}

TEST_F(Recording, WithoutAudioOnlyStoppingRuns) {
    ASSERT_TRUE(Start({"-noaudio"}));
    ConsoleLines debug(g_DebugConsole);
    RValue started = Call("audio_start_recording", {N(0)});
    EXPECT_EQ(started.Kind(), VALUE_UNDEFINED) << "left as the caller set it";
    RValue_Free(&started);
    EXPECT_EQ(Number("audio_stop_recording", {N(0)}), -1);
    EXPECT_TRUE(debug.Has("audio_stop_recording : recorder 0 is not currently recording\n"));
}

} // namespace
} // namespace sound_game
