// The world of a room with physics, through the engine's own start-up on a
// tool-built game: made from the room record, stepped by the motion pass in
// sub-steps, changed by the world builtins, refused without a world.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/body/physics_object.h"
#include "engine/runner/base/event_numbering.h"
#include "tests/physics/support/physics_game.h"

namespace {

using physics_test::PhysicsRun;

// A free body of the running world, not tied to any instance.
b2Body* FreeBody(CPhysicsWorld* world, float y) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0, y);
    b2Body* body = world->world->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 1.0f);
    return body;
}

TEST_F(PhysicsRun, TheRoomRecordMakesTheWorldAndTheRunningRoomCopiesIt) {
    datapack::Room& room = WorldRoom(true, 45);
    room.gravity_x = 2.7f; // kept as a whole number
    room.gravity_y = -9.0f;
    room.pixels_to_metres = 0.25f;
    Start();
    CPhysicsWorld* w = World();
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->scale, 0.25f);
    EXPECT_EQ(w->update_speed, 45);
    EXPECT_EQ(w->iterations, 10);
    EXPECT_EQ(w->world->GetGravity().x, 2.0f);
    EXPECT_EQ(w->world->GetGravity().y, -9.0f);
    // The running room's world is a copy, not the resource's own.
    CRoom* resource = Room_Data(0);
    ASSERT_NE(resource, nullptr);
    ASSERT_NE(resource->physics_world, nullptr);
    EXPECT_NE(resource->physics_world, w);
    EXPECT_NE(resource->physics_world->world, w->world);
}

TEST_F(PhysicsRun, OneFrameRunsUpdateSpeedOverRoomSpeedLibrarySteps) {
    // Free fall under g = 10 from rest: each library step of length h adds
    // g h to the velocity and then moves by the new velocity times h.
    struct Row {
        int32_t room_speed, update_speed;
        double fall; // metres after one frame
    } rows[] = {
        {60, 60, 10.0 / 3600},                  // one step of 1/60
        {30, 60, 10.0 * 3 / 3600},              // two steps of 1/60
        {30, 50, 10.0 / 2500 * (1 + 10.0 / 9)}, // 1/50, then 2/3 of 1/50
        {60, 30, 10.0 / 900 / 4},               // one half step of 1/30
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "rate " << row.room_speed << ", update " << row.update_speed);
        harness.reset();
        WorldRoom(true, row.room_speed);
        Start();
        CPhysicsWorld* w = World();
        ASSERT_NE(w, nullptr);
        w->update_speed = row.update_speed;
        b2Body* body = FreeBody(w, 0);
        Frames(1);
        EXPECT_NEAR(body->GetPosition().y, row.fall, 1e-6);
        EXPECT_NEAR(body->GetLinearVelocity().y, 10.0 / row.room_speed, 1e-5);
    }
}

// A game speed past the integer range steps the world at the largest whole
// rate: one library step of 1 / 2147483647 of a second, not none.
TEST_F(PhysicsRun, AGameSpeedPastTheIntegerRangeStillStepsTheWorld) {
    WorldRoom(true, 60);
    Start();
    ASSERT_TRUE(g_Version2Mode);
    CPhysicsWorld* w = World();
    ASSERT_NE(w, nullptr);
    w->update_speed = 60;
    b2Body* body = FreeBody(w, 0);
    Call("game_set_speed", {N(9.2e18), N(0)});
    Frames(1);
    EXPECT_GT(body->GetLinearVelocity().y, 0.0f);
    EXPECT_NEAR(body->GetLinearVelocity().y, 10.0 / INT32_MAX, 1e-12);
}

TEST_F(PhysicsRun, WorldBuiltinsChangeTheRunningWorld) {
    WorldRoom(true, 30);
    Start();
    CPhysicsWorld* w = World();
    ASSERT_NE(w, nullptr);
    b2Body* body = FreeBody(w, 0);
    Frames(1);
    ASSERT_FALSE(body->GetLinearVelocity().y == 0);

    // Gravity (0, 0) leaves a sleeping body asleep; any other wakes it.
    body->SetAwake(false);
    Call("physics_world_gravity", {N(0), N(0)});
    EXPECT_FALSE(body->IsAwake());
    Call("physics_world_gravity", {N(-3), N(0)});
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(w->world->GetGravity().x, -3.0f);

    Call("physics_world_update_speed", {N(90)});
    Call("physics_world_update_iterations", {N(4)});
    EXPECT_EQ(w->update_speed, 90);
    EXPECT_EQ(w->iterations, 4);

    // Creating again changes only scale and update speed.
    Call("physics_world_create", {N(0.5)});
    EXPECT_EQ(World(), w);
    EXPECT_FLOAT_EQ(w->scale, 0.5f);
    EXPECT_EQ(w->update_speed, 30);
    EXPECT_EQ(w->iterations, 4);
    EXPECT_EQ(w->world->GetGravity().x, -3.0f);

    // Paused: nothing moves.
    Call("physics_pause_enable", {N(1)});
    const b2Vec2 before = body->GetPosition();
    Frames(2);
    EXPECT_EQ(body->GetPosition().x, before.x);
    EXPECT_EQ(body->GetPosition().y, before.y);
    Call("physics_pause_enable", {N(0)});
    Frames(1);
    EXPECT_NE(body->GetPosition().x, before.x);

    // Update speed 0 (or less) runs no library step and does no harm.
    Call("physics_world_update_speed", {N(0)});
    const b2Vec2 held = body->GetPosition();
    Frames(1);
    EXPECT_EQ(body->GetPosition().x, held.x);
}

