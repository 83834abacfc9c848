// Frostvale Village (rmSnow) on the built data file: its placed instances
// with their values in order, its map as merged blocks, and the heroine's
// arrival from the title onto the first checkpoint, drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::LenientGameRun;
using game_test::WorldRun;
using zal::Value;

constexpr double kScreenW = 320, kScreenH = 180;

bool Older(CInstance* a, CInstance* b) {
    return a->id < b->id;
}

class SnowRoom : public WorldRun {
  protected:
    // Every live instance of the object (children included), oldest first.
    static std::vector<CInstance*> Instances(int32_t object) {
        std::vector<CInstance*> out;
        for (int32_t i = 0; i < Count(object); ++i)
            out.push_back(InstanceOf(Builtin("instance_find", {object, i})));
        std::sort(out.begin(), out.end(), Older);
        return out;
    }
};

// The instances that carry creation code, in the room's order: object, place,
// present frame and the value that tells their kind apart.
TEST_F(SnowRoom, PlacedInstancesCarryTheirValuesInOrder) {
    Goto(kRoom_rmSnow);
    ASSERT_EQ(g_CurrentRoom, kRoom_rmSnow);
    EXPECT_EQ(BuiltinVar(Instance_GlobalSelf(), kBuiltinVar_room_width).real(), 4 * kScreenW);
    EXPECT_EQ(BuiltinVar(Instance_GlobalSelf(), kBuiltinVar_room_height).real(), 4 * kScreenH);

    const struct {
        int32_t object;
        double x, y;
        int frame;          // presents' frame, -1 when animated
        double hamp;        // 0: stands still
        const char* script; // the start of its text ("" for the exit table)
    } want[] = {
        {kObject_oPresent, 136, 152, 0, 0, "Woolly mittens"},
        {kObject_oPresent, 232, 120, 1, 0, "A candy cane"},
        {kObject_oSlimey, 544, 120, -1, 0, "Halt! Slime patrol."},
        {kObject_oPresent, 616, 152, 2, 0, "Earmuffs!"},
        {kObject_oSlimey, 728, 152, -1, 0, "This pond is MY pond."},
        {kObject_oPresent, 904, 152, 0, 0, "A snow globe."},
        {kObject_oHeartPresent, 1240, 72, -1, 0, "A warm heart!"},
        {kObject_oPresent, 1224, 280, 1, 0, "Hot cocoa"},
        {kObject_oSlimey, 1000, 328, -1, 0, "Slipped on my slime?"},
        {kObject_oPresent, 792, 328, 2, 0, "A carrot nose."},
        {kObject_oPresent, 920, 328, 0, 0, "A sack of coal."},
        {kObject_oSlimey, 824, 328, -1, 0, "Squish first"},
        {kObject_oPresent, 840, 88, 1, 0, "!set oChar.spd,5\r\n"},
        {kObject_oHeartPresent, 48, 264, -1, 0, "A heart in a hermit's box."},
        {kObject_oPresent, 200, 328, 2, 0, "A lumpy scarf"},
        {kObject_oPresent, 264, 504, 0, 0, "Ice skates."},
        {kObject_oSlimey, 1136, 504, -1, 0, "No running on the ice!"},
        {kObject_oHeartPresent, 616, 680, -1, 0, "A heart, hidden down low."},
        {kObject_oPresent, 480, 504, 1, 0, "A jar of pickled snowflakes."},
        {kObject_oPresent, 280, 680, 2, 0, "A map of purple flowers."},
        {kObject_oSlimey, 416, 152, -1, 24, "Goosh!"},
        {kObject_oSlimey, 744, 328, -1, 24, "Goosh!"},
        {kObject_oSlimey, 872, 328, -1, 24, "Goosh!"},
        {kObject_oSlimey, 1056, 328, -1, 24, "Goosh!"},
        {kObject_oSlimey, 856, 680, -1, 24, "Goosh!"},
        {kObject_oSlimey, 920, 680, -1, 24, "Goosh!"},
        {kObject_oMegaPresent, 344, 328, -1, 0, "A mega present!\nA chill"},
        {kObject_oExitControl, 8, 8, -1, 0, ""},
        {kObject_oSlimey, 416, 680, -1, 24, "Goosh!"},
    };
    // Presents, slimes and the exit control in creation order; the room's
    // other enemies (the mini-boss) carry no code.
    std::vector<CInstance*> coded;
    for (int32_t object : {kObject_oPresent, kObject_oSlimey, kObject_oExitControl})
        for (CInstance* i : Instances(object))
            coded.push_back(i);
    std::sort(coded.begin(), coded.end(), Older);
    ASSERT_EQ(coded.size(), std::size(want));
    for (size_t n = 0; n < coded.size(); ++n) {
        SCOPED_TRACE("rmSnow_" + std::to_string(n));
        CInstance* i = coded[n];
        EXPECT_EQ(BuiltinVar(i, kBuiltinVar_object_index).real(), want[n].object);
        EXPECT_EQ(BuiltinVar(i, kBuiltinVar_xstart).real(), want[n].x);
        EXPECT_EQ(BuiltinVar(i, kBuiltinVar_ystart).real(), want[n].y);
        if (want[n].frame >= 0) {
            EXPECT_EQ(BuiltinVar(i, kBuiltinVar_image_index).real(), want[n].frame);
        }
        if (want[n].object == kObject_oSlimey) {
            EXPECT_EQ(Var(i, kVar_hamp).real(), want[n].hamp);
        }
        if (want[n].object == kObject_oExitControl) continue;
        const std::string script = Var(i, kVar_script).text();
        EXPECT_TRUE(script.starts_with(want[n].script)) << script;
    }
    // The power-up's last line, the mega present's last line, and a present's
    // save key (its position and the room).
    EXPECT_TRUE(Var(coded[12], kVar_script).text().ends_with("\r\n!set global.fast,1\r\nSpeed shoes!"));
    EXPECT_TRUE(Var(coded[26], kVar_script).text().ends_with("\nThe feeling subsides."));
    EXPECT_EQ(Var(coded[12], kVar_key).text(), "got840_88_rmSnow");

    // The exit table: (3,2) right to the wrapping works, (0,3) left to the
    // twilight garden, every other screen without an exit.
    const Value grid = Var(coded[27], kVar_grid);
    for (int32_t sx = 0; sx < 4; ++sx)
        for (int32_t sy = 0; sy < 4; ++sy) {
            SCOPED_TRACE("screen " + std::to_string(sx) + "," + std::to_string(sy));
            const Value cell = Builtin("ds_grid_get", {grid, sx, sy});
            std::vector<double> record;
            if (cell.is_array())
                for (int k = 0; k < 4; ++k)
                    record.push_back(cell.at(k).real());
            if (sx == 3 && sy == 2)
                EXPECT_EQ(record, (std::vector<double>{5, 0, 2, 0}));
            else if (sx == 0 && sy == 3)
                EXPECT_EQ(record, (std::vector<double>{6, 3, 3, 0}));
            else
                EXPECT_EQ(cell.real(), -1);
        }

    // One mini-boss with its trigger over the arena's interior, the boss
    // blocks of its two doors, one room edge marker, and a checkpoint in
    // every screen but the solid rock of (3,3).
    EXPECT_EQ(Count(kObject_oMegaSlimey), 1);
    ASSERT_EQ(Count(kObject_oBossTrigger), 1);
    CInstance* trigger = Instances(kObject_oBossTrigger)[0];
    EXPECT_EQ(BuiltinVar(trigger, kBuiltinVar_x).real(), 544);
    EXPECT_EQ(BuiltinVar(trigger, kBuiltinVar_y).real(), 208);
    EXPECT_EQ(BuiltinVar(trigger, kBuiltinVar_image_yscale).real(), 8);
    EXPECT_EQ(Count(kObject_oBossBlock), 4);
    EXPECT_EQ(Count(kObject_oBounds), 1);
    std::vector<int> screens(16, 0);
    for (CInstance* c : Instances(kObject_oCheckpoint))
        ++screens[size_t(int(BuiltinVar(c, kBuiltinVar_x).real() / kScreenW) +
                         4 * int(BuiltinVar(c, kBuiltinVar_y).real() / kScreenH))];
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(screens[size_t(s)] > 0, s != 15) << "screen " << s % 4 << "," << s / 4;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The map arrives as a few merged blocks of the room's own kind, each on the
// 16-pixel grid with whole scales, covering the rock of the bottom-right
// screen in one piece and leaving the chasm open.
TEST_F(SnowRoom, TheMapIsMergedIntoFewBlocks) {
    Goto(kRoom_rmSnow);
    const std::vector<CInstance*> blocks = Instances(kObject_oBlock);
    ASSERT_FALSE(blocks.empty());
    double cells = 0;
    auto solid = [&](double px, double py) {
        for (CInstance* b : blocks) {
            const double x = BuiltinVar(b, kBuiltinVar_x).real(), y = BuiltinVar(b, kBuiltinVar_y).real();
            const double w = 16 * BuiltinVar(b, kBuiltinVar_image_xscale).real(),
                         h = 16 * BuiltinVar(b, kBuiltinVar_image_yscale).real();
            if (px >= x && px < x + w && py >= y && py < y + h) return true;
        }
        return false;
    };
    for (CInstance* b : blocks) {
        EXPECT_EQ(BuiltinVar(b, kBuiltinVar_object_index).real(), kObject_oSnowBlock);
        const double xs = BuiltinVar(b, kBuiltinVar_image_xscale).real(),
                     ys = BuiltinVar(b, kBuiltinVar_image_yscale).real();
        EXPECT_EQ(int(BuiltinVar(b, kBuiltinVar_x).real()) % 16, 0);
        EXPECT_EQ(int(BuiltinVar(b, kBuiltinVar_y).real()) % 16, 0);
        EXPECT_EQ(xs, double(int(xs)));
        EXPECT_EQ(ys, double(int(ys)));
        cells += xs * ys;
    }
    EXPECT_LT(double(blocks.size()) * 4, cells) << "blocks are merged into rectangles";
    // The chasm: 160 px open from the take-off edge at x 800 to the east
    // landing at x 960, and its east wall solid from the landing's floor at
    // y 512 down to the pit floor at y 688.
    EXPECT_TRUE(solid(792, 520));
    for (double y = 376; y < 720; y += 16) {
        // the stairs back up hug the west side, with a crawl under them
        EXPECT_EQ(solid(808, y), (y >= 544 && y < 672) || y >= 688) << y;
        EXPECT_EQ(solid(904, y), y >= 688) << y;
        EXPECT_EQ(solid(952, y), y >= 688) << y;
        EXPECT_EQ(solid(968, y), y >= 512) << y;
    }
    // The duck tunnel: cols 4-12 of (0,3) free in row 42 only.
    for (double x = 72; x < 208; x += 16) {
        EXPECT_TRUE(solid(x, 664)) << x;
        EXPECT_FALSE(solid(x, 680)) << x;
        EXPECT_TRUE(solid(x, 696)) << x;
    }
    // The rock of (3,3) is solid.
    for (double x = 968; x < 1280; x += 32)
        for (double y = 548; y < 720; y += 32)
            EXPECT_TRUE(solid(x, y)) << x << "," << y;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The title's Enter as the game does it: the heroine, made by the resume
// room and waiting on the title, goes to rmSnow with her first placement
// pending and lands on the checkpoint of the first screen, where the game is
// saved.
class SnowArrival : public LenientGameRun {};

TEST_F(SnowArrival, TheHeroineStandsOnTheVillageGateCheckpoint) {
    auto her = [&] { return InstanceOf(Builtin("instance_find", {kObject_oChar, 0})); };
    for (int frame = 0; frame < 6 && g_CurrentRoom != kRoom_rmTitle; ++frame)
        harness->StepFrames(1);
    ASSERT_EQ(g_CurrentRoom, kRoom_rmTitle);
    ASSERT_EQ(Builtin("instance_number", {kObject_oChar}).i32(), 1);
    {
        game_test::TestCode code(her());
        code.var(kVar_init) = 1;
    }
    Builtin("room_goto", {kRoom_rmSnow});
    harness->StepFrames(8);
    ASSERT_EQ(g_CurrentRoom, kRoom_rmSnow);
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(Builtin("instance_number", {kObject_oChar}).i32(), 1);
    game_test::TestCode code(her());
    EXPECT_EQ(code.bvar(kBuiltinVar_x).get().real(), 72);
    EXPECT_EQ(code.bvar(kBuiltinVar_y).get().real(), 152);
    EXPECT_TRUE(Call(zal_Script_on_ground, her(), {}).truth());
    EXPECT_FALSE(code.var(kVar_dead).get().truth());
    game_test::TestCode global(Instance_GlobalSelf());
    EXPECT_EQ(global.global(kVar_char_room).get().real(), kRoom_rmSnow);
    EXPECT_EQ(global.global(kVar_char_x).get().real(), 72);
    EXPECT_EQ(global.global(kVar_char_y).get().real(), 152);
    ASSERT_TRUE(errors.empty()) << errors.front();

    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
