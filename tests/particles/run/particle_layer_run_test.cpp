// Particle systems on room layers through the real engine wiring: a game
// written by the data-file tool whose create event puts a stream of squares
// on the room's "Sparks" layer (behind a bar on the "Front" layer) and an
// explosion effect above everything. The draw pipeline draws the layers
// into the application surface, compared with a golden image; a room change
// then carries the persistent system to a layer of the same name and drops
// the other.
#include <limits>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/particles/effects/effects.h"
#include "engine/particles/system/particle_layers.h"
#include "engine/particles/system/particles.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/sprites/support/builtin_values.h"
#include "tests/support/golden_image.h"

namespace {

using test_support::CallNumber;
using test_support::Real;
using test_support::Text;

// Plays two small games in the headless harness and checks the particle systems from outside.
// Create and CreateFar run as the objects' create events and call the builtins by name; they leave
// the system ids and answers in static variables, which the test bodies read once the frames have
// been stepped. Each test describes its game, writes it, starts the harness on the file and steps
// it before looking at g_RunRoom, since the rooms and layers exist only while the game runs.
constexpr int32_t kSize = 64;
// Enough frames for the stream to pass the bar: a square starts at y = 2 and falls 4 a step, so
// five steps bring it to 22, within the bar's rows 20 to 25, and seven bring it to 30, below them.
constexpr int32_t kFrames = 8;

// The starting values differ from the expected results, so a create event that never ran cannot
// pass: missing and layer_answer begin at 0 where -1 is expected, and the two ids begin at -1,
// which no system has.
struct LayerRun {
    double kept = -1;    // persistent, on "Sparks"
    double passing = -1; // not persistent
    double missing = 0;  // made on a layer that does not exist
    double layer_answer = 0;
};
LayerRun s_layerRun;

void Create(CInstance*) {
    // Placed at (20, 44), to the left of the stream, so the two do not cover each other in the
    // picture. The colour has red in its low byte, which makes 0x0080FF orange.
    CallNumber("effect_create_above", {Real(0), Real(20), Real(44), Real(0), Real(0x0080FF)});
    // Lower case although the layer is "Sparks": the name is matched without regard to case. The 1
    // makes the system persistent; the next call leaves it out and gets one that ends with the
    // room.
    s_layerRun.kept = CallNumber("part_system_create_layer", {Text("sparks"), Real(1)});
    s_layerRun.passing = CallNumber("part_system_create_layer", {Text("Sparks")});
    s_layerRun.missing = CallNumber("part_system_create_layer", {Text("Nowhere"), Real(1)});
    s_layerRun.layer_answer = CallNumber("part_system_layer", {Real(s_layerRun.passing), Text("Sparks")});
    const double type = CallNumber("part_type_create");
    CallNumber("part_type_shape", {Real(type), Real(2)});
    CallNumber("part_type_size", {Real(type), Real(0.08), Real(0.08), Real(0), Real(0)});
    CallNumber("part_type_colour1", {Real(type), Real(0x40FF40)});
    CallNumber("part_type_speed", {Real(type), Real(4), Real(4), Real(0), Real(0)});
    // 270 degrees is straight down, as y grows downwards.
    CallNumber("part_type_direction", {Real(type), Real(270), Real(270), Real(0), Real(0)});
    // A life of 100 outlasts the frames stepped, so no square dies before the picture is taken.
    CallNumber("part_type_life", {Real(type), Real(100), Real(100)});
    const double emitter = CallNumber("part_emitter_create", {Real(s_layerRun.kept)});
    // Left 36, right 60, top and bottom both 2: the line shape becomes a level row near the top
    // edge, and the linear distribution spreads the squares evenly along it.
    CallNumber("part_emitter_region", {Real(s_layerRun.kept), Real(emitter), Real(36), Real(60), Real(2),
                                       Real(2), Real(3), Real(0)});
    CallNumber("part_emitter_stream", {Real(s_layerRun.kept), Real(emitter), Real(type), Real(1)});
}

// Starts with all bytes at 255 and then overwrites three of each four, so alpha stays at 255 and
// the picture is opaque.
datapack::Picture Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    datapack::Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 255)};
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        p.rgba[i] = r, p.rgba[i + 1] = g, p.rgba[i + 2] = b;
    return p;
}

