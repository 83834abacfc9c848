// Command functions of the game family beside the motion builtins: setting
// an instance's sprite, saving the screen through the graphics hooks, and
// the path table's count and reset.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/runner/host/screen_save.h"
#include "engine/runner/motion/motion_commands_game.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_libraries.h"
#include "platform/dialog.h"

namespace {

// Answers that sprite 3 alone exists, so a test can pick a good or a bad index without loading a
// sprite.
class OneSprite : public SpriteLibrary {
  public:
    bool Exists(int32_t sprite) const override { return sprite == 3; }
};

class GameCommandsTest : public ::testing::Test {
  protected:
    // Dialogs are suppressed before a test can report an error, so that none waits for a click.
    // The last message is cleared so that a text found later comes from the test itself.
    void SetUp() override {
        platform::Dialog_SetSuppressed(true);
        g_Headless = true;
        m_savedSprites = g_Sprites;
        g_Sprites = &m_sprites;
        m_savedOutput = g_OutputConsole;
        g_OutputConsole = &m_output;
        Error_SetLastMessage("");
    }
    // The sprite and console pointers go back before the members they point to are destroyed. The
    // tests report errors on purpose, so the exit code and error flags are reset as well.
    void TearDown() override {
        g_OutputConsole = m_savedOutput;
        g_Sprites = m_savedSprites;
        Path_FreeAll();
        g_ScreenSaveHooks = {};
        g_RunnerHooks.write_save_file = nullptr;
        g_Headless = false;
        g_ExitCode = 0;
        Error_ClearAborting();
        Error_SetLastMessage("");
        g_ErrorOccurred = false;
        platform::Dialog_SetSuppressed(false);
    }

    OneSprite m_sprites;

  private:
    SpriteLibrary* m_savedSprites = nullptr;
    tagIConsole* m_savedOutput = nullptr;
    TErrStreamConsole m_output; // error lines of the reports
};

// The refused index 9 leaves sprite 3 in place. The error is reported but is not fatal, so the
// game is not set to abort.
TEST_F(GameCommandsTest, SetSpriteOnlyToAnExistingSprite) {
    CInstance instance(0, 0, 100001, 0, false);
    Command_SetSprite(&instance, 3);
    EXPECT_EQ(instance.sprite_index, 3);
    EXPECT_EQ(Error_LastMessage(), "");

    Command_SetSprite(&instance, 9);
    EXPECT_EQ(instance.sprite_index, 3);
    EXPECT_NE(Error_LastMessage().find("Setting instance to non-existing sprite: 9"), std::string::npos)
        << Error_LastMessage();
    EXPECT_FALSE(Error_IsAborting());
}

// What the fake graphics hooks saw.
struct ScreenProbe {
    // Static, so the hook lambdas reach these without a capture. The values survive a test, which
    // is why each test that uses the probe calls Reset first.
    static inline bool read_answers = true;
    static inline int32_t width = 2, height = 1;
    static inline std::vector<uint8_t> screen;
    static inline std::vector<std::string> files;
    static inline std::vector<uint8_t> written;

    static void Reset() {
        read_answers = true;
        width = 2;
        height = 1;
        screen = {1, 2, 3, 4, 5, 6, 7, 8}; // two pixels, blue first
        files.clear();
        written.clear();
    }
    // Replaces the whole path of a screenshot: read_screen supplies the pixels, encode_png passes
    // them on as they are, and write_save_file records name and data. Since nothing is really
    // encoded, written shows the byte order that Command_ScreenSave gave the encoder.
    static void Install() {
        g_ScreenSaveHooks.read_screen = [](std::vector<uint8_t>* pixels, int32_t* w, int32_t* h) {
            *pixels = screen;
            *w = width;
            *h = height;
            // The pixels are filled in even when the answer is false, so a caller that ignored the
            // answer would write a file and fail the test.
            return read_answers;
        };
        g_ScreenSaveHooks.encode_png = [](const uint8_t* pixels, int32_t w, int32_t h, std::string* png) {
            png->assign(reinterpret_cast<const char*>(pixels), size_t(w) * size_t(h) * 4);
            return true;
        };
        // The file goes through the file hooks, as every file the game names.
        g_RunnerHooks.write_save_file = [](const std::string& name, const std::string& data) {
            files.push_back(name);
            written.assign(data.begin(), data.end());
            return true;
        };
    }
};

// Bytes 0 and 2 of each pixel change places and byte 3 stays: 1 2 3 4 becomes 3 2 1 4, and 5 6 7 8
// becomes 7 6 5 8.
TEST_F(GameCommandsTest, ScreenSaveSwapsRedAndBlueAndWritesThePng) {
    ScreenProbe::Reset();
    ScreenProbe::Install();
    Command_ScreenSave("shots/one.png");
    EXPECT_EQ(ScreenProbe::files, std::vector<std::string>{"shots/one.png"});
    EXPECT_EQ(ScreenProbe::written, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

// Absent hooks, a failed read and a buffer too small for its stated size each end the save before
// a file is written.
TEST_F(GameCommandsTest, ScreenSaveWithoutAnImageWritesNothing) {
    ScreenProbe::Reset();
    // No hooks: the graphics device is not there.
    Command_ScreenSave("a.png");
    EXPECT_EQ(Error_LastMessage(), "");

    ScreenProbe::Install();
    ScreenProbe::read_answers = false;
    Command_ScreenSave("a.png");
    // Reading works again, so the wrong size is the sole reason left to stop.
    ScreenProbe::read_answers = true;
    // 3 x 1 pixels need 12 bytes and the buffer holds 8, so encoding would read past its end.
    ScreenProbe::width = 3; // more pixels claimed than were read
    Command_ScreenSave("a.png");
    EXPECT_TRUE(ScreenProbe::files.empty());
}

TEST_F(GameCommandsTest, ScreenSaveToAnEmptyNameIsReported) {
    ScreenProbe::Reset();
    ScreenProbe::Install();
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        // Cleared on each pass, so the empty name can't pass on the message left by the null one.
        Error_SetLastMessage("");
        Command_ScreenSave(name);
        EXPECT_NE(Error_LastMessage().find("Trying to save screen to empty image file name."),
                  std::string::npos);
    }
    EXPECT_TRUE(ScreenProbe::files.empty());
    EXPECT_FALSE(Error_IsAborting());
}

// Path_Number counts slots, deleted ones included, while Path_CountUsed counts those that still
// hold a path: 5 added less 3 deleted leaves 2.
TEST_F(GameCommandsTest, PathTableCountAndClear) {
    Path_FreeAll();
    EXPECT_EQ(Path_CountUsed(), 0); // no table yet: no slots
    for (int32_t i = 0; i < 5; ++i)
        Path_Add();
    Path_Delete(1);
    Path_Delete(3);
    Path_Delete(4);
    EXPECT_EQ(Path_Number(), 5);
    EXPECT_EQ(Path_CountUsed(), 2) << "slots 0 and 2";
    Path_FreeAll();
    EXPECT_EQ(Path_CountUsed(), 0);
}

} // namespace
