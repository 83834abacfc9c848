// Dialogs as a player meets them: the engine-only executable on a game built
// by datapack, in a window on a virtual X server, asks for a name with
// get_string and for a file with get_open_filename. Each dialog's window
// must appear; the test answers it with xdotool (typing as a player types)
// and the game prints each answer and the first line of the chosen file.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "tests/input/support/virtual_display.h"
#include "tests/integration/child_process.h"
#include "tools/datapack/bytecode_entries.h"
#include "tools/datapack/datapack.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kXdotool = "/usr/bin/xdotool";
// A loaded machine may take long to start the game and each dialog.
constexpr seconds kDialogLimit{120};

// name = get_string("Your name?", "dflt"); picked = get_open_filename(...);
// each printed after its marker, then the first line of the picked file;
// then the game ends.
const char* const kAskCreate = R"(
        push.s "dflt"
        conv.s.v
        push.s "Your name?"
        conv.s.v
        call.i get_string 2
        pop.v.v self.name
        push.s "name:"
        conv.s.v
        push.v self.name
        add.v.v
        call.i show_debug_message 1
        popz.v
        push.s ""
        conv.s.v
        push.s "Text files|*.txt"
        conv.s.v
        call.i get_open_filename 2
        pop.v.v self.picked
        push.s "picked:"
        conv.s.v
        push.v self.picked
        add.v.v
        call.i show_debug_message 1
        popz.v
        push.v self.picked
        call.i file_text_open_read 1
        pop.v.v self.file
        push.v self.file
        call.i file_text_read_string 1
        pop.v.v self.line
        push.s "read:"
        conv.s.v
        push.v self.line
        add.v.v
        call.i show_debug_message 1
        popz.v
        push.v self.file
        call.i file_text_close 1
        popz.v
        call.i game_end 0
        popz.v
)";

class DialogWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("zr_dialog_window_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        datapack::GameDescription game;
        game.header.game_name = "dialog_window";
        game.header.display_name = "Dialog window";
        game.header.config_name = "Default";
        game.header.window_width = 64;
        game.header.window_height = 48;
        game.code.push_back(datapack::CodeEntry{"zal_Object_oAsk_Create_0", {}, 0, 0});
        std::string error;
        ASSERT_TRUE(datapack::Bytecode_Attach(game, 0, kAskCreate, &error)) << error;
        game.objects.push_back(datapack::ObjectWithEvents("oAsk", {{ev_create, 0, 0}}));
        datapack::Room room;
        room.name = "rmAsk";
        room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
        game.rooms = {room};
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(datapack::Datapack_Write(game, &bytes, &error)) << error;
        std::ofstream(GameFile(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string GameFile() const { return (m_folder / "game.win").string(); }

    // Runs xdotool with the arguments; false when it fails or takes longer
    // than the limit. `output`, when given, receives its standard output.
    static bool Xdotool(const std::vector<std::string>& arguments, seconds limit,
                        std::string* output = nullptr) {
        ChildProcess tool(kXdotool, arguments);
        const bool done = tool.WaitForExit(limit) == 0;
        if (output != nullptr) *output = tool.Stdout();
        return done;
    }

    // Waits for a visible window of the dialog program (its window class
    // "zenity"), gives it the focus and runs the xdotool commands (each one
    // call: a typed text takes every argument after it), again while the
    // game has not printed the marker: keys sent before the dialog takes
    // them are lost, and each round replaces what the field holds. False,
    // with the reason, when no window appeared or the game never printed
    // the marker.
    static bool Answer(ChildProcess& game, const std::string& marker,
                       const std::vector<std::vector<std::string>>& commands, std::string* why) {
        const auto deadline = std::chrono::steady_clock::now() + kDialogLimit;
        bool seen = false;
        while (std::chrono::steady_clock::now() < deadline) {
            std::string windows;
            Xdotool({"search", "--sync", "--onlyvisible", "--classname", "zenity"}, seconds(10), &windows);
            std::istringstream found(windows);
            std::string window;
            if (found >> window && Xdotool({"windowfocus", "--sync", window}, seconds(30))) {
                seen = true;
                for (const std::vector<std::string>& command : commands)
                    Xdotool(command, seconds(30));
            }
            if (game.WaitForOutput(marker, seconds(seen ? 10 : 1))) return true;
        }
        *why = seen ? "the dialog's window appeared but its answer never reached the game"
                    : "no dialog window appeared (zenity, package zenity, installed by scripts/setup)";
        return false;
    }

    fs::path m_folder;
};

TEST_F(DialogWindowTest, TheTextQueryAndTheFileChooserShowTheirWindowsAndAnswerTheGame) {
    input_test::VirtualDisplay display;
    ZR_REQUIRE_DISPLAY(display);
    ASSERT_EQ(access(kXdotool, X_OK), 0)
        << "xdotool (package xdotool, installed by scripts/setup) is missing";
    const fs::path notes = m_folder / "notes.txt";
    std::ofstream(notes) << "first line\nsecond line\n";

    ChildProcess game(kEngineOnly, {"-game", GameFile()}, {"ZR_TEST", "XDG_DATA_HOME"},
                      {"XDG_DATA_HOME=" + (m_folder / "data").string()});
    std::string why;
    ASSERT_TRUE(Answer(game, "name:Nimsy\n",
                       {{"key", "ctrl+a"}, {"type", "--delay", "40", "Nimsy"}, {"key", "Return"}}, &why))
        << why << "\n"
        << game.Stdout() << game.Stderr();
    // The location field of the chooser takes a whole path.
    ASSERT_TRUE(Answer(
        game, "picked:" + notes.string() + "\n",
        {{"key", "ctrl+l", "ctrl+a"}, {"type", "--delay", "40", notes.string()}, {"key", "Return"}}, &why))
        << why << "\n"
        << game.Stdout() << game.Stderr();
    EXPECT_EQ(game.WaitForExit(kDialogLimit), 0) << game.Stdout() << game.Stderr();
    EXPECT_NE(game.Stdout().find("read:first line\n"), std::string::npos) << game.Stdout();
}

} // namespace
