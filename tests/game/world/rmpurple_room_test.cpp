// The Twilight Garden (rmPurple) on the built data file: its map arrives as
// merged blocks covering exactly the cells of the room file, the forty
// instances with creation code stand where the design puts them (their
// positions are part of the present keys and of the route) and carry their
// values once the room runs, and the heroine resumed at any checkpoint
// stands on its floor.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/runner/rooms/room.h"
#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::WorldRun;

constexpr int kCols = 80, kPurpleRows = 45, kCell = 16;

// The map rows of the room file as written.
std::vector<std::string> MapRows() {
    std::ifstream in(std::string(ZR_SOURCE_DIR) + "/content/rooms/rmPurple.room");
    std::vector<std::string> rows;
    std::string line;
    bool map = false;
    while (std::getline(in, line)) {
        if (line == "map")
            map = true;
        else if (map && line == "end")
            break;
        else if (map)
            rows.push_back(line.substr(line.find('|') + 1, kCols));
    }
    return rows;
}

std::vector<const RoomInstanceRecord*> Records() {
    std::vector<const RoomInstanceRecord*> out;
    const CRoom* room = Room_Data(kRoom_rmPurple);
    if (room != nullptr && room->instance_records)
        for (const RoomInstanceRecord* r : room->instance_records->records)
            out.push_back(r);
    return out;
}

class PurpleRoom : public WorldRun {
  protected:
    // A game resumed from a save that names the checkpoint: rmGo makes the
    // heroine there and sends her to the garden.
    CInstance* ResumeAt(double x, double y) {
        SaveAt(kRoom_rmPurple, x, y);
        Goto(kRoom_rmGo);
        harness->StepFrames(6);
        return InstanceOf(Builtin("instance_find", {kObject_oChar, 0}, Instance_GlobalSelf()));
    }
};

TEST_F(PurpleRoom, TheMapArrivesAsMergedBlocksOverExactlyItsCells) {
    const std::vector<std::string> rows = MapRows();
    ASSERT_EQ(rows.size(), size_t(kPurpleRows));
    const CRoom* room = Room_Data(kRoom_rmPurple);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->width, 1280);
    EXPECT_EQ(room->height, 720);

    std::vector<int> cover(kCols * kPurpleRows, 0);
    int blocks = 0, cells = 0, boss_blocks = 0, hazards = 0;
    for (const RoomInstanceRecord* r : Records()) {
        if (r->object_index == kObject_oBossBlock) {
            ++boss_blocks;
            EXPECT_EQ(rows[size_t(r->y / kCell)][size_t(r->x / kCell)], 'B') << r->x << "," << r->y;
        }
        if (r->object_index == kObject_oHazard) {
            ++hazards;
            EXPECT_EQ(rows[size_t(r->y / kCell)][size_t(r->x / kCell)], '^') << r->x << "," << r->y;
        }
        if (r->object_index != kObject_oPurpleBlock) continue;
        ++blocks;
        ASSERT_EQ(r->x % kCell, 0);
        ASSERT_EQ(r->y % kCell, 0);
        const int w = int(r->xscale), h = int(r->yscale);
        ASSERT_TRUE(w >= 1 && h >= 1 && float(w) == r->xscale && float(h) == r->yscale)
            << r->x << "," << r->y;
        for (int y = r->y / kCell; y < r->y / kCell + h; ++y)
            for (int x = r->x / kCell; x < r->x / kCell + w; ++x) {
                ASSERT_TRUE(x < kCols && y < kPurpleRows);
                EXPECT_EQ(cover[size_t(y * kCols + x)]++, 0) << "two blocks cover cell " << x << "," << y;
            }
    }
    for (int y = 0; y < kPurpleRows; ++y)
        for (int x = 0; x < kCols; ++x) {
            cells += rows[size_t(y)][size_t(x)] == '#';
            EXPECT_EQ(cover[size_t(y * kCols + x)] != 0, rows[size_t(y)][size_t(x)] == '#') << x << "," << y;
        }
    EXPECT_LT(blocks * 4, cells) << "the blocks are not merged";
    EXPECT_EQ(boss_blocks, 4); // the arena's two doors, two cells each
    EXPECT_GT(hazards, 0);
}

