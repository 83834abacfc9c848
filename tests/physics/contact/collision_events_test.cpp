// Contacts become collision events: objects with physics settings get their
// bodies when their instances are placed, a falling ball lands on the
// ground, both instances run their collision event with the other as other,
// and the contact variables describe the touching points meanwhile.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/body/physics_object.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/objects/object.h"
#include "tests/physics/support/physics_game.h"

namespace {

using physics_test::PhysicsRun;

struct Seen {
    int32_t self_id;
    double points, x, y, normal_y, x_past_end;
};

class CollisionRun : public PhysicsRun {
  protected:
    // oBall (a circle of radius 8) at (100, 50) above oGround (a static box
    // 200 x 16 centred at (100, 200)); each records its collision events.
    void BallAndGround(bool ground_is_sensor = false, bool second_room = false) {
        const int32_t sprite = Sprite();
        const int32_t ball_code = Code([this](CInstance* self) { Record(self); });
        const int32_t ground_code = Code([this](CInstance* self) { Record(self); });
        ball = Object("oBall", {{ev_collision, 1, ball_code}});
        ground = Object("oGround", {{ev_collision, 0, ground_code}});
        for (int32_t o : {ball, ground}) {
            game.objects[size_t(o)].sprite = sprite;
            game.objects[size_t(o)].physics.uses_physics = true;
        }
        game.objects[size_t(ball)].persistent = ball_persistent;
        datapack::ObjectPhysics& b = game.objects[size_t(ball)].physics;
        b.shape = 0;
        b.points = {0, 0, 8, 0};
        b.density = 1;
        b.restitution = 0;
        b.linear_damping = 0;
        datapack::ObjectPhysics& g = game.objects[size_t(ground)].physics;
        g.shape = 1;
        g.points = {-100, -8, 100, -8, 100, 8, -100, 8};
        g.density = 0;
        g.sensor = ground_is_sensor;
        WorldRoom(true, 60);
        ball_id = Place(ball, 100, 50);
        ground_id = Place(ground, 100, 200);
        if (second_room) {
            datapack::Room plain;
            plain.name = "rmPlain";
            plain.speed = 60;
            game.rooms.push_back(plain);
        }
        Start();
    }
    void Record(CInstance* self) {
        seen.push_back({self->id, Var(self, "phy_collision_points"), Var(self, "phy_collision_x", 0),
                        Var(self, "phy_collision_y", 0), Var(self, "phy_col_normal_y", 0),
                        Var(self, "phy_collision_x", int32_t(Var(self, "phy_collision_points")))});
    }
    // Frames until an event was seen; false after the limit.
    bool RunUntilContact(int32_t limit) {
        for (int32_t i = 0; i < limit && seen.empty(); ++i)
            Frames(1);
        return !seen.empty();
    }

    int32_t ball = -1, ground = -1, ball_id = 0, ground_id = 0;
    bool ball_persistent = false;
    void RoomTrip();
    std::vector<Seen> seen;
};

TEST_F(CollisionRun, TheToolWritesObjectPhysicsSettingsTheReaderKeeps) {
    BallAndGround();
    const ObjectPhysicsSettings& g = Object_Get(ground)->physics;
    EXPECT_TRUE(g.uses_physics);
    EXPECT_EQ(g.shape, kPhysicsShapeBox);
    EXPECT_EQ(g.points, (std::vector<float>{-100, -8, 100, -8, 100, 8, -100, 8}));
    const ObjectPhysicsSettings& b = Object_Get(ball)->physics;
    EXPECT_EQ(b.density, 1.0f);
    EXPECT_EQ(b.friction, 0.2f);
    EXPECT_TRUE(b.awake);
}

TEST_F(CollisionRun, AFallingBallLandsAndBothInstancesRunTheirCollisionEvent) {
    BallAndGround();
    CInstance* b = Inst(ball_id);
    CInstance* g = Inst(ground_id);
    ASSERT_NE(b->physics_object, nullptr);
    ASSERT_NE(g->physics_object, nullptr);
    EXPECT_EQ(Var(b, "phy_dynamic"), 1);
    EXPECT_EQ(Var(g, "phy_dynamic"), 0);
    EXPECT_EQ(Var(g, "phy_kinematic"), 0);
    EXPECT_NEAR(Var(b, "phy_mass"), M_PI * 0.8 * 0.8, 1e-4); // density 1, radius 0.8 m
    EXPECT_NEAR(Var(b, "phy_position_x"), 100, 1e-3);
    EXPECT_NEAR(Var(b, "phy_position_y"), 50, 1e-3);

    ASSERT_TRUE(RunUntilContact(200));
    // Both in one frame: the ball (fixture A or B) and the ground, each with
    // the same contact described.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].self_id, seen[1].self_id);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.self_id);
        EXPECT_GE(s.points, 1);
        EXPECT_NEAR(s.x, 100, 1.0);
        EXPECT_NEAR(s.y, 192, 2.0);
        EXPECT_NEAR(std::fabs(s.normal_y), 1.0, 1e-4);
        EXPECT_TRUE(std::isnan(s.x_past_end)) << "one past the last point yields nothing";
    }
    EXPECT_EQ(seen[0].normal_y, seen[1].normal_y) << "one normal, from fixture A's body towards B's";
    // The instance follows its body; outside an event nothing is answered.
    EXPECT_NEAR(b->y, Var(b, "phy_position_y"), 1e-3);
    EXPECT_TRUE(std::isnan(Var(b, "phy_collision_x", 0)));
    EXPECT_TRUE(std::isnan(Var(b, "phy_collision_points")));

