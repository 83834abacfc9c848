// An instance of a room with layers whose depth changes moves to a layer of
// its new depth at the end of the step, so the draw order follows depth:
// a red block over a green one while its depth is below, under it once its
// depth is above.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/rvalue.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/test_harness.h"
#include "tests/layers/support/room_pictures.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using room_pictures::MakeSprite;
using room_pictures::Solid;

float g_nextDepth = 0;

void SetDepth(CInstance* self, float depth) {
    RValue value(double{depth});
    const BuiltinVariableEntry* row = Variable_BuiltIn_Entry(Variable_BuiltIn_Find("depth"));
    ASSERT_NE(row, nullptr);
    row->setter(self, ARRAY_INDEX_NONE, &value);
}

// The colour at (x, y) of the application surface, as 0xRRGGBB.
uint32_t PixelAt(int32_t x, int32_t y) {
    const std::vector<uint8_t> px = GR_Surface_GrabPixels(g_ApplicationSurface.id, x, y, 1, 1);
    return px.size() < 3 ? 0 : (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
}

TEST(LayerDepthChange, AnInstanceWhoseDepthChangesIsDrawnAmongTheLayersOfItsNewDepth) {
    RunnerHooks_Reset();
    probe_game::Game probe{"zr_layer_depth"};
    datapack::GameDescription& g = probe.description;
    g.header.game_name = "depth";
    g.header.window_width = 32;
    g.header.window_height = 16;
    g.sprites.push_back(MakeSprite("sprRed", Solid(8, 8, 220, 30, 30)));
    g.sprites.push_back(MakeSprite("sprGreen", Solid(8, 8, 30, 200, 60)));
    const int32_t step = probe.Code("step", [](CInstance* self) { SetDepth(self, g_nextDepth); });
    datapack::Object red = datapack::ObjectWithEvents("oRed", {{3, 0, step}});
    red.sprite = 0;
    datapack::Object green;
    green.name = "oGreen";
    green.sprite = 1;
    g.objects = {red, green};
    datapack::Room room;
    room.name = "rmDepth";
    room.width = 32;
    room.height = 16;
    room.instances = {{4, 4, 0, 100001}, {8, 6, 1, 100002}};
    datapack::RoomLayer instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.kind = datapack::RoomLayer::kInstances;
    instances.depth = 0;
    instances.instances = {100001, 100002};
    room.layers = {instances};
    g.rooms.push_back(room);
    probe.Write();

    RunnerHarness harness({probe.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    CInstance* block = nullptr;
    for (CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next)
        if (i->id == 100001) block = i;
    ASSERT_NE(block, nullptr);

    g_nextDepth = -10;
    ASSERT_EQ(harness.StepFrames(1), 1);
    CLayer* layer = CLayerManager::GetLayerFromID(g_RunRoom, block->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, -10);
    EXPECT_EQ(PixelAt(10, 8), 0xDC1E1Eu); // red over green

    g_nextDepth = 10;
    ASSERT_EQ(harness.StepFrames(1), 1);
    layer = CLayerManager::GetLayerFromID(g_RunRoom, block->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 10);
    EXPECT_EQ(PixelAt(10, 8), 0x1EC83Cu); // green over red
    harness.End();
    RunnerHooks_Reset();
}

} // namespace
