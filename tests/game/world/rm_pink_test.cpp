// The wrapping works (rmPink) on the built data file, entered the way a
// continued game enters it: the blocks of its map in the game's grid, its
// code-carrying instances in order with their kinds and values, its exit
// table and arena, and the heroine standing at the checkpoints she arrives at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/instances/instance_commands.h"
#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;
using zal::Value;

constexpr int32_t kColumns = 60, kRows = 45;

class PinkRoom : public game_test::WorldRun {
  protected:
    // A saved game at (x, y) in rmPink: rmGo makes her there and sends her
    // on; her first room start there places her at the nearest checkpoint
    // in view. Then a few frames of play with no key held.
    CInstance* Arrive(double x, double y) {
        SaveAt(kRoom_rmPink, x, y);
        Builtin("room_goto", {kRoom_rmGo}, Instance_GlobalSelf());
        harness->StepFrames(2);
        EXPECT_EQ(g_CurrentRoom, kRoom_rmPink);
        harness->StepFrames(10);
        return Instance_Find(nullptr, nullptr, kObject_oChar, 0);
    }

    static std::vector<CInstance*> All(int32_t object) {
        std::vector<CInstance*> out;
        for (int32_t k = 0; k < Command_InstanceCount(object); ++k)
            out.push_back(Instance_Find(nullptr, nullptr, object, k));
        return out;
    }
    static CInstance* At(int32_t object, double x, double y) {
        for (CInstance* i : All(object))
            if (BuiltinVar(i, kBuiltinVar_xstart).real() == x &&
                BuiltinVar(i, kBuiltinVar_ystart).real() == y)
                return i;
        return nullptr;
    }
};

