// The route finder's watch mode (scripts/watch-route): a route played in the
// game's window on a virtual X server, from a new game, as the replay test
// plays it. The first lines of the committed route reach the village, where
// the game runs on until the window is closed; a route that expects another
// room stops there and says where.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/input/support/virtual_display.h"
#include "tests/integration/child_process.h"
#include "tests/playthrough/support/playthrough_run.h"

namespace fs = std::filesystem;

namespace {

TEST(RouteWatch, PlaysTheRouteInTheWindowAndStopsWhereItDiverges) {
    input_test::VirtualDisplay display;
    ZR_REQUIRE_DISPLAY(display);
    const fs::path folder = fs::temp_directory_path() / ("zr_route_watch_" + std::to_string(getpid()));
    fs::create_directories(folder);
    struct Case {
        const char* what;
        std::string route;
        int exit_code;
        const char* said;
    } cases[] = {
        // Through the title (its Enter) into the village's first screen; the
        // game then runs on in the window until it is closed.
        {"the route's start", playthrough::CommittedRoute(12, "- 30\n"), 0,
         "watched 57 frames; the game runs on in its window, its keys yours, until the window is closed\n"},
        {"a wrong room", playthrough::CommittedRoute(12, "room rmPink\n"), 1,
         "replay failed: route line 13 (rmSnow 0,0, frame 27)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder / "route.txt";
        std::ofstream(file) << c.route;
        ChildProcess watch(std::string(ZR_BIN_DIR) + "/routefind",
                           {"--game", std::string(ZR_BIN_DIR) + "/data.win", "--watch", file.string()});
        if (c.exit_code == 0) {
            ASSERT_TRUE(watch.WaitForOutput(c.said, std::chrono::seconds(120)))
                << watch.Stdout() << watch.Stderr();
            EXPECT_EQ(watch.WaitForExit(std::chrono::seconds(2)), -1)
                << "the window stays open after the route";
            // Ended as closing the window ends it: the video library turns
            // the signal into the same quit event.
            watch.Signal(SIGTERM);
            EXPECT_EQ(watch.WaitForExit(std::chrono::seconds(30)), 0) << watch.Stdout() << watch.Stderr();
            EXPECT_NE(watch.Stdout().find("the window was closed"), std::string::npos) << watch.Stdout();
            continue;
        }
        EXPECT_EQ(watch.WaitForExit(std::chrono::seconds(120)), c.exit_code)
            << watch.Stdout() << watch.Stderr();
        EXPECT_NE(watch.Stdout().find(c.said), std::string::npos) << watch.Stdout();
    }
    fs::remove_all(folder);
}

} // namespace
