// The file sandbox: every way out of the bundle folder and the save area is
// refused or mapped back in, and writes replace files atomically.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/sandbox/sandbox.h"
#include "tests/io/support/io_test_support.h"

namespace fs = std::filesystem;

namespace {

class SandboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"cwd", "game", "save", "save2", "outside", "launcher"})
            fs::create_directories(scratch / folder);
        roots.current = scratch / "cwd/";
        roots.bundle = scratch / "game/";
        roots.game = scratch / "game/";
        roots.save = scratch / "save/";
        Sandbox_OverrideRoots(&roots);
    }
    void TearDown() override {
        Sandbox_OverrideRoots(nullptr);
        LoadSave_ClearAllowedPaths();
    }

    // The names in a folder, sorted.
    static std::vector<std::string> Entries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    io_test::Recorder recorder;
    io_test::ScratchFolder scratch{"sandbox"};
    SandboxRoots roots;
};

TEST_F(SandboxTest, NamesMapIntoTheirRootOrAreRefused) {
    const std::string s = scratch.Path();
    const struct {
        std::string name;
        std::string bundle; // "" refused
        std::string save;
    } rows[] = {
        {"save.dat", s + "game/save.dat", s + "save/save.dat"},
        {"sub/a.txt", s + "game/sub/a.txt", s + "save/sub/a.txt"},
        {"sub\\b.txt", s + "game/sub/b.txt", s + "save/sub/b.txt"},
        {"a/./b/../c", s + "game/a/c", s + "save/a/c"},
        {"..", "", ""},
        {"../x", "", ""},
        {"../../x", "", ""},
        {"a/../../x", "", ""},
        {"..\\..\\x", "", ""},
        {"../save/x", "", s + "save/x"}, // lands inside the save area by itself
        {s + "save/k", "", s + "save/k"},
        {s + "save/../save2/k", "", ""},
        {s + "game/z", s + "game/z", s + "save/z"},
        {s + "cwd/q", s + "game/q", s + "save/q"},
        {s + "save2/x", "", ""}, // a sibling whose name only starts like the root
        {s + "SAVE/x", "", ""},  // case matters
        {"/etc/passwd", "", ""},
        {std::string("a\0b", 3), "", ""},
        {"", s + "game/", s + "save/"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LoadSave_GetBundleFileName(row.name), row.bundle) << "bundle: " << row.name;
        EXPECT_EQ(LoadSave_GetSaveFileName(row.name), row.save) << "save: " << row.name;
    }
    EXPECT_NE(recorder.Debug().find("Error! not allowing file operation with filename '/etc/passwd'."),
              std::string::npos);
}

// Names that map onto a folder are folders to the directory builtins but
// never a file to open.
TEST_F(SandboxTest, NamesOfFoldersAreNoFilesToOpen) {
    const std::string s = scratch.Path();
    for (const std::string& name : {std::string(""), std::string("./"), std::string("sub/"),
                                    std::string("a/.."), s + "save/", s + "save/./", s + "cwd/"}) {
        EXPECT_EQ(LoadSave_GetSaveFilePath(name), "") << name;
        EXPECT_FALSE(LoadSave_WriteSaveFile(name, "x", 1)) << name;
    }
    EXPECT_EQ(LoadSave_GetSaveFilePath("a.txt"), s + "save/a.txt");
    EXPECT_NE(recorder.Debug().find("Error! not allowing file operation with filename './'."),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(scratch / "save"));
}

// A game started by another game may write inside the save area of the game
// that launched it (full paths only; relative names stay in its own area).
TEST_F(SandboxTest, TheLaunchersSaveAreaTakesWritesOfFullPaths) {
    const std::string s = scratch.Path();
    roots.launcher = s + "launcher/";
    EXPECT_EQ(LoadSave_GetSaveFileName(s + "launcher/shared.dat"), s + "launcher/shared.dat");
    EXPECT_TRUE(LoadSave_WriteSaveFile(s + "launcher/sub/shared.dat", "l", 1));
    EXPECT_EQ(io_test::ReadFile(s + "launcher/sub/shared.dat"), "l");
    EXPECT_EQ(LoadSave_GetSaveFileName("shared.dat"), s + "save/shared.dat");
    EXPECT_EQ(LoadSave_GetBundleFileName(s + "launcher/shared.dat"), "") << "not a place to read from";
    EXPECT_EQ(LoadSave_GetSaveFileName(s + "launcher/../outside/x"), "");
    EXPECT_TRUE(Sandbox_GameMayWrite(s + "launcher/any.win"));
    EXPECT_TRUE(Sandbox_GameMayWrite(s + "save/any.win"));
    EXPECT_FALSE(Sandbox_GameMayWrite(s + "game/any.win"));
    // A link in the bundle that leads into the save area is seen through.
    fs::create_directory_symlink(scratch / "save", scratch / "game/saved");
    EXPECT_TRUE(Sandbox_GameMayWrite(s + "game/saved"));

    roots.launcher.clear();
    EXPECT_EQ(LoadSave_GetSaveFileName(s + "launcher/shared.dat"), "");
}

