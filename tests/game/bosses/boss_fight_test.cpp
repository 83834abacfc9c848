// The boss trigger, the fight switch, the return home, the mini-bosses'
// defeat flags and the flower's floor and shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/game/bosses/boss_run.h"

namespace {

using namespace game_manifest;
using game_test::BossRun;
using zal::Value;

constexpr int kBossTheme = 3;

class BossFight : public BossRun {
  protected:
    void SetUp() override {
        BossRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        AddPlayer(160, 152);
        if (HasFatalFailure()) return;
    }
    void Touch(CInstance* trigger) {
        zal_Object_oBossTrigger_Collision_95f88789_8607_4ac7_8210_79b272257887(trigger, player);
    }
    static bool Active(CInstance* boss) { return Var(boss, kVar_boss_active).truth(); }
    static bool Shown(CInstance* block) {
        return Get(block, kBuiltinVar_visible).truth() && Get(block, kBuiltinVar_solid).truth();
    }
};

// One touch by a live player starts every boss of the room once, each
// switch flipping the cage and the music; staying inside or a dead partner
// does nothing.
TEST_F(BossFight, TriggerStartsEveryFightOnce) {
    CInstance* slime = Spawn(kObject_oMegaSlimey, 104, 140);
    CInstance* worm = Spawn(kObject_oMegaWigglis, 200, 144);
    CInstance* block = Spawn(kObject_oBossBlock, 48, 144);
    CInstance* trigger = Spawn(kObject_oBossTrigger, 224, 100);
    ASSERT_TRUE(slime && worm && block && trigger);
    EXPECT_FALSE(Shown(block));

    SetVar(player, kVar_dead, 1);
    Touch(trigger);
    EXPECT_FALSE(Active(slime));
    EXPECT_EQ(Var(trigger, kVar_hit).real(), 0);

    SetVar(player, kVar_dead, 0);
    for (int step = 0; step < 3; ++step)
        Touch(trigger);
    EXPECT_TRUE(Active(slime));
    EXPECT_TRUE(Active(worm));
    EXPECT_EQ(Var(trigger, kVar_hit).real(), 1);
    // Two switches in one touch: the cage and the music flipped twice. One
    // boss per arena keeps the cage closed and the theme on; here it shows
    // the switch ran once per boss.
    EXPECT_FALSE(Shown(block));
    EXPECT_FALSE(Playing(kBossTheme));
    // Each boss's own start: the slime runs right, the worm walks left.
    EXPECT_EQ(Var(slime, kVar_hv).real(), 1);
    EXPECT_EQ(Var(worm, kVar_hv).real(), -4);
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

// Fight on: the cage closes, the theme plays and the boss starts from its
// place with full hit points; fight off: the cage opens, the theme stops and
// the living boss glides home 5 % a step, healed; a dead boss stays.
TEST_F(BossFight, FightSwitchAndReturnHome) {
    CInstance* boss = Spawn(kObject_oMegaSlimey, 104, 140);
    ASSERT_NE(boss, nullptr);
    if (!Var(boss, kVar_dead).is_number()) SetVar(boss, kVar_dead, 0); // as the actor's Create leaves it
    CInstance* block = Spawn(kObject_oBossBlock, 48, 144);
    CInstance* trigger = Spawn(kObject_oBossTrigger, 224, 100);
    ASSERT_TRUE(boss && block && trigger);
    Touch(trigger);
    EXPECT_TRUE(Shown(block));
    EXPECT_TRUE(Playing(kBossTheme));

    Set(boss, kBuiltinVar_x, 204);
    SetVar(boss, kVar_hp, 5);
    UserEvent(boss, 2);
    EXPECT_FALSE(Active(boss));
    EXPECT_FALSE(Shown(block));
    EXPECT_FALSE(Playing(kBossTheme));
    EXPECT_EQ(Alarm(boss, 2), 1);
    Perform(boss, ev_alarm, 2);
    EXPECT_DOUBLE_EQ(Get(boss, kBuiltinVar_x).real(), 104 + 100 * 0.95);
    EXPECT_EQ(Var(boss, kVar_hp).real(), 12);
    EXPECT_EQ(Alarm(boss, 2), 1);

    // The next fight snaps it home and stops the return.
    SetVar(boss, kVar_hp, 7);
    UserEvent(boss, 2);
    EXPECT_EQ(Get(boss, kBuiltinVar_x).real(), 104);
    EXPECT_EQ(Var(boss, kVar_hp).real(), 12);
    EXPECT_EQ(Alarm(boss, 2), -1);

    SetVar(boss, kVar_dead, 1);
    UserEvent(boss, 2);
    EXPECT_FALSE(Shown(block));
    EXPECT_EQ(Alarm(boss, 2), -1);
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

// The switch swaps the music by what plays, whatever the fight's new state:
// the theme silent, it starts and the room's music pauses; the theme
// playing, it stops and the room's music resumes.
TEST_F(BossFight, TheMusicSwapsByWhetherTheThemePlays) {
    CInstance* boss = Spawn(kObject_oMegaSlimey, 104, 140);
    ASSERT_NE(boss, nullptr);
    // A looping sound effect stands for the room's music: no frame runs here
    // to start a music stream.
    const double bgm = Builtin("asset_get_index", {"sndTalk"}).real();
    ASSERT_GE(bgm, 0);
    SetGlobal(kVar_bgm, bgm);
    Builtin("audio_play_sound", {bgm, 1000, true});
    const auto paused = [&] { return Builtin("audio_is_paused", {bgm}).truth(); };

    UserEvent(boss, 2); // a fight starts
    ASSERT_TRUE(Active(boss));
    EXPECT_TRUE(Playing(kBossTheme));
    EXPECT_TRUE(paused());
    Builtin("audio_stop_sound", {kBossTheme});
    UserEvent(boss, 2); // the fight ends while the theme is silent
    EXPECT_FALSE(Active(boss));
    EXPECT_TRUE(Playing(kBossTheme));
    EXPECT_TRUE(paused());
    UserEvent(boss, 2); // the next fight starts while the theme plays
    EXPECT_TRUE(Active(boss));
    EXPECT_FALSE(Playing(kBossTheme));
    EXPECT_FALSE(paused());
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

// A mini-boss whose defeat is recorded destroys itself at creation; one that
// is not starts waiting with its own hit points and taunt.
TEST_F(BossFight, BeatenBossesStayGone) {
    const struct {
        int32_t object, flag;
        double hp;
        const char* script;
    } bosses[] = {{kObject_oMegaSlimey, kVar_megaslimey, 12, "I'll end your pathetic existence."},
                  {kObject_oMegaWigglis, kVar_megawigglis, 15, "You shall perish at my hand."},
                  {kObject_oMegaFlowerfluff, kVar_megaflowerfluff, 3, ":-("}};
    for (const auto& b : bosses) {
        SetGlobal(b.flag, 0);
        CInstance* boss = Spawn(b.object, 100, 100);
        ASSERT_NE(boss, nullptr);
        EXPECT_EQ(Var(boss, kVar_hp).real(), b.hp);
        EXPECT_EQ(Var(boss, kVar_max_hp).real(), b.hp);
        EXPECT_EQ(Var(boss, kVar_script).text(), b.script);
        EXPECT_FALSE(Active(boss));
        SetGlobal(b.flag, 1);
        EXPECT_EQ(Spawn(b.object, 100, 100), nullptr);
    }
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

// The flower's floor: 16 columns of two rows under it, three at its last hit
// point, laid in full each time whatever already stands there.
TEST_F(BossFight, FlowerFloorIsLaidInFullEachTime) {
    CInstance* flower = Spawn(kObject_oMegaFlowerfluff, 160, 56);
    ASSERT_NE(flower, nullptr);
    UserEvent(flower, 3);
    EXPECT_EQ(Count(kObject_oFlowerBossBlock), 32);
    EXPECT_EQ(Alarm(flower, 1), 60);
    UserEvent(flower, 3);
    EXPECT_EQ(Count(kObject_oFlowerBossBlock), 64);
    SetVar(flower, kVar_hp, 1);
    UserEvent(flower, 3);
    EXPECT_EQ(Count(kObject_oFlowerBossBlock), 112);
    double left = 1e9, right = -1e9;
    for (CInstance* block : Instances(kObject_oFlowerBossBlock)) {
        left = std::min(left, double(Get(block, kBuiltinVar_x).real()));
        right = std::max(right, double(Get(block, kBuiltinVar_x).real()));
    }
    EXPECT_EQ(left, 160 - 8 - 112);
    EXPECT_EQ(right, 160 - 8 + 128);
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

// The flower keeps at most max_hp - hp + 2 shots alive: the only one is aimed
// (never within 10 degrees of straight down), the next ones fly on slants.
TEST_F(BossFight, FlowerShotsByLiveCount) {
    CInstance* flower = Spawn(kObject_oMegaFlowerfluff, 160, 56);
    ASSERT_NE(flower, nullptr);
    SetVar(flower, kVar_boss_active, 1);
    Set(player, kBuiltinVar_x, 160); // straight below: 270 becomes 280
    auto fire = [&]() {
        const int before = Count(kObject_oFlowerProjectile);
        Perform(flower, ev_alarm, 1);
        EXPECT_EQ(Alarm(flower, 1), 60);
        CInstance* newest = nullptr;
        for (CInstance* p : Instances(kObject_oFlowerProjectile))
            if (newest == nullptr || p->id > newest->id) newest = p;
        return Count(kObject_oFlowerProjectile) > before ? newest : nullptr;
    };
    CInstance* aimed = fire();
    ASSERT_NE(aimed, nullptr);
    EXPECT_NEAR(Var(aimed, kVar_hv).real(), 4 * std::cos(280 * M_PI / 180), 1e-5);
    EXPECT_NEAR(Var(aimed, kVar_vv).real(), -4 * std::sin(280 * M_PI / 180), 1e-5);
    CInstance* second = fire();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Var(second, kVar_hv).real(), 4);
    EXPECT_EQ(Var(second, kVar_vv).real(), 3);
    EXPECT_EQ(fire(), nullptr); // the limit at 3 hit points
    SetVar(flower, kVar_hp, 1);
    const double slants[] = {-4, 2};
    for (double hv : slants) {
        CInstance* shot = fire();
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(Var(shot, kVar_hv).real(), hv);
    }
    EXPECT_EQ(fire(), nullptr);
    // Out of a fight the countdown stops.
    SetVar(flower, kVar_boss_active, 0);
    SetAlarm(flower, 1, -1);
    Perform(flower, ev_alarm, 1);
    EXPECT_EQ(Alarm(flower, 1), -1);
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

// The heroine's death in a fight opens the cage, silences the theme, sends
// the boss home and re-arms the trigger; the boss's defeat records its flag
// in the save and removes the triggers for good.
TEST_F(BossFight, DeathAndDefeat) {
    CInstance* boss = Spawn(kObject_oMegaWigglis, 200, 144);
    CInstance* block = Spawn(kObject_oBossBlock, 48, 144);
    CInstance* trigger = Spawn(kObject_oBossTrigger, 224, 100);
    ASSERT_TRUE(boss && block && trigger);
    Touch(trigger);
    ASSERT_TRUE(Active(boss));
    Call(zal_Script_die, player, {});
    EXPECT_FALSE(Active(boss));
    EXPECT_FALSE(Shown(block));
    EXPECT_FALSE(Playing(kBossTheme));
    EXPECT_EQ(Alarm(boss, 2), 1);
    EXPECT_EQ(Var(trigger, kVar_hit).real(), 0);

    SetVar(player, kVar_dead, 0);
    Touch(trigger);
    ASSERT_TRUE(Active(boss));
    Call(zal_Script_die, boss, {});
    EXPECT_EQ(Global(kVar_megawigglis).real(), 1);
    EXPECT_EQ(Count(kObject_oBossTrigger), 0);
    EXPECT_FALSE(Shown(block));
    EXPECT_FALSE(Playing(kBossTheme));
    std::ifstream save(SaveFile("save.rodoro"));
    std::stringstream text;
    text << save.rdbuf();
    EXPECT_NE(text.str().find("megawigglis"), std::string::npos) << text.str();
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

} // namespace
