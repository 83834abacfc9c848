// The layer, tilemap and camera builtins check their own argument counts: a
// bytecode game calls them with wrong counts and goes on, each call writing
// its own message to the console and answering its default; the right
// counts (and the ranges some of them take) still work; and every builtin
// that checks its own count has its message row.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/layers/builtins/layer_builtin_support.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tests/sprites/support/console_capture.h"
#include "tests/support/bytecode_game.h"

namespace {

constexpr int32_t kCaller = 100001;

struct Call {
    const char* name;
    int argc;            // arguments given, each the number 1
    const char* message; // expected on the console; null: none
    double result;       // the answer, as a number
};

// Wrong counts: each builtin's own message and its default answer (getters
// of elements answer -1 rather than their own default).
const Call kWrongCounts[] = {
    {"layer_get_id", 0, "layer_get_id() - wrong number of arguments", -1},
    {"layer_create", 0, "layer_create() - must have at least 1 argument", -1},
    {"layer_get_visible", 2, "layer_get_visible() - wrong number of arguments", 0},
    {"layer_instance_get_instance", 0, "layer_instance_get_instance() - wrong number of arguments", -4},
    {"layer_get_name", 2, "layer_get_name() - takes a layer name or ID", -1},
    {"layer_background_get_xscale", 0, "layer_background_get_xscale() - wrong number of arguments", -1},
    {"layer_background_change", 1, "layer_background_sprite() - wrong number of arguments", -1},
    {"layer_sprite_destroy", 2, "layer_sprite_destroy() - wrong number of arguments", -1},
    {"layer_tile_x", 1, "\"layer_tile_x\"() - wrong number of arguments", -1},
    {"layer_tile_exists", 3, "layer_tile_exists() - takes one or two parameters", 0},
    {"layer_tilemap_destroy", 0, "layer_tilemap_destroy() - wrong number of arguments", -1},
    {"tilemap_get", 2, "tilemap_get() - wrong number of arguments", -1},
    {"tilemap_get_tile_width", 0, "tilemap_get_tile_width() - wrong number of arguments", -1},
    {"tile_get_index", 0, "tilemap_tile_get_index() - wrong number of arguments", -1},
    {"tile_set_index", 3, "tile_set_index() - wrong number of arguments", -1},
    {"camera_create", 1, "camera_create() - doesn't take any arguments", -1},
    {"camera_create_view", 3, "camera_create_view() - must have at least 4 arguments", -1},
    {"camera_get_view_x", 2, "camera_get_view_x() - wrong number of arguments", -1},
};

// Right counts, and counts inside the ranges of the builtins that take one;
// none of them may add a message.
const Call kRightCounts[] = {
    {"tile_set_index", 2, nullptr, 1},    // tile_set_index(1, 1)
    {"layer_tile_exists", 2, nullptr, 0}, // element 1 of layer 1 is no tile
    {"layer_exists", 1, nullptr, 1},      // layer id 1, "Instances"
    {"layer_get_visible", 1, nullptr, 1},
};

// Pushes `argc` times the number 1, calls the builtin and stores its answer.
std::string CallSource(const Call& c, const std::string& variable) {
    std::string s;
    for (int i = 0; i < c.argc; ++i)
        s += "        push.e 1\n        conv.i.v\n";
    s += "        call.i " + std::string(c.name) + " " + std::to_string(c.argc) + "\n";
    s += "        pop.v.v self." + variable + "\n";
    return s;
}

double AsNumber(const RValue& v) {
    return v.Kind() == VALUE_UNSET ? -12345 : RValue_GetReal(&v);
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class LayerArgumentCountTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
    }
    void TearDown() override {
        RunnerHooks_Reset();
        g_NoErrorDialogs = false;
    }
};

