// Movement by whole pixels with the fraction kept per axis, and the contact
// rules of the collision handler, on the game's own objects and masks.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/actors/actor_run.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;
using zal::Value;

constexpr double kRoomWidth = 320;
constexpr double kRoomHeight = 180;
constexpr int kStandingMask = 31;

class Movement : public game_test::ActorRun {
  protected:
    // An actor of a kind whose own Create is not the actor's: the actor's
    // variables as oActor's Create sets them.
    CInstance* Actor(int32_t object, double x, double y) {
        CInstance* actor = Make(object, x, y);
        zal_Object_oActor_Create_0(actor, actor);
        return actor;
    }
    CInstance* Heroine(double x, double y) { return Make(kObject_oChar, x, y); }
    // A solid body with the heroine's standing box.
    CInstance* Wall(double x, double y) {
        CInstance* wall = Make(kObject_oCheckpoint, x, y);
        Set(wall, kBuiltinVar_solid, 1);
        return wall;
    }
    static Value Move(CInstance* actor, double amount, double axis) {
        return Call(zal_Script_move, actor, {amount, axis});
    }
    static double Remainder(CInstance* actor, int axis) { return Var(actor, kVar_remainder).at(axis).real(); }
    static double Box(CInstance* i, int32_t row) { return Get(i, row).real(); }
};

