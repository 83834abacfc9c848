// The route finder's watch mode (scripts/watch-route): a route played in the
// game's window on a virtual X server, from a new game, as the replay test
// plays it. The first lines of the committed route reach the village; a route
// that expects another room stops there and says where.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/input/support/virtual_display.h"
#include "tests/integration/child_process.h"

namespace fs = std::filesystem;

namespace {

// The committed route up to its line `last`, with `extra` after it.
std::string RouteStart(int last, const std::string& extra) {
    std::ifstream in(std::string(ZR_SOURCE_DIR) + "/tests/playthrough/route.txt");
    std::string line, text;
    for (int n = 1; n <= last && std::getline(in, line); ++n)
        text += line + "\n";
    return text + extra;
}

TEST(RouteWatch, PlaysTheRouteInTheWindowAndStopsWhereItDiverges) {
    input_test::VirtualDisplay display;
    if (!display.Ready()) GTEST_SKIP() << "no virtual X server (package xvfb) to open the window on";
    const fs::path folder = fs::temp_directory_path() / ("zr_route_watch_" + std::to_string(getpid()));
    fs::create_directories(folder);
    struct Case {
        const char* what;
        std::string route;
        int exit_code;
        const char* said;
    } cases[] = {
        // Through the title (its Enter) into the village's first screen.
        {"the route's start", RouteStart(12, "- 30\n"), 0, "watched 57 frames"},
        {"a wrong room", RouteStart(12, "room rmPink\n"), 1,
         "replay failed: route line 13 (rmSnow 0,0, frame 27)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder / "route.txt";
        std::ofstream(file) << c.route;
        ChildProcess watch(std::string(ZR_BIN_DIR) + "/routefind",
                           {"--game", std::string(ZR_BIN_DIR) + "/data.win", "--watch", file.string()});
        EXPECT_EQ(watch.WaitForExit(std::chrono::seconds(120)), c.exit_code)
            << watch.Stdout() << watch.Stderr();
        EXPECT_NE(watch.Stdout().find(c.said), std::string::npos) << watch.Stdout();
    }
    fs::remove_all(folder);
}

} // namespace
