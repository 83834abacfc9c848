// Saves that fail where the test's own process (root, here) could not make
// them fail: the game runs as a user the password database does not list
// (save folder or data folder not writable for it), or on a full 64 KB
// file system of a mount namespace of its own. Each failure is said once
// for each file and reason, however often the game saves, and saving says
// when it works again; the game plays on.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/support/game_run.h"
#include "tests/integration/child_process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kLimit{120};
constexpr const char* kUnshare = "/usr/bin/unshare";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

std::string FailureLine(const fs::path& file, const char* reason) {
    return "Could not save " + file.string() + ": " + reason +
           ". The game plays on; this is said once for each reason, and again when saving works\n";
}

// The output of two failing saves, then of two after `mend` ran, checked:
// each of the two files failed once for the reason and works again once.
void ExpectSaidOnceAndAgain(const std::string& out, const fs::path& area, const char* reason) {
    const size_t mended = out.find("saved 2\n");
    ASSERT_NE(mended, std::string::npos) << out;
    const std::string before = out.substr(0, mended);
    const std::string after = out.substr(mended);
    for (const char* name : {"presence.rodoro", "save.rodoro"}) {
        EXPECT_EQ(Count(before, FailureLine(area / name, reason)), 1u) << before;
        EXPECT_EQ(Count(after, "Saving " + (area / name).string() + " works again\n"), 1u) << after;
    }
    EXPECT_EQ(Count(out, "Could not save"), 2u) << out;
    EXPECT_EQ(Count(out, "works again"), 2u) << out;
    EXPECT_NE(out.find("saved 4\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_regular_file(area / "save.rodoro"));
    EXPECT_TRUE(fs::is_regular_file(area / "presence.rodoro"));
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
        EXPECT_TRUE(child.WaitForOutput("saved 2\n", kLimit)) << child.Stdout() << child.Stderr();
        mend();
        std::ofstream(go) << "";
        EXPECT_EQ(child.WaitForExit(kLimit), 0) << child.Stdout() << child.Stderr();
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
    ExpectSaidOnceAndAgain(out, xdg / "rodoro", "Permission denied");
    fs::remove_all(folder);
}

TEST_F(SaveFailures, AnUnwritableDataFolderIsSaidOnceAndWhenItIsWritableAgain) {
    if (const std::string why = HomelessUser::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path folder = HomelessUser::Folder("rodoro_unwritable_xdg");
    const fs::path xdg = folder / "xdg";
    fs::create_directories(xdg);
    fs::permissions(xdg, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    const std::string out = RunAsOtherUser(folder, xdg, [&] { fs::permissions(xdg, fs::perms::all); });
    ExpectSaidOnceAndAgain(out, xdg / "rodoro", "Permission denied");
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
    EXPECT_EQ(child.WaitForExit(kLimit), 0) << child.Stdout() << child.Stderr();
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
        if (!can.Started() || can.WaitForExit(kLimit) != 0)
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
    EXPECT_EQ(child.WaitForExit(kLimit), 0) << child.Stdout() << child.Stderr();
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
