// The sound manager through the engine's own wiring: a data file with sounds
// of every kind, built by the data-file tool, run in-process on the manual
// null device, driven through the audio builtins.
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/ogg/ogg_audio.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_state.h"
#include "engine/runner/base/runner_hooks.h"
#include "tests/audio/support/console_lines.h"
#include "tests/audio/support/sound_game.h"

namespace sound_game {
namespace {

using SoundGame = SoundGameTest;

TEST_F(SoundGame, StartPostsTheStatusEventOnceAndEverySoundLoads) {
    ASSERT_TRUE(Start());
    std::vector<PostedEvent> waiting = WaitingEvents();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].subtype, 75);
    EXPECT_EQ(waiting[0].values["event_type"], "audio_system_status");
    EXPECT_EQ(waiting[0].values["status"], "available");
    Step(3);
    EXPECT_TRUE(WaitingEvents().empty()) << "handed to the game by the first frame, and posted once";

    EXPECT_EQ(Number("audio_system"), 1);
    for (int32_t s = 0; s < kSoundCount; ++s)
        EXPECT_EQ(Number("audio_exists", {N(s)}), 1) << s;
    // Any id of the play-queue and stream ranges exists, made or not; buffer
    // sounds and ids past the assets never do.
    struct Case {
        int32_t id;
        double exists;
    } cases[] = {{kSoundCount, 0},     {-1, 0},          {kBufferSoundBase, 0}, {kQueueBase, 1},
                 {kStreamBase - 1, 1}, {kStreamBase, 1}, {kVoiceBase - 1, 1},   {kVoiceBase, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Number("audio_exists", {N(c.id)}), c.exists) << c.id;
    EXPECT_EQ(Number("audio_get_type", {N(kStream)}), 1);
    EXPECT_EQ(Number("audio_get_type", {N(kSweep)}), 0);
    EXPECT_NEAR(Number("audio_sound_length", {N(kTone)}), 1.0, 1e-6);
    EXPECT_NEAR(Number("audio_sound_length", {N(kSweep)}), 1.0, 1e-6);
    EXPECT_NEAR(Number("audio_sound_length", {N(kStream)}), 5.0, 1e-6);
    EXPECT_NEAR(Number("audio_sound_get_gain", {N(kDecoded)}), 0.5, 1e-6);
    RValue name = Call("audio_get_name", {N(kStream)});
    EXPECT_STREQ(RValue_GetRefString(&name), "sndStream");
    RValue_Free(&name);
}

TEST_F(SoundGame, AOneSecondSoundPlaysForSixtyFramesAtSixtyFramesASecond) {
    ASSERT_TRUE(Start());
    // The clock is read before the play, so both differences below count from the moment the sound
    // was asked for.
    const int64_t played = harness->Clock().Now();
    const int32_t voice = int32_t(Number("audio_play_sound", {N(kTone), N(1), N(0)}));
    ASSERT_GE(voice, kVoiceBase);
    int64_t last_playing = played, stopped = 0;
    // A value of 0 in stopped means no end seen yet. The limit of 200 frames, over three seconds,
    // keeps a sound that does not end from hanging the test.
    for (int frames = 0; frames < 200 && stopped == 0; ++frames) {
        Step();
        if (Number("audio_is_playing", {N(voice)}) == 1)
            last_playing = harness->Clock().Now();
        else
            stopped = harness->Clock().Now();
    }
    // Thirty blocks of 1600 frames are one second at 48 kHz: playing at every
    // frame before the clock passes one second, stopped at the first frame
    // after the block that holds the end.
    constexpr int64_t kBlock = 33334;
    // The block length is 1600 / 48000 s, 33333.3 microseconds, rounded up. The voice may be seen
    // playing up to one block past the second, since mixing goes by whole blocks, and less than
    // two blocks may lie between the last playing frame and the first stopped one.
    EXPECT_LT(last_playing - played, 1000000 + kBlock);
    EXPECT_GE(stopped - played, 1000000);
    EXPECT_LT(stopped - last_playing, 2 * kBlock) << "the frame right after";
    // Asked with the asset's id instead of a voice id, the builtin answers for the sound as a
    // whole.
    EXPECT_EQ(Number("audio_is_playing", {N(kTone)}), 0);
}

TEST_F(SoundGame, CompressedStreamedAndDecodedSoundsPlayOut) {
    ASSERT_TRUE(Start());
    for (int32_t sound : {kSweep, kDecoded, kStream}) {
        const int32_t voice = int32_t(Number("audio_play_sound", {N(sound), N(1), N(0)}));
        ASSERT_GE(voice, kVoiceBase) << sound;
        Step(2);
        EXPECT_EQ(Number("audio_is_playing", {N(voice)}), 1) << sound;
        // Each sound is stopped before the next one starts. The stop needs some frames to finish,
        // which the four steps after the loop provide.
        Number("audio_stop_sound", {N(voice)});
    }
    Step(4);
    EXPECT_EQ(Number("audio_is_playing", {N(kStream)}), 0);
    EXPECT_EQ(Number("audio_is_playing", {N(kSweep)}), 0);

    // A streamed sound started 2.5 s in reports its track position from there.
    Number("audio_sound_set_track_position", {N(kStream), N(2.5)});
    const int32_t voice = int32_t(Number("audio_play_sound", {N(kStream), N(1), N(0)}));
    Step(2);
    EXPECT_NEAR(Number("audio_sound_get_track_position", {N(voice)}), 2.5 + 1.0 / 30.0, 0.05);
}

// A streamed sound whose file is not beside the game: asking for its length
// names the file and where it was looked for, and a play says it cannot
// find it.
TEST_F(SoundGame, AStreamedSoundWithoutItsFileSaysWhereItLooked) {
    const std::filesystem::path file = std::filesystem::current_path() / "stream.ogg";
    const std::filesystem::path aside = std::filesystem::current_path() / "stream.ogg.aside";
    std::filesystem::rename(file, aside);
    // The destructor renames the file back even when an assertion leaves the test early. Other
    // tests in this program need stream.ogg in the same directory.
    struct PutBack {
        std::filesystem::path from, to;
        ~PutBack() { std::filesystem::rename(from, to); }
    } put_back{aside, file};
    ASSERT_TRUE(Start());
    Step();
    ConsoleLines debug(g_DebugConsole);
    EXPECT_EQ(Number("audio_sound_length", {N(kStream)}), -1);
    EXPECT_TRUE(debug.Has("can't find file for stream.ogg at " + file.string() + "\n"));
    Number("audio_play_sound", {N(kStream), N(1), N(0)});
    EXPECT_TRUE(debug.Has("COggAudio::PlaySound- could not find audio file for sound stream.ogg\n"));
}

TEST_F(SoundGame, GroupSoundsPlayOnlyOnceTheirGroupHasLoaded) {
    ASSERT_TRUE(Start());
    Step(); // hands the status event over
    ConsoleLines debug(g_DebugConsole);
    // The two builtins report the same refusal differently: the plain play returns -1 and the
    // positioned play returns 0. Code that tests a result has to know which one it called.
    EXPECT_EQ(Number("audio_play_sound", {N(kGrouped), N(1), N(0)}), -1);
    EXPECT_EQ(
        Number("audio_play_sound_at", {N(kGrouped), N(0), N(0), N(0), N(100), N(300), N(1), N(0), N(1)}), 0);
    EXPECT_TRUE(debug.Has("sndGrouped: Audio Group 1 is not loaded\n"));
    // Group 0 counts as loaded from the start, with its progress at 100, so a request to load it
    // is turned down with 0. Group 2 is turned down with the same value.
    EXPECT_EQ(Number("audio_group_load", {N(0)}), 0);
    EXPECT_EQ(Number("audio_group_is_loaded", {N(0)}), 1);
    EXPECT_EQ(Number("audio_group_load_progress", {N(0)}), 100);
    EXPECT_EQ(Number("audio_group_load", {N(2)}), 0);

    EXPECT_EQ(Number("audio_group_load", {N(1)}), 1);
    EXPECT_EQ(Number("audio_group_load", {N(1)}), 0) << "a second load while loading";
    // The frame's audio update alone, so the event waits for the pass.
    // The loader is a thread of its own: give it real time.
    for (int i = 0; i < 2000 && Number("audio_group_is_loaded", {N(1)}) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_AudioHooks.update();
    }
    EXPECT_EQ(Number("audio_group_is_loaded", {N(1)}), 1);
    // Three more updates give a repeated completion event the chance to show up, which the count
    // of one below would catch.
    for (int i = 0; i < 3; ++i)
        g_AudioHooks.update();
    std::vector<PostedEvent> waiting = WaitingEvents();
    ASSERT_EQ(waiting.size(), 1u) << "one completion event";
    EXPECT_EQ(waiting[0].subtype, 72);
    EXPECT_EQ(waiting[0].values["type"], "audiogroup_load");
    EXPECT_EQ(waiting[0].values["group_id"], "1");

    // The voice loops, so its end after the unload cannot come from the sound running out.
    const int32_t voice = int32_t(Number("audio_play_sound", {N(kGrouped), N(1), N(1)}));
    ASSERT_GE(voice, kVoiceBase);
    EXPECT_EQ(Number("audio_group_unload", {N(1)}), 1);
    EXPECT_EQ(Number("audio_group_is_loaded", {N(1)}), 0);
    Step(4);
    EXPECT_EQ(Number("audio_is_playing", {N(voice)}), 0) << "the group's voices were stopped";
    // A load is accepted again only when the group is really out. The four frames above let the
    // voice's stop finish first.
    EXPECT_EQ(Number("audio_group_load", {N(1)}), 1) << "unloaded once its voice stopped";
}

// The group's loader thread prepares the members while the game goes on
// asking about them: a streamed member is read from its own file; a member
// in the group's file has no length before its group is in (and keeps the
// one it had once read). The ThreadSanitizer build checks that the loader
// and the main thread never meet.
TEST_F(SoundGame, MembersAreAskedAboutWhileTheirGroupLoads) {
    ASSERT_TRUE(Start());
    Step();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Number("audio_group_load", {N(1)}), 1) << round;
        EXPECT_NEAR(Number("audio_sound_length", {N(kGroupedStream)}), 5.0, 1e-6) << round;
        EXPECT_NEAR(Number("audio_sound_length", {N(kGrouped)}), round == 0 ? -1.0 : 1.0, 1e-6) << round;
        for (int i = 0; i < 2000 && Number("audio_group_is_loaded", {N(1)}) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // A whole frame runs here, not the audio update alone, so the game goes on as usual
            // and the completion event is handed over instead of waiting.
            Step();
        }
        ASSERT_EQ(Number("audio_group_is_loaded", {N(1)}), 1) << round;
        EXPECT_NEAR(Number("audio_sound_length", {N(kGrouped)}), 1.0, 1e-6) << round;
        const int32_t voice = int32_t(Number("audio_play_sound", {N(kGroupedStream), N(1), N(0)}));
        ASSERT_GE(voice, kVoiceBase) << round;
        Step(2);
        EXPECT_EQ(Number("audio_is_playing", {N(voice)}), 1) << round;
        // Unloaded and loaded again: the members are prepared a second time.
        EXPECT_EQ(Number("audio_group_unload", {N(1)}), 1) << round;
        // The streamed voice may still be playing when the unload is asked for. These frames let
        // it stop, so that the next round's load is accepted.
        Step(4);
    }
}