// She arrives standing on the floor at each entrance checkpoint: from the
// village (the dock's left edge), from the garden below (the drop shaft's
// east ledge) and at the worm arena's antechamber.
TEST_F(PinkRoom, SheStandsAtEachEntranceCheckpoint) {
    const struct { double x, y; } entrances[] = {{32, 504}, {856, 680}, {344, 152}};
    for (const auto& e : entrances) {
        SCOPED_TRACE(std::to_string(int(e.x)) + "," + std::to_string(int(e.y)));
        CInstance* her = Arrive(e.x, e.y);
        ASSERT_NE(her, nullptr);
        EXPECT_EQ(BuiltinVar(her, kBuiltinVar_x).real(), e.x);
        EXPECT_EQ(BuiltinVar(her, kBuiltinVar_y).real(), e.y);
        EXPECT_TRUE(Call(zal_Script_on_ground, her, {}).truth());
        EXPECT_FALSE(Var(her, kVar_dead).truth());
        EXPECT_EQ(Global(kVar_char_room).real(), kRoom_rmPink);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The block grid the room's merged blocks write, at the gates of the route:
// the exits, the two crawls (one cell tall), the holes between screens, the
// worm arena's floor sockets and its open top, and the lined room edges.
TEST_F(PinkRoom, ItsBlocksOpenTheGatesAndLineTheEdges) {
    Arrive(32, 504);
    EXPECT_EQ(BuiltinVar(Instance_GlobalSelf(), kBuiltinVar_room_width).real(), 960);
    EXPECT_EQ(BuiltinVar(Instance_GlobalSelf(), kBuiltinVar_room_height).real(), 720);
    const Value grid = Global(kVar_block_grid);
    auto solid = [&](int x, int y) { return Builtin("ds_grid_get", {grid, x, y}).real() == 1; };
    const struct {
        const char* what;
        int x0, x1, y0, y1;
        bool solid;
    } cells[] = {
        {"dock exit", 0, 3, 29, 31, false},
        {"dock exit floor", 0, 3, 32, 33, true},
        {"mill crawl", 34, 36, 31, 31, false},
        {"mill crawl roof", 34, 38, 29, 30, true},
        {"mill hole", 37, 38, 31, 33, false},
        {"attic crawl", 14, 19, 9, 9, false},
        {"attic crawl roof", 14, 19, 1, 8, true},
        {"sisters' stair opening", 1, 3, 10, 11, false},
        {"stockroom stair hole", 50, 52, 21, 22, false},
        {"rooftop gap", 43, 44, 10, 11, false},
        {"top shelf", 42, 46, 15, 15, true},
        {"drop shaft", 48, 51, 41, 44, false},
        {"arena top", 24, 35, 0, 9, false},
        {"arena sockets", 27, 27, 10, 10, false},
        {"arena sockets", 32, 32, 10, 10, false},
        {"arena floor", 28, 31, 10, 11, true},
        {"left edge", 0, 0, 0, 22, true},
        {"left edge", 0, 0, 33, 44, true},
        {"right edge", 59, 59, 0, 44, true},
        {"bottom edge", 0, 47, 44, 44, true},
        {"bottom edge", 52, 59, 44, 44, true},
        {"top edge", 0, 23, 0, 0, true},
        {"top edge", 36, 59, 0, 0, true},
    };
    int blocks = 0;
    for (const auto& c : cells) {
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x)
                EXPECT_EQ(solid(x, y), c.solid) << c.what << " at cell (" << x << ", " << y << ")";
    }
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            blocks += solid(x, y);
    EXPECT_LT(Command_InstanceCount(kObject_oPinkBlock), blocks / 8); // merged, not one a cell
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The 79 code-carrying instances: object, place, present frame and kind
// (T text, H / V horizontal / vertical swing of 32 px) in n order, each
// with its own text; the exit table; the arena's boss, trigger and doors.
TEST_F(PinkRoom, HoldsItsPlacedInstancesInOrder) {
    Arrive(32, 504);
    struct Row {
        int32_t object;
        double x, y;
        int frame; // -1: not a plain present
        char kind;
    };
    const int32_t P = kObject_oPresent, W = kObject_oWigglis, HP = kObject_oHeartPresent;
    const std::vector<Row> rows = {
        {P, 72, 504, 0, 'T'},    {P, 248, 504, 3, 'T'},   {W, 296, 472, -1, 'T'},
        {P, 160, 504, 1, 'T'},   {P, 504, 504, 2, 'T'},   {W, 120, 460, -1, 'V'},
        {W, 200, 460, -1, 'V'},  {P, 360, 504, 3, 'T'},   {P, 480, 456, 0, 'T'},
        {W, 536, 504, -1, 'T'},  {W, 432, 456, -1, 'H'},  {kObject_oMegaPresent, 616, 152, -1, 'T'},
        {P, 480, 296, 2, 'T'},   {P, 728, 504, 1, 'T'},   {W, 872, 504, -1, 'T'},
        {P, 776, 504, 3, 'T'},   {P, 680, 328, 0, 'T'},   {P, 760, 280, 2, 'T'},
        {P, 872, 280, 3, 'T'},   {HP, 712, 232, -1, 'T'}, {P, 904, 280, 3, 'T'},
        {P, 872, 328, 1, 'T'},   {P, 360, 328, 0, 'T'},   {P, 584, 328, 2, 'T'},
        {P, 248, 328, 1, 'T'},   {W, 40, 200, -1, 'T'},   {P, 136, 152, 0, 'T'},
        {P, 104, 152, 3, 'T'},   {P, 104, 88, 2, 'T'},    {W, 168, 152, -1, 'T'},
        {HP, 920, 152, -1, 'T'}, {P, 840, 152, 1, 'T'},   {P, 760, 152, 0, 'T'},
        {P, 664, 152, 2, 'T'},   {P, 360, 680, 1, 'T'},   {P, 456, 680, 3, 'T'},
        {P, 488, 680, 3, 'T'},   {P, 560, 680, 0, 'T'},   {HP, 24, 680, -1, 'T'},
        {P, 72, 680, 3, 'T'},    {P, 88, 680, 3, 'T'},    {P, 296, 680, 3, 'T'},
        {P, 312, 680, 3, 'T'},   {P, 104, 648, 3, 'T'},   {P, 120, 648, 3, 'T'},
        {P, 264, 648, 3, 'T'},   {P, 280, 648, 3, 'T'},   {P, 136, 616, 3, 'T'},
        {P, 152, 616, 3, 'T'},   {P, 232, 616, 3, 'T'},   {P, 248, 616, 3, 'T'},
        {P, 168, 584, 3, 'T'},   {P, 216, 584, 3, 'T'},   {P, 168, 560, 3, 'T'},
        {P, 192, 560, 3, 'T'},   {P, 216, 560, 3, 'T'},   {P, 192, 584, 1, 'T'},
        {P, 680, 680, 2, 'T'},   {W, 392, 280, -1, 'V'},  {W, 440, 280, -1, 'V'},
        {W, 520, 280, -1, 'V'},  {W, 568, 280, -1, 'V'},  {P, 904, 680, 0, 'T'},
        {W, 408, 636, -1, 'V'},  {W, 520, 680, -1, 'T'},  {P, 936, 680, 1, 'T'},
        {W, 696, 636, -1, 'V'},  {P, 136, 328, 2, 'T'},   {P, 40, 264, 0, 'T'},
        {P, 360, 152, 1, 'T'},   {P, 72, 152, 2, 'T'},    {W, 184, 120, -1, 'T'},
        {W, 56, 328, -1, 'H'},   {W, 100, 328, -1, 'H'},  {W, 144, 328, -1, 'H'},
        {W, 188, 328, -1, 'H'},  {W, 232, 328, -1, 'H'},  {W, 120, 88, -1, 'H'},
    };
    ASSERT_EQ(rows.size(), 78u); // n = 1..78 after the exit control

    CInstance* exits = At(kObject_oExitControl, 8, 8);
    ASSERT_NE(exits, nullptr);
    int32_t previous = exits->id;
    int trash = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        SCOPED_TRACE("rmPink_" + std::to_string(k + 1));
        CInstance* i = At(r.object, r.x, r.y);
        ASSERT_NE(i, nullptr);
        EXPECT_GT(i->id, previous); // placed in n order
        previous = i->id;
        if (r.frame >= 0) {
            EXPECT_EQ(BuiltinVar(i, kBuiltinVar_image_index).real(), r.frame);
        }
        const std::string text = Var(i, kVar_script).text();
        EXPECT_NE(text, "Juicy JIGGLER.");
        trash += text == "Trash";
        if (r.object != W) continue;
        EXPECT_EQ(Var(i, kVar_hamp).real(), r.kind == 'H' ? 32 : 0);
        EXPECT_EQ(Var(i, kVar_vamp).real(), r.kind == 'V' ? 32 : 0);
    }
    EXPECT_EQ(trash, 25);
    EXPECT_EQ(Var(At(P, 480, 296), kVar_script).text(), "!set global.can_duck,1\r\nPress Down to Duck");
    // The Sisters Five swing a quarter period apart: their counters, run on
    // together since the room start, keep the phases they were given.
    const double hper = Var(At(W, 56, 328), kVar_hper).real();
    const double middle = Var(At(W, 144, 328), kVar_stepc).real();
    const double phase[] = {-hper / 4, hper / 4, 0, -hper / 4, hper / 4};
    for (int k = 0; k < 5; ++k) {
        CInstance* sister = At(W, 56 + 44 * k, 328);
        EXPECT_EQ(Var(sister, kVar_script).text(), "The sisters five\nwill end your alive");
        EXPECT_EQ(Var(sister, kVar_stepc).real() - middle, phase[k]) << k;
    }

    // The exit table: the dock leads to the village, the shaft to the garden.
    const Value grid = Var(exits, kVar_grid);
    const struct {
        int column, row;
        double record[4];
    } records[] = {{0, 2, {4, 3, 2, 0}}, {2, 3, {6, 0, 0, 1}}};
    int cells = 0;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 4; ++y)
            cells += Builtin("ds_grid_get", {grid, x, y}).is_array();
    EXPECT_EQ(cells, 2);
    for (const auto& e : records) {
        const Value record = Builtin("ds_grid_get", {grid, e.column, e.row});
        ASSERT_TRUE(record.is_array());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(record.at(k).real(), e.record[k]);
    }

    // Arena B: its boss, the trigger across the interior, two doors of two
    // boss blocks and the two floor sockets.
    EXPECT_NE(At(kObject_oMegaWigglis, 520, 144), nullptr);
    CInstance* trigger = At(kObject_oBossTrigger, 400, 0);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(BuiltinVar(trigger, kBuiltinVar_image_yscale).real(), 10);
    EXPECT_EQ(Command_InstanceCount(kObject_oBossBlock), 6);
    for (const auto& [x, y] :
         {std::pair{368, 128}, {368, 144}, {576, 128}, {576, 144}, {432, 160}, {512, 160}})
        EXPECT_NE(At(kObject_oBossBlock, x, y), nullptr) << x << "," << y;
    EXPECT_EQ(Command_InstanceCount(kObject_oCheckpoint), 20);
    EXPECT_EQ(Command_InstanceCount(kObject_oBounds), 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