// Every instance with creation code, in file order: object, position,
// present frame, and what its code gives it (dialogue, circle radius).
struct Coded {
    int32_t object;
    int32_t x, y, frame;
    const char* script; // null: not checked (the power-up and the exit table)
    double amp;         // -1: a text-only instance
};

const Coded kCoded[] = {
    {kObject_oExitControl, 8, 8, -1, nullptr, -1},
    {kObject_oPresent, 40, 152, 0, "Moon seeds. Plant them at night.", -1},
    {kObject_oFlowerfluff, 248, 104, -1, "Petal to the metal!", -1},
    {kObject_oPresent, 480, 152, 1, "A lantern with a firefly inside.", -1},
    {kObject_oFlowerfluff, 600, 104, -1, "Pollinated!", -1},
    {kObject_oPresent, 232, 72, 2, "A letter from Gran:\nStay warm and eat your soup.", -1},
    {kObject_oMegaPresent, 944, 504, -1,
     "A mega present!\nThe petals hold their breath.\nSomething is watching you.\nThe feeling subsides.", -1},
    {kObject_oFlowerfluff, 416, 88, -1, "Round and round!", 24},
    {kObject_oFlowerfluff, 528, 88, -1, "Round and round!", 24},
    {kObject_oFlowerfluff, 736, 272, -1, "Fluff off!", 24},
    {kObject_oFlowerfluff, 840, 272, -1, "Fluff off!", 24},
    {kObject_oFlowerfluff, 432, 264, -1, "Hands off the sweater!", 24},
    {kObject_oFlowerfluff, 528, 264, -1, "Hands off the sweater!", 24},
    {kObject_oPresent, 480, 296, 0, "!set global.hi,1\r\nHigh jump sweater!!", -1},
    {kObject_oFlowerfluff, 112, 240, -1, "Yummy", 32},
    {kObject_oFlowerfluff, 160, 240, -1, "Yummy", 32},
    {kObject_oFlowerfluff, 208, 240, -1, "Yummy", 32},
    {kObject_oFlowerfluff, 800, 80, -1, "Spin!", 8},
    {kObject_oFlowerfluff, 800, 80, -1, "Twirl!", 24},
    {kObject_oFlowerfluff, 800, 80, -1, "Whirl!", 40},
    {kObject_oFlowerfluff, 800, 80, -1, "Dizzy?", 56},
    {kObject_oHeartPresent, 1224, 152, -1, "A heart in the belfry! Life up!", -1},
    {kObject_oPresent, 1160, 152, 1, "A bell that rings all by itself.", -1},
    {kObject_oFlowerfluff, 752, 616, -1, "Root for me!", 24},
    {kObject_oFlowerfluff, 848, 616, -1, "Dig this!", 24},
    {kObject_oPresent, 248, 328, 2, "A bucket of moonlight.", -1},
    {kObject_oPresent, 408, 504, 0, "Moss slippers. Very quiet.", -1},
    {kObject_oFlowerfluff, 504, 480, -1, "Shh! The flowers are sleeping.", -1},
    {kObject_oFlowerfluff, 432, 636, -1, "Glow away!", 32},
    {kObject_oFlowerfluff, 536, 636, -1, "Lights out!", 32},
    {kObject_oHeartPresent, 24, 248, -1, "A heart above the well! Life up!", -1},
    {kObject_oPresent, 176, 504, 1, "A thorn-proof glove.", -1},
    {kObject_oFlowerfluff, 240, 480, -1, "Thorny welcome!", -1},
    {kObject_oPresent, 224, 680, 2, "An echo in a jar. Jar... jar...", -1},
    {kObject_oPresent, 480, 680, 0, "A glowworm night-light.", -1},
    {kObject_oHeartPresent, 1120, 440, -1, "A heart in the tower! Life up!", -1},
    {kObject_oPresent, 1176, 680, 1, "A snowball. It rolled through the tunnel.", -1},
    {kObject_oFlowerfluff, 1104, 656, -1, "Cold feet? Go home!", -1},
    {kObject_oPresent, 680, 680, 2, "Fertilizer. Smells like victory.", -1},
    {kObject_oPresent, 552, 504, 0, "A flower crown. You feel brave.", -1},
};