TEST_F(Movement, WholePixelsWithTheFractionKept) {
    struct Case {
        double remainder;
        std::vector<double> amounts;
        std::vector<double> offsets; // along the axis after each call
        double final_remainder;
    };
    const Case cases[] = {
        {0, {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25}, {0, 0, 1, 1, 1, 1, 2, 2}, 0},
        {0, {0.5, 0.5}, {0, 1}, 0},
        {0, {-0.5}, {-1}, 0.5},
        {0, {100}, {12}, 0},
        {-0.4, {-12.4}, {-12}, -0.4},
        {0.3, {0.000001}, {0}, 0.3},
    };
    for (int axis = 0; axis < 2; ++axis) {
        for (const Case& c : cases) {
            CInstance* actor = Actor(kObject_oActor, 160, 90);
            Value remainder = Var(actor, kVar_remainder);
            remainder.set_at(axis, c.remainder);
            SetVar(actor, kVar_remainder, remainder);
            for (size_t k = 0; k < c.amounts.size(); ++k) {
                EXPECT_TRUE(Move(actor, c.amounts[k], axis).truth());
                EXPECT_DOUBLE_EQ((axis == 0 ? X(actor) : Y(actor)) - (axis == 0 ? 160 : 90), c.offsets[k])
                    << "axis " << axis << " call " << k << " of the case from " << c.remainder;
                EXPECT_EQ(axis == 0 ? Y(actor) : X(actor), axis == 0 ? 90 : 160); // the other axis stays
            }
            EXPECT_NEAR(Remainder(actor, axis), c.final_remainder, 1e-9) << "axis " << axis;
            EXPECT_EQ(Remainder(actor, 1 - axis), 0);
        }
    }
    EXPECT_EQ(Call(zal_Script_round_ties_down, Instance_GlobalSelf(), {-1.5}).real(), -2);
    EXPECT_EQ(Call(zal_Script_round_ties_down, Instance_GlobalSelf(), {2.6}).real(), 3);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Movement, ABlockedMoveStopsOnTheLastFreePixelAndKeepsTheFraction) {
    CInstance* actor = Actor(kObject_oActor, 100, 90);
    Set(actor, kBuiltinVar_mask_index, kStandingMask);
    Wall(115, 90);
    const Value lists_before = Builtin("ds_list_create", {});
    EXPECT_FALSE(Move(actor, 11.3, 0).truth());
    EXPECT_EQ(X(actor), 107); // boxes 8 wide: touching, not overlapping
    EXPECT_NEAR(Remainder(actor, 0), 0.3, 1e-9);
    EXPECT_FALSE(Move(actor, 0.6, 0).truth()); // 0.9 rounds to a pixel that is blocked
    EXPECT_EQ(X(actor), 107);
    EXPECT_NEAR(Remainder(actor, 0), -0.1, 1e-9);
    // Every list the checks made was destroyed: the next list takes the
    // handle right after the one made before the moves.
    EXPECT_EQ(Builtin("ds_list_create", {}).real(), lists_before.real() + 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Movement, TheRoomEdgeIsListedOnceTheBoxLeavesTheRoom) {
    const Value bounds = Get(Make(kObject_oBounds, 0, 0), kBuiltinVar_id);
    CInstance* actor = Actor(kObject_oActor, 160, 90);
    Set(actor, kBuiltinVar_mask_index, kStandingMask);
    const double left = Box(actor, kBuiltinVar_bbox_left), right = Box(actor, kBuiltinVar_bbox_right);
    const double top = Box(actor, kBuiltinVar_bbox_top), bottom = Box(actor, kBuiltinVar_bbox_bottom);
    const struct {
        double x, y;
        bool outside;
    } cases[] = {
        {160 + (kRoomWidth - 1 - right), 90, false},
        {160 + (kRoomWidth - right), 90, true},
        {160 - left, 90, false},
        {160 - left - 1, 90, true},
        {160, 90 + (kRoomHeight - 1 - bottom), false},
        {160, 90 + (kRoomHeight - bottom), true},
        {160, 90 - top, false},
        {160, 90 - top - 1, true},
    };
    for (const auto& c : cases) {
        Value result = Call(zal_Script_check_collision_basic, actor, {c.x, c.y, 0});
        EXPECT_EQ(result.at(0).truth(), c.outside) << c.x << "," << c.y;
        Value list = result.at(1).at(0);
        EXPECT_EQ(result.at(1).at(1).real(), 0);
        EXPECT_EQ(Builtin("ds_list_size", {list}).real(), c.outside ? 1 : 0);
        if (c.outside) EXPECT_EQ(Builtin("ds_list_find_value", {list, 0}).real(), bounds.real());
        Builtin("ds_list_destroy", {list});
    }
    // Two arguments: the axis is -1.
    Value probe = Call(zal_Script_check_collision_basic, actor, {160, 90});
    EXPECT_EQ(probe.at(1).at(1).real(), -1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Movement, TheHeroineLeavesOnlyAlongHerScreensExitAxis) {
    Make(kObject_oBounds, 0, 0);
    CInstance* her = Heroine(160, 90);
    const double right = Box(her, kBuiltinVar_bbox_right) - 160;
    const double bottom = Box(her, kBuiltinVar_bbox_bottom) - 90;
    auto place = [&](double x, double y) {
        Set(her, kBuiltinVar_x, x);
        Set(her, kBuiltinVar_y, y);
    };
    // No exit control: every edge blocks, also the probe below her.
    place(kRoomWidth - 1 - right - 3, 90);
    EXPECT_FALSE(Move(her, 10, 0).truth());
    EXPECT_EQ(Box(her, kBuiltinVar_bbox_right), kRoomWidth - 1);
    place(160, kRoomHeight - 1 - bottom);
    EXPECT_TRUE(Call(zal_Script_on_ground, her, {}).truth());

    // A horizontal exit: out through the right edge, but only one pixel
    // past the bottom edge (her box was inside when that pixel was tested).
    CInstance* exits = Make(kObject_oExitControl, 8, 8);
    Builtin("ds_grid_set", {Var(exits, kVar_grid), 0, 0, TestCode(her).array(5, 0, 2, 0)});
    place(kRoomWidth - 1 - right - 3, 90);
    EXPECT_TRUE(Move(her, 10, 0).truth());
    EXPECT_EQ(Box(her, kBuiltinVar_bbox_right), kRoomWidth - 1 + 7);
    place(160, kRoomHeight - 1 - bottom);
    EXPECT_FALSE(Call(zal_Script_on_ground, her, {}).truth()); // axis -1 matches no record
    EXPECT_FALSE(Move(her, 5, 1).truth());
    EXPECT_EQ(Box(her, kBuiltinVar_bbox_bottom), kRoomHeight);
    // Partly out below, she may still go sideways while inside horizontally.
    EXPECT_TRUE(Move(her, -4, 0).truth());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Movement, FlowerBossBlocksAreACeilingForTheHeroineOnly) {
    Make(kObject_oMegaFlowerfluff, 96, 48);
    CInstance* block = Make(kObject_oFlowerBossBlock, 112, 64);
    EXPECT_EQ(Get(block, kBuiltinVar_image_index).real(), 3); // one column and one row from the boss
    const double block_bottom = Box(block, kBuiltinVar_bbox_bottom);
    const double block_left = Box(block, kBuiltinVar_bbox_left);
    CInstance* her = Heroine(120, 150);
    // From below: her head stops under the block.
    Set(her, kBuiltinVar_y, Y(her) + (block_bottom + 3 - Box(her, kBuiltinVar_bbox_top)));
    EXPECT_FALSE(Move(her, -6, 1).truth());
    EXPECT_EQ(Box(her, kBuiltinVar_bbox_top), block_bottom + 1);
    // From the side at the block's height she walks into it.
    Set(her, kBuiltinVar_y, Y(her) - 10);
    Set(her, kBuiltinVar_x, X(her) + (block_left - 2 - Box(her, kBuiltinVar_bbox_right)));
    EXPECT_TRUE(Move(her, 6, 0).truth());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Movement, TheFinalBossesShotsHurtWithoutBlockingAndPassSolids) {
    CInstance* her = Heroine(100, 120);
    SetVar(her, kVar_hp, 2);
    CInstance* shot = Actor(kObject_oFinalProjectile, 100, 120);
    SetVar(shot, kVar_hurtful, 1);
    Set(shot, kBuiltinVar_x, X(her) + 16);
    EXPECT_TRUE(Move(her, 12, 0).truth()); // into the shot
    EXPECT_EQ(Var(her, kVar_hp).real(), 1);
    EXPECT_GT(Var(her, kVar_invuln).real(), 0);
    // The shot flies through a solid body.
    Set(shot, kBuiltinVar_x, 40);
    Set(shot, kBuiltinVar_y, 40);
    Wall(52, 40);
    EXPECT_TRUE(Move(shot, 12, 0).truth());
    EXPECT_EQ(X(shot), 52);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Movement, SheStompsOnlyWhileFalling) {
    struct Case {
        double vv;
        double move;
        bool hurt;
    };
    for (const Case c : {Case{3, 6, true}, Case{0, 6, false}, Case{-2, -6, false}}) {
        CInstance* enemy = Actor(kObject_oSlimey, 100, 120);
        SetVar(enemy, kVar_hp, 2);
        SetVar(enemy, kVar_textbox, -4);
        CInstance* her = Heroine(100, 0);
        // Her feet a pixel above the enemy's top (falling) or her head a
        // pixel below its bottom (rising).
        if (c.move > 0)
            Set(her, kBuiltinVar_y,
                Y(her) + (Box(enemy, kBuiltinVar_bbox_top) - 2 - Box(her, kBuiltinVar_bbox_bottom)));
        else
            Set(her, kBuiltinVar_y,
                Y(her) + (Box(enemy, kBuiltinVar_bbox_bottom) + 2 - Box(her, kBuiltinVar_bbox_top)));
        SetVar(her, kVar_vv, c.vv);
        const Value moved = Move(her, c.move, 1);
        EXPECT_EQ(moved.truth(), !c.hurt) << c.vv;
        EXPECT_EQ(Var(enemy, kVar_hp).real(), c.hurt ? 1 : 2) << c.vv;
        if (c.hurt) EXPECT_NEAR(Var(her, kVar_vv).real(), -2.449, 0.001); // the bounce of 12 pixels
        Command_DestroyInstance(enemy);
        Command_DestroyInstance(her);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
