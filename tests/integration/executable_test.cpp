// The executables on the data file datapack builds from content/, run
// headless: the game's own, and the engine alone (which runs no code of the
// game, so the game never leaves its first room) for how the process starts,
// keeps running, ends and reports.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "tests/input/support/virtual_display.h"
#include "tests/integration/child_process.h"
#include "tests/support/bytecode_game.h"

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

const std::string kRodoro = std::string(ZR_BIN_DIR) + "/rodoro";
const std::string kDatapack = std::string(ZR_BIN_DIR) + "/datapack";
const std::string kManifest = std::string(ZR_SOURCE_DIR) + "/content/manifest.txt";
constexpr char kMainLoop[] = "Entering main loop.";
// The machine may be busy building; starting can take a while.
constexpr seconds kRunLimit{60};

class ExecutableTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_folder = fs::temp_directory_path() / ("rodoro_exe_" + std::to_string(getpid()));
        fs::create_directories(s_folder);
        ChildProcess pack(kDatapack, {kManifest, "-o", GameFile()});
        ASSERT_EQ(pack.WaitForExit(kRunLimit), 0) << pack.Stderr();
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }

    static std::string GameFile() { return (s_folder / "game.win").string(); }

    static inline fs::path s_folder;
};

TEST_F(ExecutableTest, HeadlessRunKeepsRunningUntilAskedToQuit) {
    // Without "-game" the game is the data file the build made beside the
    // executable from content/.
    ChildProcess game(kEngineOnly, {"-headless"});
    ASSERT_TRUE(game.WaitForOutput(kMainLoop, kRunLimit)) << game.Stdout() << game.Stderr();
    // Nothing ends a game that never leaves its first room: it must still be
    // running.
    EXPECT_EQ(game.WaitForExit(seconds(1)), -1);
    game.Signal(SIGTERM);
    EXPECT_EQ(game.WaitForExit(kRunLimit), 0) << game.Stderr();
}

// The game's executable plays its own code: the start-up room sends it on to
// the resume room, whose creation code ends a headless run, without an error.
// The terminal gets the engine's lines only: without a sound card, its one
// line about the dummy output and none of the system sound library's own.
TEST_F(ExecutableTest, TheGameHeadlessEndsAfterItsFirstRoomCodeWithoutAnError) {
    // As a player starts it: on the system's sound output, not the tests'.
    ChildProcess game(kRodoro, {"-headless"}, {"ZR_TEST"});
    EXPECT_EQ(game.WaitForExit(kRunLimit), 0) << game.Stdout() << game.Stderr();
    EXPECT_NE(game.Stdout().find(kMainLoop), std::string::npos) << game.Stdout();
    EXPECT_EQ(game.Stdout().find("ERROR"), std::string::npos) << game.Stdout();
    EXPECT_EQ(game.Stderr(), "");
}

TEST_F(ExecutableTest, HeadlessCrashIsReportedWithExitCodeOne) {
    ChildProcess game(kEngineOnly, {"-headless", "-game", GameFile()});
    ASSERT_TRUE(game.WaitForOutput(kMainLoop, kRunLimit)) << game.Stdout() << game.Stderr();
    game.Signal(SIGSEGV);
    EXPECT_EQ(game.WaitForExit(kRunLimit), 1);
    EXPECT_NE(game.Stdout().find("Exception detected during headless!\nZAL stack frame is!\n"),
              std::string::npos);
    EXPECT_NE(game.Stdout().find("Exception happened code=0000000b"), std::string::npos) << game.Stdout();
}

TEST_F(ExecutableTest, ExitFileRunsAfterTheGameEnds) {
    ChildProcess game(kEngineOnly, {"-headless", "-game", GameFile(), "-exit", GameFile()});
    ASSERT_TRUE(game.WaitForOutput(kMainLoop, kRunLimit)) << game.Stderr();
    game.Signal(SIGTERM);
    // The first run ends; the run of the exit file starts in the same process.
    ASSERT_TRUE(game.WaitForOutput(kMainLoop, kRunLimit, 2)) << game.Stdout();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.WaitForExit(kRunLimit), 0);
}