TEST_F(SoundGame, AChannelCountPastTheLimitMakesTheMostSourcesAllowed) {
    ASSERT_TRUE(Start());
    ConsoleLines debug(g_DebugConsole);
    // The requests are the largest 32-bit integer, a large power of two and the first value past
    // the limit of 1024.
    for (double asked : {2147483647.0, 1048576.0, 1025.0}) {
        // Asking for the count already in use changes nothing and prints nothing. Going down to 4
        // first makes each request a real change, so its message can be seen.
        Number("audio_channel_num", {N(4)});
        debug.lines.clear();
        Number("audio_channel_num", {N(asked)});
        EXPECT_TRUE(debug.Has("Audio setting channel count to 1024\n")) << asked;
        EXPECT_EQ(g_Audio.sources.size(), 1024u) << asked;
    }
    std::vector<int32_t> voices;
    // No frame runs between the plays, so none of the voices can end and free its source. The one
    // play too many has the same priority as the others and therefore cannot take a source from
    // them.
    for (int i = 0; i < 1024; ++i)
        voices.push_back(int32_t(Number("audio_play_sound", {N(kTone), N(1), N(0)})));
    EXPECT_GE(voices.back(), kVoiceBase) << "every one of the sources plays";
    EXPECT_EQ(Number("audio_play_sound", {N(kTone), N(1), N(0)}), -1) << "and no more";
}

