// Damage, defeat, death and the heroine's respawn over real frames: hits
// with their stars and immunity, a heart present, a death by a hazard and
// the two star rings of the respawn, and the final room's rules.
#include <gtest/gtest.h>

#include <cmath>

#include "game/actors/actor_constants.h"
#include "tests/game/actors/actor_run.h"

namespace {

using namespace game_manifest;
using namespace game_test;
using zal::Value;

class DamageDeath : public ActorRun {
  protected:
    void TearDown() override {
        Release({kKeyLeft, kKeyRight});
        ActorRun::TearDown();
    }
    // A character of a kind whose own Create is not written here: the
    // actor's and the character's Creates, as its inherited ones run them.
    CInstance* Actor(int32_t object, double x, double y) {
        CInstance* actor = Make(object, x, y);
        zal_Object_oActor_Create_0(actor, actor);
        zal_Object_oNPC_Create_0(actor, actor);
        // Its defeat is quiet: no lines to show.
        SetVar(actor, kVar_script, "");
        SetVar(actor, kVar_die_script, "");
        return actor;
    }
    static int Count(int32_t object) { return Command_InstanceCount(object); }
    static Value Id(CInstance* i) { return Get(i, kBuiltinVar_id); }
    static void Hurt(CInstance* target, CInstance* source) {
        Call(zal_Script_hurt, Instance_GlobalSelf(), {Id(target), Id(source)});
    }
};

TEST_F(DamageDeath, AHitCostsAPointAndGivesImmunityTheLastOneDefeats) {
    CInstance* her = Make(kObject_oChar, 100, 152);
    CInstance* enemy = Actor(kObject_oSlimey, 200, 152);
    SetVar(enemy, kVar_hp, 2);
    Hurt(enemy, her);
    EXPECT_EQ(Var(enemy, kVar_hp).real(), 1);
    EXPECT_EQ(Var(enemy, kVar_invuln).real(), 60); // the room speed
    EXPECT_EQ(Count(kObject_oStarOut), 12);
    EXPECT_NEAR(Var(her, kVar_vv).real(), -2.449, 0.001); // the source bounces
    Hurt(enemy, her);                                     // immune: nothing but the bounce
    EXPECT_EQ(Var(enemy, kVar_hp).real(), 1);
    SetVar(her, kVar_duck, 1);
    SetVar(enemy, kVar_invuln, 0);
    Hurt(enemy, her);
    EXPECT_NEAR(Var(her, kVar_vv).real(), -3.464, 0.001); // ducking: 24 pixels
    EXPECT_EQ(Count(kObject_oSlimey), 0);                 // defeated, died, destroyed
    EXPECT_EQ(Count(kObject_oStarOut), 24);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DamageDeath, AHeartPresentRaisesTheMaximumAndHeals) {
    CInstance* her = Make(kObject_oChar, 100, 152);
    CInstance* heart = Actor(kObject_oHeartPresent, 200, 152);
    SetVar(heart, kVar_key, "got1_1_rmSnow");
    Hurt(heart, her);
    EXPECT_EQ(Global(kVar_char_max_hp).real(), 2);
    EXPECT_EQ(Var(her, kVar_hp).real(), 2);
    EXPECT_EQ(Count(kObject_oHeartPresent), 0);
    TestCode code(Instance_GlobalSelf());
    EXPECT_EQ(code.call(kBuiltin_variable_global_get, "got1_1_rmSnow").real(), 1);
    EXPECT_TRUE(code.call(kBuiltin_file_exists, "save.rodoro").truth());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A harmful hazard kills her outside fights. The twelve outgoing stars live
// one pass of the star sprite (6 frames at 15 per second: 24 steps), then
// she is at her checkpoint and twelve stars come in from 72 pixels, which
// arrive as their 24 steps end.
TEST_F(DamageDeath, ADeathRespawnsAtTheCheckpointAfterTwoRingsOfStars) {
    Block(0, 160, 20, 2);
    CInstance* point = Make(kObject_oCheckpoint, 248, 152);
    CInstance* her = Make(kObject_oChar, 80, 152);
    SetVar(her, kVar_checkpoint, Id(point));
    CInstance* spikes = Make(kObject_oHazard, 72, 144);
    SetVar(spikes, kVar_hurtful, 1);
    harness->StepFrames(1);
    ASSERT_TRUE(Var(her, kVar_dead).truth());
    EXPECT_FALSE(Get(her, kBuiltinVar_visible).truth());
    EXPECT_EQ(Count(kObject_oStarOut), 12);
    Command_DestroyInstance(spikes);
    int out_steps = 0, in_steps = 0;
    while (!Var(her, kVar_undead).truth() && out_steps < 400) {
        harness->StepFrames(1);
        ++out_steps;
    }
    EXPECT_EQ(Count(kObject_oStarIn), 12);
    EXPECT_EQ(X(her), 248);
    EXPECT_EQ(Y(her), 152);
    while (Var(her, kVar_dead).truth() && in_steps < 400) {
        harness->StepFrames(1);
        ++in_steps;
    }
    EXPECT_EQ(out_steps, 24);
    EXPECT_EQ(in_steps, 24);
    EXPECT_EQ(Count(kObject_oStarIn), 0);
    EXPECT_TRUE(Get(her, kBuiltinVar_visible).truth());
    EXPECT_EQ(Var(her, kVar_hp).real(), Global(kVar_char_max_hp).real());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The incoming stars start 3 x t pixels away, t = room_speed / the star
// sprite's speed x its 6 frames, whatever kind of speed the sprite has; each
// half lasts as long as its stars do. Only a sprite that does not animate
// (its stars never end) is stood in for: the stars start half a second away
// and each half ends after 5 seconds.
TEST_F(DamageDeath, TheRespawnFollowsTheStarSpritesAnimation) {
    const struct {
        double speed, type; // sprite_set_speed's arguments
        double distance;    // of the incoming stars' start from her
        int out_steps, in_steps;
    } rows[] = {
        {1, 0, 3 * 360, 360, 360},   // 6 frames at 1 a second: longer than 5 seconds
        {0.25, 1, 3 * 1440, 24, 24}, // 6 frames at a quarter a step: t taken as frames a second
        {0, 0, 3 * 30, 301, 301},    // never ends: the stars go when the half does
    };
    Block(0, 160, 20, 2);
    CInstance* her = Make(kObject_oChar, 80, 152);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.speed);
        Builtin("sprite_set_speed", {actor::kSpriteStar, r.speed, r.type});
        Call(zal_Script_die, her, {});
        int out_steps = 0, in_steps = 0;
        while (!Var(her, kVar_undead).truth() && out_steps < 1000) {
            harness->StepFrames(1);
            ++out_steps;
        }
        CInstance* star = Instance_Find(nullptr, nullptr, kObject_oStarIn, 0);
        ASSERT_NE(star, nullptr);
        EXPECT_NEAR(std::hypot(Get(star, kBuiltinVar_xstart).real() - X(her),
                               Get(star, kBuiltinVar_ystart).real() - Y(her)),
                    r.distance, 1e-3);
        while (Var(her, kVar_dead).truth() && in_steps < 1000) {
            harness->StepFrames(1);
            ++in_steps;
        }
        EXPECT_EQ(out_steps, r.out_steps);
        EXPECT_EQ(in_steps, r.in_steps);
        EXPECT_EQ(Count(kObject_oStarIn), 0);
        EXPECT_EQ(Count(kObject_oStarOut), 0);
    }
    Builtin("sprite_set_speed", {actor::kSpriteStar, 15, 0});
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// In the final room a hazard hurts her, and her death ends in a restart of
// the room.
TEST_F(DamageDeath, TheFinalRoomHurtsAndRestartsAfterADeath) {
    CInstance* her = Make(kObject_oChar, 160, 152);
    SetVar(her, kVar_init, 0);
    Builtin("room_goto", {kRoom_rmFinal});
    harness->StepFrames(2);
    ASSERT_EQ(g_CurrentRoom, kRoom_rmFinal);
    ASSERT_EQ(Command_InstanceCount(kObject_oChar), 1);
    her = Instance_Find(nullptr, nullptr, kObject_oChar, 0); // she came along, as a new instance
    SetVar(her, kVar_hp, 2);
    CInstance* spikes = Make(kObject_oHazard, X(her) - 8, Y(her) - 8);
    SetVar(spikes, kVar_hurtful, 1);
    harness->StepFrames(1);
    EXPECT_EQ(Var(her, kVar_hp).real(), 1);
    EXPECT_FALSE(Var(her, kVar_dead).truth());
    Command_DestroyInstance(spikes);
    CInstance* marker = Make(kObject_oCheckpoint, 8, 8); // gone when the room starts over
    const int32_t marker_id = Id(marker).i32();
    Call(zal_Script_die, her, {});
    // The room's instances, the persistent heroine among them, are made
    // again when the room changes or starts over: she is found anew.
    auto find = [] { return Instance_Find(nullptr, nullptr, kObject_oChar, 0); };
    for (int k = 0; k < 120 && Var(find(), kVar_dead).truth(); ++k)
        harness->StepFrames(1);
    harness->StepFrames(1);
    her = find();
    EXPECT_FALSE(Var(her, kVar_dead).truth());
    EXPECT_EQ(g_CurrentRoom, kRoom_rmFinal);
    EXPECT_EQ(Instance_FindById(marker_id), nullptr);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
