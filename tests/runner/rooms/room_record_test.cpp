// Room resources from the game data: the ROOM chunk as datapack writes it and
// the engine reads it back, the record's edge cases, and damaged chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

#include "engine/core/object/code.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/runner/support/room_test_support.h"
#include "tests/support/scoped_hooks.h"
#include "tools/datapack/manifest.h"

namespace df = data_format;

namespace {

// Every test starts and ends with empty room and code tables, because both are global and
// Code_TableCount and the room indexes are checked as absolute numbers. A test either loads a
// whole description with Load, or writes words into the loaded bytes through image and reads a
// record or the chunk again.
class RoomRecordTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        m_installation = std::make_unique<RoomInstallation>();
        Room_FreeTables();
        Code_Shutdown();
    }
    void TearDown() override {
        // The tables are freed while the installation made in SetUp still stands, and the base
        // fixture goes last, so tear-down runs in the reverse order of set-up.
        Room_FreeTables();
        Code_Shutdown();
        m_installation.reset();
        GameDataTest::TearDown();
    }
    std::unique_ptr<RoomInstallation> m_installation;

    // A game of two rooms, each placing two instances with creation and
    // pre-create code; the first also has backgrounds, views and tiles.
    static datapack::GameDescription TwoRoomGame() {
        datapack::GameDescription game = MinimalGame();
        // The rooms below name code ids 0 to 5, so these entries must exist for the ids to resolve
        // when the game is loaded.
        for (int i = 0; i < 6; ++i)
            game.code.push_back(datapack::CodeEntry{"code" + std::to_string(i), {}, 0, 0});
        game.objects.push_back(datapack::Object{});
        game.objects.back().name = "oThing";
        datapack::Room& a = game.rooms[0];
        a.name = "rmA";
        a.caption = "Caption A";
        a.width = 800;
        a.height = 600;
        a.speed = 45;
        a.persistent = true;
        a.colour = 0x123456;
        a.show_colour = false;
        a.creation_code = 0;
        // The flag for the display buffer is left out on purpose of the set: its bit works the
        // other way round, so the room is expected to read back with clear_display_buffer at 1.
        a.flags = df::room::kFlagViewsEnabled | df::room::kFlagClearViewBackground;
        a.backgrounds[1] = {true, true, 3, 10, 20, false, true, -2, 4, false};
        a.views[2].visible = true;
        a.views[2].x = 5;
        a.views[2].port_width = 320;
        a.views[2].object = 0;
        // The fifth and sixth values are the creation and pre-create code ids. The second instance
        // has object -1 and creation code -1, yet it still takes its two places in the room code
        // table.
        a.instances = {{1, 2, 0, 100001, 1, 2, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, 0.0f},
                       {3, 4, -1, 100002, -1, 3, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, 0.0f}};
        a.tiles = {{16, 32, 3, 0, 16, 16, 8, 1000, 10000001, 2.0f, 1.0f, 0x80FF0000}};
        game.rooms.push_back(datapack::Room{});
        datapack::Room& b = game.rooms[1];
        b.name = "rmB";
        // Code id 4 is used twice in this room, as the first instance's creation code and the
        // second one's pre-create code, so the table must keep one entry per use and not one per
        // code id.
        b.instances = {{0, 0, 0, 100003, 4, -1, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, 0.0f},
                       {0, 0, 0, 100004, 5, 4, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, 0.0f}};
        return game;
    }

    // The chunk body starts with the room count, followed by one 4-byte record offset per room, so
    // room 1's offset lies at body + 8. It reads the current image, which must therefore be loaded
    // first.
    uint32_t RoomRecord(int index) {
        const uint32_t body = FindChunk(file, df::kTagROOM);
        return image.U32(body + 4 + 4 * uint32_t(index));
    }
};