TEST_F(ExecutableTest, MissingOrDamagedGameFileEndsWithExitCodeOne) {
    std::string damaged = (s_folder / "damaged.win").string();
    {
        std::ifstream in(GameFile(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    for (const std::string& file : {(s_folder / "missing.win").string(), damaged}) {
        SCOPED_TRACE(file);
        ChildProcess game(kRodoro, {"-headless", "-game", file});
        EXPECT_EQ(game.WaitForExit(kRunLimit), 1);
        EXPECT_EQ(game.Stdout().find(kMainLoop), std::string::npos);
        EXPECT_NE(game.Stderr().find(file), std::string::npos) << game.Stderr();
    }
}

// A user with no home at all (no HOME, no XDG_DATA_HOME, no password entry)
// has no save area: the game says so once and writes nothing, not even into
// the folder it was started in.
TEST_F(ExecutableTest, WithoutAnyHomeTheGameSaysItCannotSaveAndWritesNothing) {
    if (const std::string why = HomelessUser::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path folder = HomelessUser::Folder("rodoro_homeless_exe");
    fs::create_directories(folder / "cwd");
    fs::permissions(folder / "cwd", fs::perms::all);
    BytecodeGame game("homeless");
    game.game.header.game_name = "homeless";
    // show_debug_message(file_text_open_write("probe.txt")); game_end().
    const int32_t create = game.Code("zal_Object_oWriter_Create_0", R"(
        push.s "probe.txt"
        conv.s.v
        call.i file_text_open_write 1
        call.i show_debug_message 1
        popz.v
        call.i game_end 0
        popz.v
    )");
    game.game.objects.push_back(datapack::ObjectWithEvents("oWriter", {{ev_create, 0, create}}));
    game.OneRoomWith(0, 100001);
    game.Write();

    ChildProcess run(HomelessUser::kSetpriv,
                     HomelessUser::Arguments((folder / "cwd").string(),
                                             HomelessUser::Copy(kEngineOnly, folder),
                                             {"-headless", "-game", HomelessUser::Copy(game.file, folder)}),
                     {"HOME", "XDG_DATA_HOME"});
    EXPECT_EQ(run.WaitForExit(kRunLimit), 0) << run.Stdout() << run.Stderr();
    const std::string said =
        "No folder for saved files: neither XDG_DATA_HOME nor HOME is set and the password "
        "database has no home folder for this user, so nothing is saved\n";
    EXPECT_EQ(run.Count(said), 1) << run.Stdout();
    // A refused name still gets a file id, one that writes nothing.
    EXPECT_NE(run.Stdout().find("\n1\n"), std::string::npos) << "the file's id: " << run.Stdout();
    EXPECT_TRUE(fs::is_empty(folder / "cwd"));
    fs::remove_all(folder);
}

// No display named, or one named that no server serves (the video library
// would fall back to drawing off screen, and the game would run unseen).
TEST_F(ExecutableTest, WithoutADisplayAWindowedRunSaysWhyAndFails) {
    const std::string unserved = ":" + std::to_string(700 + getpid() % 200);
    struct Case {
        std::vector<std::string> environment;
        std::string reason;
    };
    const Case cases[] = {
        {{}, "cannot open the game window: no display is available"},
        {{"DISPLAY=" + unserved, "XDG_RUNTIME_DIR=" + s_folder.string()},
         "cannot open the game window: the display " + unserved + " cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ChildProcess game(kRodoro, {"-game", GameFile()}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                          c.environment);
        int code = game.WaitForExit(kRunLimit);
        EXPECT_NE(code, 0);
        EXPECT_NE(code, -1);
        EXPECT_NE(game.Stderr().find(c.reason), std::string::npos) << game.Stderr();
        EXPECT_NE(game.Stderr().find("-headless"), std::string::npos);
    }
}

// With a display the window opens and the game runs in it until asked to
// quit. The display is a virtual X server when one is installed.
TEST_F(ExecutableTest, WithADisplayTheWindowOpens) {
    input_test::VirtualDisplay display;
    ZR_REQUIRE_DISPLAY(display);

    std::string log = (s_folder / "window.txt").string();
    ChildProcess game(kRodoro, {"-game", GameFile(), "-debugoutput", log}, {"DISPLAY", "WAYLAND_DISPLAY"},
                      {"DISPLAY=" + display.Name()});
    ASSERT_TRUE(game.WaitForOutput(kMainLoop, kRunLimit)) << game.Stdout() << game.Stderr();
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(
        text.find("Create Window\nAdjustWindowRectEx\nRegisterClassEx\nCreateWindowEx\nInit Graphics\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(game.Stdout().find("Failed to create mainwindow"), std::string::npos);
    game.Signal(SIGTERM);
    EXPECT_EQ(game.WaitForExit(kRunLimit), 0) << game.Stderr();
}

} // namespace
