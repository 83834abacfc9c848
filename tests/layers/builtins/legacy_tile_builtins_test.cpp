// The legacy tile builtins through the engine's own wiring: a game built by
// the data-file tool with a background and a room without layers, whose
// code calls the builtins on the running room's tile list; and the tiles of
// such a room drawn by depth among the instances, compared with a golden
// image.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/ref_array.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/layers/builtins/legacy_tile_builtins.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/test_harness.h"
#include "tests/layers/support/room_pictures.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/support/console_recorder.h"
#include "tests/support/golden_image.h"

namespace {

using room_pictures::MakeSprite;
using room_pictures::Solid;
using test_support::Args;
using test_support::CallBuiltin;

RValue TileN(double value) {
    RValue v;
    RValue_SetReal(&v, value);
    return v;
}

double Call(const char* name, Args args) {
    RValue r = CallBuiltin(name, std::move(args));
    const double value = r.Kind() == VALUE_UNDEFINED ? -999 : r.real;
    RValue_Free(&r);
    return value;
}

// The numbers of an array result ("undefined" for a result left unset).
std::string Numbers(const char* name, Args args) {
    RValue r = CallBuiltin(name, std::move(args));
    std::string text;
    if (r.Kind() != VALUE_ARRAY) {
        text = r.Kind() == VALUE_UNDEFINED ? "undefined" : "not an array";
    } else {
        const RefArrayRow& row = r.arr->m_Rows[0];
        for (int32_t i = 0; i < row.m_Length; ++i)
            text += (i > 0 ? " " : "") + std::to_string(int64_t(row.m_Items[i].real));
    }
    RValue_Free(&r);
    return text;
}

// A 16 x 8 background: a white left half and an orange right half.
datapack::Picture Strip() {
    datapack::Picture strip = Solid(16, 8, 250, 250, 250);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 8; x < 16; ++x) {
            uint8_t* px = &strip.rgba[size_t(y * 16 + x) * 4];
            px[0] = 250, px[1] = 140, px[2] = 20;
        }
    return strip;
}

class LegacyTileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        Error_ClearAborting(); // a fatal report of an earlier test would silence the ones checked here
    }
    void TearDown() override { RunnerHooks_Reset(); }

    // One background, an object with a red sprite, and the room rmTiles
    // (64 x 48, no layers) holding `instances` and `tiles`; the create event
    // of the first instance runs `create`.
    void Build(probe_game::Body create, std::vector<datapack::RoomInstance> instances,
               std::vector<datapack::RoomTile> tiles,
               std::array<datapack::RoomBackground, data_format::room::kSlotCount> slots = {}) {
        datapack::GameDescription& g = probe.description;
        g.header.game_name = "tiles";
        g.header.display_name = "Tiles";
        g.header.config_name = "Default";
        g.header.window_width = 64;
        g.header.window_height = 48;
        g.header.major_version = 1; // version-1 rooms have no layers
        datapack::Background strip;
        strip.name = "bgStrip";
        strip.image = Strip();
        g.backgrounds.push_back(strip);
        g.sprites.push_back(MakeSprite("sprRed", Solid(12, 12, 220, 30, 30)));
        datapack::Object block;
        block.name = "oBlock";
        block.sprite = 0;
        block.events.push_back({0, 0, probe.Code("create", std::move(create))});
        g.objects = {block};
        datapack::Room room;
        room.name = "rmTiles";
        room.width = 64;
        room.height = 48;
        room.colour = 0x402010;
        room.instances = std::move(instances);
        room.tiles = std::move(tiles);
        room.backgrounds = slots;
        g.rooms.push_back(room);
        probe.Write();
    }

    probe_game::Game probe{"zr_legacy_tiles"};
};

TEST_F(LegacyTileTest, TheFamilyIsRegisteredWithItsRowCount) {
    EXPECT_EQ(kLegacyTileBuiltinRowCount, 35u);
}

