// The running tiles of a room: half-open rectangles, the nearest-centre
// search, ids and the tile cache, and the depth operations.
#include <gtest/gtest.h>

#include "engine/runner/data/room_order.h"
#include "engine/runner/rooms/room.h"

namespace {

RoomTile Tile(float x, float y, int32_t w, int32_t h, float depth, float xscale = 1, float yscale = 1) {
    RoomTile t;
    t.x = x;
    t.y = y;
    t.width = w;
    t.height = h;
    t.depth = depth;
    t.xscale = xscale;
    t.yscale = yscale;
    return t;
}

class RoomTilesTest : public ::testing::Test {
  protected:
    void SetUp() override { m_lastTile = g_LastTileId; }
    void TearDown() override { g_LastTileId = m_lastTile; }
    CRoom room;

  private:
    int32_t m_lastTile = 0;
};

TEST_F(RoomTilesTest, PointsOnTheFarEdgesLieOutside) {
    struct Case {
        float x, y;
        bool inside;
    };
    // A 16 x 8 tile at (10, 20), and one mirrored leftwards from x 100.
    for (const Case& c : {Case{10, 20, true}, Case{25.9f, 27.9f, true}, Case{26, 24, false},
                          Case{12, 28, false}, Case{9.9f, 24, false}}) {
        room.tiles.clear();
        room.AddTile(Tile(10, 20, 16, 8, 5));
        room.DeleteTilesAt(5, c.x, c.y);
        EXPECT_EQ(room.TileCount(), c.inside ? 0 : 1) << c.x << "," << c.y;
    }
    room.tiles.clear();
    room.AddTile(Tile(100, 0, 16, 16, 5, -1, 1)); // covers 84 <= x < 100
    EXPECT_EQ(room.FindTileAt(5, 100, 4), -1);
    EXPECT_EQ(room.FindTileAt(5, 84, 4), 0);
    EXPECT_EQ(room.FindTileAt(4, 90, 4), -1); // depths compare exactly
}

TEST_F(RoomTilesTest, FindTileAtPrefersTheNearestCentreThenTheEarlier) {
    room.AddTile(Tile(0, 0, 20, 20, 1)); // centre (10, 10)
    room.AddTile(Tile(4, 4, 12, 12, 1)); // centre (10, 10): a tie
    room.AddTile(Tile(0, 0, 10, 10, 2)); // other depth
    EXPECT_EQ(room.FindTileAt(1, 8, 8), 0);
    room.AddTile(Tile(6, 6, 4, 4, 1)); // centre (8, 8): nearer
    EXPECT_EQ(room.FindTileAt(1, 8, 8), 3);
}

TEST_F(RoomTilesTest, IdsCacheAndDepthOperations) {
    g_LastTileId = 10000000;
    room.AddTile(Tile(0, 0, 8, 8, 3));
    room.AddTile(Tile(8, 0, 8, 8, 7));
    room.AddTile(Tile(16, 0, 8, 8, 3));
    EXPECT_EQ(room.tiles[2].id, 10000003);
    EXPECT_EQ(room.tile_cache, 2);
    EXPECT_EQ(room.FindTile(10000001), 0);
    EXPECT_EQ(room.tile_cache, 0);
    EXPECT_EQ(room.FindTile(42), -1);

    room.ShiftTilesAtDepth(3, 1, 2);
    EXPECT_EQ(room.tiles[2].x, 17.0f);
    EXPECT_EQ(room.tiles[1].x, 8.0f);
    room.HideTilesAtDepth(3);
    EXPECT_FALSE(room.tiles[0].visible);
    EXPECT_TRUE(room.tiles[1].visible);

    // Decreasing depth, equal depths in their previous order.
    room.SortTiles();
    EXPECT_EQ(room.tiles[0].id, 10000002);
    EXPECT_EQ(room.tiles[1].id, 10000001);
    EXPECT_EQ(room.tiles[2].id, 10000003);

    room.DeleteTile(0);
    EXPECT_EQ(room.FindTile(10000003), 1); // later tiles moved down
    room.DeleteTile(5);                    // outside: nothing
    room.SetTileDepth(3, 9);
    room.DeleteTilesAtDepth(9);
    EXPECT_EQ(room.TileCount(), 0);
    EXPECT_EQ(room.FindTile(10000003), -1);
}

} // namespace
