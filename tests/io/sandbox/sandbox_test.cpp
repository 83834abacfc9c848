// The file sandbox: every way out of the bundle folder and the save area is
// refused or mapped back in, and writes replace files atomically.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/io/sandbox/sandbox.h"
#include "tests/io/support/io_test_support.h"

namespace fs = std::filesystem;

namespace {

class SandboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"cwd", "game", "save", "save2", "outside"})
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
        {s + "save2/x", "", ""},      // a sibling whose name only starts like the root
        {s + "SAVE/x", "", ""},       // case matters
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

TEST_F(SandboxTest, AllowedPathsAndTheSandboxSwitchLetChosenFilesThrough) {
    const std::string picked = scratch / "outside/picked.txt";
    io_test::WriteFile(picked, "p");
    LoadSave_AddAllowedPath(SandboxList::kRead, picked, false);
    EXPECT_EQ(LoadSave_GetBundleFileName(picked), picked);
    EXPECT_EQ(LoadSave_GetBundleFileName(scratch / "OUTSIDE/PICKED.TXT"), scratch / "OUTSIDE/PICKED.TXT");
    EXPECT_EQ(LoadSave_GetSaveFileName(picked), ""); // read-only choice
    LoadSave_AddAllowedPath(SandboxList::kWrite, scratch / "outside/", true);
    EXPECT_EQ(LoadSave_GetSaveFileName(scratch / "outside/any"), scratch / "outside/any");
    EXPECT_TRUE(LoadSave_IsAllowedPrefix(SandboxList::kWrite, scratch / "outside/x"));
    EXPECT_FALSE(LoadSave_IsAllowedPrefix(SandboxList::kRead, picked));

    roots.sandbox_off = true;
    EXPECT_EQ(LoadSave_GetSaveFileName("/tmp/elsewhere"), "/tmp/elsewhere");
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
        EXPECT_TRUE(now == old_text || now == new_text) << "round " << round << ": " << now.size() << " bytes";
        ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", old_text.data(), old_text.size()));
    }
}

} // namespace