TEST_F(PhysicsRun, WithoutAWorldTheBuiltinsReportAndDoNothing) {
    WorldRoom(false);
    Start();
    ASSERT_EQ(World(), nullptr);
    io_test::Recorder recorder;
    Call("physics_world_gravity", {N(0), N(5)});
    Call("physics_world_update_speed", {N(5)});
    Call("physics_world_update_iterations", {N(5)});
    Call("physics_pause_enable", {N(1)});
    const std::string out = recorder.Output();
    const std::string missing = "The current room does not have a physics world representation";
    size_t count = 0;
    for (size_t at = out.find(missing); at != std::string::npos; at = out.find(missing, at + 1))
        ++count;
    EXPECT_EQ(count, 4u) << out;
    EXPECT_NE(
        out.find("physics_pause_enable() The current room does not have a physics world representation"),
        std::string::npos);
    EXPECT_EQ(World(), nullptr);

    // physics_world_create gives the running room a world of its own.
    Call("physics_world_create", {N(0.2)});
    ASSERT_NE(World(), nullptr);
    EXPECT_FLOAT_EQ(World()->scale, 0.2f);
    EXPECT_EQ(World()->update_speed, 60);
    EXPECT_EQ(World()->world->GetGravity().y, 10.0f);
}

// A scale that is not a number above 0, from a script or from the room's
// data, makes no world; a world already there keeps its scale.
TEST_F(PhysicsRun, AnUnusableScaleMakesNoWorld) {
    const float scales[] = {0.0f, -0.5f, NAN, INFINITY};
    for (const float scale : scales) {
        SCOPED_TRACE(scale);
        harness.reset();
        WorldRoom(true).pixels_to_metres = scale;
        io_test::Recorder recorder;
        Start();
        EXPECT_EQ(World(), nullptr);
        EXPECT_NE(recorder.Output().find("pixel-to-metre scale is not a number above 0"), std::string::npos);
        Call("physics_world_create", {N(scale)});
        EXPECT_EQ(World(), nullptr);
        EXPECT_NE(
            recorder.Output().find("physics_world_create: the pixel-to-metre scale must be a number above 0"),
            std::string::npos);
        Call("physics_world_create", {N(0.1)});
        ASSERT_NE(World(), nullptr);
        Call("physics_world_create", {N(scale)});
        EXPECT_FLOAT_EQ(World()->scale, 0.1f);
    }
}

// A game that runs no steps a second measures no speed per step: the
// per-step rows read 0 and write a standstill, never an infinity.
TEST_F(PhysicsRun, PerStepSpeedsOfARoomOfSpeedZero) {
    const int32_t ball = Object("oBall");
    WorldRoom(true, 0);
    game.header.major_version = 1; // data before version 2 counts steps by the room speed
    const int32_t id = Place(ball, 100, 100);
    Start();
    ASSERT_FALSE(g_Version2Mode);
    CInstance* inst = Inst(id);
    const double f = Call("physics_fixture_create").Num();
    Call("physics_fixture_set_circle_shape", {N(f), N(4)});
    Call("physics_fixture_set_density", {N(f), N(1)});
    Call("physics_fixture_bind", {N(f), N(id)});
    ASSERT_NE(inst->physics_object, nullptr);
    ASSERT_TRUE(SetVar(inst, "phy_linear_velocity_x", 30));
    EXPECT_EQ(Var(inst, "phy_speed_x"), 0);
    EXPECT_EQ(Var(inst, "phy_speed"), 0);
    ASSERT_TRUE(SetVar(inst, "phy_speed_y", 5));
    EXPECT_EQ(Var(inst, "phy_linear_velocity_y"), 0);
    EXPECT_NEAR(Var(inst, "phy_linear_velocity_x"), 30, 1e-4);
}