TEST_F(LegacyTileTest, BuiltinsAddFindChangeAndRemoveTilesOfTheRunningRoom) {
    bool ran = false;
    Build(
        [&](CInstance*) {
            ran = true;
            ConsoleRecorder console;
            // An empty room: id lists are left as the caller set them.
            EXPECT_EQ(Call("tile_get_count", {}), 0);
            EXPECT_EQ(Numbers("tile_get_ids", {}), "undefined");
            EXPECT_EQ(Numbers("tile_get_ids_at_depth", {TileN(5)}), "undefined");

            // bg, left, top, width, height, x, y, depth
            const double a = Call("tile_add", {TileN(0), TileN(0), TileN(0), TileN(8), TileN(8), TileN(0),
                                               TileN(0), TileN(1000)});
            const double b = Call("tile_add", {TileN(0), TileN(8), TileN(0), TileN(8), TileN(8), TileN(4),
                                               TileN(0), TileN(1000)});
            const double c = Call("tile_add", {TileN(0), TileN(0), TileN(0), TileN(16), TileN(8), TileN(40),
                                               TileN(20), TileN(1000.5)});
            EXPECT_LT(a, b);
            EXPECT_LT(b, c);
            EXPECT_EQ(Call("tile_get_count", {}), 3);
            EXPECT_EQ(Numbers("tile_get_ids", {}),
                      std::to_string(int(a)) + " " + std::to_string(int(b)) + " " + std::to_string(int(c)));
            EXPECT_EQ(Numbers("tile_get_ids_at_depth", {TileN(1000)}),
                      std::to_string(int(a)) + " " + std::to_string(int(b)));
            EXPECT_EQ(Numbers("tile_get_ids_at_depth", {TileN(7)}), "0") << "no tile at the depth";

            // The values tile_add gives, and each setter read back.
            struct Field {
                const char* getter;
                double fresh;
                const char* setter;
                std::vector<double> set;
                double after;
            };
            const Field fields[] = {
                {"tile_get_x", 40, "tile_set_position", {12, 30}, 12},
                {"tile_get_y", 20, nullptr, {}, 30},
                {"tile_get_background", 0, "tile_set_background", {9}, 9},
                {"tile_get_left", 0, "tile_set_region", {1, 2, 3, 4}, 1},
                {"tile_get_top", 0, nullptr, {}, 2},
                {"tile_get_width", 16, nullptr, {}, 3},
                {"tile_get_height", 8, nullptr, {}, 4},
                {"tile_get_depth", 1000.5, "tile_set_depth", {-3}, -3},
                {"tile_get_xscale", 1, "tile_set_scale", {2, -1}, 2},
                {"tile_get_yscale", 1, nullptr, {}, -1},
                {"tile_get_blend", 0xFFFFFF, "tile_set_blend", {0x00FF00}, 0x00FF00},
                {"tile_get_alpha", 1, "tile_set_alpha", {0.5}, 0.5},
                {"tile_get_visible", 1, "tile_set_visible", {0}, 0},
            };
            for (const Field& f : fields)
                EXPECT_EQ(Call(f.getter, {TileN(c)}), f.fresh) << f.getter;
            for (const Field& f : fields) {
                if (f.setter == nullptr) continue;
                Args args{TileN(c)};
                for (double v : f.set)
                    args.push_back(TileN(v));
                Call(f.setter, std::move(args));
            }
            for (const Field& f : fields)
                EXPECT_EQ(Call(f.getter, {TileN(c)}), f.after) << f.getter;
            EXPECT_EQ(Numbers("tile_get_ids", {}),
                      std::to_string(int(a)) + " " + std::to_string(int(b)) + " " + std::to_string(int(c)))
                << "a new depth keeps the tile's place";
            EXPECT_EQ(console.Fatal().size(), 0u);
            EXPECT_EQ(Error_LastMessage(), "");

            // Missing tiles and backgrounds: the report and the default.
            EXPECT_EQ(Call("tile_add",
                           {TileN(7), TileN(0), TileN(0), TileN(8), TileN(8), TileN(0), TileN(0), TileN(0)}),
                      -1);
            EXPECT_NE(Error_LastMessage().find("Background does not exist."), std::string::npos);
            EXPECT_EQ(Call("tile_get_count", {}), 3);
            for (const char* getter : {"tile_get_left", "tile_get_x", "tile_get_visible"}) {
                Error_SetLastMessage("");
                EXPECT_EQ(Call(getter, {TileN(12345)}), 0) << getter;
                EXPECT_NE(Error_LastMessage().find("Tile does not exist."), std::string::npos) << getter;
            }
            Error_SetLastMessage("");
            Call("tile_set_alpha", {TileN(12345), TileN(0.2)});
            EXPECT_NE(Error_LastMessage().find("Tile does not exist."), std::string::npos);
            EXPECT_EQ(Call("tile_exists", {TileN(12345)}), 0);
            EXPECT_EQ(Call("tile_exists", {TileN(a)}), 1);

            // Finding at a depth: the nearest box centre, the earlier on a tie.
            // a covers 0..8, b 4..12; their centres are 4 and 8.
            EXPECT_EQ(Call("tile_layer_find", {TileN(1000), TileN(5), TileN(4)}), a);
            EXPECT_EQ(Call("tile_layer_find", {TileN(1000), TileN(7), TileN(4)}), b);
            EXPECT_EQ(Call("tile_layer_find", {TileN(1000), TileN(6), TileN(4)}), a)
                << "equal distance: the earlier";
            EXPECT_EQ(Call("tile_layer_find", {TileN(1000), TileN(12), TileN(4)}), -1)
                << "right edges are outside";
            EXPECT_EQ(Call("tile_layer_find", {TileN(999), TileN(5), TileN(4)}), -1)
                << "depths compare exactly";
            // c: x scale 2, y scale -1 at (12, 30) covers 12..18 by 26..30.
            EXPECT_EQ(Call("tile_layer_find", {TileN(-3), TileN(17), TileN(27)}), c);
            Call("tile_set_scale", {TileN(c), TileN(-1), TileN(1)});
            EXPECT_EQ(Call("tile_layer_find", {TileN(-3), TileN(10), TileN(31)}), c)
                << "x scale -1 covers the box to the left";
            EXPECT_EQ(Call("tile_layer_find", {TileN(-3), TileN(13), TileN(31)}), -1);

            // Depth operations touch exactly the tiles at the depth.
            Call("tile_layer_shift", {TileN(1000), TileN(16), TileN(0)});
            EXPECT_EQ(Call("tile_get_x", {TileN(a)}), 16);
            EXPECT_EQ(Call("tile_get_x", {TileN(b)}), 20);
            EXPECT_EQ(Call("tile_get_x", {TileN(c)}), 12);
            Call("tile_layer_hide", {TileN(1000)});
            EXPECT_EQ(Call("tile_get_visible", {TileN(b)}), 0);
            Call("tile_layer_show", {TileN(-3)});
            EXPECT_EQ(Call("tile_get_visible", {TileN(c)}), 1);
            EXPECT_EQ(Call("tile_get_visible", {TileN(a)}), 0);
            Call("tile_layer_depth", {TileN(1000), TileN(50)});
            EXPECT_EQ(Numbers("tile_get_ids_at_depth", {TileN(50)}),
                      std::to_string(int(a)) + " " + std::to_string(int(b)));
            Call("tile_layer_delete_at", {TileN(50), TileN(17), TileN(4)});
            EXPECT_EQ(Numbers("tile_get_ids", {}), std::to_string(int(b)) + " " + std::to_string(int(c)));

            // Deleting by id: later tiles move down.
            Call("tile_delete", {TileN(b)});
            EXPECT_EQ(Call("tile_get_id", {TileN(0)}), c);
            EXPECT_EQ(Call("tile_get_id", {TileN(1)}), -1);
            EXPECT_EQ(Call("tile_get_id", {TileN(-1)}), -1);
            Error_SetLastMessage("");
            Call("tile_delete", {TileN(b)});
            EXPECT_NE(Error_LastMessage().find("Tile does not exist."), std::string::npos);
            Call("tile_layer_delete", {TileN(-3)});
            EXPECT_EQ(Call("tile_get_count", {}), 0);
            EXPECT_EQ(g_RunRoom->tiles.capacity(), 0u) << "an emptied list is freed";
        },
        {{0, 0, 0, 100001}}, {});
    RunnerHarness harness({probe.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(1), 1);
    EXPECT_TRUE(ran);
    harness.End();
}

TEST_F(LegacyTileTest, TilesAreDrawnByDepthAmongTheInstances) {
    // Room tiles: the orange half scaled 2 at depth 10, behind the instance
    // at depth 0; the white half tinted cyan at half alpha at depth -10, over
    // it; and one at depth 5 that the create event hides.
    std::vector<datapack::RoomTile> tiles(3);
    tiles[0] = {4, 4, 0, 8, 0, 8, 8, 10, 1000001, 2, 2, 0xFFFFFFFF};
    tiles[1] = {20, 14, 0, 0, 0, 8, 8, -10, 1000002, 1, 1, 0x80FFFF00};
    tiles[2] = {40, 30, 0, 0, 0, 16, 8, 5, 1000003, 1, 1, 0xFFFFFFFF};
    Build(
        [](CInstance*) {
            // A tile added at run time, flipped by a negative x scale: it
            // covers 44..60 left of its x.
            const double id = Call("tile_add", {TileN(0), TileN(0), TileN(0), TileN(16), TileN(8), TileN(60),
                                                TileN(36), TileN(1)});
            Call("tile_set_scale", {TileN(id), TileN(-1), TileN(1)});
            Call("tile_layer_hide", {TileN(5)});
        },
        {{14, 10, 0, 100001}}, tiles);
    RunnerHarness harness({probe.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(1), 1);
    const int32_t surface = g_ApplicationSurface.id;
    ASSERT_TRUE(GR_Surface_Exists(surface));
    const std::vector<uint8_t> pixels = GR_Surface_GrabPixels(surface, 0, 0, 64, 48);
    EXPECT_TRUE(MatchesGolden("tests/layers/golden/legacy_tiles.png", pixels.data(), 64, 48));
    harness.End();
}

// Background slots of a room without layers: the first tiled over the whole
// room behind the instance, a foreground slot drawn once over the instance,
// and an invisible slot not drawn.
TEST_F(LegacyTileTest, BackgroundSlotsAreDrawnBehindAndInFrontOfTheInstances) {
    std::array<datapack::RoomBackground, data_format::room::kSlotCount> slots{};
    slots[0] = {true, false, 0, 4, 2, true, true};
    slots[1] = {true, true, 0, 10, 18, false, false};
    slots[2] = {false, true, 0, 0, 0, true, true};
    Build([](CInstance*) {}, {{14, 10, 0, 100001}}, {}, slots);
    RunnerHarness harness({probe.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(1), 1);
    const std::vector<uint8_t> pixels = GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, 64, 48);
    EXPECT_TRUE(MatchesGolden("tests/layers/golden/legacy_background_slots.png", pixels.data(), 64, 48));
    harness.End();
}

} // namespace
