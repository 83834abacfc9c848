// The pilot through the real game: every frame lasts exactly the fixed frame
// time, the route a pilot leg writes replays open-loop to the same state
// frame by frame (so reading the view changed nothing), and a replay that
// goes elsewhere than its route says is stopped naming the route line.
#include <gtest/gtest.h>

#include <vector>

#include "engine/runner/base/frame_state.h"
#include "tests/playthrough/support/playthrough_run.h"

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

} // namespace playthrough