TEST_F(RoomRecordTest, WrittenRoomsReadBackField_by_field) {
    ASSERT_TRUE(Load(TwoRoomGame()));
    ASSERT_EQ(Room_Number(), 2);
    EXPECT_EQ(Room_Find("rmB"), 1);
    // Names are matched with their case, so "rmb" does not find "rmB".
    EXPECT_EQ(Room_Find("rmb"), -1);
    EXPECT_STREQ(Room_Name(0), "rmA");
    // Index 2 is one past the last room; the name lookup answers with a placeholder string, not a
    // null pointer.
    EXPECT_STREQ(Room_Name(2), "<undefined>");

    const CRoom* a = Room_Data(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->caption, nullptr);
    EXPECT_EQ(*a->caption, "Caption A");
    EXPECT_EQ(a->width, 800);
    EXPECT_EQ(a->height, 600);
    EXPECT_EQ(a->speed, 45);
    EXPECT_EQ(a->persistent, 1);
    EXPECT_EQ(a->colour, 0x123456u);
    EXPECT_EQ(a->show_colour, 0);
    ASSERT_NE(a->creation_code_name, nullptr);
    ASSERT_NE(a->creation_code, nullptr);
    // The record stores only a code id; loading resolves it to the code entry, whose index is that
    // id again.
    EXPECT_EQ(a->creation_code->index, 0);
    EXPECT_EQ(a->views_enabled, 1);
    EXPECT_EQ(a->clear_view_background, 1);
    EXPECT_EQ(a->clear_display_buffer, 1);

    const RoomBackgroundSlot& bg = a->backgrounds[1];
    EXPECT_EQ(bg.visible, 1);
    EXPECT_EQ(bg.foreground, 1);
    EXPECT_EQ(bg.index, 3);
    EXPECT_EQ(bg.x, 10.0f);
    EXPECT_EQ(bg.y, 20.0f);
    EXPECT_EQ(bg.htiled, 0);
    EXPECT_EQ(bg.vtiled, 1);
    EXPECT_EQ(bg.hspeed, -2.0f);
    EXPECT_EQ(bg.vspeed, 4.0f);
    EXPECT_EQ(bg.xscale, 1.0f);
    EXPECT_EQ(a->backgrounds[0].index, -1);

    const RoomView& v = a->views[2];
    EXPECT_EQ(v.visible, 1);
    EXPECT_EQ(v.xview, 5.0f);
    // TwoRoomGame does not set this width, the border or the speed of the view, so these checks
    // cover the description's own defaults making the trip through the file.
    EXPECT_EQ(v.wview, 640.0f);
    EXPECT_EQ(v.wport, 320);
    EXPECT_EQ(v.hborder, 32);
    EXPECT_EQ(v.hspeed, -1);
    EXPECT_EQ(v.object, 0);
    EXPECT_EQ(v.surface_id, -1);

    ASSERT_NE(a->tile_records, nullptr);
    ASSERT_EQ(a->tile_records->Count(), 1);
    const RoomTileRecord& t = *a->tile_records->records[0];
    EXPECT_EQ(t.x, 16);
    EXPECT_EQ(t.background, 3);
    EXPECT_EQ(t.depth, 1000);
    EXPECT_EQ(t.id, 10000001);
    EXPECT_EQ(t.xscale, 2.0f);
    EXPECT_EQ(t.colour, 0x80FF0000u);
    EXPECT_TRUE(a->tiles.empty()); // made only when a running copy is built

    // The room code table: two entries per instance record, creation code
    // first, in room and record order; code id -1 gives an empty entry.
    ASSERT_EQ(Code_TableCount(), 8);
    // An instance at position n over both rooms owns entries 2n and 2n + 1, so four instances give
    // eight. The second one of rmA (n = 1) has ids -1 and 3 at entries 2 and 3; code 4 appears at
    // entries 4 and 7.
    const std::vector<int32_t> expected_ids = {1, 2, -1, 3, 4, -1, 5, 4};
    // The counter is not reset between rooms, because the second room's entries follow directly on
    // the first's.
    int32_t entry = 0;
    for (int room = 0; room < 2; ++room) {
        ASSERT_NE(Room_Data(room)->instance_records, nullptr);
        for (const RoomInstanceRecord* r : Room_Data(room)->instance_records->records) {
            // After loading, these fields hold positions in the room code table, no longer code
            // ids: the second instance of rmA was written with creation code -1 and reads back 2.
            EXPECT_EQ(r->creation_code, entry);
            EXPECT_EQ(r->pre_create_code, entry + 1);
            entry += 2;
        }
    }
    for (int32_t i = 0; i < 8; ++i) {
        CCode* code = Code_GetEntry(i);
        if (expected_ids[size_t(i)] == -1) {
            EXPECT_EQ(code, nullptr) << i;
        } else {
            ASSERT_NE(code, nullptr) << i;
            EXPECT_EQ(code->index, expected_ids[size_t(i)]) << i;
        }
    }
}

