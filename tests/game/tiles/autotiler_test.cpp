// The autotiler on the built data file: fill tiles, edge pieces with their
// mirror and rotate bits, decorations only where a free cell's own draw
// names the side facing the block, and the same tiles on every repaint.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::WorldRun;

constexpr int64_t kIndexMask = 0x7FFFF;
constexpr int64_t kMirror = int64_t(1) << 28;
constexpr int64_t kRotate = int64_t(1) << 30;
constexpr int32_t ev_room_start = 4;
const std::initializer_list<const char*> kLayers = {"layer_create",    "layer_tilemap_create",
                                                    "tilemap_set",     "tilemap_clear",
                                                    "tile_set_mirror", "tile_set_rotate"};
const int32_t kLayerSlots[] = {kVar_tl_base, kVar_tl_up,    kVar_tl_down,
                               kVar_tl_left, kVar_tl_right, kVar_tl_scenery};

class Autotiler : public WorldRun {
  protected:
    void SetUp() override {
        WorldRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::string m = Unregistered(kLayers); !m.empty()) GTEST_SKIP() << "unregistered: " << m;
        Goto(kRoom_rmSpare); // 320 x 180, empty
        CInstance* grid = Make(kObject_oTileGrid);
        Perform(grid, ev_other, ev_room_start); // 41 x 16 columns, 12 x 16 rows
        SetGlobal(kVar_tile_xp, 0);
        SetGlobal(kVar_tile_yp, 0);
        tiler = Make(kObject_oTilesetter, 0, 0, -100);
        SetVar(tiler, kVar_ts, Builtin("asset_get_index", {"tsPlain"}));
        SetVar(tiler, kVar_block, kObject_oBlock);
    }
    static void Put(int x, int y, int32_t object) {
        Builtin("ds_grid_set", {Global(kVar_tile_grid), x, y, object});
    }
    void Repaint() { Perform(tiler, ev_other, 10); }
    int64_t Tile(int32_t layer_slot, int x, int y) {
        const double map =
            Builtin("ds_map_find_value", {Var(tiler, kVar_tl_map), Var(tiler, layer_slot)}).real();
        return Builtin("tilemap_get", {map, x, y}).i64();
    }
    // Every non-empty cell of a layer inside the painted window, as
    // (x, y, data).
    std::vector<std::tuple<int, int, int64_t>> Painted(int32_t layer_slot) {
        std::vector<std::tuple<int, int, int64_t>> out;
        for (int x = 0; x <= 22; ++x)
            for (int y = 0; y <= 13; ++y)
                // Cells past the map's edge answer -1 (no cell), not a tile.
                if (const int64_t t = Tile(layer_slot, x, y); t != 0 && t != -1) out.emplace_back(x, y, t);
        return out;
    }
    // What the free cell (fx, fy) shows beside a block cell on side `side`
    // (0 left, 1 right, 2 down, 3 up): its own draws decide.
    int64_t Decoration(int fx, int fy, int side) {
        static const double kChoices[4][4] = {{0, 4, 8, 12}, {0, 4, 8, 12}, {0, 13, 14, 15}, {0, 1, 2, 3}};
        CInstance* self = Instance_GlobalSelf();
        const double* c = kChoices[side];
        const int64_t a = Call(zal_Script_pos_choose, self, {fx, fy, c[0], c[1], c[2], c[3]}).i64();
        const int64_t b =
            Call(zal_Script_pos_choose, self, {fx, fy, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}).i64();
        if (a == 0 || b != side) return 0;
        return side == 0 ? a | kMirror : a;
    }
    CInstance* tiler = nullptr;
};