TEST_F(SoundGame, VoicesAreStolenByPriorityAndSoftStopsGoFirst) {
    ASSERT_TRUE(Start());
    ConsoleLines debug(g_DebugConsole);
    // A request for 3 is reported as 6, so the count asked for is not always the count made. A
    // request for 4 leaves room for exactly four voices, as the refused fifth play below shows.
    Number("audio_channel_num", {N(3)});
    EXPECT_TRUE(debug.Has("Audio setting channel count to 6\n"));
    Number("audio_channel_num", {N(4)});
    debug.lines.clear();
    Number("audio_channel_num", {N(4)});
    EXPECT_TRUE(debug.lines.empty()) << "the same count changes nothing";

    std::vector<int32_t> voices;
    // The voices loop, so the sources stay busy until something stops or steals them.
    for (int i = 0; i < 4; ++i)
        voices.push_back(int32_t(Number("audio_play_sound", {N(kTone), N(1), N(1)})));
    EXPECT_EQ(Number("audio_play_sound", {N(kTone), N(1), N(1)}), -1)
        << "every source busy at equal priority";
    // Priority 2 beats the four voices of priority 1. Among those equals the earliest one,
    // voices[0], loses its source, and the others play on.
    const int32_t stolen = int32_t(Number("audio_play_sound", {N(kTone), N(2), N(1)}));
    EXPECT_GE(stolen, kVoiceBase);
    EXPECT_EQ(Number("audio_is_playing", {N(voices[0])}), 0) << "the first voice of the lowest priority";
    EXPECT_EQ(Number("audio_is_playing", {N(voices[1])}), 1);

    // No frame runs between this stop and the next play, so the source is still winding down when
    // the new sound asks for one. That is why priority 0.5 gets in, though the remaining voices
    // all rank higher.
    Number("audio_stop_sound", {N(voices[2])});
    EXPECT_EQ(Number("audio_is_playing", {N(voices[2])}), 0) << "a soft stop silences at once";
    EXPECT_GE(Number("audio_play_sound", {N(kTone), N(0.5), N(1)}), kVoiceBase)
        << "a soft-stopped voice is taken even by a lower priority";
    EXPECT_EQ(Number("audio_is_playing", {N(voices[1])}), 1);
}

