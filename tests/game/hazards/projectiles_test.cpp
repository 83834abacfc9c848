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
    // A block of w x h cells at (x, y), made as a room places it.
    static CInstance* Block(double x, double y, double w, double h) {
        CInstance* block = Make(kObject_oBlock, x, y);
        SetBuiltinVar(block, kBuiltinVar_image_xscale, w);
        SetBuiltinVar(block, kBuiltinVar_image_yscale, h);
        Perform(block, ev_create, 0);
        return block;
    }
    int32_t player = -1;
};

// The falling shot's gravity follows the worm boss's hit points:
// 0.35 - 0.05 x ((hp + 2) div 3).
TEST_F(Projectiles, TheFallingShotFallsFasterAsTheWormBossWeakens) {
    CInstance* boss = Make(kObject_oMegaWigglis, 600, 100);
    const struct {
        double hp, grav;
    } cases[] = {{15, 0.1}, {13, 0.1}, {12, 0.15}, {10, 0.15}, {9, 0.2},
                 {7, 0.2},  {4, 0.25}, {3, 0.3},   {1, 0.3}};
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

TEST_F(Projectiles, ShotsThatMoveStopAtBlocksByTheirOwnRules) {
    Make(kObject_oBounds); // every play room has its boundary object
    Block(112, 0, 1, 10);  // a wall from x 112
    Block(0, 144, 10, 1);  // a floor from y 144

    // A slime shot stopped across dies without trying its vertical move.
    CInstance* slime = Make(kObject_oSlimeyProjectile, 100, 60);
    const int32_t slime_id = slime->id;
    SetVar(slime, kVar_hv, 10);
    SetVar(slime, kVar_vv, 5);
    BeginStep(slime);
    EXPECT_FALSE(Alive(slime_id));
    EXPECT_EQ(BuiltinVar(slime, kBuiltinVar_y).real(), 60);
    harness->StepFrames(1);

    // A flower shot stopped on both axes turns both ways and turns dangerous.
    CInstance* petal = Make(kObject_oFlowerProjectile, 100, 132);
    EXPECT_EQ(Var(petal, kVar_dangerous).real(), 0);
    SetVar(petal, kVar_hv, 10);
    SetVar(petal, kVar_vv, 10);
    BeginStep(petal);
    EXPECT_EQ(Var(petal, kVar_hv).real(), -10);
    EXPECT_EQ(Var(petal, kVar_vv).real(), -10);
    EXPECT_EQ(Var(petal, kVar_dangerous).real(), 1);

    // Only a dangerous petal hurts its partner, and it dies doing so.
    CInstance* boss = Make(kObject_oMegaFlowerfluff, 200, 60);
    SetVar(boss, kVar_hp, 3);
    SetVar(boss, kVar_invuln, 0); // the boss's own Create is not written yet
    SetVar(petal, kVar_dangerous, 0);
    zal_Object_oFlowerProjectile_Collision_e168dddd_e202_42d9_949a_7e82377ccf6e(petal, boss);
    EXPECT_EQ(Var(boss, kVar_hp).real(), 3);
    EXPECT_TRUE(Alive(petal->id));
    SetVar(petal, kVar_dangerous, 1);
    const int32_t petal_id = petal->id;
    zal_Object_oFlowerProjectile_Collision_e168dddd_e202_42d9_949a_7e82377ccf6e(petal, boss);
    EXPECT_EQ(Var(boss, kVar_hp).real(), 2);
    EXPECT_FALSE(Alive(petal_id));
    harness->StepFrames(1);

    // A falling shot gains its gravity every step but moves 12 pixels a step
    // at the most; the floor ends it.
    CInstance* drop = Make(kObject_oWigglisProjectile, 40, -400);
    const int32_t drop_id = drop->id;
    double y = -400, last_fall = 0;
    int steps = 0;
    while (Alive(drop_id) && steps < 200) {
        BeginStep(drop);
        ++steps;
        if (!Alive(drop_id)) break;
        last_fall = BuiltinVar(drop, kBuiltinVar_y).real() - y;
        y += last_fall;
        EXPECT_LE(last_fall, 12);
    }
    EXPECT_EQ(last_fall, 12);
    EXPECT_FALSE(Alive(drop_id)) << "the floor did not end the fall";
    EXPECT_LT(y, 144);
    harness->StepFrames(1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
