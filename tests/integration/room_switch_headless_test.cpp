// A headless run ends the process right after the first room creation code
// that runs, with the exit code of the moment.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/integration/child_process.h"

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// Packs a one-room manifest with the datapack tool, then runs the result headless in a child
// process. Exit code 0 together with no main loop line on stdout shows that the run ended during
// room creation.
TEST(RoomSwitchHeadless, TheRunEndsAfterTheFirstRoomCreationCode) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("rodoro_room_code_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string manifest = (folder / "manifest.txt").string();
    const std::string game_file = (folder / "game.win").string();
    // The unnamed stream closes at the end of this statement, so the manifest is on disk before
    // the packer starts.
    std::ofstream(manifest) << "game\n    name roomcode\nend\n"
                               "object oThing\nend\n"
                               "room rmFirst\n    creation_code\n    instance oThing 0 0\nend\n";
    ChildProcess pack(std::string(ZR_BIN_DIR) + "/datapack", {manifest, "-o", game_file});
    ASSERT_EQ(pack.WaitForExit(seconds(60)), 0) << pack.Stderr();

    ChildProcess game(kEngineOnly, {"-headless", "-game", game_file});
    EXPECT_EQ(game.WaitForExit(seconds(60)), 0) << game.Stdout() << game.Stderr();
    EXPECT_EQ(game.Stdout().find("Entering main loop."), std::string::npos) << game.Stdout();
    fs::remove_all(folder);
}

} // namespace