TEST_F(SoundGame, SoftStopEndsTheSourceTwoUpdatesLater) {
    ASSERT_TRUE(Start());
    const int32_t voice = int32_t(Number("audio_play_sound", {N(kTone), N(1), N(1)}));
    Step();
    // The source's name is fetched while the voice can still be looked up. After the stop the test
    // watches the source itself, because the builtin already reports the voice as not playing.
    const uint32_t source = uint32_t(Audio_SourceName(Audio_FindVoice(voice)->source_index));
    Number("audio_stop_sound", {N(voice)});
    EXPECT_EQ(Mixer_FindSource(alcGetCurrentContext(), source)->target_gain, 0.0f) << "silenced at once";
    int32_t state = 0;
    // The stop sets the gain target to 0 but leaves the source running. After one frame it is
    // still playing, after the second it has stopped, which gives the mixer time to bring the
    // sound down before it is cut.
    Step();
    alGetSourcei(source, al::kSourceState, &state);
    EXPECT_EQ(state, int32_t(al::kPlaying));
    Step();
    alGetSourcei(source, al::kSourceState, &state);
    EXPECT_EQ(state, int32_t(al::kStopped));
}

TEST_F(SoundGame, GainsFadeOnTheClockAndPitchesAreClamped) {
    ASSERT_TRUE(Start());
    Number("audio_play_sound", {N(kTone), N(1), N(1)});
    // The fade goes to 0 over 1000 ms. After 30 frames half of it is done, which gives 0.5. The
    // further 32 frames make 62, about 1.03 s, so the fade has ended and the gain must be exactly
    // 0.
    Number("audio_sound_gain", {N(kTone), N(0), N(1000)});
    Step(30); // half a second at 60 frames a second
    EXPECT_NEAR(Number("audio_sound_get_gain", {N(kTone)}), 0.5, 0.05);
    Step(32);
    EXPECT_EQ(Number("audio_sound_get_gain", {N(kTone)}), 0.0);
    Number("audio_sound_gain", {N(kTone), N(-1), N(0)});
    EXPECT_EQ(Number("audio_sound_get_gain", {N(kTone)}), 0.0);
    // Pitches are held between 0.0039 and 256. The lower end is the written constant and not
    // exactly 1/256, which would be 0.00390625, so the comparison uses the same literal.
    Number("audio_sound_pitch", {N(kTone), N(1000)});
    EXPECT_FLOAT_EQ(float(Number("audio_sound_get_pitch", {N(kTone)})), 256.0f);
    Number("audio_sound_pitch", {N(kTone), N(0)});
    EXPECT_FLOAT_EQ(float(Number("audio_sound_get_pitch", {N(kTone)})), 0.0039f);
}