// Without a save area (a user with no home) nothing is written: names are
// refused instead of landing in the current folder.
TEST_F(SandboxTest, WithoutASaveAreaEveryWriteIsRefused) {
    roots.save.clear();
    for (const char* name : {"a.txt", "sub/b.txt", ""}) {
        EXPECT_EQ(LoadSave_GetSaveFileName(name), "") << name;
        EXPECT_FALSE(LoadSave_WriteSaveFile(name, "x", 1)) << name;
    }
    EXPECT_TRUE(fs::is_empty(scratch / "cwd"));
    io_test::WriteFile(scratch / "game/shipped.txt", "s");
    std::string data;
    EXPECT_TRUE(LoadSave_ReadBundleFile("shipped.txt", &data));
}

TEST_F(SandboxTest, SymbolicLinksCannotLeadOutOfTheirRoot) {
    io_test::WriteFile(scratch / "outside/secret", "secret");
    fs::create_directory_symlink(scratch / "outside", scratch / "save/out");
    fs::create_symlink(scratch / "outside/secret", scratch / "save/file_link");
    fs::create_symlink(scratch / "outside/none", scratch / "save/dangling");
    fs::create_directory_symlink(scratch / "outside", scratch / "game/out");
    fs::create_directory(scratch / "save/inner");
    fs::create_directory_symlink(scratch / "save/inner", scratch / "save/inner_link");

    for (const char* name : {"out/secret", "out/new/file", "file_link", "dangling"}) {
        EXPECT_EQ(LoadSave_GetSaveFileName(name), "") << name;
        std::string data;
        EXPECT_FALSE(LoadSave_ReadSaveFile(name, &data)) << name;
        EXPECT_FALSE(LoadSave_WriteSaveFile(name, "x", 1)) << name;
    }
    EXPECT_EQ(LoadSave_GetBundleFileName("out/secret"), "");
    EXPECT_FALSE(LoadSave_DeleteSaveFile("file_link"));
    EXPECT_EQ(io_test::ReadFile(scratch / "outside/secret"), "secret");
    EXPECT_FALSE(fs::exists(scratch / "outside/new"));
    // A link that stays inside is followed.
    EXPECT_TRUE(LoadSave_WriteSaveFile("inner_link/f", "in", 2));
    EXPECT_EQ(io_test::ReadFile(scratch / "save/inner/f"), "in");
}

// A path in a line stays one line of the console: whole when short, else its
// two ends (never a split character) around "..." and its length; control
// bytes as escapes.
TEST(SandboxPathForLine, ALongPathIsShownByItsEnds) {
    EXPECT_EQ(Sandbox_PathForLine("/home/you/.local/share/rodoro/save.rodoro"),
              "/home/you/.local/share/rodoro/save.rodoro");
    EXPECT_EQ(Sandbox_PathForLine("/tmp/a\nb/save.rodoro"), "/tmp/a\\x0Ab/save.rodoro");
    const std::string middle(4000, 'm');
    const std::string shown =
        Sandbox_PathForLine("/" + std::string(59, 'h') + middle + "/rodoro/save.rodoro");
    EXPECT_EQ(shown,
              "/" + std::string(59, 'h') + "..." + std::string(41, 'm') + "/rodoro/save.rodoro (4079 bytes)");
    // "\xC3\xA9" (one character) across either cut moves the cut past it.
    const std::string wide =
        std::string(59, 'a') + "\xC3\xA9" + std::string(300, 'b') + "\xC3\xA9" + std::string(59, 'c');
    EXPECT_EQ(Sandbox_PathForLine(wide),
              std::string(59, 'a') + "..." + std::string(59, 'c') + " (422 bytes)");
}

TEST_F(SandboxTest, AllowedPathsAndTheSandboxSwitchLetChosenFilesThrough) {
    const std::string picked = scratch / "outside/picked.txt";
    io_test::WriteFile(picked, "p");
    LoadSave_AddAllowedPath(SandboxList::kRead, picked, false);
    EXPECT_EQ(LoadSave_GetBundleFileName(picked), picked);
    // Another spelling of the chosen file names that file, never another.
    EXPECT_EQ(LoadSave_GetBundleFileName(scratch / "OUTSIDE/PICKED.TXT"), picked);
    EXPECT_EQ(LoadSave_GetSaveFileName(picked), ""); // read-only choice
    LoadSave_AddAllowedPath(SandboxList::kWrite, scratch / "outside/", true);
    EXPECT_EQ(LoadSave_GetSaveFileName(scratch / "outside/any"), scratch / "outside/any");
    EXPECT_EQ(LoadSave_GetSaveFileName(scratch / "OUTSIDE/Any"), scratch / "outside/Any");
    EXPECT_TRUE(LoadSave_IsAllowedPrefix(SandboxList::kWrite, scratch / "outside/x"));
    EXPECT_FALSE(LoadSave_IsAllowedPrefix(SandboxList::kRead, picked));

    roots.sandbox_off = true;
    EXPECT_EQ(LoadSave_GetSaveFileName("/tmp/elsewhere"), "/tmp/elsewhere");
}

