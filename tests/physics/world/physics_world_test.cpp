// The world of a room with physics, through the engine's own start-up on a
// tool-built game: made from the room record, stepped by the motion pass in
// sub-steps, changed by the world builtins, refused without a world.
#include <cmath>

#include <gtest/gtest.h>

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
        {60, 60, 10.0 / 3600},                      // one step of 1/60
        {30, 60, 10.0 * 3 / 3600},                   // two steps of 1/60
        {30, 50, 10.0 / 2500 * (1 + 10.0 / 9)},     // 1/50, then 2/3 of 1/50
        {60, 30, 10.0 / 900 / 4},                    // one half step of 1/30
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
    EXPECT_NE(out.find("physics_pause_enable() The current room does not have a physics world representation"),
              std::string::npos);
    EXPECT_EQ(World(), nullptr);

    // physics_world_create gives the running room a world of its own.
    Call("physics_world_create", {N(0.2)});
    ASSERT_NE(World(), nullptr);
    EXPECT_FLOAT_EQ(World()->scale, 0.2f);
    EXPECT_EQ(World()->update_speed, 60);
    EXPECT_EQ(World()->world->GetGravity().y, 10.0f);
}

} // namespace
