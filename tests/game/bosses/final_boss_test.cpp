// The final boss on the fixed frame time: its clock and phase table, the
// volleys of its beat attacks, and its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/game/bosses/boss_run.h"

namespace {

using namespace game_manifest;
using game_test::BossRun;
using zal::Value;

constexpr double kPhaseStarts[16] = {0,    8,    12.95, 14.45, 19.25, 20.75, 25.9, 26.9,
                                     33.1, 38.5, 42.5,  55.2,  64.7,  67.7,  78.9, 83.4};
constexpr double kNever = 1e12;
const int32_t kTimers[] = {kVar_shot, kVar_streamer, kVar_slides, kVar_cross,
                           kVar_plus, kVar_rot,      kVar_rot2,   kVar_slash};

class FinalBoss : public BossRun {
  protected:
    void SetUp() override {
        BossRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        AddPlayer(160, 152);
        if (HasFatalFailure()) return;
        boss = Spawn(kObject_oFinalBoss, 160, 72, -1);
        ASSERT_NE(boss, nullptr);
    }
    // Past the start delay, with every beat timer far from due.
    void Ready(double phase) {
        SetVar(boss, kVar_wait, 0);
        SetVar(boss, kVar_phase, phase);
        for (int32_t timer : kTimers)
            SetVar(boss, timer, kNever);
    }
    int Shots() { return Count(kObject_oFinalProjectile); }

