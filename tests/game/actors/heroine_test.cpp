// The heroine's figures measured over real frames: her running speeds, the
// heights of her three jumps, the jump buffer and the walk-off grace, and
// the one-cell tunnel that only the ducking mask fits through.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/game/actors/actor_run.h"

namespace {

using namespace game_manifest;
using namespace game_test;
using zal::Value;

class Heroine : public ActorRun {
  protected:
    void SetUp() override {
        ActorRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Make(kObject_oBounds, 0, 0);
        Block(0, 160, 20, 2); // the floor: its top at 160, where she stands at y 152
    }
    void TearDown() override {
        Release({kKeyLeft, kKeyRight, kKeyDown, kKeySpace});
        ActorRun::TearDown();
    }
    CInstance* Her(double x, double y = 152) { return Make(kObject_oChar, x, y); }
    void Step(int n = 1) { harness->StepFrames(n); }
    static double Hv(CInstance* her) { return Var(her, kVar_hv).real(); }
    static double Vv(CInstance* her) { return Var(her, kVar_vv).real(); }

    // Rise of one jump started with the jump key held to the top.
    double JumpHeight(CInstance* her) {
        const double start = Y(her);
        double top = start;
        Press({kKeySpace});
        for (int k = 0; k < 120; ++k) {
            Step();
            top = std::min(top, Y(her));
            if (k > 2 && Var(her, kVar_ong).truth()) break;
        }
        Release({kKeySpace});
        Step();
        return start - top;
    }
};

TEST_F(Heroine, RunsAtThreeAfterEightStepsAndFiveWithTheShoes) {
    for (const bool fast : {false, true}) {
        SetGlobal(kVar_fast, fast);
        CInstance* her = Her(20);
        Step(); // on the ground
        Press({kKeyRight});
        std::vector<double> speeds;
        for (int k = 0; k < 10; ++k) {
            Step();
            speeds.push_back(Hv(her));
        }
        const double top = fast ? 5 : 3;
        const auto reached =
            std::find_if(speeds.begin(), speeds.end(), [&](double v) { return v >= top - 1e-9; });
        EXPECT_EQ(reached - speeds.begin() + 1, fast ? 4 : 8) << "fast " << fast;
        EXPECT_EQ(speeds.back(), top);
        if (!fast) EXPECT_EQ(speeds[0], 0.375);
        Release({kKeyRight});
        std::vector<double> braking;
        for (int k = 0; k < 10; ++k) {
            Step();
            braking.push_back(Hv(her));
        }
        EXPECT_EQ(braking.back(), 0);
        if (!fast) EXPECT_EQ(std::count(braking.begin(), braking.end(), 0.0), 3); // 0 after 8 steps
        Command_DestroyInstance(her);
        Step();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Each step first moves by the speed and then loses the gravity, so a jump
// of speed v rises v * v / (2 g) + v / 2 pixels: 52.5 for the normal jump
// (speed 5), 101.5 for the high jump (7) and 27.5 ducking (5, gravity
// doubled); the speeds are those of heights 50, 98 and 25 without the steps.
TEST_F(Heroine, JumpsFiftyTwoAHundredAndOneAndTwentySevenPixelsHigh) {
    CInstance* her = Her(60);
    Step(2);
    EXPECT_NEAR(JumpHeight(her), 52.5, 1);
    SetGlobal(kVar_hi, 1);
    Step();
    EXPECT_NEAR(JumpHeight(her), 101.5, 1);
    SetGlobal(kVar_hi, 0);
    SetGlobal(kVar_can_duck, 1);
    Press({kKeyDown});
    Step();
    Release({kKeyDown});
    Step();
    ASSERT_TRUE(Var(her, kVar_duck).truth());
    EXPECT_NEAR(JumpHeight(her), 27.5, 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A press is kept for the step of the press and the two after it; walking
// off a ledge leaves the jump allowed for the step she is first in the air
// and the two after it.
TEST_F(Heroine, TheJumpBufferAndTheWalkOffGraceLastThreeSteps) {
    Block(0, 96, 6, 1); // a ledge ending at x 96, the floor below it
    // Each scene is played once to find the step in which her `ong` first
    // becomes `to`, then again with the jump pressed `shift` steps from it.
    struct Scene {
        double x, y;
        bool run;
        bool to;
    };
    auto play = [&](const Scene& scene, int press_at) {
        CInstance* her = Her(scene.x, scene.y);
        if (scene.run) Press({kKeyRight});
        int change = -1;
        for (int k = 0; k < 80; ++k) {
            if (k == press_at) Press({kKeySpace});
            Step();
            if (change < 0 && Var(her, kVar_ong).truth() == scene.to && k > 0) change = k;
            if (press_at >= 0 && change >= 0 && k >= press_at) break;
        }
        const double vv = Vv(her);
        Release({kKeySpace, kKeyRight});
        Command_DestroyInstance(her);
        Step(40);
        return std::make_pair(change, vv);
    };
    const Scene landing{200, 100, false, true}; // dropped onto the floor
    const Scene walk_off{40, 88, true, false};  // running off the ledge
    const int lands = play(landing, -1).first;
    for (int early = 0; early <= 3; ++early)
        EXPECT_EQ(play(landing, lands - early).second < 0, early <= 2)
            << "pressed " << early << " steps before landing";
    const int leaves = play(walk_off, -1).first;
    for (int late = 0; late <= 3; ++late) {
        const double vv = play(walk_off, leaves + late).second;
        EXPECT_EQ(vv < 0, late <= 2) << "pressed " << late << " steps after leaving the ledge";
        if (late <= 2) EXPECT_EQ(vv, -5); // a full jump
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Heroine, AOneCellTunnelIsPassableOnlyDucked) {
    SetGlobal(kVar_can_duck, 1);
    Block(160, 128, 4, 1); // the tunnel's roof: 16 pixels of room above the floor
    for (const bool ducked : {false, true}) {
        CInstance* her = Her(120);
        Step();
        if (ducked) {
            Press({kKeyDown});
            Step();
            Release({kKeyDown});
        }
        Press({kKeyRight});
        Step(50);
        Release({kKeyRight});
        if (ducked)
            EXPECT_GT(Get(her, kBuiltinVar_bbox_left).real(), 224);
        else
            EXPECT_EQ(Get(her, kBuiltinVar_bbox_right).real(), 159);
        Command_DestroyInstance(her);
        Step();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
