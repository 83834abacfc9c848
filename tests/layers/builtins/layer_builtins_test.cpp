// The layer and layer element builtins on a running tool-built room: names
// and ids of created layers, lookups that leave managed layers out, the
// answers and messages of the builtins, and element kinds, defaults and
// destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/ref_array.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/sprites/support/console_capture.h"

namespace {

using test_support::CallBuiltin;

RValue N(double v) {
    RValue r;
    RValue_SetReal(&r, v);
    return r;
}
using test_support::Str;

// Each test gets a game of its own, written to a file and started before the test body runs. The
// room's fixed numbers are what the tests pass to the builtins: layers 1 and 2, instance 100001,
// and the objects and sprites by their position in the description.
class LayerBuiltinsTest : public ::testing::Test {
  protected:
    // The order matters: the description has to be complete before probe.Write(), and the file has
    // to be written before the harness is made from probe.file.
    void SetUp() override {
        datapack::GameDescription& g = probe.description;
        g.header.game_name = "layers";
        g.header.display_name = "Layers";
        g.header.config_name = "Default";
        datapack::Sprite s;
        s.name = "sprDot";
        s.width = s.height = 2;
        // Two by two pixels of four bytes each make the 16 bytes; all 255 gives opaque white.
        s.frames.push_back({2, 2, std::vector<uint8_t>(16, 255)});
        g.sprites.push_back(s);
        datapack::Sprite strip = s; // four frames, for element animation
        strip.name = "sprStrip";
        strip.frames.assign(4, s.frames[0]);
        // Pushed second, this sprite has index 1, which the animation and drawing tests pass as
        // N(1); sprDot is N(0).
        g.sprites.push_back(strip);
        datapack::Object parent, child;
        parent.name = "oParent";
        child.name = "oChild";
        // The parent is an index into g.objects, so oParent has to stay first in the list below.
        child.parent = 0;
        g.objects = {parent, child};
        datapack::Room room;
        room.name = "rmLayers";
        // Position 10, 10, object 1 (oChild) and instance id 100001. The Instances layer has to
        // list the same id to hold it.
        room.instances.push_back({10, 10, 1, 100001});
        datapack::RoomLayer instances;
        instances.name = "Instances";
        instances.id = 1;
        instances.depth = 0;
        instances.instances = {100001};
        datapack::RoomLayer backdrop;
        backdrop.name = "Backdrop";
        backdrop.id = 2;
        backdrop.kind = datapack::RoomLayer::kBackground;
        backdrop.depth = 100;
        room.layers = {instances, backdrop};
        g.rooms.push_back(room);
        probe.Write();
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{probe.file, {}, 1, 1000000});
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(harness->Start());
    }
    void TearDown() override {
        // The pointer is still null if SetUp stopped before making the harness.
        if (harness) harness->End();
    }

    // Takes only a VALUE_REAL result. Any other kind, integers and bools included, becomes -12345,
    // so a builtin that answers with the wrong kind fails the comparison instead of passing by its
    // value.
    double Number(const char* name, test_support::Args args) {
        RValue r = CallBuiltin(name, std::move(args));
        const double v = r.Kind() == VALUE_REAL ? r.real : -12345;
        RValue_Free(&r);
        return v;
    }
    std::string Text(const char* name, test_support::Args args) {
        RValue r = CallBuiltin(name, std::move(args));
        // The text is copied into a std::string before the value is freed, since the pointer
        // belongs to the value.
        std::string v = r.Kind() == VALUE_STRING ? std::string(RValue_GetRefString(&r)) : "<not a string>";
        RValue_Free(&r);
        return v;
    }
    // Reads the first row of an array result. A result that is no array, or has no rows, gives an
    // empty vector, which differs from the one-element {-1} the depth lookup answers when it finds
    // nothing.
    std::vector<double> Row(const char* name, test_support::Args args) {
        RValue r = CallBuiltin(name, std::move(args));
        std::vector<double> out;
        // The kind is tested first because arr may only be read when the value holds an array.
        if (r.Kind() == VALUE_ARRAY && r.arr->m_RowCount > 0)
            for (int32_t i = 0; i < r.arr->m_Rows[0].m_Length; ++i)
                out.push_back(r.arr->m_Rows[0].m_Items[i].real);
        RValue_Free(&r);
        return out;
    }

    probe_game::Game probe{"zr_layer_builtins"};
    std::unique_ptr<RunnerHarness> harness;
};

