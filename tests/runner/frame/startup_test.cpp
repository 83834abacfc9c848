/*
 * Exercises the work around a run's start and its crash: turning flat file names into folders,
 * writing the crash report, and finding the game and save folders. The unflatten tests work on
 * real files below a temporary root that is rebuilt for each test. The crash report is written
 * into a pipe and compared as a whole text. The path tests change process-wide names and
 * environment variables, and put the environment back when they are done.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/system/stack_trace.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/host/crash_report.h"
#include "engine/runner/host/game_folders.h"
#include "engine/runner/host/save_folder.h"
#include "engine/runner/host/unflatten.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a program folder to unflatten and a sibling folder outside it, where nothing may
// be moved.
class UnflattenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("unflatten_" + std::to_string(getpid()));
        // A folder left by an earlier process with the same id would bring stray files into the
        // counts.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "program");
        fs::create_directories(m_root / "outside");
    }
    void TearDown() override {
        // Only one test creates the locked file. The overload with an error code lets the other
        // tests pass here without an exception for the absent file.
        std::error_code ignored;
        fs::permissions(m_root / "program" / "locked@file.dat", fs::perms::owner_all, ignored);
        fs::remove_all(m_root);
    }

    fs::path Program() const { return m_root / "program"; }
    void Write(const fs::path& path, const std::string& text = "data") const { std::ofstream(path) << text; }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_root;
};

TEST_F(UnflattenTest, NamesWithSignsBecomeFolders) {
    Write(Program() / "levels@town@map.dat", "map");
    Write(Program() / "sound@jump.wav", "jump");
    Write(Program() / "plain.txt", "plain");
    // The result counts moved files: the two names with an @ are moved, and plain.txt is not
    // counted.
    EXPECT_EQ(Runner_UnflattenFiles(Program().string()), 2);
    EXPECT_EQ(Read(Program() / "levels" / "town" / "map.dat"), "map");
    EXPECT_EQ(Read(Program() / "sound" / "jump.wav"), "jump");
    EXPECT_FALSE(fs::exists(Program() / "levels@town@map.dat"));
    EXPECT_TRUE(fs::exists(Program() / "plain.txt"));
    // A second preparation finds nothing more to move.
    EXPECT_EQ(Runner_UnflattenFiles(Program().string()), 0);
}

TEST_F(UnflattenTest, UnsafeOrProtectedNamesAreLeftAlone) {
    // Splitting these at @ gives a piece that is empty, is "." or "..", or starts with a dot. One
    // such piece keeps the whole name from being moved.
    const char* unsafe[] = {"..@..@outside@escaped.txt", "@rooted.txt", "a@@b.txt", "a@.@b.txt", "trail@",
                            ".hidden@file.txt"};
    for (const char* name : unsafe)
        Write(Program() / name);
    Write(Program() / "locked@file.dat");
    // Renaming needs write permission on the folder, not on the file, so the file's own mode must
    // decide that it stays.
    fs::permissions(Program() / "locked@file.dat", fs::perms::owner_read);
    fs::create_directories(Program() / "folder@name");
    Write(m_root / "outside" / "target.txt");
    fs::create_symlink(m_root / "outside" / "target.txt", Program() / "link@moved.txt");
    // An existing file is never replaced.
    fs::create_directories(Program() / "keep");
    Write(Program() / "keep" / "me.txt", "original");
    Write(Program() / "keep@me.txt", "newer");

    EXPECT_EQ(Runner_UnflattenFiles(Program().string()), 0);
    for (const char* name : unsafe)
        EXPECT_TRUE(fs::exists(Program() / name)) << name;
    EXPECT_FALSE(fs::exists(m_root / "outside" / "escaped.txt"));
    EXPECT_TRUE(fs::exists(Program() / "locked@file.dat"));
    EXPECT_TRUE(fs::is_directory(Program() / "folder@name"));
    EXPECT_TRUE(fs::is_symlink(Program() / "link@moved.txt"));
    EXPECT_EQ(Read(Program() / "keep" / "me.txt"), "original");
}

TEST_F(UnflattenTest, FolderLinkInThePathIsNotFollowed) {
    fs::create_directory_symlink(m_root / "outside", Program() / "sub");
    Write(Program() / "sub@file.txt");
    EXPECT_FALSE(UnflattenFileName(Program().string(), "sub@file.txt"));
    EXPECT_FALSE(fs::exists(m_root / "outside" / "file.txt"));
}

// The report lists the innermost frame first and leaves out a frame whose line is -1. Signal 11
// appears as eight hexadecimal digits, 0000000b.
TEST(CrashReport, ListsTheScriptStackAndTheFault) {
    StackTraceFrame outer;
    // Each frame is declared before its scope, so the scopes end first, in reverse order, while
    // their frames still exist.
    StackTraceScope outer_scope(outer, "zal_Script_spawn");
    outer.line = 12;
    StackTraceFrame hidden;
    StackTraceScope hidden_scope(hidden, "zal_Script_inner");
    hidden.line = -1;
    StackTraceFrame inner;
    StackTraceScope inner_scope(inner, "zal_Object_oPlayer_Step_0");
    inner.line = 3;

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Runner_WriteCrashReport(fds[1], 11, reinterpret_cast<const void*>(0x1234abcd));
    // The reading loop ends only when no write end is open; without this close, read would wait
    // forever. The report is written before anything reads, so it has to fit in the pipe's buffer.
    close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    EXPECT_EQ(text, "\nException detected during headless!\nZAL stack frame is!\n"
                    "zal_Object_oPlayer_Step_0:3\nzal_Script_spawn:12\n"
                    "Exception happened code=0000000b address=0x1234abcd\n");
}

TEST(ProgramPaths, GameFolderKeepsItsTrailingSeparator) {
    struct Case {
        const char* game_file;
        const char* folder;
    };
    // Backslashes come out as slashes, and a bare file name gives "/" instead of an empty folder.
    const Case cases[] = {
        {"/opt/games/rodoro/data.win", "/opt/games/rodoro/"},
        {"games\\rodoro\\data.win", "games/rodoro/"},
        {"data.win", "/"},
    };
    for (const Case& c : cases) {
        g_GameFileName = c.game_file;
        ProgramPaths_ResetGameFolder();
        EXPECT_EQ(GetProgramDirectory(), c.folder) << c.game_file;
    }
    g_GameFileName = "/elsewhere/other.win";
    EXPECT_EQ(GetProgramDirectory(), "/") << "kept until the per-run reset";
    ProgramPaths_ResetGameFolder();
    g_GameFileName.clear();
}

TEST(ProgramPaths, SaveAreaFollowsTheDataHome) {
    const char* saved_xdg = std::getenv("XDG_DATA_HOME");
    const char* saved_home = std::getenv("HOME");
    // The values are copied because later setenv calls may invalidate the pointers from getenv.
    // Afterwards the pointers serve only to tell an unset variable from an empty one.
    std::string xdg = saved_xdg != nullptr ? saved_xdg : "";
    std::string home = saved_home != nullptr ? saved_home : "";
    std::string folder = g_SaveFolderName;
    g_SaveFolderName = "rodoro";

    // Without either variable, the home folder of the password database.
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const std::string listed = std::string(entry->pw_dir) + "/.local/share/rodoro/";
    struct Case {
        const char* xdg; // null: unset
        const char* home;
        std::string prefix;
    };
    // XDG_DATA_HOME counts only when it is absolute, and its trailing slash is not doubled.
    // Otherwise HOME is used if it is absolute, and last the password database: the pair "" and
    // "relative" falls through both.
    const Case cases[] = {
        {"/data/share", "/home/p", "/data/share/rodoro/"},
        {nullptr, "/home/p", "/home/p/.local/share/rodoro/"},
        {"relative/share", "/home/p", "/home/p/.local/share/rodoro/"},
        {"/data/share/", "/home/p", "/data/share/rodoro/"},
        {nullptr, nullptr, listed},
        {"", "relative", listed},
    };
    for (const Case& c : cases) {
        if (c.xdg != nullptr)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (c.home != nullptr)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        // An empty prefix drops the one set before, so the next call derives the folder from the
        // current environment. A prefix that is not empty is returned as it is.
        SetSavePrePend("");
        EXPECT_EQ(GetSavePrePend(), c.prefix);
    }
    SetSavePrePend("/tmp/launched/");
    EXPECT_EQ(GetSavePrePend(), "/tmp/launched/");

    SetSavePrePend("");
    g_SaveFolderName = folder;
    if (saved_xdg != nullptr)
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (saved_home != nullptr)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