TEST_F(RoomRecordTest, ManifestRoomStatementsReachTheRoom) {
    const char* text = R"(object oThing
end
room rmA
    size 320 240
    show_colour 0
    background 2 0 8 9 visible stretch speed=1,-1
    view 1 0 0 160 120 0 0 320 240
    instance oThing 4 5 creation_code pre_create_code
    tile 0 16 0 16 16 32 48 -10 1.5 0.5 0x40FFFFFF
    physics 0 9.8 0.05
end
)";
    datapack::GameDescription game;
    std::string error;
    ASSERT_TRUE(datapack::Manifest_Parse(text, "m.txt", &game, &error)) << error;
    game.header.game_name = "m";
    ASSERT_TRUE(Load(game, &error)) << error;
    const CRoom* r = Room_Data(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 320);
    EXPECT_EQ(r->show_colour, 0);
    EXPECT_EQ(r->backgrounds[2].visible, 1);
    EXPECT_EQ(r->backgrounds[2].hspeed, 1.0f);
    EXPECT_EQ(r->backgrounds[2].vspeed, -1.0f);
    EXPECT_EQ(r->views[1].visible, 1);
    EXPECT_EQ(r->views[1].wview, 160.0f);
    // The text has no statement of its own for enabling views, yet the room must come out with
    // them enabled.
    EXPECT_EQ(r->views_enabled, 1);
    ASSERT_NE(r->instance_records, nullptr);
    ASSERT_EQ(r->instance_records->Count(), 1);
    // The manifest gives the two code keywords without a name; the row's name is built from the
    // room's name and the instance's position in it, here 0.
    EXPECT_EQ(Code_GetEntry(r->instance_records->records[0]->creation_code)->name,
              datapack::CodeRow_InstanceCreation("rmA", 0));
    EXPECT_EQ(Code_GetEntry(r->instance_records->records[0]->pre_create_code)->name,
              datapack::CodeRow_InstancePreCreation("rmA", 0));
    ASSERT_NE(r->tile_records, nullptr);
    const RoomTileRecord& t = *r->tile_records->records[0];
    EXPECT_EQ(t.depth, -10);
    EXPECT_EQ(t.yscale, 0.5f);
    EXPECT_EQ(t.colour, 0x40FFFFFFu);
    EXPECT_TRUE(r->physics_enabled);
    // The text says 9.8, but the room keeps gravity as a whole number with the fraction cut off.
    EXPECT_EQ(r->gravity_y, 9);
    EXPECT_EQ(g_LastTileId, t.id); // the header's last tile id follows the placed tiles
}