TEST_F(LayerBuiltinsTest, CreatedLayersAreNamedByIdAndLookupsLeaveManagedLayersOut) {
    // Depth 100 is also Backdrop's, so the lookup by depth further down has two layers to find.
    const double id = Number("layer_create", {N(100)});
    ASSERT_GE(id, 0);
    char expected[32];
    // The id is written in lower-case hexadecimal: id 10 would give "_layer_a".
    std::snprintf(expected, sizeof expected, "_layer_%x", int32_t(id));
    EXPECT_EQ(Text("layer_get_name", {N(id)}), expected);
    EXPECT_EQ(Number("layer_get_id", {Str("backdrop")}), 2) << "names compare without case";
    EXPECT_EQ(Number("layer_get_depth", {Str("Backdrop")}), 100);

    // An instance at a depth of its own gets a managed layer, which the
    // lookups by depth and the layer list do not report.
    CInstance* dot = Instance_FindById(100001);
    ASSERT_NE(dot, nullptr);
    // This also takes the instance out of Instances, which the -1 for that layer confirms below.
    Number("layer_add_instance", {N(id), N(100001)});
    const std::vector<double> at_100 = Row("layer_get_id_at_depth", {N(100)});
    EXPECT_EQ(at_100.size(), 2u) << "Backdrop and the new layer";
    EXPECT_EQ(std::count(at_100.begin(), at_100.end(), id), 1);
    CLayer* managed = CLayerManager::AddManagedLayer(g_RunRoom, -500);
    ASSERT_NE(managed, nullptr);
    // Finding nothing gives an array holding -1, not an empty one.
    EXPECT_EQ(Row("layer_get_id_at_depth", {N(-500)}), (std::vector<double>{-1}));
    const std::vector<double> all = Row("layer_get_all", {});
    EXPECT_EQ(std::count(all.begin(), all.end(), double(managed->id)), 0);
    // Instances, Backdrop and the created layer; the managed one would make it four.
    EXPECT_EQ(all.size(), 3u);

    // layer_has_instance answers 1 or -1, and an object finds its children.
    EXPECT_EQ(Number("layer_has_instance", {N(id), N(100001)}), 1);
    // Here the second argument is the object index 0, oParent, while the instance was placed as
    // object 1.
    EXPECT_EQ(Number("layer_has_instance", {N(id), N(0)}), 1) << "oChild's instance is an oParent";
    EXPECT_EQ(Number("layer_has_instance", {Str("Instances"), N(100001)}), -1);

    Number("layer_force_draw_depth", {N(1), N(20000)});
    // The 20000 asked for reads back as 16000, the limit on a forced depth.
    EXPECT_EQ(Number("layer_get_forced_depth", {}), 16000);
    Number("layer_force_draw_depth", {N(0), N(0)});
}

TEST_F(LayerBuiltinsTest, WrongCountsAndMissingLayersAreReported) {
    // Emptied first so that a message left by an earlier call cannot satisfy the search.
    Error_SetLastMessage("");
    Number("layer_create", {});
    EXPECT_NE(Error_LastMessage().find("layer_create() - must have at least 1 argument"), std::string::npos);
    test_support::ConsoleCapture console;
    EXPECT_EQ(Number("layer_get_depth", {Str("Nowhere")}), -1);
    // No layer has id 987. This message is looked for in the console text, while the wrong count
    // above is looked for in the last error message.
    Number("layer_destroy", {N(987)});
    EXPECT_NE(console.Text().find("layer_destroy() - layer not found in current room"), std::string::npos);
}

