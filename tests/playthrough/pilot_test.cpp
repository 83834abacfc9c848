// The pilot through the real game: every frame lasts exactly the fixed frame
// time, the route a pilot leg writes replays open-loop to the same state
// frame by frame (so reading the view changed nothing), and a replay that
// goes elsewhere than its route says is stopped naming the route line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runner/base/frame_state.h"
#include "tests/playthrough/support/playthrough_run.h"
#include "tools/routefind/pilot/route_finder.h"
#include "tools/routefind/pilot/route_snow.h"

namespace playthrough {

using pilot::GameView;

class PilotTest : public PlaythroughRun {};

TEST_F(PilotTest, APilotLegReplaysOpenLoopWithTheSameStateEveryFrame) {
    Boot();
    std::vector<uint64_t> piloted;
    std::vector<int64_t> deltas;
    driver->OnFrame([&] {
        piloted.push_back(pilot::View_StateHash());
        deltas.push_back(g_DeltaTime);
    });
    ASSERT_TRUE(WaitForRoom("rmTitle", 30));
    const double start_x = driver->LastView().hero.x;
    pilot::RunTo right({.x = 292}); // onto the step in the corner
    ASSERT_TRUE(driver->Leg(right, 300, [&](const GameView& v) { return right.Reached(v); }))
        << "at " << driver->LastView().hero.x << "," << driver->LastView().hero.y << " hv "
        << driver->LastView().hero.hv << " vv " << driver->LastView().hero.vv << " ong "
        << driver->LastView().hero.on_ground;
    EXPECT_EQ(driver->LastView().hero.y, 136); // jumped up the step
    pilot::RunTo back({.x = 120}, 1);
    ASSERT_TRUE(driver->Leg(back, 300, [&](const GameView& v) { return back.Reached(v); }))
        << "at " << driver->LastView().hero.x << "," << driver->LastView().hero.y << " hv "
        << driver->LastView().hero.hv << " vv " << driver->LastView().hero.vv << " ong "
        << driver->LastView().hero.on_ground;
    EXPECT_EQ(start_x, 80);
    for (int64_t d : deltas)
        ASSERT_EQ(d, kFrameTime);
    ASSERT_TRUE(errors.empty()) << errors.front();

    const route::Route written = route;
    Shutdown();
    Boot();
    std::vector<uint64_t> replayed;
    std::string failure;
    EXPECT_TRUE(pilot::Route_Play(harness.get(), written, Goldens(), &failure, [&] {
        replayed.push_back(pilot::View_StateHash());
    })) << failure;
    ASSERT_EQ(replayed.size(), piloted.size());
    for (size_t f = 0; f < piloted.size(); ++f)
        ASSERT_EQ(replayed[f], piloted[f]) << "frame " << f + 1;
    EXPECT_NE(piloted[piloted.size() / 2], piloted.back());
}

TEST_F(PilotTest, AReplayThatDivergesNamesTheRouteLineAndWhereItIs) {
    Boot();
    route::Route r;
    std::string error;
    ASSERT_TRUE(route::Route_Parse("frame_us 16667\nseed 0\n- 10\nroom rmSnow 0,0\n- 5\n", &r, &error))
        << error;
    std::string failure;
    EXPECT_FALSE(pilot::Route_Play(harness.get(), r, Goldens(), &failure));
    EXPECT_EQ(failure.rfind("route line 4 (rmTitle, frame 10): expected rmSnow 0,0", 0), 0u) << failure;
}

// A leg that finds no way says what it could not reach from where, why it
// stopped and what can be done: more frames while she was still on her way;
// where she stayed put, a look at the level or another way for the leg; and
// how to play the leg alone.
TEST_F(PilotTest, ALegThatFindsNoWaySaysWhatItCouldNotReachAndWhatCanBeDone) {
    struct Case {
        const char* what;
        pilot::Leg leg;
        std::vector<std::string> said;
        const char* unsaid;
    } cases[] = {
        {"a ledge out of her reach above the village's first screen",
         pilot::PathLeg(
             "up to nowhere", {{.x = 72, .y = 40}}, [](const GameView&) { return false; }, 200),
         {"routefind: the leg \"up to nowhere\" found no way: it ran out of its 200 frames (0 deaths).\n",
          "  It could not get her from rmSnow 0,0 at x 72 (her feet between y 99 and 152) to point 1 of 1: x "
          "72 "
          "standing at y 40.\n  She stayed within 16 pixels either side of there for the last 200 frames of "
          "its "
          "last try, which began in rmSnow 0,0 at (72, 152) and ended in rmSnow 0,0 at (",
          "More frames will not help", "the level (content/rooms/rmSnow.room)",
          "the leg needs another way (its points and jumps in the test)", "max_frames 200, in the test",
          "kMaxAttempts 20",
          "scripts/route --keep-saves DIR keeps the save files after each leg; then\n      "
          "build/bin/routefind "
          "--game build/bin/data.win --save DIR/03.save --presence DIR/03.presence --from \"up to nowhere\""},
         "still on her way"},
        {"a run too long for its frames",
         pilot::PathLeg(
             "far east", {{.x = 1000}}, [](const GameView&) { return false; }, 40),
         {"it ran out of its 40 frames",
          "Its last try began in rmSnow 0,0 at (72, 152) and headed for point 1 "
          "of 1: x 1000; it ended in rmSnow 0,0 at (",
          "She was still on her way: give the leg more frames."},
         "More frames will not help"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        std::vector<pilot::Leg> legs = pilot::TitleLegs();
        c.leg.file = "the test";
        legs.push_back(c.leg);
        std::vector<pilot::LegReport> reports;
        EXPECT_FALSE(pilot::Route_Find(driver.get(), legs, &reports));
        ASSERT_EQ(reports.size(), legs.size());
        const std::string text = pilot::Route_FailureText(reports.back(), "", reports.size() - 1);
        for (const std::string& said : c.said)
            EXPECT_NE(text.find(said), std::string::npos) << said << "\nnot in:\n" << text;
        EXPECT_EQ(text.find(c.unsaid), std::string::npos) << text;
        Shutdown();
    }
}

} // namespace playthrough
