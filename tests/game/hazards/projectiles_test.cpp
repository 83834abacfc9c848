// The shots' own rules on the built data file.
#include <gtest/gtest.h>

#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::WorldRun;

class Projectiles : public WorldRun {
  protected:
    void SetUp() override {
        WorldRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Goto(kRoom_rmSnow);
        ClearActors();
        ASSERT_NE(Make(kObject_oTileGrid), nullptr);
        player = Make(kObject_oChar, 100, 100)->id; // the screen at (0, 0)
    }
    static void BeginStep(CInstance* inst) { Perform(inst, ev_step, ev_step_begin); }
    int32_t player = -1;
};

// The falling shot's gravity follows the worm boss's hit points:
// 0.35 - 0.05 x ((hp + 2) div 3).
TEST_F(Projectiles, TheFallingShotFallsFasterAsTheWormBossWeakens) {
    CInstance* boss = Make(kObject_oMegaWigglis, 600, 100);
    const struct {
        double hp, grav;
    } cases[] = {{15, 0.1}, {13, 0.1}, {12, 0.15}, {10, 0.15}, {9, 0.2}, {7, 0.2}, {4, 0.25}, {3, 0.3}, {1, 0.3}};
    for (const auto& c : cases) {
        SetVar(boss, kVar_hp, c.hp);
        CInstance* shot = Make(kObject_oWigglisProjectile, 600, 120);
        EXPECT_NEAR(Var(shot, kVar_grav).real(), c.grav, 1e-12) << "hp " << c.hp;
        EXPECT_EQ(BuiltinVar(shot, kBuiltinVar_image_yscale).real(), -1);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A final shot flies straight through everything and is removed on its
// (room_speed + 1)-th begin step outside the player's screen in all, the
// steps inside not counting and the count never going back.
TEST_F(Projectiles, FinalShotsLeaveAfterARoomSpeedOfStepsOffScreen) {
    const struct {
        const char* what;
        double x, hv;
        int back_in_at; // the begin step before which it is put back on screen for 5 steps (0: never)
        int removed_at;
    } cases[] = {
        {"still, created off screen", 400, 0, 0, 61},
        {"flying off the screen", 300, 10, 0, 63}, // at 310 and 320 its box still meets the screen
        {"off, back in and off again", 330, 0, 31, 66},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* shot = Make(kObject_oFinalProjectile, c.x, 100);
        const int32_t id = shot->id;
        SetVar(shot, kVar_hv, c.hv);
        SetVar(shot, kVar_vv, 0);
        int step = 0;
        while (Alive(id) && step < 200) {
            ++step;
            if (step == c.back_in_at) SetBuiltinVar(shot, kBuiltinVar_x, 100);
            if (step == c.back_in_at + 5) SetBuiltinVar(shot, kBuiltinVar_x, 330);
            BeginStep(shot);
        }
        EXPECT_EQ(step, c.removed_at);
        harness->StepFrames(1);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
