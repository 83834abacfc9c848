// The hazard family on the built data file: hazards split into unit copies
// and record their start cells, enemies get their dying phrase, the moving
// enemies follow their paths, presents keep their keys, and the final boss's
// shots leave after long enough off the player's screen.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::WorldRun;

class Hazards : public WorldRun {
  protected:
    void SetUp() override {
        WorldRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Goto(kRoom_rmSpare);
        ASSERT_NE(Make(kObject_oTileGrid), nullptr);
    }
    static double Cell(int x, int y) { return Builtin("ds_grid_get", {Global(kVar_tile_grid), x, y}).real(); }
    // Every instance of the object, by position.
    static std::set<std::pair<double, double>> Positions(int32_t object) {
        std::set<std::pair<double, double>> out;
        const int32_t n = Count(object);
        for (int32_t i = 0; i < n; ++i) {
            CInstance* inst = InstanceOf(Builtin("instance_find", {object, i}));
            out.insert({BuiltinVar(inst, kBuiltinVar_x).real(), BuiltinVar(inst, kBuiltinVar_y).real()});
        }
        return out;
    }
    static void BeginStep(CInstance* inst) { Perform(inst, ev_step, ev_step_begin); }
};

// A stretched hazard is replaced by one instance per cell (a fraction counts
// up to a whole copy; 0 or less makes none); an unstretched one records its
// object at its start cell.
TEST_F(Hazards, StretchedHazardsBecomeUnitCopiesThatRecordTheirCells) {
    const struct {
        double xs, ys;
        std::set<std::pair<double, double>> copies;
    } cases[] = {
        {3, 2, {{32, 48}, {32, 64}, {48, 48}, {48, 64}, {64, 48}, {64, 64}}},
        {1.5, 1, {{32, 48}, {48, 48}}},
        {0, 2, {}},
        {2, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.xs << " x " << c.ys);
        Builtin("instance_destroy", {kObject_oHazard});
        Builtin("ds_grid_clear", {Global(kVar_tile_grid), 0});
        CInstance* placed = Make(kObject_oHazard, 32, 48);
        const int32_t placed_id = placed->id;
        Builtin("ds_grid_clear", {Global(kVar_tile_grid), 0}); // its unscaled creation wrote (2, 3)
        SetBuiltinVar(placed, kBuiltinVar_image_xscale, c.xs);
        SetBuiltinVar(placed, kBuiltinVar_image_yscale, c.ys);
        Perform(placed, ev_create, 0);
        harness->StepFrames(1); // the placed instance is removed at the frame's end
        EXPECT_FALSE(Alive(placed_id));
        EXPECT_EQ(Positions(kObject_oHazard), c.copies);
        for (const auto& [x, y] : c.copies)
            EXPECT_EQ(Cell(int(x) / 16, int(y) / 16), kObject_oHazard) << x << "," << y;
    }
    Make(kObject_oHazard, 40, 7);
    EXPECT_EQ(Cell(2, 0), kObject_oHazard);
    Make(kObject_oHazard, -8, 7); // outside the grid: not recorded, no message
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Hazards, EveryEnemyIsHarmfulAliveAndHasAFestivePhrase) {
    std::set<std::string> phrases;
    for (const char* w1 : {"Merry", "Happy", "Rodoro"})
        for (const char* w2 : {"Christmas", "Frostvale", "New Year"})
            phrases.insert(std::string(w1) + " " + w2);
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        CInstance* enemy = Make(i % 2 == 0 ? kObject_oSlimey : kObject_oFlowerfluff, 16 * i, 32);
        EXPECT_EQ(Var(enemy, kVar_hurtful).real(), 1);
        EXPECT_EQ(Var(enemy, kVar_dead).real(), 0);
        const std::string phrase = Var(enemy, kVar_die_script).text();
        EXPECT_TRUE(phrases.count(phrase)) << phrase;
        seen.insert(phrase);
    }
    EXPECT_GT(seen.size(), 3u) << "the phrases are not drawn";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Hazards, MovingEnemiesFollowTheirPaths) {
    struct Case {
        const char* what;
        int32_t object;
        std::vector<std::pair<int32_t, double>> vars; // set after Create
        int steps;
        double dx, dy; // from (xstart, ystart) after the steps
        double stepc;
    };
    const double r = 4; // a flower's default radius
    const Case cases[] = {
        {"no creation code: stands still", kObject_oSlimey, {{kVar_stepc, 7}}, 5, 0, 0, 12},
        {"a quarter period reaches the amplitude",
         kObject_oSlimey,
         {{kVar_hamp, 24}, {kVar_stepc, 14}},
         1,
         24,
         0,
         15},
        {"a negative amplitude mirrors",
         kObject_oWigglis,
         {{kVar_vamp, -32}, {kVar_stepc, 14}},
         1,
         0,
         -32,
         15},
        {"only the counter modulo the period matters",
         kObject_oWigglis,
         {{kVar_hamp, 24}, {kVar_stepc, 60 * 1000 + 14}},
         1,
         24,
         0,
         60 * 1000 + 15},
        {"equal periods: a diagonal",
         kObject_oSlimey,
         {{kVar_hamp, 10}, {kVar_vamp, 10}, {kVar_stepc, 0}},
         5,
         10 * std::sin(2 * M_PI * 5 / 60),
         10 * std::sin(2 * M_PI * 5 / 60),
         5},
        {"paused: holds position and counter",
         kObject_oSlimey,
         {{kVar_hamp, 24}, {kVar_stepc, 14}, {kVar_pause, 1}},
         3,
         0,
         0,
         14},
        {"a flower with the defaults runs round its centre 24 below",
         kObject_oFlowerfluff,
         {{kVar_stepc, 0}},
         1,
         r * std::cos(2 * M_PI * 59 / 60),
         24 + r * std::sin(2 * M_PI * 59 / 60),
         59},
        {"a flower's counter goes back one step of the turn each step",
         kObject_oFlowerfluff,
         {{kVar_amp, 8}, {kVar_stepc, 15}},
         2,
         12 * std::cos(2 * M_PI * 133 / 60),
         24 + 12 * std::sin(2 * M_PI * 133 / 60),
         133},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* enemy = Make(c.object, 100, 60);
        SetVar(enemy, kVar_pause, 0);
        for (const auto& [slot, value] : c.vars)
            SetVar(enemy, slot, value);
        for (int i = 0; i < c.steps; ++i)
            BeginStep(enemy);
        EXPECT_NEAR(BuiltinVar(enemy, kBuiltinVar_x).real(), 100 + c.dx, 1e-4);
        EXPECT_NEAR(BuiltinVar(enemy, kBuiltinVar_y).real(), 60 + c.dy, 1e-4);
        EXPECT_EQ(Var(enemy, kVar_stepc).real(), c.stepc);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A present is known by "got" x "_" y "_" room: met for the first time its
// global is made 0 and its key listed once; a collected one removes itself
// at creation; a known key missing from the list joins it either way.
TEST_F(Hazards, PresentsKeepTheirKeysAndGoForGoodOnceCollected) {
    const char* key = "got128_64_rmSpare";
    const double list = Global(kVar_present_list).real();
    auto listed = [&] {
        int n = 0;
        for (int i = 0; i < Builtin("ds_list_size", {list}).i32(); ++i)
            n += Builtin("ds_list_find_value", {list, i}).text() == key;
        return n;
    };
    // The heroine is in every playing room: characters turn to face her each
    // step. She stands well away from the presents.
    Make(kObject_oChar, 16, 120);
    CInstance* present = Make(kObject_oPresent, 128, 64);
    EXPECT_EQ(Var(present, kVar_key).text(), key);
    EXPECT_EQ(Var(present, kVar_hurtful).real(), 0);
    EXPECT_EQ(Var(present, kVar_talksound).real(), 9);
    EXPECT_EQ(Builtin("variable_global_get", {key}).real(), 0);
    EXPECT_EQ(listed(), 1);

    // Any kind at the same place shares the key; while not collected it stays.
    CInstance* mega = Make(kObject_oMegaPresent, 128, 64);
    EXPECT_TRUE(Alive(mega->id));
    EXPECT_EQ(Var(mega, kVar_talksound).real(), -4);
    EXPECT_EQ(listed(), 1);

    const struct {
        double collected;
        bool listed_before;
        bool stays;
    } cases[] = {{1, true, false}, {1, false, false}, {0, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "collected " << c.collected << ", listed " << c.listed_before);
        Builtin("variable_global_set", {key, c.collected});
        if (!c.listed_before) Builtin("ds_list_clear", {list});
        const int32_t id = Make(kObject_oHeartPresent, 128, 64)->id;
        harness->StepFrames(1);
        EXPECT_EQ(Alive(id), c.stays);
        EXPECT_EQ(listed(), 1);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