// On a file system that tells cases apart, a save-dialog choice of
// picked.txt lets Picked.txt write picked.txt, and nothing beside it.
TEST_F(SandboxTest, AFoldedMatchWritesTheChosenFileUnderItsOwnSpelling) {
    const std::string picked = scratch / "outside/picked.txt";
    LoadSave_AddAllowedPath(SandboxList::kWrite, picked, false);
    for (const std::string& spelling :
         {scratch / "outside/Picked.txt", scratch / "outside/PICKED.TXT", picked}) {
        ASSERT_TRUE(LoadSave_WriteSaveFile(spelling, spelling.data(), spelling.size())) << spelling;
        EXPECT_EQ(io_test::ReadFile(picked), spelling);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch / "outside"))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"picked.txt"});
    EXPECT_FALSE(LoadSave_WriteSaveFile(scratch / "outside/picked.txt.bak", "x", 1));
}

TEST_F(SandboxTest, WritesCreateFoldersAndReplaceFilesWhole) {
    ASSERT_TRUE(LoadSave_WriteSaveFile("sub/deeper/a.txt", "one", 3));
    EXPECT_EQ(io_test::ReadFile(scratch / "save/sub/deeper/a.txt"), "one");
    ASSERT_TRUE(LoadSave_WriteSaveFile("sub/deeper/a.txt", "", 0));
    EXPECT_EQ(io_test::ReadFile(scratch / "save/sub/deeper/a.txt"), "");
    EXPECT_TRUE(LoadSave_SaveFileExists("sub/deeper/a.txt"));
    EXPECT_FALSE(LoadSave_BundleFileExists("sub/deeper/a.txt"));
    EXPECT_FALSE(LoadSave_WriteSaveFile("sub", "x", 1)); // a folder is never replaced
    EXPECT_TRUE(LoadSave_DeleteSaveFile("sub/deeper/a.txt"));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("sub/deeper/a.txt"));
    // Nothing is left behind beside the file.
    EXPECT_TRUE(fs::is_empty(scratch / "save/sub/deeper"));
}

// A writer killed at any moment of a save leaves either the old file or the
// new one, never a mix.
TEST_F(SandboxTest, AWriterKilledMidSaveLeavesTheOldFileWhole) {
    const std::string old_text(1 << 20, 'o');
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", old_text.data(), old_text.size()));
    const std::string new_text(48 << 20, 'n');
    for (int round = 0; round < 4; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                LoadSave_WriteSaveFile("slot.sav", new_text.data(), new_text.size());
        }
        usleep(useconds_t(20000 + 15000 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string now = io_test::ReadFile(scratch / "save/slot.sav");
        EXPECT_TRUE(now == old_text || now == new_text)
            << "round " << round << ": " << now.size() << " bytes";
        // What the killed writer left is gone after the next start's sweep.
        Sandbox_RemoveStaleTemporaries();
        EXPECT_EQ(Entries(scratch / "save"), std::vector<std::string>{"slot.sav"}) << "round " << round;
        ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", old_text.data(), old_text.size()));
    }
}

// The sweep removes the temporary files of writers that are gone, in every
// folder of the save area, and leaves those of live writers and every other
// file alone.
TEST_F(SandboxTest, TheSweepRemovesOnlyTemporaryFilesOfDeadWriters) {
    io_test::WriterIds writers;
    const pid_t gone = writers.gone;
    const pid_t alive = writers.alive;
    auto temp = [](const std::string& leaf, pid_t pid) {
        return "." + leaf + ".zrtmp-" + std::to_string(pid) + "-3";
    };
    const std::vector<std::string> stale = {temp("a.sav", gone), "deep/er/" + temp("b.sav", gone)};
    const std::vector<std::string> kept = {temp("c.sav", alive),
                                           temp("d.sav", getpid()),
                                           ".e.zrtmp-x-1",
                                           "f.zrtmp-" + std::to_string(gone) + "-1",
                                           "g.sav",
                                           ".h.zrtmp-" + std::to_string(gone) + "-1-2"};
    for (const std::string& name : stale)
        io_test::WriteFile(scratch / ("save/" + name), "t");
    for (const std::string& name : kept)
        io_test::WriteFile(scratch / ("save/" + name), "k");
    // A writer holding its file's lock is alive whatever its name says.
    const std::string locked = scratch / ("save/" + temp("i.sav", gone));
    io_test::WriteFile(locked, "l");
    const int held = open(locked.c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    EXPECT_EQ(Sandbox_RemoveStaleTemporaries(), 2);
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(scratch / ("save/" + name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(scratch / ("save/" + name))) << name;
    EXPECT_TRUE(fs::exists(locked));
    close(held);
}

} // namespace
