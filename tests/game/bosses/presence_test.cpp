// The presence: created only before the final boss is beaten, it closes its
// ring in 4.5 s of frame time and hands over to the final boss.
#include <gtest/gtest.h>

#include "tests/game/bosses/boss_run.h"

namespace {

using namespace game_manifest;
using game_test::BossRun;

class Presence : public BossRun {};

TEST_F(Presence, RingClosesInFourAndAHalfSeconds) {
    CInstance* presence = Spawn(kObject_oPresence, 160, 72, 10);
    ASSERT_NE(presence, nullptr);
    EXPECT_EQ(Var(presence, kVar_can_audio).real(), 600);
    const int32_t id = presence->id;
    SetVar(presence, kVar_can_audio, -1); // done waiting for the music
    int steps = 0;
    while (Alive(id) && steps < 400) {
        ++steps;
        Step(presence);
        if (Alive(id)) {
            EXPECT_GT(Var(presence, kVar_radius).real(), 0);
        }
    }
    EXPECT_EQ(steps, 270); // 270 x 16,667 us = 4.50009 s
    ASSERT_EQ(Count(kObject_oFinalBoss), 1);
    CInstance* boss = Instances(kObject_oFinalBoss).front();
    EXPECT_EQ(Get(boss, kBuiltinVar_x).real(), 160);
    EXPECT_EQ(Get(boss, kBuiltinVar_y).real(), 72);
    EXPECT_EQ(Get(boss, kBuiltinVar_depth).real(), 9);
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

// Without the music the presence only waits (the audio system is there and
// the track exists).
TEST_F(Presence, WaitsForTheMusic) {
    CInstance* presence = Spawn(kObject_oPresence, 160, 72);
    ASSERT_NE(presence, nullptr);
    for (int n = 0; n < 100; ++n)
        Step(presence);
    EXPECT_EQ(Var(presence, kVar_radius).real(), 32);
    EXPECT_EQ(Var(presence, kVar_can_audio).real(), 600);
}

// A beaten final boss does not come back: neither the presence nor a boss
// made anyway stays, and the boss made anyway saves again.
TEST_F(Presence, BeatenBossStaysGone) {
    SetGlobal(kVar_finalboss, 1);
    EXPECT_EQ(Spawn(kObject_oPresence, 160, 72), nullptr);
    EXPECT_EQ(Spawn(kObject_oFinalBoss, 160, 72), nullptr);
    EXPECT_EQ(Global(kVar_finalboss).real(), 1);
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

} // namespace