TEST_F(LayerArgumentCountTest, AGameCallingWithWrongCountsGetsEachBuiltinsMessageAndDefaultAndGoesOn) {
    BytecodeGame data{"zr_layer_argument_counts"};
    data.game.header.game_name = "layercounts";
    data.game.header.display_name = "Layer counts";
    data.game.header.config_name = "Default";

    std::string step;
    for (size_t i = 0; i < std::size(kWrongCounts); ++i)
        step += CallSource(kWrongCounts[i], "wrong" + std::to_string(i));
    for (size_t i = 0; i < std::size(kRightCounts); ++i)
        step += CallSource(kRightCounts[i], "right" + std::to_string(i));
    step += CallSource({"layer_tile_exists", 1, nullptr, 0}, "any_element");
    step += CallSource({"layer_get_id_at_depth", 0, nullptr, 0}, "at_depth");
    step += CallSource({"layer_create", 1, nullptr, 0}, "created");      // below the declared two
    step += CallSource({"camera_create_view", 5, nullptr, 0}, "camera"); // above the least four
    step += "        push.e 7\n        conv.i.v\n        pop.v.v self.done\n";
    data.game.objects.push_back(
        datapack::ObjectWithEvents("oCaller", {{ev_step, 0, data.Code("zal_Object_oCaller_Step_0", step)}}));
    data.OneRoomWith(0, kCaller);
    datapack::RoomLayer layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {kCaller};
    data.game.rooms[0].layers = {layer};
    data.Write();

    test_support::ConsoleCapture console;
    RunnerHarness harness({data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    g_NoErrorDialogs = true; // as the player choosing to go on in the error dialog
    ASSERT_EQ(harness.StepFrames(1), 1);
    EXPECT_EQ(BytecodeGame::Variable(kCaller, "done").real, 7) << "the step ran on after the errors";
    const std::string text = console.Text();
    EXPECT_EQ(harness.StepFrames(1), 1) << "and so does the game";
    for (size_t i = 0; i < std::size(kWrongCounts); ++i) {
        const Call& c = kWrongCounts[i];
        EXPECT_EQ(Occurrences(text, std::string("ERROR!!! :: ") + c.message + "\n"), 1u) << c.name;
        RValue v = BytecodeGame::Variable(kCaller, ("wrong" + std::to_string(i)).c_str());
        EXPECT_EQ(AsNumber(v), c.result) << c.name << " with " << c.argc;
        RValue_Free(&v);
    }
    for (size_t i = 0; i < std::size(kRightCounts); ++i) {
        const Call& c = kRightCounts[i];
        RValue v = BytecodeGame::Variable(kCaller, ("right" + std::to_string(i)).c_str());
        EXPECT_EQ(AsNumber(v), c.result) << c.name << " with " << c.argc;
        RValue_Free(&v);
    }

    // layer_get_id_at_depth answers an array holding -1 after a wrong count.
    EXPECT_NE(text.find("layer_get_id_at_depth() - takes a single argument"), std::string::npos);
    RValue at_depth = BytecodeGame::Variable(kCaller, "at_depth");
    ASSERT_EQ(at_depth.Kind(), VALUE_ARRAY);
    ASSERT_EQ(at_depth.arr->m_Rows[0].m_Length, 1);
    EXPECT_EQ(at_depth.arr->m_Rows[0].m_Items[0].real, -1);
    RValue_Free(&at_depth);

    RValue any = BytecodeGame::Variable(kCaller, "any_element");
    EXPECT_TRUE(AsNumber(any) == 0 || AsNumber(any) == 1) << "layer_tile_exists takes one argument";
    RValue created = BytecodeGame::Variable(kCaller, "created");
    EXPECT_GE(AsNumber(created), 0) << "layer_create takes one argument or more";
    RValue camera = BytecodeGame::Variable(kCaller, "camera");
    EXPECT_GE(AsNumber(camera), 0) << "camera_create_view takes four arguments or more";
    EXPECT_EQ(text.find("layer_create() - can't create layer"), std::string::npos);
    RValue_Free(&any);
    RValue_Free(&created);
    RValue_Free(&camera);
    harness.End();
}

TEST_F(LayerArgumentCountTest, EveryBuiltinThatChecksItsOwnCountHasItsMessageRowAndKeepsItsDeclaredCount) {
    EXPECT_EQ(LayerBuiltin_CountMessageRowCount(), 177);
    BytecodeGame data{"zr_layer_argument_rows"};
    data.game.header.game_name = "layerrows";
    data.game.header.display_name = "Layer rows";
    data.game.header.config_name = "Default";
    data.game.rooms.push_back(datapack::Room{});
    data.game.rooms[0].name = "rmStart";
    data.Write();
    RunnerHarness harness({data.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());

    // Every row of the table names a builtin registered as checking its own
    // count, whose declared count lies in the row's range. Builtins of other
    // families that check their own counts have no row here.
    // The script runtime's compiler-support rows let any count through: the
    // compiler passes them as many arguments as it needs.
    const std::set<std::string> elsewhere = {"audio_get_listener_info",
                                             "audio_free_play_queue",
                                             "$PRINT",
                                             "$FAIL",
                                             "$ERROR",
                                             "ERROR",
                                             "testFailed"};
    int32_t own = 0;
    for (int32_t id = 0; id < Code_Function_Count(); ++id) {
        const BuiltinFunctionEntry* row = Code_Function_Row(id);
        if (!row->own_count || elsewhere.count(row->name) != 0 || row->name.rfind("@@", 0) == 0) continue;
        ++own;
        const LayerCountMessage* rule = LayerBuiltin_FindCountMessage(row->name.c_str());
        ASSERT_NE(rule, nullptr) << row->name << " checks its count without a message";
        if (rule->least != LayerCountMessage::kDeclared) {
            EXPECT_LE(rule->least, row->argument_count) << row->name;
            EXPECT_TRUE(rule->most < 0 || rule->most >= row->argument_count) << row->name;
        }
    }
    EXPECT_EQ(own, LayerBuiltin_CountMessageRowCount()) << "a message row names no such builtin";

    struct Declared {
        const char* name;
        int32_t count;
    } declared[] = {
        {"layer_create", 2}, {"layer_tile_exists", 2}, {"camera_create_view", 4}, {"layer_get_id", 1}};
    for (const Declared& d : declared) {
        int32_t id = -1;
        ASSERT_TRUE(Function_FindBuiltin(d.name, &id)) << d.name;
        EXPECT_EQ(Code_Function_Row(id)->argument_count, d.count) << d.name;
        EXPECT_TRUE(Builtin_AcceptsCount(*Code_Function_Row(id), d.count + 3)) << d.name;
    }

    // The other families, and the layer builtins without a message, are
    // still held to at least their declared counts by the call paths.
    for (const char* name :
         {"string_length", "layer_set_target_room", "view_get_camera", "camera_set_default"}) {
        int32_t id = -1;
        ASSERT_TRUE(Function_FindBuiltin(name, &id)) << name;
        const BuiltinFunctionEntry& row = *Code_Function_Row(id);
        EXPECT_FALSE(row.own_count) << name;
        ASSERT_GE(row.argument_count, 1) << name;
        EXPECT_FALSE(Builtin_AcceptsCount(row, row.argument_count - 1)) << name;
        EXPECT_TRUE(Builtin_AcceptsCount(row, row.argument_count)) << name;
        EXPECT_TRUE(Builtin_AcceptsCount(row, row.argument_count + 1)) << name;
    }
    harness.End();
}

} // namespace