TEST_F(PurpleRoom, TheCodedInstancesStandAsDesignedAndTakeTheirValues) {
    std::vector<const RoomInstanceRecord*> coded;
    for (const RoomInstanceRecord* r : Records())
        if (Code_GetEntry(r->creation_code) != nullptr) coded.push_back(r);
    ASSERT_EQ(coded.size(), std::size(kCoded));
    for (size_t n = 0; n < coded.size(); ++n) {
        SCOPED_TRACE("rmPurple_" + std::to_string(n));
        EXPECT_EQ(coded[n]->object_index, kCoded[n].object);
        EXPECT_EQ(coded[n]->x, kCoded[n].x);
        EXPECT_EQ(coded[n]->y, kCoded[n].y);
        if (kCoded[n].frame >= 0) EXPECT_EQ(coded[n]->image_index, kCoded[n].frame);
    }

    // In the running room (the heroine at Snowgate, far from the flowers).
    ASSERT_NE(ResumeAt(1256, 680), nullptr);
    ASSERT_EQ(g_CurrentRoom, kRoom_rmPurple);
    for (size_t n = 0; n < coded.size(); ++n) {
        SCOPED_TRACE("rmPurple_" + std::to_string(n));
        CInstance* i = Instance_FindById(coded[n]->id);
        ASSERT_NE(i, nullptr);
        if (kCoded[n].script != nullptr) EXPECT_EQ(Var(i, kVar_script).text(), kCoded[n].script);
        if (kCoded[n].amp >= 0) EXPECT_EQ(Var(i, kVar_amp).real(), kCoded[n].amp);
    }
    // The exit table: Snowgate leads to the village's tunnel, the landing's
    // top to the drop shaft of the wrapping works.
    const zal::Value grid = Var(Instance_FindById(coded[0]->id), kVar_grid);
    const struct {
        int col, row;
        double record[4];
    } exits[] = {{3, 3, {kRoom_rmSnow, 0, 3, 0}}, {0, 0, {kRoom_rmPink, 2, 3, 1}}};
    for (const auto& e : exits) {
        const zal::Value record = Builtin("ds_grid_get", {grid, e.col, e.row});
        ASSERT_TRUE(record.is_array()) << e.col << "," << e.row;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(record.at(k).real(), e.record[k]) << e.col << "," << e.row << " [" << k << "]";
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PurpleRoom, TheHeroineResumedAtEachCheckpointStandsOnItsFloor) {
    // Entrances first: the landing under the room top, Snowgate by the tunnel.
    const struct {
        double x, y;
    } checkpoints[] = {{160, 40},  {1256, 680}, {344, 152}, {664, 152}, {1000, 152},
                       {280, 328}, {616, 328},  {912, 328}, {48, 504},  {360, 504},
                       {656, 504}, {1120, 504}, {160, 680}, {616, 680}, {936, 680}};
    for (const auto& c : checkpoints) {
        SCOPED_TRACE(std::to_string(int(c.x)) + "," + std::to_string(int(c.y)));
        CInstance* her = ResumeAt(c.x, c.y);
        ASSERT_NE(her, nullptr);
        EXPECT_EQ(g_CurrentRoom, kRoom_rmPurple);
        EXPECT_EQ(BuiltinVar(her, kBuiltinVar_x).real(), c.x);
        EXPECT_EQ(BuiltinVar(her, kBuiltinVar_y).real(), c.y);
        EXPECT_TRUE(Call(zal_Script_on_ground, her, {}).truth());
        EXPECT_EQ(Global(kVar_char_room).real(), kRoom_rmPurple);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
