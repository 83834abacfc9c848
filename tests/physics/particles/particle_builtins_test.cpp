// The particle and debug-drawing builtins through the engine's own start-up
// on a tool-built game with a physics room: liquid poured by the group
// builtins comes to rest on a static fixture while the frames run, the
// queries and the buffer export read the particles back, groups are joined
// and deleted by slot, and every builtin reports a missing world under its
// own message name.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gfx/device/vertex_batch.h"
#include "engine/physics/body/physics_object.h"
#include "engine/sprites/sprite/sprite_runtime.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "tests/physics/support/physics_game.h"

namespace {

using io_test::N;
using physics_test::PhysicsRun;

// A static box of the running world, in metres.
void StaticBox(CPhysicsWorld* w, float x, float y, float hx, float hy) {
    b2BodyDef def;
    def.position.Set(x, y);
    b2Body* body = w->world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    body->CreateFixture(&box, 0.0f);
}

double Num(const char* name, test_support::Args args = {}) {
    return io_test::CallBuiltin(name, std::move(args)).Num();
}

// physics_particle_group_begin with a category, at (x, y) pixels, at rest.
void Begin(double x, double y, double category, double group_flags = 0) {
    io_test::CallBuiltin("physics_particle_group_begin", {N(0), N(group_flags), N(x), N(y), N(0), N(0), N(0),
                                                          N(0), N(0xFF0000), N(1), N(1), N(category)});
}

TEST_F(PhysicsRun, PouredLiquidComesToRestOnAStaticBasinAndReadsBack) {
    WorldRoom(true, 60); // 0.1 m a pixel
    Start();
    CPhysicsWorld* w = World();
    ASSERT_NE(w, nullptr);
    StaticBox(w, 0.0f, 10.0f, 2.0f, 0.5f); // floor face at 9.5 m = 95 pixels
    StaticBox(w, -2.5f, 8.0f, 0.5f, 2.5f);
    StaticBox(w, 2.5f, 8.0f, 0.5f, 2.5f);
    Call("physics_particle_set_radius", {N(1)}); // 0.1 m
    EXPECT_NEAR(Num("physics_particle_get_radius"), 1.0, 1e-6);
    EXPECT_NEAR(w->particles->Radius(), 0.1f, 1e-7);
    Begin(0, 80, 3);
    Call("physics_particle_group_box", {N(5), N(5), N(0)});
    const double slot = Num("physics_particle_group_end");
    EXPECT_EQ(slot, 0);
    const double n = Num("physics_particle_group_count", {N(slot)});
    ASSERT_GT(n, 30);
    EXPECT_EQ(Num("physics_particle_count"), n);
    Frames(600);

    // Positions in pixels through the buffer export: above the floor face by
    // a radius, inside the basin.
    const double buffer = Call("buffer_create", {N(1), N(1), N(1)}).Num();
    EXPECT_EQ(Num("physics_particle_get_data", {N(buffer), N(2 | 16)}), -1);
    EXPECT_EQ(Num("buffer_tell", {N(buffer)}), n * 12);
    Call("buffer_seek", {N(buffer), N(0), N(0)});
    for (int32_t i = 0; i < int32_t(n); ++i) {
        const double x = Num("buffer_read", {N(buffer), N(8)});
        const double y = Num("buffer_read", {N(buffer), N(8)});
        const double category = Num("buffer_read", {N(buffer), N(6)});
        EXPECT_LE(y, 95.0 - 1.0 + 0.01) << i;
        EXPECT_GE(y, 95.0 - 6.0) << i;
        EXPECT_GT(x, -20.0) << i;
        EXPECT_LT(x, 20.0) << i;
        EXPECT_EQ(category, 3) << i;
    }
    EXPECT_LT(std::hypot(Num("physics_particle_group_get_vel_x", {N(slot)}),
                         Num("physics_particle_group_get_vel_y", {N(slot)})),
              0.5); // pixels a second
    EXPECT_GT(Num("physics_particle_group_get_centre_y", {N(slot)}), 89.0);
}

TEST_F(PhysicsRun, ParticleQueriesGroupsAndParametersWorkInRoomUnits) {
    WorldRoom(true, 60);
    Start();
    CPhysicsWorld* w = World();
    ASSERT_NE(w, nullptr);
    Call("physics_world_gravity", {N(0), N(0)});
    EXPECT_EQ(Num("physics_particle_create", {N(0), N(50), N(60), N(10), N(-20), N(0x0000FF), N(0.5), N(7)}),
              0);
    // One particle's values in flag order: flags, x, y, x speed, y speed,
    // colour as ARGB, category.
    const double buffer = Call("buffer_create", {N(64), N(0), N(1)}).Num();
    EXPECT_EQ(Num("physics_particle_get_data_particle", {N(0), N(buffer), N(31)}), -1);
    Call("buffer_seek", {N(buffer), N(0), N(0)});
    const int types[] = {5, 8, 8, 8, 8, 5, 6};
    const double expected[] = {0, 50, 60, 10, -20, double(0x7FFF0000u), 7};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(Num("buffer_read", {N(buffer), N(types[i])}), expected[i], 1e-4) << i;
    // Out of range: nothing written.
    Call("buffer_seek", {N(buffer), N(0), N(0)});
    Call("physics_particle_get_data_particle", {N(1), N(buffer), N(31)});
    EXPECT_EQ(Num("buffer_tell", {N(buffer)}), 0);

    // Two groups: a rotated one reports its frame, joining frees the second
    // slot, deleting frees the first.
    Begin(200, 100, 1);
    Call("physics_particle_group_circle", {N(30), N(0)});
    const double a = Num("physics_particle_group_end");
    Begin(400, 100, 2);
    Call("physics_particle_group_box", {N(20), N(10), N(0)});
    const double b = Num("physics_particle_group_end");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_NEAR(Num("physics_particle_group_get_x", {N(a)}), 200, 1e-3);
    EXPECT_NEAR(Num("physics_particle_group_get_y", {N(b)}), 100, 1e-3);
    EXPECT_NEAR(Num("physics_particle_group_get_centre_x", {N(b)}), 400, 5);
    const double na = Num("physics_particle_group_count", {N(a)}),
                 nb = Num("physics_particle_group_count", {N(b)});
    ASSERT_GT(na, 0);
    ASSERT_GT(nb, 0);
    EXPECT_NEAR(Num("physics_particle_group_get_mass", {N(a)}), na * w->particles->ParticleMass(), 1e-3);
    Call("physics_particle_set_group_flags", {N(b), N(2)});
    EXPECT_EQ(Num("physics_particle_get_group_flags", {N(b)}), 2);
    // The group's own export: its categories only.
    const double group_buffer = Call("buffer_create", {N(1), N(1), N(1)}).Num();
    Call("physics_particle_group_get_data", {N(b), N(group_buffer), N(16)});
    EXPECT_EQ(Num("buffer_tell", {N(group_buffer)}), nb * 4);
    Call("buffer_seek", {N(group_buffer), N(0), N(0)});
    EXPECT_EQ(Num("buffer_read", {N(group_buffer), N(6)}), 2);

    Call("physics_particle_group_join", {N(a), N(b)});
    EXPECT_EQ(Num("physics_particle_group_count", {N(a)}), na + nb);
    EXPECT_EQ(Num("physics_particle_group_count", {N(b)}), 0); // an empty slot reads 0
    Call("physics_particle_group_delete", {N(a)});
    EXPECT_EQ(Num("physics_particle_count"), 1);
    EXPECT_EQ(Num("physics_particle_group_count", {N(a)}), 0);
    EXPECT_EQ(Num("physics_particle_group_get_mass", {N(99)}), 0);
    Begin(0, 0, 1);
    Call("physics_particle_group_box", {N(1), N(1), N(0)});
    EXPECT_EQ(Num("physics_particle_group_end"), 0); // the lowest free slot again

    // Parameters: radius in pixels, the rest as they are.
    Call("physics_particle_set_density", {N(2.5)});
    Call("physics_particle_set_damping", {N(0.25)});
    Call("physics_particle_set_gravity_scale", {N(-1)});
    Call("physics_particle_set_max_count", {N(1000)});
    EXPECT_EQ(Num("physics_particle_get_density"), 2.5);
    EXPECT_EQ(Num("physics_particle_get_damping"), 0.25);
    EXPECT_EQ(Num("physics_particle_get_gravity_scale"), -1);
    EXPECT_EQ(Num("physics_particle_get_max_count"), 1000);
    EXPECT_NEAR(Num("physics_particle_get_radius"), 10, 1e-5); // the default 1 m

    // Flags and region deletes.
    Call("physics_particle_set_flags", {N(0), N(4)});
    EXPECT_EQ(w->particles->Flags()[0], 4u);
    Call("physics_particle_set_category_flags", {N(7), N(32)});
    EXPECT_EQ(w->particles->Flags()[0], 32u);
    const double before = Num("physics_particle_count");
    Call("physics_particle_delete_region_circle", {N(50), N(60), N(1)});
    EXPECT_EQ(Num("physics_particle_count"), before - 1);
    const double list = Call("ds_list_create").Num();
    for (double v : {-10.0, -10.0, 10.0, -10.0, 10.0, 10.0, -10.0, 10.0})
        Call("ds_list_add", {N(list), N(v)});
    Call("physics_particle_delete_region_poly", {N(list)});
    Call("physics_particle_delete_region_box", {N(0), N(0), N(1), N(1)});
    Call("physics_particle_delete", {N(0)});
    EXPECT_EQ(Num("physics_particle_count"), 0);
}

// Group flags and strength as the builtins give them: two colour-mixing
// blocks side by side mix along their seam while two water blocks keep their
// colours; a spinning spring group holds together only with a strength.
TEST_F(PhysicsRun, GroupFlagsMixColoursAndTheGroupStrengthHoldsSprings) {
    WorldRoom(true, 60);
    Start();
    Call("physics_world_gravity", {N(0), N(0)});
    Call("physics_particle_set_radius", {N(2)}); // stride 3 pixels, diameter 4
    auto group = [](double flags, double x, double colour, double strength, double spin) {
        io_test::CallBuiltin("physics_particle_group_begin", {N(flags), N(0), N(x), N(100), N(0), N(0), N(0),
                                                              N(spin), N(colour), N(1), N(strength), N(1)});
        io_test::CallBuiltin("physics_particle_group_box", {N(10), N(10), N(0)});
        return Num("physics_particle_group_end");
    };
    // Columns 3 pixels apart, the blocks' nearest columns one stride apart.
    for (const double flags : {256.0, 0.0}) {
        SCOPED_TRACE(flags);
        const double red = group(flags, 91, 0x0000FF, 1, 0);
        const double blue = group(flags, 112, 0xFF0000, 1, 0);
        const double n = Num("physics_particle_group_count", {N(red)});
        ASSERT_EQ(n, 49);
        ASSERT_EQ(Num("physics_particle_count"), 2 * n);
        Frames(10);
        const double buffer = Call("buffer_create", {N(1), N(1), N(1)}).Num();
        Call("physics_particle_group_get_data", {N(red), N(buffer), N(2 | 8)});
        Call("buffer_seek", {N(buffer), N(0), N(0)});
        // Red left in the block's leftmost and rightmost columns.
        double left_red = 0, seam_red = 0, seam_blue = 0;
        for (int32_t i = 0; i < int32_t(n); ++i) {
            const double x = Num("buffer_read", {N(buffer), N(8)});
            Num("buffer_read", {N(buffer), N(8)});
            const uint32_t argb = uint32_t(Num("buffer_read", {N(buffer), N(5)}));
            if (x < 84) left_red += (argb >> 16) & 0xFF;
            if (x > 98) {
                seam_red += (argb >> 16) & 0xFF;
                seam_blue += argb & 0xFF;
            }
        }
        if (flags == 256) {
            EXPECT_LT(seam_red, left_red) << "the seam mixed more than the far side";
            EXPECT_GT(seam_blue, 7 * 40) << "blue came across the seam";
        } else {
            EXPECT_EQ(left_red, 7 * 255);
            EXPECT_EQ(seam_red, 7 * 255);
            EXPECT_EQ(seam_blue, 0);
        }
        Call("physics_particle_group_delete", {N(red)});
        Call("physics_particle_group_delete", {N(blue)});
    }
    // Spinning at 180 degrees a second for a second: the spring group keeps
    // its size with strength 1 and flies apart with strength 0.
    for (const double strength : {1.0, 0.0}) {
        SCOPED_TRACE(strength);
        const double slot = group(8, 300, 0xFFFFFF, strength, 180);
        const double n = Num("physics_particle_group_count", {N(slot)});
        Frames(60);
        const double cx = Num("physics_particle_group_get_centre_x", {N(slot)});
        const double cy = Num("physics_particle_group_get_centre_y", {N(slot)});
        const double buffer = Call("buffer_create", {N(1), N(1), N(1)}).Num();
        Call("physics_particle_group_get_data", {N(slot), N(buffer), N(2)});
        Call("buffer_seek", {N(buffer), N(0), N(0)});
        double reach = 0;
        for (int32_t i = 0; i < int32_t(n); ++i) {
            const double x = Num("buffer_read", {N(buffer), N(8)});
            const double y = Num("buffer_read", {N(buffer), N(8)});
            reach = std::max(reach, std::hypot(x - cx, y - cy));
        }
        // The corners start 9 * sqrt(2) = 12.7 pixels out; free ones end
        // sqrt(1 + pi^2) times as far.
        if (strength > 0)
            EXPECT_LT(reach, 15);
        else
            EXPECT_GT(reach, 30);
        Call("physics_particle_group_delete", {N(slot)});
    }
}

// Points the physics library cannot make a polygon of (closer than its
// welding distance, not finite, on one line) delete no region and shape no
// group: the library stops the process on them.
TEST_F(PhysicsRun, PolygonsOfPointsTheLibraryCannotJoinDeleteNothingAndShapeNoGroup) {
    WorldRoom(true, 60); // 0.1 m a pixel: the library welds points 0.0025 m apart
    Start();
    Call("physics_particle_create", {N(0), N(0), N(0), N(0), N(0), N(0), N(1), N(1)});
    const double nan = std::nan(""), inf = HUGE_VAL;
    const struct {
        const char* what;
        std::vector<double> xy;
    } cases[] = {
        {"three points 0.002 m apart", {0, 0, 0.02, 0, 0, 0.02}},
        {"a point that is not a number", {-10, -10, 10, -10, nan, 10}},
        {"a point at infinity", {-10, -10, inf, -10, 10, 10}},
        {"three points on one line", {-10, 0, 0, 0, 10, 0}},
    };
    for (const auto& c : cases) {
        const double list = Call("ds_list_create").Num();
        for (double v : c.xy)
            Call("ds_list_add", {N(list), N(v)});
        Call("physics_particle_delete_region_poly", {N(list)});
        EXPECT_EQ(Num("physics_particle_count"), 1) << c.what;
        Begin(0, 0, 1);
        Call("physics_particle_group_polygon", {N(0)}); // its one argument is not read
        for (size_t i = 0; i + 1 < c.xy.size(); i += 2)
            Call("physics_particle_group_add_point",
                 {N(c.xy[i]), N(c.xy[i + 1]), N(0)}); // the third is not read
        const double slot = Num("physics_particle_group_end");
        EXPECT_EQ(Num("physics_particle_group_count", {N(slot)}), 0) << c.what;
        EXPECT_EQ(Num("physics_particle_count"), 1) << c.what;
    }
}

TEST_F(PhysicsRun, BadBuffersAndListsAreReportedAndChangeNothing) {
    WorldRoom(true, 60);
    Start();
    Call("physics_particle_create", {N(0), N(0), N(0), N(0), N(0), N(0), N(1), N(1)});
    io_test::Recorder recorder;
    EXPECT_EQ(Num("physics_particle_get_data", {N(77), N(31)}), -1);
    Call("physics_particle_delete_region_poly", {N(55)});
    const std::string out = recorder.Output();
    EXPECT_NE(out.find("Illegal Buffer Index"), std::string::npos) << out;
    EXPECT_NE(out.find("Data structure with index does not exist."), std::string::npos) << out;
    EXPECT_EQ(Num("physics_particle_count"), 1);
}

TEST_F(PhysicsRun, WithoutAWorldParticleBuiltinsReportUnderTheirMessageNames) {
    WorldRoom(false);
    Start();
    io_test::Recorder recorder;
    EXPECT_EQ(Num("physics_particle_create", {N(0), N(0), N(0), N(0), N(0), N(0), N(1), N(1)}), -1);
    EXPECT_EQ(Num("physics_particle_count"), -1);
    EXPECT_EQ(Num("physics_particle_group_end"), -1);
    EXPECT_EQ(Num("physics_particle_group_get_x", {N(0)}), -1);
    EXPECT_EQ(Num("physics_particle_get_radius"), -1);
    Call("physics_particle_draw", {N(0), N(0), N(0), N(0)});
    Call("physics_particle_get_data", {N(0), N(0)});
    Call("physics_world_draw_debug", {N(1)});
    const std::string out = recorder.Output();
    const std::string tail = "() The current room does not have a physics world representation";
    for (const char* name : {"physics_particle_create", "physics_particle_count",
                             "physics_particle_group_end", "physics_particle_group_get_x",
                             "physics_particle_radius", "physics_particles_draw", "physics_particle_data"})
        EXPECT_NE(out.find(std::string(name) + tail), std::string::npos) << name << "\n" << out;
    EXPECT_NE(out.find("The current room does not have a physics world representation"), std::string::npos);
}

TEST_F(PhysicsRun, DebugDrawingBuiltinsDrawTheWorldAndTheCallersBody) {
    WorldRoom(true, 60);
    const int32_t object = Object("oBall");
    const int32_t plain = Place(object, 10, 10);
    const int32_t ball = Place(object, 20, 20);
    Start();
    CPhysicsWorld* w = World();
    ASSERT_NE(w, nullptr);
    StaticBox(w, 1.0f, 1.0f, 0.5f, 0.5f);
    // The second instance gets a body of its own: a circle and a box.
    CInstance* inst = Inst(ball);
    ASSERT_NE(inst, nullptr);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(2.0f, 2.0f);
    def.userData.pointer = reinterpret_cast<uintptr_t>(inst);
    b2Body* body = w->world->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 1.0f);
    b2PolygonShape box;
    box.SetAsBox(0.2f, 0.2f);
    body->CreateFixture(&box, 1.0f);
    inst->physics_object = new CPhysicsObject(body, -1, 0, 0);