    // It comes to rest on the ground's top (y 192) and keeps raising events
    // while awake.
    Frames(120);
    EXPECT_NEAR(b->y, 184, 0.5);
    EXPECT_NEAR(Var(b, "phy_speed"), 0, 0.05);
    EXPECT_GT(seen.size(), 10u);
}

TEST_F(CollisionRun, ASensorRaisesThePairOnceWhenTheOverlapBegins) {
    BallAndGround(true);
    ASSERT_TRUE(RunUntilContact(200));
    EXPECT_EQ(seen.size(), 2u);
    Frames(10);
    EXPECT_EQ(seen.size(), 2u) << "the ball falls through the sensor without further events";
    EXPECT_GT(Inst(ball_id)->y, 200);
}

TEST_F(CollisionRun, AnInstanceMarkedForDeletionLosesItsBodyBeforeTheNextStep) {
    BallAndGround();
    ASSERT_TRUE(RunUntilContact(200));
    CInstance* b = Inst(ball_id);
    b2World* world = World()->world;
    EXPECT_EQ(world->GetBodyCount(), 2);
    b->instance_flags |= kInstanceMarked;
    CPhysicsWorld* w = World();
    w->Step(60, false);
    EXPECT_EQ(world->GetBodyCount(), 1);
    EXPECT_EQ(b->physics_object, nullptr);
}

TEST_F(CollisionRun, EverySolvedStepAddsAManifoldToThePairsEntry) {
    BallAndGround();
    ASSERT_TRUE(RunUntilContact(200));
    Frames(60); // at rest, and asleep: a zero velocity wakes it
    CInstance* b = Inst(ball_id);
    io_test::Recorder recorder;
    // Two library steps a frame: two one-point manifolds in one entry.
    World()->update_speed = 120;
    seen.clear();
    SetVar(b, "phy_linear_velocity_y", 0);
    Frames(1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].points, 2);
    EXPECT_TRUE(std::isnan(seen[0].x_past_end));
    EXPECT_EQ(recorder.Debug().find("WARNING: Too many manifolds in collision"), std::string::npos);
    // Ten steps: the ninth and tenth are dropped with a warning each.
    World()->update_speed = 600;
    seen.clear();
    SetVar(b, "phy_linear_velocity_y", 0);
    Frames(1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].points, 8);
    const std::string debug = recorder.Debug();
    size_t warnings = 0;
    for (size_t at = debug.find("WARNING: Too many manifolds in collision\n"); at != std::string::npos;
         at = debug.find("WARNING: Too many manifolds in collision\n", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u);
}

TEST_F(CollisionRun, RoomChangesTakeBodiesAwayAndBringThemBack) {
    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "persistent ball" : "ball of the room");
        harness.reset();
        game = datapack::GameDescription{};
        game.header.game_name = kGameName;
        game.header.config_name = "Default";
        seen.clear();
        io_test::g_Bodies.clear();
        ball_persistent = persistent;
        RoomTrip();
    }
}

// To the room without a world and back, then a restart: each time the world
// is there with both bodies and contacts still come.
void CollisionRun::RoomTrip() {
    BallAndGround(false, true);
    ASSERT_TRUE(RunUntilContact(200));
    EXPECT_EQ(World()->world->GetBodyCount(), 2);
    Call("room_goto", {N(1)});
    Frames(2);
    EXPECT_EQ(World(), nullptr);
    Call("room_goto", {N(0)});
    Frames(2);
    ASSERT_NE(World(), nullptr);
    EXPECT_EQ(World()->world->GetBodyCount(), 2) << "the room is made afresh with its bodies";
    Call("game_restart");
    Frames(3);
    ASSERT_NE(World(), nullptr);
    EXPECT_EQ(World()->world->GetBodyCount(), 2);
    seen.clear();
    EXPECT_TRUE(RunUntilContact(200));
}

} // namespace