// Fills in what all kinds of layer share; the caller adds the colour, sprites or instances that
// belong to its kind.
datapack::RoomLayer Layer(const char* name, int32_t id, int32_t kind, int32_t depth) {
    datapack::RoomLayer layer;
    layer.name = name;
    layer.id = id;
    layer.kind = kind;
    layer.depth = depth;
    return layer;
}

TEST(ParticleLayerRunTest, SystemsOnRoomLayersAreDrawnInLayerOrderAndFollowThePersistentOnesToTheNextRoom) {
    // The results are static, so they are reset before the game can write to them.
    s_layerRun = LayerRun{};
    probe_game::Game game("particle_layer_run");
    datapack::GameDescription& g = game.description;
    g.header.window_width = kSize;
    g.header.window_height = kSize;
    datapack::Sprite bar{"sprBar", kSize, 6};
    bar.frames.push_back(Solid(kSize, 6, 200, 200, 200));
    g.sprites = {bar};
    // Registers the C++ function as game code and returns the index by which the object's event
    // refers to it.
    const int32_t create = game.Code("zal_create", Create);
    g.objects.push_back(datapack::ObjectWithEvents("oParticles", {{ev_create, 0, create}}));

    datapack::Room room;
    room.name = "rmFirst";
    room.width = room.height = kSize;
    room.colour = 0x402010;
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    datapack::RoomLayer background = Layer("Background", 1, datapack::RoomLayer::kBackground, 300);
    // The layer's colour is the room's with an alpha byte on top; 0xFF makes it opaque.
    background.background.colour = 0xFF402010;
    datapack::RoomLayer sparks = Layer("Sparks", 2, datapack::RoomLayer::kAssets, -100);
    datapack::RoomLayer front = Layer("Front", 3, datapack::RoomLayer::kAssets, -200);
    datapack::RoomLayerSprite strip;
    strip.sprite = 0;
    strip.x = 0, strip.y = 20;
    front.sprites.push_back(strip);
    datapack::RoomLayer instances = Layer("Instances", 4, datapack::RoomLayer::kInstances, 0);
    // Must be the id given in room.instances, which ties the object to this layer.
    instances.instances = {100001};
    // The order in this list is not the drawing order. Greater depths are drawn first: Background
    // at 300, Instances at 0, Sparks at -100, then Front at -200, whose bar covers the stream.
    room.layers = {background, sparks, front, instances};
    datapack::Room second;
    // This room is given no layers, so a "Sparks" layer found there later must have been made for
    // the system.
    second.name = "rmSecond";
    second.width = second.height = kSize;
    g.rooms = {room, second};
    game.Write();

    RunnerHarness harness({game.file, {"-headless"}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(kFrames), kFrames);

    EXPECT_EQ(s_layerRun.missing, -1) << "no layer of that name";
    EXPECT_EQ(s_layerRun.layer_answer, -1) << "part_system_layer answers -1 also when it moved the system";
    CRoom* running = g_RunRoom;
    const CLayer* sparks_layer = CLayerManager::GetLayerFromName(running, "Sparks");
    ASSERT_NE(sparks_layer, nullptr);
    EXPECT_EQ(ParticleSystem_GetLayer(int32_t(s_layerRun.kept)), sparks_layer->id);
    EXPECT_EQ(CallNumber("part_system_get_layer", {Real(s_layerRun.kept)}), sparks_layer->id);
    const CLayer* above =
        CLayerManager::GetLayerFromID(running, ParticleSystem_GetLayer(Effect_AboveSystem()));
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(above->depth, -15000);

    const int32_t surface = g_ApplicationSurface.id;
    ASSERT_TRUE(GR_Surface_Exists(surface));
    const std::vector<uint8_t> picture = GR_Surface_GrabPixels(surface, 0, 0, kSize, kSize);
    EXPECT_TRUE(MatchesGolden("tests/particles/golden/room_layers.png", picture.data(), kSize, kSize, 2));

    // Room 1 is the second in g.rooms. The test steps one more frame for the change to take place
    // before it checks anything.
    CallNumber("room_goto", {Real(1)});
    ASSERT_EQ(harness.StepFrames(1), 1);
    EXPECT_TRUE(ParticleSystem_Exists(int32_t(s_layerRun.kept)));
    EXPECT_FALSE(ParticleSystem_Exists(int32_t(s_layerRun.passing)));
    // Uses g_RunRoom afresh, because running was read before the room changed.
    const CLayer* made =
        CLayerManager::GetLayerFromID(g_RunRoom, ParticleSystem_GetLayer(int32_t(s_layerRun.kept)));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->name.Equals("Sparks"));
    EXPECT_EQ(made->depth, -100);
    EXPECT_EQ(Particles_Count(Effect_AboveSystem()), 0) << "effects are cleared at every room start";
    harness.End();
}

