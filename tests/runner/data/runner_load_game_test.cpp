// RunnerLoadGame on real files: the game file is read whole, "options.ini"
// and the debug-information file beside it are found by its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/runner/support/game_data_fixture.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a real directory for its files. The process id in its name keeps test programs
// that run at the same time out of each other's files.
class RunnerLoadGameTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        m_dir = fs::temp_directory_path() / ("zr_runner_load_game_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_savedCwd = fs::current_path();
        g_Headless = true;
    }
    void TearDown() override {
        // Goes back first, because a test may have made the directory its current one, and that
        // should not be deleted while the process is still in it.
        fs::current_path(m_savedCwd);
        fs::remove_all(m_dir);
        g_Headless = false;
        GameDataTest::TearDown();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, so it is closed at the end of the statement and the file is
        // complete before anything reads it.
        std::ofstream(m_dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void Write(const std::string& name, const std::string& text) {
        Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // A debug file: DBGI and SCPT with two words, INST with a count of 2.
    static std::vector<uint8_t> DebugFile() {
        std::vector<uint8_t> bytes;
        // Writes the low byte first, so the bytes of a word do not depend on the machine running
        // the test.
        auto word = [&](uint32_t w) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(w >> (8 * i)));
        };
        word(data_format::kTagForm);
        // The length after the container's own 8 bytes: three chunk headers of 8, two bodies of 8
        // and one of 12, together 52. It has to be changed along with the chunks.
        word(3 * 8 + 8 + 8 + 12);
        for (uint32_t tag : {data_format::kTagDBGI, data_format::kTagSCPT}) {
            word(tag);
            word(8);
            word(1);
            word(2);
        }
        word(data_format::kTagINST);
        word(12);
        word(2);
        word(7);
        word(8);
        return bytes;
    }
    fs::path m_dir;
    fs::path m_savedCwd;
};

TEST_F(RunnerLoadGameTest, ReadsTheGameWithItsOptionsAndDebugFile) {
    Write("game.win", WriteGame(MinimalGame()));
    Write("options.ini", "[DEFAULT]\nDebug=1\nOrientPortrait=False\n");
    Write("game.qbdebug", DebugFile());
    fs::current_path(m_dir);
    g_GameFileName = "game.win"; // relative: made absolute
    // False is not a failure here: the checks that follow find the image, the options and the
    // debug data in place.
    EXPECT_FALSE(RunnerLoadGame());
    EXPECT_EQ(g_GameFileName, (m_dir / "game.win").string());
    EXPECT_EQ(g_GameData.first_game_file_name, g_GameFileName);
    ASSERT_NE(g_GameData.image.data, nullptr);
    EXPECT_EQ(g_GameData.image.size, fs::file_size(m_dir / "game.win"));
    ASSERT_NE(g_GameData.options_ini, nullptr);
    EXPECT_TRUE(g_GameOptions.debug_mode);
    EXPECT_EQ(g_GameOptions.orient_portrait, 0);
    // An offset into the debug file: 8 bytes of container header, 8 of chunk header and the
    // chunk's first word, which is skipped. The scripts lie one whole chunk of 16 bytes further,
    // at 36.
    EXPECT_EQ(g_GameData.debug_info, 8u + 8 + 4);
    EXPECT_EQ(g_GameData.debug_scripts, 8u + 16 + 8 + 4);
    EXPECT_EQ(g_GameData.debug_instance_count, 2);
    // The instance offset points behind the count, so the first word read there is 7 and not 2.
    EXPECT_EQ(g_GameData.debug_image.U32(g_GameData.debug_instances), 7u);

    std::string error;
    // Reading the file does not parse its chunks, so both passes are run on the image to show that
    // it arrived undamaged.
    EXPECT_TRUE(Code_LoadChecked(g_GameData.image, &error)) << error;
    EXPECT_TRUE(LoadGameData_ReadChunks(g_GameData.image, &error)) << error;
}

// The debug file's name is made by replacing the game file's extension. "game" has none to
// replace, so the debug file beside it must stay unread.
TEST_F(RunnerLoadGameTest, WithoutOptionsOrADebugFileNeitherIsRead) {
    Write("game", WriteGame(MinimalGame())); // no "." in the file name: no debug file
    Write("game.qbdebug", DebugFile());
    g_GameFileName = (m_dir / "game").string();
    RunnerLoadGame();
    EXPECT_EQ(g_GameData.options_ini, nullptr);
    EXPECT_FALSE(g_GameOptions.debug_mode);
    EXPECT_NE(g_GameData.image.data, nullptr);
}

TEST_F(RunnerLoadGameTest, ADamagedDebugFileIsDroppedAndTheGameStillLoads) {
    Write("game.win", WriteGame(MinimalGame()));
    std::vector<uint8_t> debug = DebugFile();
    // Byte 12 is the low byte of the first chunk's length, after the container's tag and length
    // and the chunk's tag. It turns 8 into 255 in a file of 60 bytes.
    debug[12] = 0xFF; // DBGI claims far more than the file holds, the container length still matches
    Write("game.qbdebug", debug);
    g_GameFileName = (m_dir / "game.win").string();
    RunnerLoadGame();
    EXPECT_EQ(g_GameData.debug_info, 0u);
    EXPECT_NE(g_GameData.image.data, nullptr);
}

} // namespace
