// New games in one run of the program: Ctrl+Shift+K and Enter, thirty times
// over. The restart destroys every persistent controller and the start-up
// makes them anew, so whatever a controller or the start-up made and nothing
// freed would pile up with every new game; each new game holds what the
// first one held.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/gc/gc.h"
#include "engine/core/object/object_base.h"
#include "engine/ds/ds_handles.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "tests/playthrough/support/playthrough_run.h"

namespace playthrough {

using route::Key_FromName;

namespace {

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

template <typename T> int32_t Live(const DsHandleTable<T>& table) {
    int32_t live = 0;
    for (int32_t id = 0; id < table.count; ++id)
        live += table.slots[size_t(id)] != nullptr;
    return live;
}

// What a game holds, counted in the village's first screen.
struct Holding {
    double resident = 0;
    int32_t marked = 0; // by the last collection
    int32_t objects = 0;
    int32_t maps = 0, lists = 0, grids = 0, surfaces = 0;
};

Holding Now() {
    return {ResidentMegabytes(), g_GCGenerations[0].last_marked,
            g_ObjectTable.count, Live(g_DsMaps),
            Live(g_DsLists),     Live(g_DsGrids),
            GR_Surface_Count()};
}

} // namespace

class NewGameTest : public PlaythroughRun {
  protected:
    // From the title: Enter, and the village's first screen a while.
    void Play() {
        driver->Hold(Key_FromName("Enter"), 1);
        driver->Hold(0, 30);
        ASSERT_EQ(driver->LastView().room_name, "rmSnow");
    }
    void Restart() {
        driver->Hold(Key_FromName("Ctrl") | Key_FromName("Shift"), 2);
        driver->Hold(Key_FromName("Ctrl") | Key_FromName("Shift") | Key_FromName("K"), 1);
        ASSERT_TRUE(WaitForRoom("rmTitle", 30)) << driver->LastView().room_name;
        driver->Hold(0, 5);
    }
};

TEST_F(NewGameTest, ThirtyNewGamesHoldWhatTheFirstHeld) {
    Boot();
    ASSERT_TRUE(WaitForRoom("rmTitle", 30));
    Play();
    Restart();
    Play();
    const Holding first = Now();
    for (int32_t n = 0; n < 30; ++n) {
        Restart();
        Play();
    }
    const Holding last = Now();
    EXPECT_EQ(last.maps, first.maps);
    EXPECT_EQ(last.lists, first.lists);
    EXPECT_EQ(last.grids, first.grids);
    EXPECT_EQ(last.surfaces, first.surfaces);
    EXPECT_EQ(last.objects, first.objects);
    EXPECT_LE(last.marked, first.marked * 1.03);
    // Before, about 2 MB stayed with every new game. The address sanitizer
    // keeps freed memory aside for a while, so there only the counts tell.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(last.resident, first.resident * 1.03) << first.resident << " MB after the first new game";
#endif
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace playthrough
