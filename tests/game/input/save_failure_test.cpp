// Saves that fail where the test's own process (root, here) could not make
// them fail: the game runs as a user the password database does not list
// (save folder or data folder not writable for it), or on a full 64 KB
// file system of a mount namespace of its own. Each failure is said once
// for each file and reason, however often the game saves, and saving says
// when it works again; the game plays on.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/support/game_run.h"
#include "tests/integration/child_process.h"

namespace fs = std::filesystem;

namespace {

using game_test::Count;

constexpr std::chrono::seconds kSaveLimit{120};
constexpr const char* kUnshare = "/usr/bin/unshare";

std::string FailureLine(const fs::path& file, const char* reason) {
    return "Could not save " + file.string() + ": " + reason +
           ". The game plays on; this is said once for each reason, and again when saving works\n";
}

// The output of two failing saves, then of two after `mend` ran, checked:
// each line of `failed` said once, and each file of `again` said to work
// again once.
void ExpectSaidOnceAndAgain(const std::string& out, const std::vector<std::string>& failed,
                            const std::vector<fs::path>& again) {
    const size_t mended = out.find("saved 2\n");
    ASSERT_NE(mended, std::string::npos) << out;
    const std::string before = out.substr(0, mended);
    const std::string after = out.substr(mended);
    for (const std::string& line : failed)
        EXPECT_EQ(Count(before, line), 1u) << before;
    for (const fs::path& file : again)
        EXPECT_EQ(Count(after, "Saving " + file.string() + " works again\n"), 1u) << after;
    EXPECT_EQ(Count(out, "Could not"), failed.size()) << out;
    EXPECT_EQ(Count(out, "works again"), again.size()) << out;
    EXPECT_NE(out.find("saved 4\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_regular_file(again.front().parent_path() / "save.rodoro"));
    EXPECT_TRUE(fs::is_regular_file(again.front().parent_path() / "presence.rodoro"));
}

class SaveFailures : public ::testing::Test {
  protected:
    // Runs the steps child as the other user over the save area below
    // `xdg`; `mend` runs once the child has saved twice, and lets it go on.
    std::string RunAsOtherUser(const fs::path& folder, const fs::path& xdg,
                               const std::function<void()>& mend) {
        const fs::path go = folder / "go";
        ChildProcess child(HomelessUser::kSetpriv,
                           HomelessUser::Arguments(folder.string(),
                                                   HomelessUser::Copy(ZR_SAVE_STEPS_CHILD, folder),
                                                   {HomelessUser::Copy(game_test::DataFile(), folder), "save",
                                                    "save", "wait=" + go.string(), "save", "save"}),
                           {"HOME", "XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + xdg.string(), "ZR_TEST=1"});
        EXPECT_TRUE(child.Started());
        EXPECT_TRUE(child.WaitForOutput("saved 2\n", kSaveLimit)) << child.Stdout() << child.Stderr();
        mend();
        std::ofstream(go) << "";
        EXPECT_EQ(child.WaitForExit(kSaveLimit), 0) << child.Stdout() << child.Stderr();
        return child.Stdout();
    }
};

TEST_F(SaveFailures, AReadOnlySaveFolderIsSaidOnceAndWhenItIsWritableAgain) {
    if (const std::string why = HomelessUser::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path folder = HomelessUser::Folder("rodoro_readonly_saves");
    const fs::path xdg = folder / "xdg";
    fs::create_directories(xdg / "rodoro");
    fs::permissions(xdg, fs::perms::all);
    fs::permissions(xdg / "rodoro", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const std::string out =
        RunAsOtherUser(folder, xdg, [&] { fs::permissions(xdg / "rodoro", fs::perms::all); });
    const fs::path area = xdg / "rodoro";
    ExpectSaidOnceAndAgain(out,
                           {FailureLine(area / "presence.rodoro", "Permission denied"),
                            FailureLine(area / "save.rodoro", "Permission denied")},
                           {area / "presence.rodoro", area / "save.rodoro"});
    fs::remove_all(folder);
}

// A data folder the game may not make its save folder in: said once, as a
// save folder that cannot be made.
TEST_F(SaveFailures, AnUnwritableDataFolderIsSaidOnceAndWhenItIsWritableAgain) {
    if (const std::string why = HomelessUser::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path folder = HomelessUser::Folder("rodoro_unwritable_xdg");
    const fs::path xdg = folder / "xdg";
    fs::create_directories(xdg);
    fs::permissions(xdg, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    const std::string out = RunAsOtherUser(folder, xdg, [&] { fs::permissions(xdg, fs::perms::all); });
    ExpectSaidOnceAndAgain(
        out,
        {"Could not make the save folder " + (xdg / "rodoro").string() +
         "/: Permission denied. The game plays on without saving there; this is said once for "
         "each reason, and again when saving works\n"},
        {xdg / "rodoro/presence.rodoro"});
    fs::remove_all(folder);
}

// The player's files that the game may not read (mode 000): each is said
// and set aside whole, and the first save writes new files beside the
// copies instead of over the progress.
TEST_F(SaveFailures, AnUnreadableSaveIsSetAsideNotSavedOver) {
    if (const std::string why = HomelessUser::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path folder = HomelessUser::Folder("rodoro_unreadable_saves");
    const fs::path area = folder / "xdg/rodoro";
    fs::create_directories(area);
    const std::pair<const char*, const char*> files[] = {
        {"save.rodoro", "{\"char_max_hp\":3,\"got136_152_rmSnow\":1}"},
        {"presence.rodoro", "got136_152_rmSnow\r\n"},
    };
    for (const fs::path& f : {folder / "xdg", area})
        ASSERT_EQ(chown(f.c_str(), HomelessUser::kUid, HomelessUser::kUid), 0);
    for (const auto& [name, text] : files) {
        std::ofstream(area / name, std::ios::binary) << text;
        ASSERT_EQ(chown((area / name).c_str(), HomelessUser::kUid, HomelessUser::kUid), 0);
        fs::permissions(area / name, fs::perms::none);
    }
    ChildProcess child(
        HomelessUser::kSetpriv,
        HomelessUser::Arguments(folder.string(), HomelessUser::Copy(ZR_SAVE_STEPS_CHILD, folder),
                                {HomelessUser::Copy(game_test::DataFile(), folder), "save"}),
        {"HOME", "XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + (folder / "xdg").string(), "ZR_TEST=1"});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.WaitForExit(kSaveLimit), 0) << child.Stdout() << child.Stderr();
    const std::string out = child.Stdout();
    for (const auto& [name, text] : files) {
        const fs::path path = area / name;
        EXPECT_EQ(Count(out, "The save file " + path.string() +
                                 " cannot be read (Permission denied): it was kept as " + path.string() +
                                 ".bad and the game starts without it\n"),
                  1u)
            << out;
        std::ifstream kept(path.string() + ".bad", std::ios::binary);
        std::stringstream copy;
        copy << kept.rdbuf();
        EXPECT_EQ(copy.str(), text);
        EXPECT_TRUE(fs::is_regular_file(path));
    }
    EXPECT_NE(out.find("saved 1\n"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "Could not save"), 0u) << out;
    fs::remove_all(folder);
}

// Save folders whose paths the system cannot take: a data folder of about
// 4,085 bytes, whose files' paths pass the system's 4 KB limit, and a folder
// name too long to be made. Every line ends with its line end, the long
// paths shown short; no file is taken for an unreadable one, and the save
// folder that cannot be made is said once, as such.
TEST_F(SaveFailures, PathsPastTheSystemsLimitsAreSaidOnShortLines) {
    const fs::path folder = fs::temp_directory_path() / ("rodoro_long_paths_" + std::to_string(getpid()));
    fs::path near_limit = folder / "near";
    while (near_limit.string().size() < 4085 - 201)
        near_limit /= std::string(200, 'd');
    near_limit /= std::string(4085 - near_limit.string().size() - 1, 'e');
    ASSERT_EQ(near_limit.string().size(), 4085u);
    fs::create_directories(near_limit);
    struct Case {
        fs::path xdg;
        const char* said; // the lines' start
        size_t lines;     // how many
    } cases[] = {
        {near_limit, "Could not save ", 2}, // the presents and the progress file
        {folder / std::string(300, 'n'), "Could not make the save folder ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        ChildProcess child(ZR_SAVE_STEPS_CHILD, {game_test::DataFile(), "save", "save", "save"},
                           {"XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + c.xdg.string(), "ZR_TEST=1"});
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.WaitForExit(kSaveLimit), 0) << child.Stderr();
        const std::string out = child.Stdout();
        EXPECT_NE(out.find("saved 3\n"), std::string::npos) << out.substr(0, 2000);
        std::istringstream lines(out);
        size_t said = 0;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LT(line.size(), 400u) << line.substr(0, 400);
            if (line.rfind(c.said, 0) != 0) continue;
            ++said;
            EXPECT_NE(line.find(" bytes): File name too long. The game plays on"), std::string::npos) << line;
        }
        EXPECT_EQ(said, c.lines) << out.substr(0, 2000);
        EXPECT_EQ(out.back(), '\n');
        EXPECT_EQ(Count(out, "cannot be read"), 0u) << out.substr(0, 2000);
        EXPECT_EQ(Count(out, "Could not"), c.lines) << out.substr(0, 2000);
    }
    fs::remove_all(folder);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Ctrl+Shift+K in a save folder the game may not change: nothing can be
// removed, and the new game starts all the same (one heart), with one line
// naming the files that stay and saying the old progress is still on disk.
TEST_F(SaveFailures, ARestartInAReadOnlySaveFolderStartsANewGameAndSaysTheProgressStays) {
    if (const std::string why = HomelessUser::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path folder = HomelessUser::Folder("rodoro_readonly_restart");
    const fs::path area = folder / "xdg/rodoro";
    fs::create_directories(area);
    fs::permissions(folder / "xdg", fs::perms::all);
    const std::pair<const char*, const char*> files[] = {
        {"save.rodoro", "{\"char_max_hp\":3,\"got136_152_rmSnow\":1}"},
        {"presence.rodoro", "got136_152_rmSnow\r\n"},
    };
    for (const auto& [name, text] : files)
        std::ofstream(area / name, std::ios::binary) << text;
    ChildProcess child(
        HomelessUser::kSetpriv,
        HomelessUser::Arguments(
            folder.string(), HomelessUser::Copy(ZR_SAVE_STEPS_CHILD, folder),
            {HomelessUser::Copy(game_test::DataFile(), folder), "hearts", "restart", "hearts", "save"}),
        {"HOME", "XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + (folder / "xdg").string(), "ZR_TEST=1"});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.WaitForExit(kSaveLimit), 0) << child.Stdout() << child.Stderr();
    const std::string out = child.Stdout();
    const size_t restarted = out.find("restarted\nhearts 1\n");
    EXPECT_NE(restarted, std::string::npos) << out;
    EXPECT_LT(out.find("hearts 3\n"), restarted) << out;
    EXPECT_EQ(
        Count(out, "Could not remove " + (area / "save.rodoro").string() + " and " +
                       (area / "presence.rodoro").string() +
                       " (Permission denied): the new game starts all the same, and the old progress is "
                       "still on disk\n"),
        1u)
        << out;
    for (const auto& [name, text] : files)
        EXPECT_EQ(ReadFile(area / name), text) << name;
    fs::remove_all(folder);
}

// Two copies of the game on one save folder (a double start): the second
// says so once and plays on without saving, and its new game (Ctrl+Shift+K)
// leaves the first's progress where it is; the first saves on. The lock is
// the system's: a copy that dies (SIGKILL) leaves the folder to the next.
TEST_F(SaveFailures, ASecondCopyOnTheSaveFolderPlaysWithoutSaving) {
    const fs::path folder = fs::temp_directory_path() / ("rodoro_two_copies_" + std::to_string(getpid()));
    const fs::path area = folder / "rodoro";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto copy = [&](std::vector<std::string> steps) {
        steps.insert(steps.begin(), game_test::DataFile());
        return std::make_unique<ChildProcess>(
            ZR_SAVE_STEPS_CHILD, steps, std::vector<std::string>{"XDG_DATA_HOME"},
            std::vector<std::string>{"XDG_DATA_HOME=" + folder.string(), "ZR_TEST=1"});
    };
    const auto hearts = [&] {
        const std::string text = ReadFile(area / "save.rodoro");
        const size_t at = text.find("\"char_max_hp\": ");
        return at == std::string::npos ? std::string("none") : text.substr(at + 15, 1);
    };
    const std::string other =
        "Another copy of the game uses the save folder " + area.string() +
        "/: this one plays on without saving, and leaves that copy's files as they are\n";

    const fs::path go = folder / "go";
    auto first = copy({"hearts=2", "save", "wait=" + go.string(), "save"});
    ASSERT_TRUE(first->WaitForOutput("saved 1\n", kSaveLimit)) << first->Stdout() << first->Stderr();
    ASSERT_EQ(hearts(), "2");
    const std::string presence = ReadFile(area / "presence.rodoro");
    // A file damaged since the first copy started is not moved by the second.
    std::ofstream(area / "options.rodoro") << "{\"scale\":\"x\"}";
    const fs::path saves = folder / "saves";
    auto second = copy({"hearts", "restart", "hearts", "wait=" + saves.string(), "hearts=1", "save", "save"});
    // It read the first's progress, and its new game left the first's files
    // where they are.
    ASSERT_TRUE(second->WaitForOutput("restarted\nhearts 1\n", kSaveLimit)) << second->Stdout();
    EXPECT_NE(second->Stdout().find("hearts 2\n"), std::string::npos) << second->Stdout();
    EXPECT_EQ(hearts(), "2");
    EXPECT_EQ(ReadFile(area / "presence.rodoro"), presence);
    EXPECT_TRUE(fs::is_regular_file(area / "presence.rodoro"));
    // Nor does it save over them.
    std::ofstream(saves) << "";
    EXPECT_EQ(second->WaitForExit(kSaveLimit), 0) << second->Stderr();
    EXPECT_EQ(Count(second->Stdout(), other), 1u) << second->Stdout();
    EXPECT_EQ(hearts(), "2");
    // (Said by its start, and by the new game's start again.)
    EXPECT_LT(
        second->Stdout().find("The options file " + (area / "options.rodoro").string() +
                              " is damaged (member \"scale\" holds \"x\", not a number) and could not be "
                              "set aside (another copy of the game uses the save folder); the game starts "
                              "without it and does not save over it\n"),
        second->Stdout().find("restarted\n"))
        << second->Stdout();
    EXPECT_EQ(ReadFile(area / "options.rodoro"), "{\"scale\":\"x\"}");
    EXPECT_FALSE(fs::exists(area / "options.rodoro.bad"));
    std::ofstream(go) << "";
    EXPECT_EQ(first->WaitForExit(kSaveLimit), 0) << first->Stderr();
    EXPECT_EQ(Count(first->Stdout(), "Another copy"), 0u) << first->Stdout();
    EXPECT_EQ(Count(first->Stdout(), "Could not"), 0u) << first->Stdout();

    // A copy killed while it runs leaves no lock behind.
    auto killed = copy({"hearts=3", "save", "wait=" + (folder / "never").string()});
    ASSERT_TRUE(killed->WaitForOutput("saved 1\n", kSaveLimit)) << killed->Stdout() << killed->Stderr();
    killed->Signal(SIGKILL);
    killed->WaitForExit(kSaveLimit);
    auto next = copy({"hearts=4", "save"});
    EXPECT_EQ(next->WaitForExit(kSaveLimit), 0) << next->Stderr();
    EXPECT_EQ(Count(next->Stdout(), "Another copy"), 0u) << next->Stdout();
    EXPECT_EQ(hearts(), "4");
    fs::remove_all(folder);
}

// The save area on a 64 KB file system that a file fills: the saves fail
// for want of space until that file is gone.
TEST_F(SaveFailures, AFullDiskIsSaidOnceAndWhenThereIsRoomAgain) {
    const fs::path folder = fs::temp_directory_path() / ("rodoro_full_disk_" + std::to_string(getpid()));
    const fs::path area = folder / "xdg/rodoro";
    fs::create_directories(area);
    const std::vector<std::string> mount = {
        "--mount",    "--propagation",
        "private",    "/bin/sh",
        "-c",         "mount -t tmpfs -o size=64k tmpfs \"$0\" && exec \"$@\"",
        area.string()};
    {
        std::vector<std::string> probe = mount;
        probe.push_back("/bin/true");
        ChildProcess can(kUnshare, probe);
        if (!can.Started() || can.WaitForExit(kSaveLimit) != 0)
            GTEST_SKIP() << "no file system of a mount namespace of its own here: " << can.Stderr();
    }
    std::vector<std::string> steps = mount;
    const std::string filler = (area / "filler").string();
    for (const std::string& step : {std::string(ZR_SAVE_STEPS_CHILD), game_test::DataFile(),
                                    std::string("fill=") + filler, std::string("save"), std::string("save"),
                                    "remove=" + filler, std::string("save"), std::string("save")})
        steps.push_back(step);
    ChildProcess child(kUnshare, steps, {"XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + (folder / "xdg").string()});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.WaitForExit(kSaveLimit), 0) << child.Stdout() << child.Stderr();
    const std::string out = child.Stdout();
    const size_t mended = out.find("saved 2\n");
    ASSERT_NE(mended, std::string::npos) << out;
    // No present is collected: the presents file is empty and needs no room.
    const fs::path progress = area / "save.rodoro";
    EXPECT_EQ(Count(out.substr(0, mended), FailureLine(progress, "No space left on device")), 1u) << out;
    EXPECT_EQ(Count(out.substr(mended), "Saving " + progress.string() + " works again\n"), 1u) << out;
    EXPECT_EQ(Count(out, "Could not save"), 1u) << out;
    EXPECT_EQ(Count(out, "works again"), 1u) << out;
    EXPECT_NE(out.find("saved 4\n"), std::string::npos) << out;
    fs::remove_all(folder);
}

} // namespace
