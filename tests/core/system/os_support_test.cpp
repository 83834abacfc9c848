/*
 * Checks the helpers that take paths apart, match wildcards, create, delete and list folders, read
 * the environment, start programs and open dialogs. Tests of text functions need no setup, while
 * those that work on disk use a fixture with a folder of its own below the temporary folder.
 * Started programs are real tools or small scripts, and the tests judge them by the files they
 * leave there. Hooks, the opener program, the current folder and the temporary folder variables
 * are shared by the whole process, so a test that changes one saves it first and puts it back
 * before it ends.
 */
#include "engine/core/system/os_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class OsSupportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs at the same time apart; remove_all clears
        // what an earlier process with the same id may have left.
        root_ = fs::temp_directory_path() / ("os_support_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        // With an error code these calls report failure without throwing, so cleanup cannot fail a
        // test. The owner's rights come back first because a folder without write permission keeps
        // its entries.
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    // Backslashes in rel stay as they are, since they are ordinary characters to the file system
    // library on this platform. That lets tests hand mixed separators to the helpers.
    std::string Path(const std::string& rel) const { return (root_ / rel).string(); }

    void Touch(const std::string& rel, const std::string& content = "x") const {
        fs::create_directories((root_ / rel).parent_path());
        // The temporary stream closes at the end of the statement, so the content is on file
        // before a test runs or reads it.
        std::ofstream(root_ / rel) << content;
    }

    // Waits up to two seconds for a file that a spawned program writes.
    static bool WaitForFile(const fs::path& p) {
        for (int i = 0; i < 200 && !fs::exists(p); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(p);
    }

    static std::string ReadAll(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root_;
};

// Slash and backslash both separate, and the last of either decides: a/b\c.txt splits into a/b and
// c.txt. The extension is looked for in the file name alone, so the dot in dir.d/file gives none.
TEST(OsPathText, ExtractParts) {
    struct Case {
        const char* name;
        const char* ext;
        const char* file;
        const char* dir;
    };
    const Case cases[] = {
        {"archive.tar.gz", ".gz", "archive.tar.gz", ""},
        {"noext", "", "noext", ""},
        {"/top", "", "top", ""},
        {"a/b\\c.txt", ".txt", "c.txt", "a/b"},
        {"a\\b/c", "", "c", "a\\b"},
        {"dir.d/file", "", "file", "dir.d"},
        {"dir/", "", "", "dir"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(File_ExtractExt(c.name), c.ext);
        EXPECT_EQ(File_ExtractName(c.name), c.file);
        EXPECT_EQ(File_ExtractDir(c.name), c.dir);
    }
    // A drive is a letter before a colon, so the digit in 1: does not count.
    EXPECT_EQ(File_ExtractDrive("C:\\games\\x"), "C:");
    EXPECT_EQ(File_ExtractDrive("/home/x"), "");
    EXPECT_EQ(File_ExtractDrive("1:"), "");
    // The function edits the caller's text as well as returning it, so the second call finds
    // nothing to remove.
    std::string p = "a/b\\";
    EXPECT_EQ(File_StripTrailingBackslash(p), "a/b");
    EXPECT_EQ(File_StripTrailingBackslash(p), "a/b");
    // A lone separator stays, as removing it would turn the root folder into an empty path.
    std::string root = "/";
    EXPECT_EQ(File_StripTrailingBackslash(root), "/");
}

// A confined path is not empty, does not start with a separator and has no part that is exactly
// two dots. So ..hidden passes, while a/.. is refused although it leads back to the start.
// Backslashes count as separators in this check too.
TEST(OsPathText, GamePathsAndConfinement) {
    EXPECT_EQ(OS_GamePath("a\\b\\c.txt"), "a/b/c.txt");
    struct Case {
        const char* path;
        bool confined;
    };
    const Case cases[] = {{"save.txt", true},   {"sub/dir/file", true}, {"..hidden", true},
                          {"", false},          {"/etc/passwd", false}, {"../up", false},
                          {"a/../../b", false}, {"a\\..\\b", false},    {"\\root", false},
                          {"a/..", false}};
    for (const Case& c : cases)
        EXPECT_EQ(OS_IsConfinedRelativePath(c.path), c.confined) << c.path;
}

// Matching ignores case and must reach the end of the name: *a*b accepts xaxxb but not xaxxbc. A
// question mark stands for exactly one character, so a?c refuses ac. A final .* also accepts a
// name without a dot, which is why save*.* matches save.
TEST(OsPathText, WildcardMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "anything", true},      {"*.*", "noext", true},        {"*.*", "a.b", true},
        {"*.txt", "A.TXT", true},     {"*.txt", "a.txt.bak", false}, {"a?c", "abc", true},
        {"a?c", "ac", false},         {"*a*b", "xaxxb", true},       {"*a*b", "xaxxbc", false},
        {"save*", "save3.dat", true}, {"save*.*", "save", true},     {"exact", "exact", true},
        {"exact", "exactly", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OS_WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(OsSupportTest, FileAndFolderTests) {
    Touch("file.txt");
    EXPECT_TRUE(FileExists(Path("file.txt")));
    EXPECT_FALSE(FileExists(root_.string()));
    EXPECT_FALSE(FileExists(Path("missing")));
    EXPECT_FALSE(FileExists("/dev/null")) << "a device is not a file";
    EXPECT_TRUE(DirectoryExists(root_.string()));
    EXPECT_FALSE(DirectoryExists(Path("file.txt")));
    EXPECT_TRUE(Directory_Create(Path("one")));
    // Creating a folder that exists counts as failure, unlike in Directory_CreateTree.
    EXPECT_FALSE(Directory_Create(Path("one")));
    // One level is made per call, so missing parents make it fail.
    EXPECT_FALSE(Directory_Create(Path("x/y/z")));
}

TEST_F(OsSupportTest, CreateTreeBuildsEveryMissingFolder) {
    // The backslashes act as separators on disk, yet the caller's text keeps them and loses just
    // the last one.
    std::string deep = Path("a\\b\\c\\");
    EXPECT_TRUE(Directory_CreateTree(deep));
    EXPECT_EQ(deep, Path("a\\b\\c")) << "the trailing separator is removed from the caller's text";
    EXPECT_TRUE(DirectoryExists(Path("a/b/c")));
    EXPECT_TRUE(Directory_CreateTree(deep)) << "an existing folder";
    std::string empty;
    EXPECT_FALSE(Directory_CreateTree(empty));
    // A file in the middle of the path cannot become a folder, so the call has to fail.
    Touch("blocker");
    std::string blocked = Path("blocker/sub");
    EXPECT_FALSE(Directory_CreateTree(blocked));

    // A relative tree below the current folder.
    fs::path cwd = fs::current_path();
    // The current folder belongs to the whole process and is set back before the absolute path is
    // checked.
    fs::current_path(root_);
    std::string relative = "r1/r2";
    EXPECT_TRUE(Directory_CreateTree(relative));
    fs::current_path(cwd);
    EXPECT_TRUE(DirectoryExists(Path("r1/r2")));
}

// Links to a folder sit at two depths, so the rule is tested for the top folder and inside the
// recursion. The links must go while their target keeps its file and content.
TEST_F(OsSupportTest, DeleteRemovesTheTreeButNotWhatLinksPointTo) {
    Touch("outside/keep.txt");
    Touch("victim/sub/deep/file.txt");
    Touch("victim/.hidden");
    fs::create_directory_symlink(root_ / "outside", root_ / "victim/link_to_outside");
    fs::create_directory_symlink(root_ / "outside", root_ / "victim/sub/deep/link2");
    fs::create_symlink(root_ / "outside/keep.txt", root_ / "victim/file_link");
    // A dangling link does not exist for a check that follows links. If the deletion skipped it
    // for that reason, the folder would not be empty and could not be removed.
    fs::create_symlink(root_ / "nowhere", root_ / "victim/dangling");

    EXPECT_TRUE(Directory_Delete(Path("victim")));
    EXPECT_FALSE(fs::exists(root_ / "victim"));
    EXPECT_TRUE(fs::exists(root_ / "outside/keep.txt"));
    EXPECT_EQ(ReadAll(root_ / "outside/keep.txt"), "x");
}

TEST_F(OsSupportTest, DeleteRefusesALinkAndHandlesReadOnlyFolders) {
    Touch("outside/keep.txt");
    // Here the link is the path handed in, and not an entry found on the way. The call must refuse
    // it and leave the target untouched.
    fs::create_directory_symlink(root_ / "outside", root_ / "link");
    EXPECT_FALSE(Directory_Delete(Path("link")));
    EXPECT_TRUE(fs::exists(root_ / "outside/keep.txt"));
    EXPECT_FALSE(Directory_Delete(Path("missing")));
    EXPECT_FALSE(Directory_Delete(Path("outside/keep.txt"))) << "a file is not a folder";

    Touch("locked/inner/file.txt");
    // Without write permission on the folder, a user other than root cannot remove its file.
    // Directory_Delete has to grant the right itself to succeed.
    fs::permissions(root_ / "locked/inner", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(Directory_Delete(Path("locked")));
    EXPECT_FALSE(fs::exists(root_ / "locked"));
}

// The tree has a plain file of two kinds, a hidden and a read-only file, and a plain and a hidden
// folder. A leading dot makes a name hidden.
TEST_F(OsSupportTest, FindFilesFiltersByAttributes) {
    Touch("find/a.txt");
    Touch("find/b.dat");
    Touch("find/.hidden.txt");
    Touch("find/ro.txt");
    fs::permissions(root_ / "find/ro.txt", fs::perms::owner_read);
    fs::create_directory(root_ / "find/folder");
    fs::create_directory(root_ / "find/.hidden_folder");

    struct Case {
        const char* mask;
        uint32_t attributes;
        std::vector<std::string> names;
    };
    // With 0 the files are listed and folders left out; 16 alone adds the folders. Other bits turn
    // the value into a filter that takes an entry having at least one of them: 16 | 2 lists both
    // folders and the hidden file, but not a.txt. The lists are compared in order, so sorting by
    // name is part of the check.
    const Case cases[] = {
        {"find/*", 0, {".hidden.txt", "a.txt", "b.dat", "ro.txt"}},
        {"find/*", 16, {".hidden.txt", ".hidden_folder", "a.txt", "b.dat", "folder", "ro.txt"}},
        {"find/*", 2, {".hidden.txt"}},
        {"find/*", 16 | 2, {".hidden.txt", ".hidden_folder", "folder"}},
        {"find/*", 1, {"ro.txt"}},
        // Bits no file has (volume label 8, 64) are asked for all the same.
        {"find/*", 8, {}},
        {"find/*", 64, {}},
        {"find/*", 16 | 8, {".hidden_folder", "folder"}},
        {"find/*", 32 | 8, {".hidden.txt", "a.txt", "b.dat", "ro.txt"}},
        {"find/*.TXT", 0, {".hidden.txt", "a.txt", "ro.txt"}},
        {"find\\b.*", 0, {"b.dat"}},
        {"find/none*", 16, {}},
        {"missing/*", 16, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " attrs " + std::to_string(c.attributes));
        std::vector<std::string> list;
        File_FindFiles(list, Path(c.mask), "", c.attributes);
        EXPECT_EQ(list, c.names);
    }
    // Both masks are listed, the first one's names first.
    std::vector<std::string> list;
    // Names are sorted within a mask and not across both, so b.dat stays ahead of a.txt.
    File_FindFiles(list, Path("find/b*"), Path("find/a*"), 0);
    EXPECT_EQ(list, (std::vector<std::string>{"b.dat", "a.txt"}));

    EXPECT_EQ(File_GetAttributes(Path("find/a.txt")), kFileAttrArchive);
    EXPECT_EQ(File_GetAttributes(Path("find/ro.txt")), kFileAttrArchive | kFileAttrReadOnly);
    EXPECT_EQ(File_GetAttributes(Path("find/.hidden_folder")), kFileAttrDirectory | kFileAttrHidden);
    // The path may hold wildcards: b.* finds b.dat. A pattern without a match gives 0.
    EXPECT_EQ(File_GetAttributes(Path("find/b.*")), kFileAttrArchive);
    EXPECT_EQ(File_GetAttributes(Path("find/zz*")), 0u);
}

TEST(OsEnvironment, VariablesAndTemporaryFolder) {
    setenv("OS_SUPPORT_TEST_VAR", "value with spaces", 1);
    EXPECT_EQ(OS_GetEnvironmentVariable("OS_SUPPORT_TEST_VAR"), "value with spaces");
    unsetenv("OS_SUPPORT_TEST_VAR");
    // An unset variable gives nullopt, which keeps it apart from one that is set to an empty text.
    EXPECT_EQ(OS_GetEnvironmentVariable("OS_SUPPORT_TEST_VAR"), std::nullopt);

    // These variables influence the search, so they are saved and removed first; with none of them
    // set the result is /tmp.
    const char* names[] = {"TEMP", "temp", "TMP", "tmp", "TMPDIR"};
    std::vector<std::optional<std::string>> saved;
    for (const char* n : names) {
        saved.push_back(OS_GetEnvironmentVariable(n));
        unsetenv(n);
    }
    EXPECT_EQ(TempDirectory_Find(), "/tmp");
    setenv("TMPDIR", "/var/tmpdir", 1);
    setenv("tmp", "/from/tmp", 1);
    // The lower-case tmp wins over TMPDIR, and TEMP, set next, wins over both.
    EXPECT_EQ(TempDirectory_Find(), "/from/tmp");
    setenv("TEMP", "/from/TEMP", 1);
    // Find stores its result and Get returns the stored one, so a change to the environment shows
    // after the next Find.
    TempDirectory_Find();
    EXPECT_EQ(TempDirectory_Get(), "/from/TEMP");
    for (size_t i = 0; i < saved.size(); ++i) {
        // A variable that was unset before must be removed again, not set to an empty text.
        if (saved[i]) {
            setenv(names[i], saved[i]->c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
    // Searches once more, so the stored folder matches the restored environment.
    TempDirectory_Find();
}

TEST(OsPrograms, ArgumentSplitting) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    // Quotes group words, and a doubled quote inside them gives one quote: "in ""quotes""" becomes
    // in "quotes". An empty pair still counts as an argument. A backslash matters just before a
    // quote, so C:\path\x keeps its own, and shell characters are plain text.
    const Case cases[] = {
        {"", {}},
        {"  a   b\tc ", {"a", "b", "c"}},
        {"\"two words\" next", {"two words", "next"}},
        {"say\\\"hi\\\"", {"say\"hi\""}},
        {"\"in \"\"quotes\"\"\"", {"in \"quotes\""}},
        {"\"\" empty", {"", "empty"}},
        {"C:\\path\\x $(id);rm", {"C:\\path\\x", "$(id);rm"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OS_SplitArguments(c.line), c.args) << c.line;
}

TEST_F(OsSupportTest, ExecuteProgramPassesArgumentsWithoutAShell) {
    int pumps = 0;
    RunnerHooks saved = g_RunnerHooks;
    // The hook's lambda captures nothing, so it reaches the local counter through this static
    // pointer.
    static int* s_pumps;
    s_pumps = &pumps;
    g_RunnerHooks.pump_messages = [] { ++*s_pumps; };

    // Every word reaches touch as a file name: nothing is expanded or run.
    EXPECT_TRUE(Execute_Program("touch", "\"a b\" c;d $(echo_x) `y` |z", root_.string(), true));
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(root_))
        made.push_back(e.path().filename().string());
    // A directory is read in no fixed order, so the names are sorted before the comparison.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"$(echo_x)", "`y`", "a b", "c;d", "|z"}));

    // Waiting keeps the message pump running while the program runs.
    EXPECT_TRUE(Execute_Program("sleep", "0.2", "", true));
    // The sleep lasts 0.2 seconds, so a wait that pumped messages once and then blocked would not
    // reach two. The wait for touch may add to the count.
    EXPECT_GE(pumps, 2);

    // A program that cannot be found must be reported to the caller as a failure, and so must an
    // empty name.
    EXPECT_FALSE(Execute_Program("no-such-program-anywhere", "", "", true));
    EXPECT_FALSE(Execute_Program("", "x", "", false));

    // The last argument is false, so the call does not wait for the program and the file has to be
    // polled for.
    EXPECT_TRUE(Execute_Program("touch", "later", root_.string(), false));
    EXPECT_TRUE(WaitForFile(root_ / "later"));
    // The hook has to go before the test returns, because s_pumps points to a local variable.
    g_RunnerHooks = saved;
}

TEST_F(OsSupportTest, ShellExecuteHandsTheTargetOverAsOneArgument) {
    // A stand-in opener that records its arguments, one per line.
    Touch("opener.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"; mv "
                       "\"$0.tmp\" \"$0.out\"\n");
    // The kernel runs the script directly, which needs the execute permission.
    fs::permissions(root_ / "opener.sh", fs::perms::owner_all);
    std::string saved = g_ShellOpenProgram;
    g_ShellOpenProgram = Path("opener.sh");

    // Spaces, semicolon and $(id) must arrive on one line, which shows that nothing split or
    // expanded them. The parameters are dropped for a target that goes to the opener.
    EXPECT_TRUE(Shell_Execute("https://example.invalid/?q=1;rm -rf ~&x=$(id)", "ignored", ""));
    // The script writes to another name and renames the file when done, so once it exists its
    // content is complete.
    ASSERT_TRUE(WaitForFile(Path("opener.sh.out")));
    EXPECT_EQ(ReadAll(Path("opener.sh.out")), "https://example.invalid/?q=1;rm -rf ~&x=$(id)\n");
    // Removed so that the next wait cannot succeed on the output of this call.
    fs::remove(Path("opener.sh.out"));

    Touch("-doc.txt");
    EXPECT_TRUE(Shell_Execute("-doc.txt", "", root_.string()));
    ASSERT_TRUE(WaitForFile(Path("opener.sh.out")));
    EXPECT_EQ(ReadAll(Path("opener.sh.out")), "./-doc.txt\n") << "a leading dash never reads as an option";

    // A path that does not exist fails at once and is not handed to the opener.
    EXPECT_FALSE(Shell_Execute(Path("missing.txt"), "", ""));
    EXPECT_FALSE(Shell_Execute("", "", ""));

    // An executable file is started itself, with its parameters split.
    Touch("tool.sh",
          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > tool.tmp; mv tool.tmp tool.out\n");
    fs::permissions(root_ / "tool.sh", fs::perms::owner_all);
    // The folder argument serves twice: the relative name tool.sh is found there, and the script
    // writes its output there.
    EXPECT_TRUE(Shell_Execute("tool.sh", "one \"two three\" ;four", root_.string()));
    ASSERT_TRUE(WaitForFile(Path("tool.out")));
    EXPECT_EQ(ReadAll(Path("tool.out")), "one\ntwo three\n;four\n");
    g_ShellOpenProgram = saved;
}

TEST(OsDialogs, NeverBlockUnderTest) {
    RunnerHooks saved = g_RunnerHooks;
    static int prepared;
    // Set apart from the declaration, because a static is initialised once and a repeated run
    // would go on from the old count.
    prepared = 0;
    g_RunnerHooks.prepare_for_dialog = [] { ++prepared; };
    // The box answers 1 without waiting, and the hook that prepares the game for a dialog still
    // runs once.
    EXPECT_EQ(ShowMessageBox("hello"), 1);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(OpenFileDialog(), std::nullopt);
    g_RunnerHooks = saved;
}

TEST(OsHelpers, FindByteAndLocalFiles) {
    const uint8_t bytes[] = {'a', 'b', 0, 'c'};
    // The result is the index of the first zero byte, or the length if there is none. Length 4
    // finds the one at index 2; length 2 stops before it and returns 2 as the length. A null
    // buffer counts as having no zero byte.
    EXPECT_EQ(Buffer_FindByte(bytes, 4), 2u);
    EXPECT_EQ(Buffer_FindByte(bytes, 2), 2u);
    EXPECT_EQ(Buffer_FindByte(nullptr, 3), 3u);
    EXPECT_FALSE(Platform_QueryFalse());

    std::string data;
    // Local files must stay below the folder they belong to, so parent steps and absolute paths
    // are refused for writing as for reading.
    EXPECT_FALSE(OS_WriteLocalFile("../escape.txt", "x"));
    EXPECT_FALSE(OS_WriteLocalFile("/tmp/absolute.txt", "x"));
    EXPECT_FALSE(OS_ReadLocalFile("../../etc/passwd", data));
}

} // namespace