TEST_F(SoundGame, EmittersAndTheListener) {
    ASSERT_TRUE(Start());
    std::vector<int32_t> emitters;
    for (int i = 0; i < 9; ++i)
        emitters.push_back(int32_t(Number("audio_emitter_create")));
    EXPECT_EQ(emitters[0], 0);
    EXPECT_EQ(emitters[8], 8);
    // The changed gain is what makes the reuse check further down meaningful: if the slot kept its
    // old state, the new emitter would report 0.25 and not 1.
    Number("audio_emitter_gain", {N(3), N(0.25)});
    Number("audio_emitter_free", {N(3)});
    ConsoleLines debug(g_DebugConsole);
    EXPECT_EQ(Number("audio_play_sound_on", {N(3), N(kTone), N(0), N(1)}), -1);
    EXPECT_TRUE(debug.Has("Audio_PlaySound Attempting to play sound on inactive emitter 3\n"));
    // The freed slot 3 is handed out again before a new id 9 is made, so an id kept after a free
    // can come to name another emitter.
    EXPECT_EQ(Number("audio_emitter_create"), 3);
    EXPECT_EQ(Number("audio_emitter_get_gain", {N(3)}), 1.0) << "a reused slot starts from the defaults";

    Number("audio_sound_pitch", {N(kTone), N(1.5)});
    const int32_t voice = int32_t(Number("audio_play_sound_on", {N(3), N(kTone), N(1), N(1)}));
    ASSERT_GE(voice, kVoiceBase);
    // The emitter's pitch is changed after the play began, and the source must follow at once. It
    // gets the product of both pitches, 1.5 from the sound times 2 from the emitter, which is 3.
    Number("audio_emitter_pitch", {N(3), N(2)});
    float pitch = 0;
    alGetSourcef(uint32_t(Audio_SourceName(Audio_FindVoice(voice)->source_index)), al::kPitch, &pitch);
    EXPECT_FLOAT_EQ(pitch, 3.0f);
    // A negative emitter gain is ignored and the old value stays. The master gain further down
    // behaves differently: -3 is raised to 0.
    Number("audio_emitter_gain", {N(3), N(-1)});
    EXPECT_EQ(Number("audio_emitter_get_gain", {N(3)}), 1.0);

    // The unknown model draws a message but is still taken over, so the positioned play that
    // follows complains about it as well.
    Number("audio_falloff_set_model", {N(9)});
    EXPECT_TRUE(debug.Has("Attempting to set audio falloff to unknown model\n"));
    Number("audio_play_sound_at", {N(kTone), N(0), N(0), N(0), N(100), N(300), N(1), N(0), N(1)});
    EXPECT_TRUE(debug.Has("Audio falloff is an unknown model\n"));

    EXPECT_EQ(Number("audio_listener_get_data", {N(1)}), -1);
    Number("audio_set_master_gain", {N(0), N(-3)});
    EXPECT_EQ(Number("audio_get_master_gain", {N(0)}), 0.0);
    // Declared without arguments, the info reads the listener it is given.
    EXPECT_GE(Number("audio_get_listener_info", {N(0)}), 0);
    EXPECT_EQ(Number("audio_get_listener_info", {N(1)}), -1);
    EXPECT_GE(Number("audio_get_listener_info"), 0) << "no argument: listener 0";
}