TEST_F(Autotiler, ALoneCellGetsAFillAndFourTurnedEdgePieces) {
    Put(10, 5, kObject_oBlock);
    Repaint();
    const int64_t fill = Tile(kVar_tl_base, 10, 5);
    EXPECT_TRUE(fill == 5 || fill == 6 || fill == 9 || fill == 10) << fill;
    EXPECT_EQ(Painted(kVar_tl_base).size(), 1u);
    // The edge piece is chosen by the block cell's draw, so it is 7 exactly
    // when the fill is 5 or 9.
    const int64_t edge = (fill == 5 || fill == 9) ? 7 : 11;
    const struct {
        int32_t layer;
        int x, y;
        int64_t data;
        int side;
    } edges[] = {
        {kVar_tl_left, 9, 5, edge | kMirror, 0},
        {kVar_tl_right, 11, 5, edge, 1},
        {kVar_tl_down, 10, 6, edge | kRotate, 2},
        {kVar_tl_up, 10, 4, edge | kRotate | kMirror, 3},
    };
    std::vector<std::tuple<int, int, int64_t>> decorations;
    for (const auto& e : edges) {
        EXPECT_EQ(Painted(e.layer), (std::vector<std::tuple<int, int, int64_t>>{{e.x, e.y, e.data}}))
            << e.side;
        if (const int64_t d = Decoration(e.x, e.y, e.side); d != 0) decorations.emplace_back(e.x, e.y, d);
    }
    std::sort(decorations.begin(), decorations.end());
    EXPECT_EQ(Painted(kVar_tl_scenery), decorations);
    // The layers and their depths: fill behind decorations behind edges.
    const double depths[] = {-98, -100, -100, -100, -100, -99};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Builtin("layer_get_depth", {Var(tiler, kLayerSlots[k])}).real(), depths[k]) << k;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Autotiler, ARunHasEdgesOnlyAtItsEndsAndTheGridsBordersStayBare) {
    for (int x = 3; x <= 6; ++x)
        Put(x, 8, kObject_oBlock);
    Put(0, 0, kObject_oBlock);      // the room's corner: nothing left of or above it
    Put(12, 3, kObject_oBlock);     // beside the start cell of a hazard's descendant
    Put(13, 3, kObject_oSlimey);    //
    Put(12, 4, kObject_oHazard);    // and above oHazard itself
    Put(12, 2, kObject_oSnowBlock); // another kind counts as free
    Repaint();
    auto cells = [](const std::vector<std::tuple<int, int, int64_t>>& painted) {
        std::vector<std::pair<int, int>> out;
        for (const auto& [x, y, data] : painted)
            out.emplace_back(x, y);
        return out;
    };
    using Cells = std::vector<std::pair<int, int>>;
    EXPECT_EQ(cells(Painted(kVar_tl_left)), (Cells{{2, 8}, {11, 3}}));
    EXPECT_EQ(cells(Painted(kVar_tl_right)), (Cells{{1, 0}, {7, 8}, {13, 3}}));
    EXPECT_EQ(cells(Painted(kVar_tl_up)), (Cells{{3, 7}, {4, 7}, {5, 7}, {6, 7}, {12, 2}}));
    EXPECT_EQ(cells(Painted(kVar_tl_down)), (Cells{{0, 1}, {3, 9}, {4, 9}, {5, 9}, {6, 9}, {12, 4}}));
    for (const auto& [x, y, data] : Painted(kVar_tl_scenery))
        EXPECT_FALSE(x == 13 && y == 3) << "a decoration on a hazard's start cell";
    EXPECT_EQ(Tile(kVar_tl_scenery, 12, 4), Decoration(12, 4, 2));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The same screen painted twice gives the same tiles; a repaint of the next
// screen keeps only the tiles inside its window; the tilemaps' map goes at
// room end.
TEST_F(Autotiler, RepaintsAreIdenticalAndFollowTheScreen) {
    for (int x = 0; x < 40; x += 3)
        for (int y = 2; y < 12; y += 4)
            Put(x, y, kObject_oBlock);
    Repaint();
    std::vector<std::vector<std::tuple<int, int, int64_t>>> first;
    for (int32_t slot : kLayerSlots)
        first.push_back(Painted(slot));
    Builtin("random_set_seed", {12345});
    Repaint();
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Painted(kLayerSlots[k]), first[k]) << k;
    SetGlobal(kVar_tile_xp, 320);
    Repaint();
    EXPECT_EQ(Tile(kVar_tl_base, 0, 2), 0) << "left of the new window";
    EXPECT_EQ(Tile(kVar_tl_base, 21, 2), std::get<2>(first[0][7])) << "inside both windows";
    const double map = Var(tiler, kVar_tl_map).real();
    Goto(kRoom_rmTitle);
    ClearActors();
    EXPECT_FALSE(Builtin("ds_exists", {map, 1}).truth());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