TEST_F(LayerBuiltinsTest, ElementsKeepTheirDefaultsAndTheDestroyBuiltinsDoNotCheckTheKind) {
    const double layer = Number("layer_create", {N(50), Str("Things")});
    const double sprite = Number("layer_sprite_create", {N(layer), N(4), N(5), N(0)});
    const double back = Number("layer_background_create", {N(layer), N(0)});
    const double tile = Number("layer_tile_create", {N(layer), N(1), N(2), N(0), N(0), N(0), N(2), N(2)});
    // The ids are checked before use, since a failed creation would make the later calls ask about
    // an element that does not exist.
    ASSERT_GE(sprite, 0);
    ASSERT_GE(back, 0);
    ASSERT_GE(tile, 0);
    // 4294967295 is 0xFFFFFFFF, which is -1 as a signed 32-bit number: the sprite getter answers
    // unsigned and the background getter signed.
    EXPECT_EQ(Number("layer_sprite_get_blend", {N(sprite)}), 4294967295.0);
    EXPECT_EQ(Number("layer_background_get_blend", {N(back)}), -1);
    EXPECT_EQ(Number("layer_get_element_type", {N(tile)}), 7);

    // A tile's visibility is any non-zero number; a background's is a bool,
    // true above 0.5.
    Number("layer_tile_visible", {N(tile), N(0)});
    EXPECT_EQ(Number("layer_tile_get_visible", {N(tile)}), 0);
    Number("layer_tile_visible", {N(tile), N(0.25)});
    EXPECT_EQ(Number("layer_tile_get_visible", {N(tile)}), 1);
    Number("layer_background_visible", {N(back), N(0.25)});
    EXPECT_EQ(Number("layer_background_get_visible", {N(back)}), 0);
    Number("layer_background_visible", {N(back), N(0.51)});
    EXPECT_EQ(Number("layer_background_get_visible", {N(back)}), 1);

    // layer_tile_exists with one argument asks about any element; with a
    // layer it asks about tiles.
    EXPECT_EQ(Number("layer_tile_exists", {N(sprite)}), 1);
    EXPECT_EQ(Number("layer_tile_exists", {N(layer), N(sprite)}), 0);
    EXPECT_EQ(Number("layer_tile_exists", {N(layer), N(tile)}), 1);

    // The sprite builtin is given the background's id on purpose, and the background is gone
    // afterwards.
    Number("layer_sprite_destroy", {N(back)});
    EXPECT_EQ(Number("layer_background_exists", {N(layer), N(back)}), 0);
    // The room data's background is found by the layer's name; a created one is not.
    EXPECT_GE(Number("layer_background_get_id", {Str("Backdrop")}), 0);

    // Moving an element takes a layer id.
    const double other = Number("layer_create", {N(60)});
    // The sprite is now the only element of this layer, so destroying it below leaves the layer
    // empty.
    Number("layer_element_move", {N(sprite), N(other)});
    EXPECT_EQ(Number("layer_get_element_layer", {N(sprite)}), other);

    // Destroying the last element leaves a created layer in place.
    Number("layer_sprite_destroy", {N(sprite)});
    EXPECT_EQ(Number("layer_exists", {N(other)}), 1);
}