TEST_F(SoundGame, StreamsAndSyncGroupsThroughTheBuiltins) {
    ASSERT_TRUE(Start());
    ConsoleLines debug(g_DebugConsole);
    EXPECT_EQ(Number("audio_create_stream", TextArgument("nothing.ogg")), -1);
    EXPECT_TRUE(debug.Has("audio_create_stream : could not file file 'nothing.ogg'\n"));
    const int32_t stream = int32_t(Number("audio_create_stream", TextArgument("stream.ogg")));
    // The failed attempt before this used up no id, so the first stream that is made gets the
    // start of the range.
    EXPECT_EQ(stream, kStreamBase);
    const int32_t voice = int32_t(Number("audio_play_sound", {N(stream), N(1), N(0)}));
    ASSERT_GE(voice, kVoiceBase);
    Step(2);
    EXPECT_EQ(Number("audio_is_playing", {N(voice)}), 1);
    // The stream is destroyed while its voice plays. The voice is stopped with it and is gone
    // within the three frames below.
    EXPECT_EQ(Number("audio_destroy_stream", {N(stream)}), 1);
    EXPECT_EQ(Number("audio_exists", {N(stream)}), 1) << "every id of the stream range exists";
    EXPECT_EQ(Number("audio_play_sound", {N(stream), N(1), N(0)}), 0) << "a destroyed stream is no sound";
    Step(3);
    EXPECT_EQ(Number("audio_is_playing", {N(voice)}), 0);

    const int32_t group = int32_t(Number("audio_create_sync_group", {N(1)}));
    // The refused sound takes no place in the group, so the first accepted member gets index 0 and
    // the next one index 1.
    EXPECT_EQ(Number("audio_play_in_sync_group", {N(group), N(kTone), N(0), N(0)}), -1);
    EXPECT_TRUE(debug.Has("Error: cannot play uncompressed sounds in a sync group\n"));
    EXPECT_EQ(Number("audio_play_in_sync_group", {N(group), N(kSweep), N(0), N(0)}), 0);
    EXPECT_EQ(Number("audio_play_in_sync_group", {N(group), N(kStream), N(0), N(0)}), 1);
    Number("audio_start_sync_group", {N(group)});
    EXPECT_EQ(Number("audio_sync_group_is_playing", {N(group)}), 1);
    Step(10);
    EXPECT_GT(Number("audio_sync_group_get_track_pos", {N(group)}), 0.2);
    Number("audio_stop_sync_group", {N(group)});
    EXPECT_EQ(Number("audio_sync_group_is_playing", {N(group)}), 0);
    Number("audio_destroy_sync_group", {N(group)});
    // With the group gone, its position is -1, a value that cannot be mistaken for a real
    // position.
    EXPECT_EQ(Number("audio_sync_group_get_track_pos", {N(group)}), -1.0);
}

TEST_F(SoundGame, ADestroyedStreamPlaysOnInItsSyncGroupAndIsFreedWithTheGroup) {
    ASSERT_TRUE(Start());
    const int32_t stream = int32_t(Number("audio_create_stream", TextArgument("stream.ogg")));
    ASSERT_EQ(stream, kStreamBase);
    const int32_t group = int32_t(Number("audio_create_sync_group", {N(1)}));
    EXPECT_EQ(Number("audio_play_in_sync_group", {N(group), N(stream), N(0), N(0)}), 0);
    EXPECT_EQ(Number("audio_play_in_sync_group", {N(group), N(kSweep), N(0), N(0)}), 1);
    Number("audio_start_sync_group", {N(group)});
    Step(5);
    const double before = Number("audio_sync_group_get_track_pos", {N(group)});
    EXPECT_GT(before, 0.0);

    EXPECT_EQ(Number("audio_destroy_stream", {N(stream)}), 1);
    // Thirty frames are half a second, and the position has to grow by more than 0.3 s, which
    // leaves some slack. Growth shows that the member is still being read, beyond the group merely
    // calling itself playing.
    Step(30); // half a second
    EXPECT_EQ(Number("audio_sync_group_is_playing", {N(group)}), 1) << "the group keeps its member";
    EXPECT_GT(Number("audio_sync_group_get_track_pos", {N(group)}), before + 0.3);
    EXPECT_EQ(Number("audio_create_stream", TextArgument("stream.ogg")), kStreamBase + 1)
        << "the destroyed stream's record stays while its group reads it";

    Number("audio_destroy_sync_group", {N(group)});
    // A frame runs between the end of the group and the next creation. The new stream then gets
    // the first id back, which shows that the record was released.
    Step();
    EXPECT_EQ(Number("audio_create_stream", TextArgument("stream.ogg")), kStreamBase)
        << "freed once nothing reads it";
}