    CInstance* boss = nullptr;
};

// Phase k starts on the first normal step whose summed frame time reaches
// pt[k] seconds; the bar loses its first pip at 2.598 s and is empty at
// 83.129 s, where the boss turns dead and invulnerable for room_speed steps.
TEST_F(FinalBoss, ClockAndPhaseTable) {
    std::vector<int> phase_step(16, -1);
    phase_step[0] = 0;
    int first_pip = -1, empty = -1;
    for (int n = 1; n <= 5100 && empty < 0; ++n) {
        Step(boss);
        const int phase = Var(boss, kVar_phase).i32();
        if (phase_step[phase] < 0) phase_step[phase] = n;
        if (first_pip < 0 && Var(boss, kVar_hp).real() < 32) first_pip = n;
        if (Var(boss, kVar_hp).real() == 0) empty = n;
    }
    for (int k = 1; k < 15; ++k) {
        const int expected = static_cast<int>(std::ceil(kPhaseStarts[k] * 1e6 / kFrameTime));
        EXPECT_EQ(phase_step[k], expected) << "phase " << k;
    }
    EXPECT_EQ(first_pip, 156); // 2.600 s: the first step past 83.129 / 32 s
    EXPECT_EQ(Var(boss, kVar_hp).real(), 0);
    EXPECT_EQ(empty, 4988); // 83.13 s
    EXPECT_EQ(Var(boss, kVar_dead).real(), 1);
    EXPECT_EQ(Var(boss, kVar_invuln).real(), 60);
    // Phase 15 comes while the dying boss is invulnerable (about 16 steps on).
    for (int n = 0; n < 20; ++n)
        Step(boss);
    EXPECT_EQ(Var(boss, kVar_phase).real(), 15);
    EXPECT_TRUE(Alive(boss->id));
    // Once the actor's draw has counted invuln down, the next step ends it:
    // the defeat is recorded and saved.
    SetVar(boss, kVar_invuln, 0);
    Step(boss);
    EXPECT_FALSE(Alive(boss->id));
    EXPECT_EQ(Global(kVar_finalboss).real(), 1);
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

// How many projectiles one due timer fires in a phase (none outside its
// phases, while it still re-arms).
TEST_F(FinalBoss, VolleyCountsPerBeat) {
    const struct {
        const char* what;
        int32_t timer;
        double phase;
        int shots;
    } cases[] = {
        {"shot, phase 0", kVar_shot, 0, 3},         {"shot, phase 13", kVar_shot, 13, 3},
        {"shot, phase 2", kVar_shot, 2, 0},         {"streamer", kVar_streamer, 1, 3},
        {"streamer, phase 0", kVar_streamer, 0, 0}, {"slides, phase 3", kVar_slides, 3, 6},
        {"slides, phase 5", kVar_slides, 5, 3},     {"slides, phase 4", kVar_slides, 4, 0},
        {"cross, phase 7", kVar_cross, 7, 12},      {"cross, phase 8", kVar_cross, 8, 12},
        {"cross, phase 9", kVar_cross, 9, 0},       {"plus, phase 8", kVar_plus, 8, 12},
        {"plus, phase 7", kVar_plus, 7, 0},         {"rot, phase 10", kVar_rot, 10, 30},
        {"rot, phase 11", kVar_rot, 11, 30},        {"rot, phase 12", kVar_rot, 12, 0},
        {"rot2, phase 11", kVar_rot2, 11, 5},       {"rot2, phase 10", kVar_rot2, 10, 0},
        {"slash, phase 13", kVar_slash, 13, 3},     {"slash, phase 1", kVar_slash, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ready(c.phase);
        SetVar(boss, c.timer, -1);
        const int before = Shots();
        BeginStep(boss);
        EXPECT_EQ(Shots() - before, c.shots);
        if (!errors.empty()) {
            ADD_FAILURE() << errors.back();
            errors.clear();
        }
        EXPECT_NEAR(Var(boss, c.timer).real(), Var(boss, kVar_bpm).real() / (c.timer == kVar_slash ? 4 : 1),
                    1e-6);
    }
    // The death burst: 15 harmless projectiles a step for room_speed div 3
    // steps, then the beaten sprite.
    Ready(15);
    EXPECT_EQ(Var(boss, kVar_burst).real(), 20);
    for (int n = 0; n < 20; ++n) {
        const int before = Shots();
        BeginStep(boss);
        ASSERT_EQ(Shots() - before, 15) << "burst step " << n;
    }
    BeginStep(boss);
    BeginStep(boss);
    EXPECT_EQ(Get(boss, kBuiltinVar_sprite_index).real(), 42);
    EXPECT_TRUE(errors.empty()) << errors.front() << " (" << errors.size() << ")";
}

// A timer found at exactly 0 fires for shot-like attacks but is lowered once
// more for streamer, slides and slash.
TEST_F(FinalBoss, TimersAtZero) {
    const struct {
        int32_t timer;
        double phase;
        int shots;
    } cases[] = {{kVar_shot, 0, 3},     {kVar_cross, 7, 12}, {kVar_rot, 10, 30},
                 {kVar_streamer, 1, 0}, {kVar_slides, 3, 0}, {kVar_slash, 13, 0}};
    for (const auto& c : cases) {
        Ready(c.phase);
        SetVar(boss, c.timer, 0.000005);
        const int before = Shots();
        BeginStep(boss);
        EXPECT_EQ(Shots() - before, c.shots) << "timer slot " << c.timer;
    }
}

// In phase 13 a slash comes every 7 steps, sides following seq from i: the
// left edge (-16, -8, 0 flying right), then the right edge (view width + 16,
// + 8, + 0 flying left), all at one height above the boss's feet.
TEST_F(FinalBoss, SlashEverySevenSteps) {
    Ready(13);
    SetVar(boss, kVar_slash, 0);
    std::vector<int> fired;
    std::vector<std::vector<CInstance*>> lines;
    std::vector<double> bottoms; // the boss's feet as it slashed (it sways)
    for (int n = 1; n <= 40; ++n) {
        SetVar(boss, kVar_shot, kNever);
        std::vector<int32_t> before;
        for (CInstance* p : Instances(kObject_oFinalProjectile))
            before.push_back(p->id);
        BeginStep(boss);
        std::vector<CInstance*> made;
        for (CInstance* p : Instances(kObject_oFinalProjectile))
            if (std::find(before.begin(), before.end(), p->id) == before.end()) made.push_back(p);
        if (!made.empty()) {
            fired.push_back(n);
            lines.push_back(made);
            bottoms.push_back(Get(boss, kBuiltinVar_bbox_bottom).real());
        }
    }
    ASSERT_GE(fired.size(), 4u);
    EXPECT_EQ(fired[0], 2); // 0 is not yet due
    for (size_t k = 1; k < fired.size(); ++k)
        EXPECT_EQ(fired[k] - fired[k - 1], 7);
    const struct {
        std::vector<double> xs;
        double hv;
    } sides[] = {{{-16, -8, 0}, 32}, {{320, 328, 336}, -32}};
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(lines[k].size(), 3u);
        const double y = Get(lines[k][0], kBuiltinVar_y).real();
        EXPECT_GE(y, 4);
        EXPECT_LE(y, bottoms[k] - 4);
        std::vector<double> xs;
        for (CInstance* p : lines[k]) {
            xs.push_back(Get(p, kBuiltinVar_x).real());
            EXPECT_EQ(Get(p, kBuiltinVar_y).real(), y);
            EXPECT_EQ(Var(p, kVar_hv).real(), sides[k].hv);
        }
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, sides[k].xs) << "slash " << k;
    }
    EXPECT_EQ(Var(boss, kVar_i).real(), static_cast<double>(fired.size() % 16));
}

// The rot ring turns by 7 or 21 degrees by the Thue-Morse term, one ring
// every 25 steps at 60 frames a second.
TEST_F(FinalBoss, RingAnglesAndBeat) {
    Ready(10);
    SetVar(boss, kVar_rot, Var(boss, kVar_bpm));
    std::vector<double> starts;
    std::vector<int> fired;
    for (int n = 1; n <= 130; ++n) {
        const double dir = Var(boss, kVar_rot_dir).real();
        const int before = Shots();
        BeginStep(boss);
        if (Shots() != before) {
            starts.push_back(dir);
            fired.push_back(n);
        }
    }
    EXPECT_EQ(starts, (std::vector<double>{90, 97, 104, 125, 146}));
    for (size_t k = 1; k < fired.size(); ++k)
        EXPECT_EQ(fired[k] - fired[k - 1], 25);
    EXPECT_EQ(Var(boss, kVar_t).real(), 5);
    EXPECT_EQ(Var(boss, kVar_rot_dir).real(), 153);
}

} // namespace