// Depths a script may give that no layer depth can hold: NaN and values
// past the integer range place the system at the most negative depth; a
// particle at a NaN position is drawn without a fault.
double s_farSystems[2] = {-1, -1};

void CreateFar(CInstance*) {
    // Converting either value straight to a 32-bit integer is undefined in C++. The expected
    // result is the same for both, so even the positive 1e10 ends at the lowest depth and not at
    // the highest.
    const double depths[2] = {std::numeric_limits<double>::quiet_NaN(), 1e10};
    for (int32_t i = 0; i < 2; ++i) {
        s_farSystems[i] = CallNumber("part_system_create");
        CallNumber("part_system_depth", {Real(s_farSystems[i]), Real(depths[i])});
    }
    // A particle at a position that is not a number is drawn where the
    // truncated position lands, off the screen.
    const double type = CallNumber("part_type_create");
    CallNumber("part_type_shape", {Real(type), Real(0)});
    // Keeps the particle alive past the two frames, so that it is still there to be counted.
    CallNumber("part_type_life", {Real(type), Real(100), Real(100)});
    CallNumber("part_particles_create",
               {Real(s_farSystems[0]), Real(depths[0]), Real(depths[0]), Real(type), Real(1)});
}

TEST(ParticleLayerRunTest, ADepthOutsideTheIntegerRangePlacesTheSystemAtTheMostNegativeDepth) {
    probe_game::Game game("particle_far_depth");
    datapack::GameDescription& g = game.description;
    g.header.window_width = g.header.window_height = kSize;
    g.objects.push_back(
        datapack::ObjectWithEvents("oFar", {{ev_create, 0, game.Code("zal_create_far", CreateFar)}}));
    datapack::Room room;
    room.name = "rmFar";
    room.width = room.height = kSize;
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    datapack::RoomLayer instances = Layer("Instances", 1, datapack::RoomLayer::kInstances, 0);
    instances.instances = {100001};
    room.layers = {instances};
    g.rooms = {room};
    game.Write();

    RunnerHarness harness({game.file, {"-headless"}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(2), 2);
    for (double system : s_farSystems) {
        ASSERT_TRUE(ParticleSystem_Exists(int32_t(system)));
        const CLayer* layer =
            CLayerManager::GetLayerFromID(g_RunRoom, ParticleSystem_GetLayer(int32_t(system)));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->depth, std::numeric_limits<int32_t>::min());
    }
    // The particle at the NaN position is kept like any other, neither dropped nor moved to
    // another system.
    EXPECT_EQ(Particles_Count(int32_t(s_farSystems[0])), 1);
    EXPECT_TRUE(harness.Running());
    harness.End();
}

} // namespace