// A header rate of 0 or of 2^31 names no rate a buffer could play at: the
// sound is refused when it is prepared, and its plays start nothing, yet
// each play names the voice it took (which then names nothing).
TEST_F(SoundGame, SoundsWithoutAPlayableRateNeverPlayAndTheirPlaysNameAVoice) {
    ASSERT_TRUE(Start());
    // This makes emitter 0, which the third kind of play below needs: a play on an inactive
    // emitter returns -1 and takes no voice.
    Number("audio_emitter_create");
    for (int32_t sound : {kNoRate, kHugeRate}) {
        // The values in a braced list are evaluated from left to right, so the plays run in the
        // order written. The check that the second id is one above the first relies on this.
        const double plays[] = {
            Number("audio_play_sound", {N(sound), N(1), N(0)}),
            Number("audio_play_sound_at", {N(sound), N(0), N(0), N(0), N(100), N(300), N(1), N(0), N(1)}),
            Number("audio_play_sound_on", {N(0), N(sound), N(0), N(1)}),
        };
        for (double voice : plays) {
            EXPECT_GE(voice, kVoiceBase) << sound;
            EXPECT_EQ(Number("audio_is_playing", {N(voice)}), 0) << sound;
            EXPECT_EQ(Number("audio_exists", {N(voice)}), 0) << sound;
        }
        EXPECT_EQ(plays[1], plays[0] + 1) << "each play took a voice id of its own";
        Step(2);
        EXPECT_EQ(Number("audio_is_playing", {N(sound)}), 0) << sound;
        EXPECT_EQ(Number("audio_sound_length", {N(sound)}), -1.0) << sound;
    }
}

// The sync group's thread writes the group position while the main thread
// reads it: the ThreadSanitizer build (scripts/test tsan) checks the two
// meet under the group's lock.
TEST_F(SoundGame, ASyncGroupOnItsOwnThreadIsReadWhileItPlays) {
    ASSERT_TRUE(Start());
    // Manual mode is off just while the group is made, so the group gets a thread of its own. It
    // is switched back at once to leave whatever is made later in manual mode.
    Audio_Ogg().SetManual(false);
    const int32_t group = int32_t(Number("audio_create_sync_group", {N(1)}));
    Audio_Ogg().SetManual(true);
    EXPECT_EQ(Number("audio_play_in_sync_group", {N(group), N(kSweep), N(0), N(0)}), 0);
    Number("audio_start_sync_group", {N(group)});
    Step();
    const double first = Number("audio_sync_group_get_track_pos", {N(group)});
    double position = first;
    // Both clocks matter here: the sleep gives the group's thread real time to decode, and the
    // step moves the game's clock on so that the sound is consumed. The loop ends early once half
    // a second has been played.
    for (int i = 0; i < 2000 && position < first + 0.5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Step();
        position = Number("audio_sync_group_get_track_pos", {N(group)});
    }
    EXPECT_GE(position, first + 0.5) << "the group's thread keeps the stream fed";
    Number("audio_destroy_sync_group", {N(group)});
}

