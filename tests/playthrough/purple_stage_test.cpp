// The Twilight Garden's legs of the route between the high-jump present and
// the flower arena's antechamber, from a save at the Moonwell's checkpoint:
// leaps both ways over the pit between its circling flowers, heart 30 on the
// ledge, down the shrine's hole and the high jump over the hall's wall.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/link/link_rows.h"
#include "tests/playthrough/support/playthrough_run.h"
#include "tools/routefind/pilot/route_finder.h"
#include "tools/routefind/pilot/route_purple.h"

namespace playthrough {

namespace {

// What the route has on arrival at the Moonwell (the high jump just taken),
// standing on its checkpoint.
constexpr const char* kAtMoonwell =
    R"({"char_max_hp":4,"megapresent":2,"megaslimey":1,"megawigglis":1,"megaflowerfluff":0,"finalboss":0,)"
    R"("fast":1,"hi":1,"can_duck":1,"char_x":280,"char_y":328,"char_room":6,"got480_296_rmPurple":1})";

// The plan's legs from the first whose name begins with `first` up to the
// one before the first whose name begins with `stop`.
std::vector<pilot::Leg> LegsBetween(const std::string& first, const std::string& stop) {
    std::vector<pilot::Leg> out;
    bool in = false;
    for (pilot::Leg& leg : pilot::PurpleLegs()) {
        if (leg.name.rfind(first, 0) == 0) in = true;
        if (leg.name.rfind(stop, 0) == 0) break;
        if (in) out.push_back(std::move(leg));
    }
    return out;
}

} // namespace

class PurpleStage : public PlaythroughRun {};

TEST_F(PurpleStage, OverTheMoonwellPitBothWaysForHeart30ThenDownTheHoleAndOverTheHallsWall) {
    Boot(kAtMoonwell);
    ASSERT_TRUE(WaitForRoom("rmPurple", 600)) << driver->LastView().room_name;
    const std::vector<pilot::Leg> legs = LegsBetween("Purple (1,1) west to the Moonwell", "arena C");
    ASSERT_GE(legs.size(), 6u);
    std::vector<pilot::LegReport> reports;
    const bool done = pilot::Route_Find(driver.get(), legs, &reports);
    int32_t deaths = 0;
    for (const pilot::LegReport& r : reports) {
        std::printf("%s: %lld frames, %d deaths, at %s\n", r.name.c_str(), (long long)r.frames, r.deaths,
                    r.where.c_str());
        deaths += r.deaths;
    }
    ASSERT_TRUE(done) << reports.back().name << " failed at " << reports.back().where;
    // The flowers are missed both ways: no death on the way.
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(pilot::View_GlobalNamed("got24_248_rmPurple", -1), 1);
    const pilot::GameView& v = driver->LastView();
    EXPECT_EQ(v.screen_column, 2);
    EXPECT_EQ(v.screen_row, 2);
    EXPECT_TRUE(v.hero.on_ground);
    EXPECT_EQ(pilot::View_Global(game_manifest::kVar_char_max_hp), 5);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace playthrough
