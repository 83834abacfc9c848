// The sound chunks as the data-file tool writes them and the engine reads
// them: damaged records end the load with a message; every audio builtin is
// registered with its declared argument count.
#include <cstring>
#include <string>

#include "engine/audio/audio_install.h"
#include "engine/audio/builtins/audio_builtins.h"
#include "engine/audio/sound/sound_manager.h"
#include "tests/audio/support/registered_rows.h"
#include "tests/audio/support/sound_game.h"

namespace sound_game {
namespace {

// Installs the audio system on top of the base data-file fixture, without starting a game, so the
// tests can load a written file and look at the sound records directly.
class SoundData : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Audio_Install();
    }
    void TearDown() override {
        // Audio is reset before the base fixture goes down, the reverse of the order in SetUp.
        Audio_Reset();
        GameDataTest::TearDown();
    }
};

TEST_F(SoundData, SoundsAndTheirAudioReadBack) {
    std::string error;
    ASSERT_TRUE(Load(Game(), &error)) << error;
    EXPECT_EQ(Audio_AssetCount(), kSoundCount);
    EXPECT_EQ(Audio_Find("sndDecoded"), kDecoded);
    const CAudioAsset* tone = Audio_GetSound(kTone);
    ASSERT_NE(tone, nullptr);
    ASSERT_NE(tone->data, nullptr);
    // The audio entry starts with a 4-byte length, followed by the file's bytes. It is copied out
    // with memcpy because the data is a plain byte block with no promise of alignment.
    uint32_t length = 0;
    std::memcpy(&length, tone->data, 4);
    EXPECT_EQ(length, ReadAudioFixture("tone_1s_48k.wav").size());
    EXPECT_TRUE(Audio_GetSound(kSweep)->compressed && !Audio_GetSound(kSweep)->streamed);
    EXPECT_TRUE(Audio_GetSound(kDecoded)->decompress_on_load);
    EXPECT_TRUE(Audio_GetSound(kStream)->streamed);
    EXPECT_EQ(Audio_GetSound(kGrouped)->group, 1);
    EXPECT_EQ(Audio_GetSound(kGrouped)->data, nullptr) << "group 1's audio lives in its own file";
}

TEST_F(SoundData, DamagedRecordsEndTheLoadWithAMessage) {
    const datapack::GameDescription game = Game();
    file = WriteGame(game);
    uint32_t audo_length = 0;
    const uint32_t audo = FindChunk(file, data_format::kTagAUDO, &audo_length);
    const uint32_t sond = FindChunk(file, data_format::kTagSOND);
    // A chunk offset of 0 stands for a missing chunk. Going on with it would make the cases below
    // overwrite the start of the file.
    ASSERT_NE(audo, 0u);
    ASSERT_NE(sond, 0u);
    auto word = [this](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    auto put = [this](uint32_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    const std::vector<uint8_t> intact = file;
    // Each case replaces one 32-bit word. The chunk offset leads to the entry count, and the word
    // after it holds the file offset of the first entry. The first case follows that offset to the
    // entry's own length, while the third moves a sound entry to 8 bytes before the file's end,
    // too close for a whole record.
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"an audio entry longer than the file", word(audo + 4), 0x7FFFFFF0u, "runs past the end of the file"},
        {"an audio count past the chunk", audo, 0x10000000u, "entry table runs past the chunk"},
        {"a sound entry past the file", sond + 4, uint32_t(file.size()) - 8, "sound entry"},
        {"a sound count past the chunk", sond, 0x00FFFFFFu, "sound offsets"},
    };
    for (const Case& c : cases) {
        // Starting again from the intact bytes keeps the damage to one word, so the message can be
        // tied to that case alone.
        file = intact;
        put(c.at, c.value);
        std::string error;
        EXPECT_FALSE(LoadBytes(&error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(AudioBuiltins, EveryRowIsRegisteredWithItsCount) {
    InitAudioFunctions();
    ASSERT_EQ(kAudioBuiltinRowCount, 95u);
    ExpectRowsRegistered(kAudioBuiltinRows, kAudioBuiltinRowCount);
    // Declared counts that differ from the arguments the builtin reads.
    const std::pair<const char*, int32_t> declared[] = {
        {"audio_get_listener_info", 0}, {"audio_free_play_queue", 0}, {"audio_play_in_sync_group", 4}};
    for (const auto& [name, count] : declared) {
        // The start values match no count in the table, so a lookup that leaves the count
        // unwritten fails the comparison.
        int32_t id = -1, registered = -2;
        const char* found = nullptr;
        BuiltinFunction function = nullptr;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        Code_Function_GetInfo(id, &found, &function, &registered);
        EXPECT_EQ(registered, count) << name;
    }
}

} // namespace
} // namespace sound_game