// Streaming threads of their own serve the channels while the game plays,
// moves and stops sounds and reads their positions: the ThreadSanitizer
// build checks that the two sides meet only under the thread's lock.
TEST_F(SoundGame, SoundsStreamOnTheirOwnThreadsWhileTheGameDrivesThem) {
    ASSERT_TRUE(Start());
    // Both plays happen while manual mode is off, so their channels are served by threads. The
    // mode is restored before anything else runs.
    Audio_Ogg().SetManual(false);
    const int32_t stream = int32_t(Number("audio_play_sound", {N(kStream), N(1), N(1)}));
    const int32_t sweep = int32_t(Number("audio_play_sound", {N(kSweep), N(1), N(1)}));
    Audio_Ogg().SetManual(true);
    ASSERT_GE(stream, kVoiceBase);
    ASSERT_GE(sweep, kVoiceBase);
    auto position = [&] { return Number("audio_sound_get_track_position", {N(stream)}); };
    auto playing = [&](int32_t voice) { return Number("audio_is_playing", {N(voice)}) == 1; };
    auto eventually = [&](auto done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Step();
        }
        return done();
    };
    EXPECT_TRUE(eventually([&] { return position() >= 0.5; })) << "the thread keeps the stream fed";
    // The seek goes to the voice and so moves a sound that is already playing. Waiting for 3.2 and
    // not 3.0 shows that the stream goes on from the new place and does not merely report it.
    Number("audio_sound_set_track_position", {N(stream), N(3.0)});
    EXPECT_TRUE(eventually([&] { return position() >= 3.2; })) << position();
    EXPECT_TRUE(playing(sweep)) << "a looping sound plays on";
    // Both voices loop, so without these two stops the last wait would run through all its rounds
    // and fail.
    Number("audio_stop_sound", {N(stream)});
    Number("audio_stop_sound", {N(sweep)});
    EXPECT_TRUE(eventually([&] { return !playing(stream) && !playing(sweep); }));
}

// A stream's file is found when the stream is made and read a piece at a
// time while it plays: nothing of it is kept in memory, so a file that has
// gone by the time of the play cannot be played.
TEST_F(SoundGame, StreamsAreReadFromTheirFilesWhileTheyPlay) {
    ASSERT_TRUE(Start());
    // The test deletes its file, so it works on a copy and leaves stream.ogg for the others.
    // Overwriting lets it run again after a run that ended before the removal.
    std::filesystem::copy_file("stream.ogg", "gone.ogg", std::filesystem::copy_options::overwrite_existing);
    const int32_t stream = int32_t(Number("audio_create_stream", TextArgument("gone.ogg")));
    ASSERT_EQ(stream, kStreamBase);
    const std::string path = (std::filesystem::current_path() / "gone.ogg").string();
    EXPECT_EQ(Audio_GetSound(stream)->file_name, path) << "a stream is named by its full path";
    EXPECT_NEAR(Number("audio_sound_length", {N(stream)}), 5.0, 1e-6) << "read from the file's header";
    // This voice loops so that it lasts through the whole test and can be compared with the later
    // play, which starts when the file is gone.
    const int32_t playing = int32_t(Number("audio_play_sound", {N(stream), N(1), N(1)}));
    Step(2);
    EXPECT_EQ(Number("audio_is_playing", {N(playing)}), 1);

    std::filesystem::remove("gone.ogg");
    Step(2);
    EXPECT_EQ(Number("audio_is_playing", {N(playing)}), 1) << "a channel keeps the file it opened";
    ConsoleLines debug(g_DebugConsole);
    const int32_t voice = int32_t(Number("audio_play_sound", {N(stream), N(1), N(0)}));
    // The play still returns a voice id, because the missing file is noticed only when the channel
    // tries to open it. A caller learns of the failure in later frames, from the voice no longer
    // playing.
    ASSERT_GE(voice, kVoiceBase);
    Step(2);
    EXPECT_EQ(Number("audio_is_playing", {N(voice)}), 0) << "released: its channel could not open the file";
    EXPECT_TRUE(debug.Has("Could not open Ogg file " + path + "\n"));
    EXPECT_EQ(Number("audio_is_playing", {N(playing)}), 1);
}

TEST_F(SoundGame, NoAudioLeavesResultsUnsetAndMakesNothing) {
    ASSERT_TRUE(Start({"-noaudio"}));
    RValue played = Call("audio_play_sound", {N(kTone), N(1), N(0)});
    // With audio off the builtin returns without writing a result, so the value keeps the
    // undefined kind it had. This differs from the -1 of a refused play.
    EXPECT_EQ(played.Kind(), VALUE_UNDEFINED);
    // The system calls itself available even with audio off, so a game has to ask about the single
    // sound to learn that it cannot be played.
    EXPECT_EQ(Number("audio_system_is_available"), 1);
    EXPECT_EQ(Number("audio_sound_is_playable", {N(kTone)}), 0);
    EXPECT_EQ(alcGetCurrentContext(), nullptr) << "no device, no sources";
    // No frame has run since the start, so the status event is still waiting to be counted here.
    EXPECT_EQ(WaitingEvents().size(), 1u) << "the status event comes also without audio";
}

} // namespace
} // namespace sound_game