// Edge cases of one record, read again with the header's data version and
// the record's words changed in place.
TEST_F(RoomRecordTest, FlagsPhysicsAndStretchedBackgrounds) {
    // Stand-ins only: a world left installed by an earlier run of the whole
    // engine would make real worlds that nothing frees.
    ScopedHooks kept(g_RoomPhysicsHooks);
    g_RoomPhysicsHooks = RoomPhysicsHooks{};
    datapack::GameDescription game = MinimalGame();
    game.rooms[0].physics = true;
    game.rooms[0].gravity_x = -1.5f;
    game.rooms[0].gravity_y = 9.8f;
    game.rooms[0].pixels_to_metres = 0.25f;
    game.rooms[0].width = 480;
    game.rooms[0].backgrounds[0].index = 0;
    game.rooms[0].backgrounds[0].stretch = true;
    ASSERT_TRUE(Load(game));
    const uint32_t at = RoomRecord(0);

    // The hook lambdas capture nothing, so whatever they share with the test has to be static. The
    // address of fake_world serves only as a non-null handle.
    static int fake_world = 0;
    static float gravity_seen[2] = {0, 0};
    g_RoomPhysicsHooks.create_world = [](float, int32_t) {
        return reinterpret_cast<CPhysicsWorld*>(&fake_world);
    };
    g_RoomPhysicsHooks.set_gravity = [](CPhysicsWorld*, float x, float y) {
        gravity_seen[0] = x;
        gravity_seen[1] = y;
    };
    // The handle points at a static int, so destroying the world must not free anything.
    g_RoomPhysicsHooks.destroy_world = [](CPhysicsWorld*) {};

    struct Case {
        uint32_t flags;
        bool views, clear_view, clear_display;
    };
    // Flags 0 leave only the display clear on, 7 turns both view flags on and the display clear
    // off, and 4 alone turns just the display clear off.
    for (const Case& c :
         {Case{0, false, false, true}, Case{7, true, true, false}, Case{4, false, false, false}}) {
        // The record version sits in the upper 16 bits of the same word, so it has to be written
        // back together with the flags.
        image.PutU32(at + df::room::kFlags, (uint32_t(df::kRoomRecordVersion) << 16) | c.flags);
        CRoom room;
        ASSERT_TRUE(room.ReadRecord(image, at, nullptr));
        EXPECT_EQ(room.views_enabled != 0, c.views) << c.flags;
        EXPECT_EQ(room.clear_view_background != 0, c.clear_view) << c.flags;
        EXPECT_EQ(room.clear_display_buffer != 0, c.clear_display) << c.flags;
    }

    // Data version 6: gravity truncated towards zero, in the room and the world.
    g_GameDataVersion = 6;
    {
        CRoom room;
        ASSERT_TRUE(room.ReadRecord(image, at, nullptr));
        EXPECT_TRUE(room.physics_enabled);
        // Cutting towards zero turns -1.5 into -1, where rounding down would give -2.
        EXPECT_EQ(room.gravity_x, -1);
        EXPECT_EQ(room.gravity_y, 9);
        EXPECT_EQ(room.pixels_to_metres, 0.25f);
        EXPECT_NE(room.physics_world, nullptr);
        EXPECT_EQ(gravity_seen[0], -1.0f);
        EXPECT_EQ(gravity_seen[1], 9.0f);
    }
    // Data version 5: the physics fields are not read.
    g_GameDataVersion = 5;
    {
        CRoom room;
        ASSERT_TRUE(room.ReadRecord(image, at, nullptr));
        EXPECT_FALSE(room.physics_enabled);
        // The record still holds 9.8 here; only the data version decides that it is ignored, and
        // no world is made although the hook is installed.
        EXPECT_EQ(room.gravity_y, 0);
        EXPECT_EQ(room.physics_world, nullptr);
    }

    // A stretched background scales each axis whose size is above 0.
    static BackgroundInfo size;
    // It is static so that the describe hook sees the new width and height set in each round of
    // the loop below.
    static int fake_background = 0;
    g_BackgroundContentHooks.create_empty = [] { return reinterpret_cast<CBackground*>(&fake_background); };
    g_BackgroundContentHooks.describe = [](const CBackground*, BackgroundInfo* info) {
        *info = size;
        return true;
    };
    // The room's background slot names index 0, so the fake has to land exactly there.
    ASSERT_EQ(Background_AddEmpty(), 0);
    // The scale is the room's size divided by the background's: 480 / 160 gives 3 across and 480 /
    // 240 gives 2 down. An axis of size 0 keeps scale 1, which also avoids a division by zero.
    for (auto [w, h, xscale, yscale] : {std::tuple{0, 240, 1.0f, 2.0f}, std::tuple{160, 0, 3.0f, 1.0f}}) {
        size.width = w;
        size.height = h;
        CRoom room;
        ASSERT_TRUE(room.ReadRecord(image, at, nullptr));
        EXPECT_EQ(room.backgrounds[0].xscale, xscale) << w;
        EXPECT_EQ(room.backgrounds[0].yscale, yscale) << w;
    }
    g_BackgroundContentHooks = {};
    Background_Init();
}