TEST_F(LayerBuiltinsTest, TileDataWordsKeepTheirBitsAndBoolsAreTrueAboveAHalf) {
    // Index 7 on 0x30000005 replaces the low 5 and keeps the high bits, giving 0x30000007. Mirror,
    // flip and rotate each own one bit, 0x10000000, 0x20000000 and 0x40000000. An argument of 0.5
    // clears mirror, so 0x10000001 becomes 1, while 0.51 sets it.
    struct Case {
        const char* name;
        double word, argument;
        double expected;
    } cases[] = {
        {"tile_set_index", double(0x30000005), 7, double(0x30000007)},
        {"tile_set_index", double(0x30000005), double(0x80000), double(0x30080000)}, // not masked
        {"tile_set_mirror", double(0x10000001), 0.5, 1},
        {"tile_set_mirror", 1, 0.51, double(0x10000001)},
        {"tile_set_flip", 1, 1, double(0x20000001)},
        {"tile_set_rotate", double(0x40000003), 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Number(c.name, {N(c.word), N(c.argument)}), c.expected) << c.name << " " << c.argument;
    EXPECT_EQ(Number("tile_get_empty", {N(double(0x40000000))}), 1) << "index 0 with rotate set is empty";
    // Emptying clears the index 0x11 and keeps the bits above it.
    EXPECT_EQ(Number("tile_set_empty", {N(double(0xA0000011))}), double(0xA0000000));
    EXPECT_EQ(Number("tile_get_index", {N(double(0xA0000011))}), 0x11);
    EXPECT_EQ(Number("tile_get_mirror", {N(double(0x10000000))}), 1);
    // The word has only the mirror bit set, so flip must read 0.
    EXPECT_EQ(Number("tile_get_flip", {N(double(0x10000000))}), 0);
}

TEST_F(LayerBuiltinsTest, TilemapsKeepTheirCellsWhenResizedAndReadFullWords) {
    const double layer = Number("layer_create", {N(10)});
    // A grid three cells wide and two high, with no tileset (-1).
    const double map = Number("layer_tilemap_create", {N(layer), N(0), N(0), N(-1), N(3), N(2)});
    ASSERT_GE(map, 0);
    CLayerTilemapElement* t =
        LayerElement_As<CLayerTilemapElement>(CLayerManager::GetElementFromID(g_RunRoom, int32_t(map)));
    ASSERT_NE(t, nullptr);
    // Cells lie row by row, cell (x, y) at y * 3 + x, so (2, 1) is cell 5 and holds 0xA0000006.
    // The top bit is set in each word, so a signed reading would come out negative.
    for (int32_t i = 0; i < 6; ++i)
        t->cells[i] = 0xA0000001u + uint32_t(i);
    EXPECT_EQ(Number("tilemap_get", {N(map), N(2), N(1)}), double(0xA0000006)) << "the full unsigned word";
    EXPECT_EQ(Number("tilemap_get", {N(map), N(3), N(0)}), -1) << "outside the grid";
    Number("tilemap_set_width", {N(map), N(0)});
    EXPECT_EQ(Number("tilemap_get_width", {N(map)}), 1) << "at least one cell wide";
    // Cell (0, 1) was number 3 in the old grid and is number 1 in the new one. Keeping 0xA0000004
    // shows that resizing moves cells by their coordinates; a plain cut of the list would leave
    // 0xA0000002 there.
    EXPECT_EQ(Number("tilemap_get", {N(map), N(0), N(1)}), double(0xA0000004)) << "the first column kept";
    Number("tilemap_set_height", {N(map), N(3)});
    EXPECT_EQ(Number("tilemap_get", {N(map), N(0), N(2)}), 0) << "new cells are empty";
    EXPECT_EQ(Number("tilemap_get", {N(map), N(0), N(0)}), double(0xA0000001));
}

TEST_F(LayerBuiltinsTest, EachStepLayersScrollByTheirSpeedsAndElementsAnimateWrappingAtTheFrameCount) {
    const double layer = Number("layer_create", {N(50)});
    // Layer speeds are in pixels a step, unlike the element speeds below: three steps move the
    // layer by 3 * 2 = 6 and 3 * -1.5 = -4.5.
    Number("layer_hspeed", {N(layer), N(2)});
    Number("layer_vspeed", {N(layer), N(-1.5)});
    const double fps = GameSpeed_GetFPS();
    ASSERT_GT(fps, 0);
    // Builtin-made elements count their speed in frames per second: 1.5
    // frames a step, so three steps reach 4.5 and wrap to 0.5 on four frames.
    const double sprite = Number("layer_sprite_create", {N(layer), N(0), N(0), N(1)});
    Number("layer_sprite_speed", {N(sprite), N(1.5 * fps)});
    const double back = Number("layer_background_create", {N(layer), N(1)});
    // A speed equal to the frame rate is one frame a step, so three steps reach index 3, still
    // below the four frames, and nothing wraps.
    Number("layer_background_speed", {N(back), N(fps)});
    // A missing sprite leaves the index where it is.
    const double lost = Number("layer_sprite_create", {N(layer), N(0), N(0), N(99)});
    Number("layer_sprite_index", {N(lost), N(2.5)});

    ASSERT_EQ(harness->StepFrames(3), 3);
    EXPECT_EQ(Number("layer_get_x", {N(layer)}), 6);
    EXPECT_EQ(Number("layer_get_y", {N(layer)}), -4.5);
    // Compared with a tolerance because the speed is scaled by the frame rate and summed over the
    // steps, which can round.
    EXPECT_NEAR(Number("layer_sprite_get_index", {N(sprite)}), 0.5, 1e-4);
    EXPECT_NEAR(Number("layer_background_get_index", {N(back)}), 3, 1e-4);
    EXPECT_EQ(Number("layer_sprite_get_index", {N(lost)}), 2.5);
}

TEST_F(LayerBuiltinsTest, BackgroundsWhoseIndexIsNoFrameNumberStillDraw) {
    // An index that is infinite, not a number or past the integer range
    // picks a frame as the processor's truncation does, in a tiled and a
    // plain background alike, and the frame goes on.
    const double layer = Number("layer_create", {N(-10)});
    const double tiled = Number("layer_background_create", {N(layer), N(1)});
    Number("layer_background_htiled", {N(tiled), N(1)});
    Number("layer_background_vtiled", {N(tiled), N(1)});
    const double plain = Number("layer_background_create", {N(layer), N(1)});
    for (double index : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), 3e9}) {
        // Both indices are set before the step because the frame that follows is what draws them.
        // 3e9 is above 2147483647, the largest 32-bit integer.
        Number("layer_background_index", {N(tiled), N(index)});
        Number("layer_background_index", {N(plain), N(index)});
        EXPECT_EQ(harness->StepFrames(1), 1) << index;
    }
    EXPECT_TRUE(harness->Running());
}

} // namespace
