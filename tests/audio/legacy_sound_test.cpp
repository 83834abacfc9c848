// The legacy sound system through the engine's own wiring: a game whose data
// does not select the sound manager, built by the data-file tool with WAV
// sounds in its SOND and AUDO chunks and MP3 music files beside it, run
// in-process on the manual null device and driven by the legacy sound
// builtins. The null device's last mixed block shows what is heard.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/audio/audio_install.h"
#include "engine/audio/device/output_device.h"
#include "engine/audio/legacy/legacy_builtins.h"
#include "engine/audio/legacy/mp3_player.h"
#include "engine/audio/legacy/sound_hardware.h"
#include "engine/audio/legacy/sound_list.h"
#include "engine/audio/mixer/mixer_api.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "tests/audio/support/console_lines.h"
#include "tests/audio/support/registered_rows.h"
#include "tests/audio/support/sound_game.h"

namespace sound_game {
namespace {

// Positions in the sound list of LegacyGame, so the two must keep the same order. A sound added at
// run time gets the next index, 6.
enum LegacyIndex : int32_t { kLTone = 0, kLMusic = 1, kLTheme = 2, kLUpper = 3, kLPreloaded = 4, kLHalf = 5 };

// Describes six sounds that share one tone, except the music sound, whose bytes are left empty
// because it plays from a file beside the game. The theme and upper sounds differ in the case of
// their file type, and the last one has half volume.
datapack::GameDescription LegacyGame() {
    datapack::GameDescription game = MinimalGame();
    // At 50 frames a second a step lasts 20 ms, which the step counts and fade amounts in the
    // tests depend on.
    game.header.game_speed = 50.0f;
    game.rooms[0].speed = 50;
    const std::vector<uint8_t> tone = Bytes(ReadAudioFixture("tone_1s_48k.wav"));
    game.sounds = {
        {"sndTone", 0, ".wav", "tone.wav", 1.0f, 0.0f, 0, tone},
        {"sndMusic", 1, ".mp3", "music.mp3", 0.75f, 0.0f, 0, {}},
        {"sndTheme", 0, ".mid", "theme.mid", 1.0f, 0.0f, 0, tone},
        {"sndUpper", 0, ".MID", "UPPER.MID", 1.0f, 0.0f, 0, tone},
        {"sndPreloaded", 0, ".wav", "pre.wav", 1.0f, 0.0f, 0, tone, true},
        {"sndHalf", 0, ".wav", "half.wav", 0.5f, 0.0f, 0, tone},
    };
    return game;
}

// Error reports go to the console, never to a dialog that would end the run.
struct HeadlessGuard {
    // Initialised before the constructor's body sets the flag, so it holds the value from outside
    // the guard.
    bool previous = g_Headless;
    HeadlessGuard() { g_Headless = true; }
    ~HeadlessGuard() { g_Headless = previous; }
};

class LegacySound : public SoundGameTest {
  protected:
    // Builds the game and its files once for the whole suite; the tests only read them.
    static void SetUpTestSuite() {
        // The process id keeps test runs going on at the same time out of each other's folder.
        s_folder =
            std::filesystem::temp_directory_path() / ("rodoro_legacy_sound_" + std::to_string(getpid()));
        std::filesystem::create_directories(s_folder);
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(datapack::Datapack_Write(LegacyGame(), &file, &error)) << error;
        WriteFile(s_folder / "game.win", file);
        // The name must match the file name of the music sound in LegacyGame.
        WriteFile(s_folder / "music.mp3", Bytes(ReadAudioFixture("tone_1s_mono.mp3")));
        // Stands beside the game for "theme.mid", whose music is looked up under the .mp3 ending.
        WriteFile(s_folder / "theme.mp3", Bytes(ReadAudioFixture("sweep_2s_stereo.mp3")));
        WriteFile(s_folder / "added.wav", Bytes(ReadAudioFixture("tone_1s_48k.wav")));
        // The same tone with its header rate replaced by 0; the next file has 2^31 instead.
        WriteFile(s_folder / "norate.wav", Bytes(WithSampleRate(ReadAudioFixture("tone_1s_48k.wav"), 0)));
        WriteFile(s_folder / "hugerate.wav",
                  Bytes(WithSampleRate(ReadAudioFixture("tone_1s_48k.wav"), 0x80000000u)));
        WriteFile(s_folder / "noise.mp3", Bytes(std::string(3000, 'x') + "not an mpeg stream"));
        // An MPEG frame header followed by a body of zeros: a frame that
        // claims layer 3 audio but holds nothing decodable.
        std::string header = {char(0xFF), char(0xFB), char(0x90), char(0x64)};
        // The file is 44 bytes long: the four header bytes and 40 bytes of 0xFF.
        WriteFile(s_folder / "damaged.mp3", Bytes(header + std::string(40, char(0xFF))));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_folder); }