TEST_F(RoomRecordTest, EmptySlotsAndAnEmptyInstanceList) {
    datapack::GameDescription game = MinimalGame();
    game.rooms.push_back(game.rooms[0]);
    game.rooms[1].name = "rmSecond";
    file = WriteGame(game);
    image = DataImage{file.data(), file.size()};
    const uint32_t body = FindChunk(file, df::kTagROOM);
    // The image is a view of the file's bytes, so this write changes what LoadBytes reads next.
    image.PutU32(body + 4, 0); // slot 0 empty
    ASSERT_TRUE(LoadBytes());
    // The empty slot still counts in Room_Number, and later rooms keep their indexes; only
    // Room_CountExisting leaves it out.
    EXPECT_EQ(Room_Number(), 2);
    EXPECT_FALSE(Room_Exists(0));
    EXPECT_STREQ(Room_Name(0), "<undefined>");
    EXPECT_EQ(Room_CountExisting(), 1);
    EXPECT_EQ(Room_Find("rmOnly"), -1);
    EXPECT_EQ(Room_Find("rmSecond"), 1);
    // No records: no list, and the record's instance-list offset is cleared.
    EXPECT_EQ(Room_Data(1)->instance_records, nullptr);
    EXPECT_EQ(image.U32(RoomRecord(1) + df::room::kInstances), 0u);
}

// Every offset and count of the chunk is checked: a damaged record ends the
// load with a message naming the chunk, never a read outside the file.
TEST_F(RoomRecordTest, DamagedChunksAreRefused) {
    const std::vector<uint8_t> good = WriteGame(TwoRoomGame());
    const uint32_t body = FindChunk(good, df::kTagROOM);
    // The bytes are taken by value because loading may write into its image, as it does when it
    // clears the offset of an empty instance list; the caller's copy stays unchanged between
    // attempts.
    auto load_room_chunk = [&](std::vector<uint8_t> bytes, uint32_t length, std::string* error) {
        DataImage damaged{bytes.data(), bytes.size()};
        const Chunk chunk{df::kTagROOM, body, length};
        error->clear();
        const bool ok = Room_Load(damaged, chunk, error);
        // Freed after a refused load as well, so rooms read before the damage was met do not carry
        // over into the next attempt.
        Room_FreeTables();
        return ok;
    };
    uint32_t length = 0;
    FindChunk(good, df::kTagROOM, &length);
    std::string error;
    // The undamaged chunk must load first, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(load_room_chunk(good, length, &error)) << error;

    // Cut short anywhere: the chunk and everything it points at end there.
    for (size_t cut = body; cut < good.size(); cut += 3) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        // A cut 3 bytes into the body leaves a chunk of length 3; a cut behind the chunk keeps its
        // full length and only takes away file data after it.
        const uint32_t kept = uint32_t(std::min<size_t>(length, cut - body));
        // A load may succeed when the cut removes nothing the rooms need, so only refusals have
        // their message checked.
        if (load_room_chunk(bytes, kept, &error)) continue;
        EXPECT_EQ(error.rfind("ROOM: ", 0), 0u) << cut << ": " << error;
    }

    DataImage view{const_cast<uint8_t*>(good.data()), good.size()};
    const uint32_t record = view.U32(body + 4);
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const uint32_t instances = view.U32(record + df::room::kInstances);
    const uint32_t tiles = view.U32(record + df::room::kTiles);
    // The counts are chosen around 32-bit overflow: 0x40000000 entries of 4 bytes wrap to 0, and
    // 0x3FFFFFFF entries plus the count word do the same. The offsets point at the file's end,
    // past it, so close before it that the data does not fit, or off a word boundary.
    for (const Damage& d : {
             Damage{"room count", body, 0x40000000},
             Damage{"room offset", body + 4, uint32_t(good.size())},
             Damage{"misaligned record", body + 4, record + 1},
             Damage{"name", record + df::room::kName, 0},
             Damage{"caption", record + df::room::kCaption, uint32_t(good.size()) + 8},
             Damage{"view list", record + df::room::kViews, uint32_t(good.size()) - 2},
             Damage{"instance count", instances, 0x3FFFFFFF},
             Damage{"instance entry", instances + 4, uint32_t(good.size()) - 20},
             Damage{"tile entry", tiles + 4, 2},
         }) {
        // Each case damages a fresh copy, so exactly one word differs from the good file.
        std::vector<uint8_t> bytes = good;
        DataImage damaged{bytes.data(), bytes.size()};
        damaged.PutU32(d.at, d.value);
        EXPECT_FALSE(load_room_chunk(bytes, length, &error)) << d.what;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test, and an empty message fails it.
        EXPECT_EQ(error.rfind("ROOM: ", 0), 0u) << d.what << ": " << error;
    }
}

} // namespace