TEST_F(PhysicsRun, PathsMoveWithAPausedWorldAndCarryStaticBodies) {
    datapack::Path line;
    line.name = "pLine";
    line.closed = false;
    line.points = {{0, 0, 100}, {300, 0, 100}};
    game.paths.push_back(line);
    const int32_t thing = Object("oThing");
    WorldRoom(true, 60);
    const int32_t id = Place(thing, 0, 0);
    Start();
    CInstance* inst = Inst(id);
    const double f = Call("physics_fixture_create").Num();
    Call("physics_fixture_set_box_shape", {N(f), N(4), N(4)});
    ASSERT_EQ(CallOn(inst, "physics_fixture_bind", {N(f), N(id)}).Num(), 0);
    ASSERT_EQ(Var(inst, "phy_dynamic"), 0);
    Call("physics_pause_enable", {N(1)});
    CallOn(inst, "path_start", {N(0), N(5), N(0), N(1)});
    Frames(4);
    EXPECT_NEAR(inst->x, 20, 1e-3);
    EXPECT_NEAR(Var(inst, "phy_position_x"), inst->x, 1e-3) << "the static body follows its instance";
}

TEST_F(PhysicsRun, AnObjectBeyondThe32CategoriesCollidesWithNothing) {
    // 33 objects that each collide with a hub need 34 categories.
    const int32_t code = Code([](CInstance*) {});
    std::vector<int32_t> objects;
    for (int k = 0; k < 33; ++k)
        objects.push_back(Object("oPart" + std::to_string(k), {{ev_collision, 33, code}}));
    const int32_t hub = Object("oHub");
    for (int32_t o : objects)
        game.objects[size_t(o)].physics.uses_physics = true;
    WorldRoom(true, 60);
    std::vector<int32_t> ids;
    for (int32_t o : objects)
        ids.push_back(Place(o, 20 * o, 0));
    const int32_t hub_id = Place(hub, 0, 300);
    Start();
    io_test::Recorder recorder;
    const double f = Call("physics_fixture_create").Num();
    Call("physics_fixture_set_circle_shape", {N(f), N(4)});
    for (int32_t id : ids)
        CallOn(Inst(id), "physics_fixture_bind", {N(f), N(id)});
    EXPECT_EQ(recorder.Output().find("Unable to assign a collision category for object oPart31"),
              std::string::npos);
    EXPECT_NE(
        recorder.Output().find("Unable to assign a collision category for object oPart32.\nConsider using "
                               "parenting to reduce collision overheads where possible."),
        std::string::npos);
    const b2Fixture* last = Inst(ids.back())->physics_object->body->GetFixtureList();
    EXPECT_EQ(PhysicsFilter_Get(last).category, 0u);
    EXPECT_EQ(PhysicsFilter_Get(last).mask, 0u);
    const b2Fixture* first = Inst(ids.front())->physics_object->body->GetFixtureList();
    EXPECT_EQ(PhysicsFilter_Get(first).category, 1u);
    // The hub takes no category either: all 32 are gone.
    CallOn(Inst(hub_id), "physics_fixture_bind", {N(f), N(hub_id)});
    EXPECT_NE(recorder.Output().find("Unable to assign a collision category for object oHub"),
              std::string::npos);
}

TEST_F(PhysicsRun, ObjectsWhoseEventsComeFromOneParentShareItsCategory) {
    const int32_t code = Code([](CInstance*) {});
    const int32_t wall = Object("oWall");
    const int32_t parent = Object("oEnemy", {{ev_collision, 0, code}});
    const int32_t child_a = Object("oEnemyA", {}, parent);
    const int32_t child_b = Object("oEnemyB", {}, parent);
    game.objects[size_t(wall)].physics.uses_physics = true;
    WorldRoom(true, 60);
    const int32_t a = Place(child_a, 0, 0), b = Place(child_b, 100, 0), w = Place(wall, 0, 200);
    Start();
    const double f = Call("physics_fixture_create").Num();
    Call("physics_fixture_set_circle_shape", {N(f), N(4)});
    for (int32_t id : {a, b, w})
        CallOn(Inst(id), "physics_fixture_bind", {N(f), N(id)});
    const auto words = [](int32_t id) {
        return PhysicsFilter_Get(Inst(id)->physics_object->body->GetFixtureList());
    };
    EXPECT_EQ(words(a).category, words(b).category);
    EXPECT_NE(words(a).category, words(w).category);
    EXPECT_EQ(words(a).mask, words(w).category) << "the masks are made to match both ways";
    EXPECT_EQ(words(w).mask, words(a).category);
}

} // namespace