    const auto drawn = [](auto draw) {
        GR_Batch_Flush();
        const int64_t before = GR_Batch_Statistics().frame_vertices;
        draw();
        GR_Batch_Flush();
        return GR_Batch_Statistics().frame_vertices - before;
    };
    EXPECT_EQ(drawn([] { Call("physics_world_draw_debug", {N(0)}); }), 0);
    EXPECT_EQ(drawn([] { Call("physics_world_draw_debug", {N(16 | 32)}); }), 0);
    EXPECT_GT(drawn([] { Call("physics_world_draw_debug", {N(1)}); }), 0);
    EXPECT_EQ(w->debug_render->GetFlags(), 0u);
    // The caller's own body: four lines of the box (two vertices each) and
    // the circle's outline.
    const int64_t own = drawn([inst] { CallOn(inst, "physics_draw_debug"); });
    EXPECT_GT(own, 8);
    // Without a body of its own the caller draws nothing and reports nothing.
    io_test::Recorder recorder;
    EXPECT_EQ(drawn([this, plain] { CallOn(Inst(plain), "physics_draw_debug"); }), 0);
    EXPECT_EQ(recorder.Output().find("physics"), std::string::npos);
}

TEST_F(PhysicsRun, ParticleDrawBuiltinsDrawOneRectanglePerQualifyingParticle) {
    WorldRoom(true, 60);
    Start();
    const int32_t sprite = Sprite_AddEmpty();
    std::vector<uint8_t> rgba(4 * 4 * 4, 255);
    SpriteFileOptions o;
    Sprite_LoadFromPixels(Sprite_Data(sprite), rgba.data(), 4, 4, o);
    Sprite_Relink(sprite);
    for (double flags : {0.0, 4.0, 32.0})
        Call("physics_particle_create", {N(flags), N(10), N(10), N(0), N(0), N(0xFFFFFF), N(1), N(1)});
    const auto drawn = [](auto draw) {
        GR_Batch_Flush();
        const int64_t before = GR_Batch_Statistics().frame_vertices;
        draw();
        GR_Batch_Flush();
        return GR_Batch_Statistics().frame_vertices - before;
    };
    EXPECT_EQ(drawn([&] { Call("physics_particle_draw", {N(4), N(0), N(sprite), N(0)}); }), 12);
    EXPECT_EQ(drawn([&] { Call("physics_particle_draw", {N(0), N(2), N(sprite), N(0)}); }), 0);
    EXPECT_EQ(drawn([&] {
                  Call("physics_particle_draw_ext",
                       {N(36), N(1), N(sprite), N(0), N(2), N(2), N(30), N(0xFFFFFF), N(1)});
              }),
              18);
    EXPECT_EQ(drawn([&] { Call("physics_particle_draw", {N(4), N(0), N(sprite + 1), N(0)}); }), 0);
}

} // namespace
