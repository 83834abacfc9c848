// The room table and order, record editing, the game-speed clock and the
// per-step animation arithmetic of layer elements.
#include <gtest/gtest.h>

#include "engine/runner/base/game_speed.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/fake_clock.h"

namespace {

class RoomTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Room_FreeTables();
        m_lastInstance = g_LastInstanceId;
        m_lastTile = g_LastTileId;
    }
    void TearDown() override {
        Room_FreeTables();
        g_LastInstanceId = m_lastInstance;
        g_LastTileId = m_lastTile;
    }

  private:
    int32_t m_lastInstance = 0, m_lastTile = 0;
};

TEST_F(RoomTableTest, NextAndPreviousFollowTheOrder) {
    g_RoomOrder = {3, 1, 2};
    struct Case {
        int32_t room, next, previous;
    };
    for (const Case& c : {Case{3, 1, -1}, Case{1, 2, 3}, Case{2, -1, 1}, Case{5, -1, -1}}) {
        EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
        EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
    }
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 2);
}

TEST_F(RoomTableTest, AddedRoomsAreNamedByIndexAndStayOutOfTheOrder) {
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_EQ(Room_Add(), i);
    g_RoomOrder = {0, 9};
    EXPECT_EQ(Room_Add(), 10);
    EXPECT_STREQ(Room_Name(10), "__newroom10");
    EXPECT_EQ(Room_Find("__newroom10"), 10);
    EXPECT_EQ(Room_Next(10), -1);
    EXPECT_EQ(Room_Number(), 11);
    // A new room has a private record of speed 30 and an empty tile list.
    const CRoom* added = Room_Data(10);
    ASSERT_NE(added->source_record, nullptr);
    EXPECT_EQ(added->source_record, added->record_base);
    ASSERT_NE(added->tile_records, nullptr);
    EXPECT_EQ(added->tile_records->Count(), 0);
    EXPECT_EQ(added->instance_records, nullptr);

    for (int32_t missing : {-1, 11, 400}) {
        EXPECT_EQ(Room_Duplicate(missing), -1);
        EXPECT_FALSE(Room_Assign(0, missing));
        EXPECT_FALSE(Room_Assign(missing, 0));
    }
    EXPECT_EQ(Room_Number(), 11);
}

TEST_F(RoomTableTest, RecordEditingAppendsPrivateCopies) {
    CRoom* r = Room_Data(Room_Add());
    g_LastInstanceId = 100010;
    EXPECT_EQ(r->AddInstanceRecord(10.9f, -3.7f, 4), 100011);
    const RoomInstanceRecord* first = r->instance_records->records[0];
    EXPECT_EQ(first->x, 10);
    EXPECT_EQ(first->y, -3);
    EXPECT_EQ(first->object_index, 4);
    EXPECT_EQ(first->creation_code, -1);
    EXPECT_EQ(first->colour, 0xFFFFFFFFu);
    EXPECT_EQ(r->AddInstanceRecord(0, 0, 5), 100012);
    // The list was rebuilt: the first record is a new copy with the same values.
    ASSERT_EQ(r->instance_records->Count(), 2);
    EXPECT_EQ(r->instance_records->records[0]->x, 10);

    g_LastTileId = 7;
    EXPECT_EQ(r->AddTileRecord(1, 2, 3, 4, 5, 6, 7, 8, 1.0f, 1.0f, 0xFFFFFFFF), 8);
    EXPECT_EQ(r->tile_records->records[0]->depth, 8);
    r->ClearTileRecords();
    ASSERT_NE(r->tile_records, nullptr);
    EXPECT_EQ(r->tile_records->Count(), 0);
}

TEST(GameSpeedTest, ASetRateAdvancesByWholeMicroseconds) {
    FakeClock clock(5000);
    GameSpeed_SetFPS(60);
    const int64_t start = g_GameSpeed.last_time;
    EXPECT_EQ(start, 5000);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(12345 * (i + 1)); // the real clock does not matter
        GameSpeed_Tick();
    }
    EXPECT_EQ(g_GameSpeed.last_time - start, 3 * 16666);
    EXPECT_EQ(g_GameSpeed.last_frame_time, 16666);
    EXPECT_EQ(GameSpeed_GetFPS(), 60.0);
}

TEST(GameSpeedTest, WithoutARateTheRealClockIsFollowed) {
    FakeClock clock(1000000);
    GameSpeed_SetFPS(0);
    EXPECT_EQ(g_GameSpeed.last_time, 0);
    EXPECT_EQ(GameSpeed_GetFPS(), 30.0);
    GameSpeed_Tick(); // the first tick measures from 0
    clock.Advance(20000);
    GameSpeed_Tick();
    EXPECT_EQ(GameSpeed_GetFPS(), 50.0);
    GameSpeed_SetFPS(60);
}

TEST(LayerAnimationTest, ElementFramesAdvanceAndWrapOnce) {
    // Speed 15 frames per second at 60 fps: a quarter frame per step.
    float index = 0;
    for (int step = 0; step < 15; ++step)
        index = Room_AdvanceElementFrame(index, 15, 0, 60, 4);
    EXPECT_FLOAT_EQ(index, 3.75f);
    EXPECT_EQ(Room_AdvanceElementFrame(index, 15, 0, 60, 4), 0.0f);

    struct Case {
        float index, speed;
        int32_t type;
        double fps;
        int32_t frames;
        float expected;
    };
    for (const Case& c : {Case{1, 2, 1, 60, 4, 3},        // frames per step
                          Case{3, 2, 1, 60, 4, 1},        // wraps past the end
                          Case{0.5f, -1, 1, 60, 4, 3.5f}, // wraps below 0
                          Case{2, 30, 0, 0, 4, 2},        // no rate: no advance
                          Case{1, -9, 1, 60, 4, -4}}) {   // wrapped once only
        EXPECT_FLOAT_EQ(Room_AdvanceElementFrame(c.index, c.speed, c.type, c.fps, c.frames), c.expected)
            << c.index << " " << c.speed;
    }
    // Tilemaps: 10 frames per second at 60 fps, 4 animation frames.
    EXPECT_NEAR(Room_AdvanceTilemapFrame(3.9f, 100000, 4, 60), 0.0667f, 1e-4);
    EXPECT_NEAR(Room_AdvanceTilemapFrame(0, 100000, 4, 60), 1.0f / 6.0f, 1e-6);
}

} // namespace
