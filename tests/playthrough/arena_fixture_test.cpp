// The boss bots on small arenas built in the spare room with the arenas'
// shapes (one screen: ceiling, floor, walls with the doors' boss blocks, the
// trigger, the boss at its place), the heroine in the antechamber with 10
// hit points: she walks into the trigger, the cage closes, and the bot
// fights until the boss's defeat is recorded.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/game/bosses/boss_run.h"
#include "tools/routefind/bots/pilot_bots.h"

namespace {

using namespace game_manifest;
using game_test::BossRun;

class ArenaFixture : public BossRun {
  protected:
    // A door: two unit boss blocks at floor level in column `col`.
    void Door(int col, double floor_top) {
        for (int k = 1; k <= 2; ++k)
            ASSERT_NE(Make(kObject_oBossBlock, col * 16, floor_top - 16 * k), nullptr);
    }
    void Trigger(double x, double y, double yscale) {
        CInstance* t = Make(kObject_oBossTrigger, x, y);
        Set(t, kBuiltinVar_image_yscale, yscale);
    }
    void SetUp() override {
        BossRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(Make(kObject_oBounds, 0, 0), nullptr); // every play room has one
    }
    // Plays the bot through the pilot until the flag is set or the bound
    // runs out; the frames used.
    int Fight(pilot::Bot& bot, int32_t flag, int bound, int* hp_lost) {
        pilot::Driver driver(harness.get(), nullptr);
        double last = -1;
        *hp_lost = 0;
        driver.OnFrame([&] {
            if (pilot::View_Global(flag) == 1) return; // the win heals her
            const pilot::GameView v = pilot::View_Read();
            if (last >= 0 && v.hero.hp < last) *hp_lost += int(last - v.hero.hp);
            last = v.hero.hp;
        });
        driver.Leg(bot, bound, [&](const pilot::GameView&) { return pilot::View_Global(flag) == 1; });
        return int(driver.Frames());
    }
    // The boss at its place, the heroine with 10 hit points in the
    // antechamber; the bot must have the defeat recorded within 20,000 frames.
    void Won(const char* arena, int32_t boss, double bx, double by, double hx, double hy, double trigger_x,
             int32_t flag) {
        ASSERT_NE(Spawn(boss, bx, by), nullptr);
        AddPlayer(hx, hy);
        SetVar(player, kVar_hp, 10);
        bots::BossFightBot bot(trigger_x);
        int lost = 0;
        const int frames = Fight(bot, flag, 20000, &lost);
        std::printf("arena %s fixture: %d frames, %d hit points lost\n", arena, frames, lost);
        EXPECT_TRUE(Global(flag).truth()) << "not won in " << frames << " frames";
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
};

// Arena A: ceiling above row 2, floor from y 156, doors in columns 3 and
// 16, the trigger in column 14, the slime at (104, 140).
TEST_F(ArenaFixture, SlimeStompedTwelveTimes) {
    Block(0, -4, 20, 2);
    Block(0, 156, 20, 2);
    Block(0, 28, 1, 8);
    Block(48, 28, 1, 6);
    Block(256, 28, 1, 6);
    Door(3, 156);
    Door(16, 156);
    Trigger(224, 28, 8);
    Won("A", kObject_oMegaSlimey, 104, 140, 296, 148, 230, kVar_megaslimey);
}

// Arena B: open to the top, floor from y 160 with the two sockets the cage
// fills, doors in columns 3 and 16, the trigger in column 5, the worm at
// (200, 144).
TEST_F(ArenaFixture, WormStompedFifteenTimes) {
    Block(0, 160, 7, 1);
    Block(128, 160, 4, 1);
    Block(208, 160, 7, 1);
    Block(0, 176, 20, 1);
    Block(48, 0, 1, 8);
    Block(256, 0, 1, 8);
    Door(3, 160);
    Door(16, 160);
    ASSERT_NE(Make(kObject_oBossBlock, 112, 160), nullptr);
    ASSERT_NE(Make(kObject_oBossBlock, 192, 160), nullptr);
    Trigger(80, 0, 10);
    Won("B", kObject_oMegaWigglis, 200, 144, 24, 152, 80, kVar_megawigglis);
}

// Arena C: ceiling above y 24, floor from y 152, doors in columns 2 and
// 17, the trigger in column 4, the flower at (160, 56) over its floor.
TEST_F(ArenaFixture, FlowerBeatenByItsOwnShots) {
    Block(0, -8, 20, 2);
    Block(0, 152, 20, 2);
    Block(32, 24, 1, 6);
    Block(272, 24, 1, 6);
    Door(2, 152);
    Door(17, 152);
    Trigger(64, 24, 8);
    Won("C", kObject_oMegaFlowerfluff, 160, 56, 16, 144, 64, kVar_megaflowerfluff);
}

} // namespace