    // The loudest sample of the last block the manual null device mixed.
    static int32_t Peak() {
        // The cast holds only while the default output is the manual null device, so a test must
        // have started the game first.
        auto* device = static_cast<ALCdevice_null*>(OutputDevice_Default());
        const std::vector<uint8_t>& out = device->pacer.output;
        int32_t peak = 0;
        // Joins two bytes, low one first, into a signed sample, and widens it before taking the
        // absolute value because 32768 does not fit in 16 bits. An odd last byte is ignored and an
        // empty block gives 0.
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            peak = std::max(peak, std::abs(int32_t(int16_t(uint16_t(out[i] | (out[i + 1] << 8))))));
        return peak;
    }
    // The text is copied before the value is freed, and a result that is no string shows up as the
    // marker text.
    static std::string Text(const char* name, test_support::Args args) {
        RValue v = Call(name, std::move(args));
        std::string text = v.Kind() == VALUE_STRING ? RValue_GetRefString(&v) : "(not a string)";
        RValue_Free(&v);
        return text;
    }
    // The play position of a mixer source in sample frames, or -1 if the query writes nothing.
    static int32_t Offset(uint32_t source) {
        int32_t frames = -1;
        alGetSourcei(source, al::kSampleOffset, &frames);
        return frames;
    }
    // Looks for the text anywhere within a line, for messages of which a test knows only a part.
    static bool Mentions(const ConsoleLines& capture, const std::string& text) {
        return std::any_of(capture.lines.begin(), capture.lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

TEST_F(LegacySound, TheListHoldsTheGameSoundsAndLoadsOnlyPreloadedSlotsAtStart) {
    ASSERT_TRUE(Start());
    for (int32_t s = kLTone; s <= kLHalf; ++s)
        EXPECT_EQ(Number("sound_exists", {N(s)}), 1) << s;
    // One past the last of the six sounds.
    EXPECT_EQ(Number("sound_exists", {N(6)}), 0);
    EXPECT_EQ(Text("sound_get_name", {N(kLMusic)}), "sndMusic");
    EXPECT_EQ(Text("sound_get_name", {N(6)}), "<undefined>");
    EXPECT_EQ(Number("sound_get_kind", {N(kLMusic)}), 1);
    EXPECT_EQ(Number("sound_get_preload", {N(kLPreloaded)}), 1);
    EXPECT_EQ(Number("sound_get_preload", {N(kLTone)}), 0);
    EXPECT_EQ(Sound_Find("sndHalf"), kLHalf);
    EXPECT_DOUBLE_EQ(Sound_Data(kLHalf)->volume, 0.5);
    EXPECT_EQ(Sound_Data(kLTone)->file_type, ".wav");

    ASSERT_EQ(Slot_Count(), 1) << "only the preloaded sound has a slot";
    EXPECT_EQ(Sound_Data(kLPreloaded)->slot, 0);
    // -1 means no slot yet. GetSoundId provides one when it is first asked, as the music sound
    // shows next by getting number 1 after the preloaded sound's 0.
    EXPECT_EQ(Sound_Data(kLTone)->slot, -1);
    // A music sound of file type ".mp3" gets a slot without a hardware sound.
    EXPECT_EQ(Sound_Data(kLMusic)->GetSoundId(), 1);
    // -1 is the answer for a slot that has no hardware sound behind it.
    EXPECT_EQ(Slot_Volume(1), -1.0f);

    // After deletion the sound is gone by index and by name, and its name reads like that of an
    // index never used.
    EXPECT_EQ(Number("sound_delete", {N(kLHalf)}), 1);
    EXPECT_EQ(Number("sound_exists", {N(kLHalf)}), 0);
    EXPECT_EQ(Text("sound_get_name", {N(kLHalf)}), "<undefined>");
    EXPECT_EQ(Sound_Find("sndHalf"), -1);
}

TEST_F(LegacySound, PlayLoopAndStopAreHeardThroughTheMixer) {
    ASSERT_TRUE(Start());
    // Peak sees just the last mixed block, so each change is followed by a few steps before it is
    // measured.
    Step(2);
    EXPECT_EQ(Peak(), 0) << "silent before anything plays";
    Number("sound_play", {N(kLTone)});
    Step(2);
    EXPECT_GT(Peak(), 1000);
    EXPECT_EQ(Number("sound_isplaying", {N(kLTone)}), 1);
    Number("sound_stop", {N(kLTone)});
    Step(2);
    EXPECT_EQ(Peak(), 0);
    EXPECT_EQ(Number("sound_isplaying", {N(kLTone)}), 0);

    // A one-second sound played once has ended after 1.2 s; looped it goes on.
    Number("sound_play", {N(kLTone)});
    // 60 steps of 20 ms.
    Step(60);
    EXPECT_EQ(Number("sound_isplaying", {N(kLTone)}), 0);
    EXPECT_EQ(Peak(), 0);
    Number("sound_loop", {N(kLTone)});
    Step(60);
    EXPECT_EQ(Number("sound_isplaying", {N(kLTone)}), 1);
    EXPECT_GT(Peak(), 1000);
    Number("sound_stop_all");
    Step(2);
    EXPECT_EQ(Peak(), 0);
}

TEST_F(LegacySound, AFifthPlayRestartsTheFirstOfTheFourSources) {
    ASSERT_TRUE(Start());
    // The tone is not preloaded, so this call gives it the slot whose sources are looked at below.
    const int32_t slot = Sound_Data(kLTone)->GetSoundId();
    for (int i = 0; i < 4; ++i) {
        Number("sound_play", {N(kLTone)});
        // Spaces the plays three frames apart, so that the sources stand at different offsets.
        Step(3);
    }
    const uint32_t first = Slot_Source(slot, 0), last = Slot_Source(slot, 3);
    // Without this order beforehand, the reversed order after the fifth play would prove nothing.
    ASSERT_GT(Offset(first), Offset(last)) << "the first play started earliest";
    Number("sound_play", {N(kLTone)});
    Step(1);
    EXPECT_LT(Offset(first), Offset(last)) << "the fifth play cut the first one off and started over";
    // Plays take the sources in turn: the fifth used source 0 again, so 1 is next.
    EXPECT_EQ(Slot_NextSource(slot), 1);
}

TEST_F(LegacySound, AFadeStepsOncePerFrameAndVolumeChangesReachPlayingSources) {
    ASSERT_TRUE(Start());
    Number("sound_loop", {N(kLTone)});
    Step(3);
    // The later peaks are compared with this one as ratios, which keeps the test free of the
    // tone's own loudness.
    const int32_t full = Peak();
    ASSERT_GT(full, 1000);
    const int32_t slot = Sound_Data(kLTone)->slot;

    // One second at 50 frames a second: 50 steps of -0.02.
    Number("sound_fade", {N(kLTone), N(0.0), N(1000)});
    Step(1);
    EXPECT_NEAR(Slot_Volume(slot), 0.98f, 1e-5);
    // 1 + 24 = 25 steps of 0.02 bring the volume from 1 to 0.5.
    Step(24);
    EXPECT_NEAR(Slot_Volume(slot), 0.5f, 1e-4);
    // One more frame, so that the last block is mixed with the changed volume. The fade has then
    // reached 0.48, within the tolerance of 0.05.
    Step(1);
    EXPECT_NEAR(double(Peak()) / full, 0.5, 0.05);
    // 51 steps in all, one more than the fade needs; the volume stays at 0.
    Step(25);
    EXPECT_NEAR(Slot_Volume(slot), 0.0f, 1e-4);
    Step(1);
    // Leaves room for a rounding remainder of one unit.
    EXPECT_LT(Peak(), 2) << "faded out while still playing";
    EXPECT_EQ(Number("sound_isplaying", {N(kLTone)}), 1);

    // sound_volume takes one frame; the master volume scales every play.
    Number("sound_volume", {N(kLTone), N(0.5)});
    Step(1);
    EXPECT_FLOAT_EQ(Slot_Volume(slot), 0.5f);
    EXPECT_DOUBLE_EQ(Sound_Data(kLTone)->volume, 0.5);
    Step(1);
    EXPECT_NEAR(double(Peak()) / full, 0.5, 0.05);
    Number("sound_stop", {N(kLTone)});
    // Multiplies with the sound's own volume: 0.5 * 0.5 gives a quarter of the full peak.
    Number("sound_global_volume", {N(0.5)});
    Number("sound_play", {N(kLTone)});
    Step(2);
    EXPECT_NEAR(double(Peak()) / full, 0.25, 0.05);
}

TEST_F(LegacySound, MusicAndMidiSoundsPlayMp3FilesThroughTheMusicPlayer) {
    ASSERT_TRUE(Start());
    Number("sound_play", {N(kLMusic)});
    EXPECT_EQ(SoundHardware_MusicName(), "music.mp3");
    // Rises with each file opened and falls back to 0 when a playing file is stopped.
    EXPECT_EQ(MP3_AliasNumber(), 1);
    Step(2);
    EXPECT_EQ(Number("sound_isplaying", {N(kLMusic)}), 1);
    EXPECT_GT(Peak(), 1000) << "the decoded MP3 is mixed";
    EXPECT_FLOAT_EQ(SoundHardware_MusicVolume(), 0.75f) << "the sound's volume, applied in one frame";
    Number("sound_stop", {N(kLMusic)});
    EXPECT_EQ(MP3_AliasNumber(), 0);
    Step(2);
    EXPECT_EQ(Number("sound_isplaying", {N(kLMusic)}), 0);
    EXPECT_EQ(Peak(), 0);

    // ".mid" plays the .mp3 file of the same base name; ".MID" is a normal sound.
    Number("sound_play", {N(kLTheme)});
    EXPECT_EQ(SoundHardware_MusicName(), "theme.mp3");
    Step(2);
    EXPECT_EQ(Number("sound_isplaying", {N(kLTheme)}), 1);
    // Plays from its own audio data through a slot, so the music player keeps its file and both
    // are heard as playing.
    Number("sound_play", {N(kLUpper)});
    EXPECT_EQ(SoundHardware_MusicName(), "theme.mp3");
    EXPECT_EQ(Number("sound_isplaying", {N(kLUpper)}), 1);
    // Ends the music alone; the sound in the slot goes on.
    Number("sound_stop", {N(kLTheme)});
    EXPECT_EQ(Number("sound_isplaying", {N(kLTheme)}), 0);
    EXPECT_EQ(Number("sound_isplaying", {N(kLUpper)}), 1);
}

TEST_F(LegacySound, AMp3FileThatEndedStaysOpenUntilTheNextPlay) {
    ASSERT_TRUE(Start());
    // The music player is called directly here, without a sound of the list in between.
    MP3_Play("music.mp3", false, 1.0f);
    MP3_Play("music.mp3", false, 1.0f);
    EXPECT_EQ(MP3_AliasNumber(), 2) << "two plays without a stop open two aliases";
    // 1.2 seconds, longer than the one-second file.
    Step(60);
    EXPECT_FALSE(MP3_IsPlaying());
    MP3_Stop();
    EXPECT_EQ(MP3_AliasNumber(), 2) << "a finished file is not stopped";
    // The finished file still counts, so this play opens the third alias.
    MP3_Play("music.mp3", true, 1.0f);
    EXPECT_EQ(MP3_AliasNumber(), 3);
    Step(60);
    EXPECT_TRUE(MP3_IsPlaying()) << "looping";
    EXPECT_TRUE(MP3_IsActive());
    // The looping file is still playing, so this stop takes effect and the count drops from 3 to
    // 0, including the earlier plays.
    MP3_Stop();
    EXPECT_EQ(MP3_AliasNumber(), 0);
}

TEST_F(LegacySound, DamagedOrMissingMp3FilesAreRefusedWithTheReason) {
    ASSERT_TRUE(Start());
    // Text without an MPEG frame, a header with a body that cannot be decoded, a file that is not
    // there, and a path that leaves the game's folder.
    for (const char* name : {"noise.mp3", "damaged.mp3", "missing.mp3", "../outside.mp3"}) {
        SCOPED_TRACE(name);
        // Declared inside the loop, so each name is judged by its own messages.
        ConsoleLines debug(g_DebugConsole);
        MP3_Play(name, false, 1.0f);
        // The reason after the dash is not compared, as it differs with the file.
        EXPECT_TRUE(Mentions(debug, std::string("error opening mp3 file ") + name + " - "))
            << debug.lines.size();
        EXPECT_FALSE(MP3_IsPlaying());
        Step(2);
        EXPECT_EQ(Peak(), 0);
    }
}

TEST_F(LegacySound, AddedSoundsPlayAndMissingSoundsAreReported) {
    ASSERT_TRUE(Start());
    // Kind 0 and preload 1. The result is the index after the six sounds of the game.
    const int32_t added = int32_t(Number("sound_add", {test_support::Str("added.wav"), N(0), N(1)}));
    ASSERT_EQ(added, 6);
    EXPECT_EQ(Text("sound_get_name", {N(added)}), "added.wav");
    // A preloaded sound gets its slot while it is added, before any play.
    EXPECT_GE(Sound_Data(added)->slot, 0) << "preloaded";
    Number("sound_play", {N(added)});
    Step(2);
    EXPECT_GT(Peak(), 1000);
    Number("sound_stop", {N(added)});

    // The calls below report errors, which must reach the console for the test to see them.
    HeadlessGuard headless;
    for (const char* builtin : {"sound_play", "sound_loop", "sound_stop", "sound_pan"}) {
        ConsoleLines output(g_OutputConsole);
        // sound_pan takes a second argument, the others just the index.
        if (std::string(builtin) == "sound_pan")
            Call(builtin, {N(42), N(0)});
        else
            Call(builtin, {N(42)});
        EXPECT_TRUE(Mentions(output, "Sound does not exist.")) << builtin;
    }
    // A new capture, so the reports provoked in the loop are not counted.
    ConsoleLines output(g_OutputConsole);
    EXPECT_EQ(Number("sound_isplaying", {N(42)}), 0);
    EXPECT_TRUE(output.lines.empty()) << "no report from sound_isplaying";
}

// A header rate of 0 or of 2^31 is refused like any other image the mixer
// cannot take: the load says so and the sound never plays.
TEST_F(LegacySound, WavFilesWithoutAPlayableRateAreRefusedAtLoad) {
    ASSERT_TRUE(Start());
    for (const char* file : {"norate.wav", "hugerate.wav"}) {
        ConsoleLines debug(g_DebugConsole);
        const int32_t added = int32_t(Number("sound_add", {test_support::Str(file), N(0), N(1)}));
        // The sound still gets an index although its audio failed to load, and playing it is then
        // silent.
        ASSERT_GE(added, 0) << file;
        EXPECT_TRUE(debug.Has("error on loading sfx\n")) << file;
        Number("sound_play", {N(added)});
        Step(3);
        EXPECT_EQ(Number("sound_isplaying", {N(added)}), 0) << file;
        EXPECT_EQ(Peak(), 0) << file;
    }
}

TEST_F(LegacySound, WithNoAudioTheSoundBuiltinsDoNothingAndTheCdStillAnswers) {
    ASSERT_TRUE(Start({"-noaudio"}));
    HeadlessGuard headless;
    ConsoleLines output(g_OutputConsole);
    Number("sound_play", {N(kLTone)});
    // Index 42 does not exist and is reported when audio is on; the empty console shows that the
    // builtin returns before it looks the sound up.
    Number("sound_play", {N(42)});
    Number("sound_loop", {N(42)});
    // The preloaded sound was still given a slot, but no audio was loaded for it.
    EXPECT_EQ(Slot_Volume(Sound_Data(kLPreloaded)->slot), -1.0f) << "a slot without a hardware sound";
    EXPECT_TRUE(output.lines.empty()) << "nothing looked up";
    EXPECT_EQ(Number("cd_track", {}), 0);
}

class LegacySoundData : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        // Comes after the base class has set up and before a test loads any data, since these
        // tests load the file without starting a game.
        Audio_Install();
    }
    void TearDown() override {
        // Empties the sound list before the base class cleans up, in the reverse order of SetUp.
        Sound_Reset();
        GameDataTest::TearDown();
    }
};

TEST_F(LegacySoundData, DamagedRecordsEndTheLoadWithAMessage) {
    file = WriteGame(LegacyGame());
    // The position of the chunk's contents, which begin with a count followed by one file offset
    // per entry; 0 means the chunk was not found.
    const uint32_t audo = FindChunk(file, data_format::kTagAUDO);
    const uint32_t sond = FindChunk(file, data_format::kTagSOND);
    ASSERT_NE(audo, 0u);
    ASSERT_NE(sond, 0u);
    // Copies the four bytes instead of casting the pointer, as the position need not be aligned.
    // Neither helper checks bounds, so the position must leave four bytes in the file.
    auto word = [this](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    auto put = [this](uint32_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    // Each case starts from this copy, so one damage never adds to another.
    const std::vector<uint8_t> intact = file;
    std::string error;
    // The undamaged file has to load, otherwise the refusals below could have another cause.
    ASSERT_TRUE(LoadBytes(&error)) << error;
    ASSERT_NE(Sound_Data(kLTone)->audio_data, nullptr);

    // The first sound offset points to the tone's record. The cases use its words at +0 for the
    // name and at +8 for the file type, and the last check the one at +32 for the audio index.
    const uint32_t tone = word(sond + 4);
    // Each case overwrites one 32-bit word and names a part of the message expected. The sound
    // entry at 8 bytes before the end starts inside the file, but its record, which reaches at
    // least to +36, does not fit.
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"an audio entry longer than the file", word(audo + 4), 0x7FFFFFF0u, "runs past the end of the file"},
        {"an audio count past the chunk", audo, 0x10000000u, "audio offsets"},
        {"a sound entry past the file", sond + 4, uint32_t(file.size()) - 8, "sound entry"},
        {"a sound count past the chunk", sond, 0x00FFFFFFu, "sound offsets"},
        {"a sound without a name", tone, 0, "sound name"},
        {"a file type outside the file", tone + 8, uint32_t(file.size()) + 16, "sound file type"},
    };
    for (const Case& c : cases) {
        file = intact;
        put(c.at, c.value);
        // A message left from the case before could otherwise satisfy the search.
        error.clear();
        EXPECT_FALSE(LoadBytes(&error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }

    // An audio index past the table leaves the sound without audio.
    file = intact;
    // 99 is far beyond the few audio entries of this game. Unlike the damages above it does not
    // end the load.
    put(tone + 32, 99);
    error.clear();
    ASSERT_TRUE(LoadBytes(&error)) << error;
    EXPECT_EQ(Sound_Data(kLTone)->audio_data, nullptr);
    EXPECT_EQ(Sound_Data(kLTone)->GetSoundId(), -1) << "nothing to load";
}

using ManagerOn = SoundGameTest;

// Runs the fixture's own game, which uses the sound manager, so the legacy list stays empty and
// legacy plays must start nothing.
TEST_F(ManagerOn, LegacyBuiltinsDoNothingExceptThreeLookUps) {
    ASSERT_TRUE(Start());
    HeadlessGuard headless;
    ConsoleLines output(g_OutputConsole);
    Number("sound_play", {N(kTone)});
    // An unknown index would be reported by the legacy system; here it must pass in silence.
    Number("sound_loop", {N(99)});
    Step(2);
    EXPECT_EQ(Number("audio_is_playing", {N(kTone)}), 0);
    EXPECT_TRUE(output.lines.empty());
    // One of the builtins that still look the sound up, so exactly one line is reported for the
    // missing index.
    Call("sound_3d_set_sound_distance", {N(99), N(0), N(1)});
    EXPECT_EQ(output.lines.size(), 1u) << "looked up in the legacy list, which is empty";
}

TEST(LegacySoundBuiltins, EveryRowIsRegisteredWithItsCount) {
    // Registers the rows first, because no game is started here to do it.
    InitLegacySoundFunctions();
    // Fixes the size of the table, so a row added or lost is noticed even if the remaining ones
    // are registered correctly.
    ASSERT_EQ(kLegacySoundBuiltinRowCount, 42u);
    ExpectRowsRegistered(kLegacySoundBuiltinRows, kLegacySoundBuiltinRowCount);
}

} // namespace
} // namespace sound_game
