// The particle system over a real Box2D world: liquid falling onto a static
// fixture and coming to rest on it, index bookkeeping when particles go,
// groups (filling, joining, automatic removal, slots) and their properties.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "engine/physics/particles/particle_system.h"

namespace {

// Checks the particle system through its public calls. Each test gets a fresh world and a particle
// system bound to it; small helpers add fixtures, particles and groups, and the tests then read
// back the position, velocity and user data arrays. Gravity is +10 in y, so y grows downwards and
// falling means a larger y. Particles are addressed by index, and indices shift when earlier
// particles go, so tests tag particles through user data to recognise them afterwards.
class ParticleSystemTest : public ::testing::Test {
  protected:
    b2World world{b2Vec2(0.0f, 10.0f)};
    // Takes the address of world, so it must stay declared after it: members are built in order
    // and destroyed in reverse, which keeps the world alive for as long as the particles.
    PhysicsParticleSystem particles{&world};

    // A static box of half extents (hx, hy) centred on (x, y).
    b2Body* Ground(float x, float y, float hx, float hy) {
        b2BodyDef def;
        def.position.Set(x, y);
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(hx, hy);
        body->CreateFixture(&box, 0.0f);
        return body;
    }

    // Moves the bodies first, then the particles, with the same time step, so particles meet the
    // fixtures where the bodies have just arrived.
    void Run(int32_t steps) {
        for (int32_t i = 0; i < steps; ++i) {
            world.Step(1.0f / 60.0f, 8, 8);
            particles.Step(1.0f / 60.0f);
        }
    }

    // The shape lives only until this function returns, so the definition's pointer to it serves
    // just the creation call. User data 7 marks the particles as members of such a group.
    PhysicsParticleGroup* BoxGroup(float x, float y, float hx, float hy, uint32_t group_flags = 0) {
        b2PolygonShape box;
        box.SetAsBox(hx, hy);
        PhysicsParticleGroupDef def;
        def.position.Set(x, y);
        def.group_flags = group_flags;
        def.shape = &box;
        def.user_data = 7;
        return particles.CreateParticleGroup(def);
    }

    PhysicsParticleDef At(float x, float y, int32_t category = 0) {
        PhysicsParticleDef def;
        def.position.Set(x, y);
        def.user_data = category;
        return def;
    }
};

TEST_F(ParticleSystemTest, ALiquidBlockFallsIntoAStaticBasinAndComesToRestOnItsFloor) {
    // Frames of one step, and frames of a full step and a sliver (as an
    // update speed just above the frame rate gives).
    const std::vector<std::vector<float>> schedules = {{1.0f / 60.0f}, {1.0f / 61.0f, 1.0f / 61.0f / 60.0f}};
    // Both schedules advance 1/60 s a frame, since 1/61 + 1/3660 = 61/3660. The 600 frames are
    // therefore 10 seconds either way, and the same resting limits apply to both.
    for (const std::vector<float>& steps : schedules) {
        SCOPED_TRACE(testing::Message() << steps.size() << " steps a frame");
        // A new world and system for each schedule, so the second run does not start with the
        // settled liquid of the first.
        b2World basin(b2Vec2(0.0f, 10.0f));
        PhysicsParticleSystem liquid(&basin);
        liquid.SetRadius(0.1f);
        for (auto [x, y, hx, hy] : {std::tuple{0.0f, 10.0f, 2.0f, 0.5f}, // floor face at y = 9.5, x -2 .. 2
                                    {-2.5f, 8.0f, 0.5f, 2.5f},
                                    {2.5f, 8.0f, 0.5f, 2.5f}}) {
            // The walls cover x -3 .. -2 and 2 .. 3 from y 5.5 to 10.5. They reach below the floor
            // face and meet its ends, leaving no gap for a particle to leave through.
            b2BodyDef def;
            def.position.Set(x, y);
            b2PolygonShape box;
            box.SetAsBox(hx, hy);
            basin.CreateBody(&def)->CreateFixture(&box, 0.0f);
        }
        b2PolygonShape block;
        block.SetAsBox(0.5f, 0.5f);
        PhysicsParticleGroupDef def;
        def.position.Set(0.0f, 7.0f);
        def.shape = &block;
        PhysicsParticleGroup* group = liquid.CreateParticleGroup(def);
        const int32_t n = group->Count();
        ASSERT_GT(n, 30);
        for (int32_t frame = 0; frame < 600; ++frame) {
            for (float dt : steps) {
                basin.Step(dt, 8, 8);
                liquid.Step(dt);
            }
        }
        // Must stop the test on failure, because the loop below indexes the arrays up to n.
        ASSERT_EQ(liquid.ParticleCount(), n);
        float speed = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            const b2Vec2 p = liquid.Positions()[i];
            // Centres a radius and the skin above the floor face, inside the
            // basin, spread in a few layers.
            EXPECT_LE(p.y, 9.5f - 0.1f + 1e-3f) << i;
            EXPECT_GE(p.y, 9.5f - 0.6f) << i;
            EXPECT_GT(p.x, -2.0f) << i;
            EXPECT_LT(p.x, 2.0f) << i;
            speed += liquid.Velocities()[i].Length();
        }
        // The mean of the speeds catches particles still jittering in opposite directions, whose
        // velocities would cancel out in the group's linear velocity.
        EXPECT_LT(speed / float(n), 0.1f);
        EXPECT_LT(group->LinearVelocity().Length(), 0.05f);
    }
}

TEST_F(ParticleSystemTest, AFastParticleDoesNotPassThroughAThinFixture) {
    particles.SetRadius(0.05f);
    // The slab covers y 1.95 .. 2.05. At 5 m a step the particle would go from y = 0 to about 5 in
    // one step, so checking only its end position would miss the slab.
    Ground(0.0f, 2.0f, 5.0f, 0.05f);
    PhysicsParticleDef def = At(0.0f, 0.0f);
    def.velocity.Set(0.0f, 300.0f); // 5 m a step
    particles.CreateParticle(def);
    Run(10);
    EXPECT_LT(particles.Positions()[0].y, 2.0f);
}

TEST_F(ParticleSystemTest, WallParticlesStayWhereTheyAre) {
    PhysicsParticleDef def = At(1.0f, 1.0f);
    def.flags = kParticleFlagWall;
    // Without the wall flag, this speed would carry it 1.5 m sideways in the 30 steps, and gravity
    // would pull it down by over a metre.
    def.velocity.Set(3.0f, 0.0f);
    particles.CreateParticle(def);
    Run(30);
    EXPECT_FLOAT_EQ(particles.Positions()[0].x, 1.0f);
    EXPECT_FLOAT_EQ(particles.Positions()[0].y, 1.0f);
}

TEST_F(ParticleSystemTest, DestroyingParticlesKeepsTheOrderOfTheRest) {
    for (int32_t i = 0; i < 5; ++i)
        particles.CreateParticle(At(float(i) * 10.0f, 0.0f, i));
    particles.DestroyParticle(1);
    particles.DestroyParticle(-1);
    // Four particles are left, so index 4 is one past the end and is ignored just as -1 is.
    particles.DestroyParticle(4);
    ASSERT_EQ(particles.ParticleCount(), 4);
    EXPECT_EQ(particles.UserData()[0], 0);
    EXPECT_EQ(particles.UserData()[1], 2);
    EXPECT_EQ(particles.UserData()[3], 4);
    b2CircleShape circle;
    // Covers x 13 .. 37, which takes the particles at 20 and 30 and leaves those at 0 and 40.
    circle.m_radius = 12.0f;
    EXPECT_EQ(particles.DestroyParticlesInShape(circle, b2Transform(b2Vec2(25.0f, 0.0f), b2Rot(0.0f))), 2);
    ASSERT_EQ(particles.ParticleCount(), 2);
    EXPECT_EQ(particles.UserData()[0], 0);
    EXPECT_EQ(particles.UserData()[1], 4);
}

TEST_F(ParticleSystemTest, TheMaximumCountRefusesMoreParticles) {
    particles.SetMaxCount(2);
    EXPECT_EQ(particles.CreateParticle(At(0, 0)), 0);
    EXPECT_EQ(particles.CreateParticle(At(1, 0)), 1);
    EXPECT_EQ(particles.CreateParticle(At(2, 0)), -1);
    // Zero lifts the configured maximum instead of forbidding particles.
    particles.SetMaxCount(0);
    EXPECT_EQ(particles.CreateParticle(At(2, 0)), 2);
    // Zero and NaN are both refused, so the radius keeps its default of 1.
    particles.SetRadius(0.0f);
    particles.SetRadius(NAN);
    EXPECT_FLOAT_EQ(particles.Radius(), 1.0f);
}

TEST_F(ParticleSystemTest, AGroupFillsItsShapeOnTheStrideGridInItsOwnFrame) {
    particles.SetRadius(0.5f); // stride 0.75
    PhysicsParticleGroup* group = BoxGroup(100.0f, 50.0f, 1.2f, 0.8f);
    // Points of the 0.75 grid inside the box: x and y -0.75, 0, 0.75.
    ASSERT_EQ(group->Count(), 9);
    EXPECT_EQ(group->BufferIndex(), 0);
    for (int32_t i = 0; i < group->Count(); ++i) {
        EXPECT_EQ(particles.UserData()[i], 7);
        EXPECT_EQ(particles.GroupOf(i), group);
    }
    // The grid starts at the group's position. One laid from the world origin would have columns
    // at x = 99, 99.75 and 100.5 and put the centre at 99.75.
    const b2Vec2 c = group->Centre();
    EXPECT_NEAR(c.x, 100.0f, 1e-4);
    EXPECT_NEAR(c.y, 50.0f, 1e-4);
    // Each particle weighs one stride cell, 0.75 x 0.75, at density 1.
    EXPECT_FLOAT_EQ(group->Mass(), 9.0f * 0.75f * 0.75f);
    EXPECT_FLOAT_EQ(group->Position().x, 100.0f);
}

TEST_F(ParticleSystemTest, ASpinningGroupReportsItsVelocities) {
    b2CircleShape circle;
    circle.m_radius = 5.0f;
    PhysicsParticleGroupDef def;
    def.shape = &circle;
    def.linear_velocity.Set(2.0f, -1.0f);
    def.angular_velocity = 0.5f;
    PhysicsParticleGroup* group = particles.CreateParticleGroup(def);
    ASSERT_GT(group->Count(), 20);
    // The spin is about the group's position, here the origin, so the centre c moves at v + w x c,
    // whose x part is 2 - 0.5 c.y.
    EXPECT_NEAR(group->LinearVelocity().x, 2.0f - 0.5f * group->Centre().y, 1e-3);
    EXPECT_NEAR(group->AngularVelocity(), 0.5f, 1e-3);
    EXPECT_GT(group->Inertia(), 0.0f);
}

TEST_F(ParticleSystemTest, JoiningGathersTheParticlesOfBothGroupsAndRemovesTheSecond) {
    PhysicsParticleGroup* a = BoxGroup(0, 0, 2, 2);
    // A loose particle created between the groups separates their index ranges, so the join has to
    // move particles to make one run.
    particles.CreateParticle(At(50, 50, 3));
    PhysicsParticleGroup* b = BoxGroup(20, 0, 2, 2);
    // Counts are taken before the join, since b may not be dereferenced after it; HasGroup below
    // only gets its address.
    const int32_t na = a->Count(), nb = b->Count();
    const int32_t slot_b = particles.AddGroupSlot(b);
    particles.JoinParticleGroups(a, b);
    EXPECT_FALSE(particles.HasGroup(b));
    EXPECT_EQ(particles.GroupInSlot(slot_b), nullptr);
    EXPECT_EQ(a->Count(), na + nb);
    EXPECT_EQ(a->BufferIndex(), 0);
    for (int32_t i = 0; i < na + nb; ++i)
        EXPECT_EQ(particles.GroupOf(i), a) << i;
    // The loose particle, once at index na, now follows the joined run.
    EXPECT_EQ(particles.UserData()[na + nb], 3);
}

TEST_F(ParticleSystemTest, AnEmptiedGroupIsRemovedAndItsSlotReadsEmpty) {
    PhysicsParticleGroup* a = BoxGroup(0, 0, 1, 1);
    PhysicsParticleGroup* b = BoxGroup(10, 0, 1, 1);
    const int32_t slot_a = particles.AddGroupSlot(a);
    const int32_t slot_b = particles.AddGroupSlot(b);
    const int32_t nb = b->Count();
    particles.DestroyParticlesInGroup(a);
    EXPECT_EQ(particles.GroupInSlot(slot_a), nullptr);
    EXPECT_EQ(particles.GroupInSlot(slot_b), b);
    // b's range started behind a's particles and has moved down to the front.
    EXPECT_EQ(b->BufferIndex(), 0);
    EXPECT_EQ(particles.ParticleCount(), nb);
    // One by one: the last particle takes the group with it.
    while (particles.ParticleCount() > 0)
        particles.DestroyParticle(0);
    // No step has run yet, so a group that loses its last particle goes at once.
    EXPECT_EQ(particles.GroupInSlot(slot_b), nullptr);
    EXPECT_EQ(particles.GroupCount(), 0);
    // A group made without particles lasts until the next step.
    PhysicsParticleGroupDef empty;
    particles.CreateParticleGroup(empty);
    EXPECT_EQ(particles.GroupCount(), 1);
    particles.Step(1.0f / 60.0f);
    EXPECT_EQ(particles.GroupCount(), 0);
}

TEST_F(ParticleSystemTest, SlotsGrowByHalfAndReuseTheLowestFreeOne) {
    PhysicsParticleGroupDef def;
    def.destroy_automatically = false;
    PhysicsParticleGroup* g = particles.CreateParticleGroup(def);
    // Each growth gives (old + 1) x 3 / 2 rounded down: 0 to 1, 1 to 3, 3 to 6, 6 to 10.
    const int32_t lengths[] = {1, 3, 3, 6, 6, 6, 10};
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(particles.AddGroupSlot(g), i);
        EXPECT_EQ(particles.GroupSlotCount(), lengths[i]) << i;
    }
    particles.FreeGroupSlot(2);
    EXPECT_EQ(particles.GroupInSlot(2), nullptr);
    EXPECT_EQ(particles.GroupInSlot(99), nullptr);
    // Slots 7 to 9 are free as well, so getting 2 shows that the lowest is chosen.
    EXPECT_EQ(particles.AddGroupSlot(g), 2);
}

TEST_F(ParticleSystemTest, ARigidGroupKeepsItsShapeWhileItFallsAndTurns) {
    PhysicsParticleGroup* group = BoxGroup(0.0f, 0.0f, 2.0f, 1.0f, kParticleGroupFlagRigid);
    const b2Vec2 first = particles.Positions()[0];
    const b2Vec2 last = particles.Positions()[group->Count() - 1];
    // With radius 1 the stride is 1.5, so the box holds one row at x = -1.5, 0 and 1.5, and the
    // span is 3 m.
    const float span = (last - first).Length();
    Run(30);
    EXPECT_NEAR((particles.Positions()[group->Count() - 1] - particles.Positions()[0]).Length(), span, 1e-3);
    // Half a second of free fall is about 1.25 m, and both the group's position and its centre
    // must follow.
    EXPECT_GT(group->Position().y, 1.0f);
    EXPECT_GT(group->Centre().y, 1.0f);
}

TEST_F(ParticleSystemTest, HugeShapesAndTinyRadiiEndInsteadOfHoldingTheFrame) {
    // A sliver a million metres long: too many grid points to walk.
    b2PolygonShape sliver;
    const b2Vec2 points[3] = {{-1.0e6f, 0.0f}, {1.0e6f, 0.0f}, {1.0e6f, 1.0e3f}};
    sliver.Set(points, 3);
    PhysicsParticleGroupDef def;
    def.shape = &sliver;
    // The group is still created, but stays empty instead of being filled in part.
    EXPECT_EQ(particles.CreateParticleGroup(def)->Count(), 0);
    // A circle two hundred metres across (1.4 million grid points inside) stops at the hard
    // limit.
    particles.SetRadius(0.1f);
    b2CircleShape circle;
    circle.m_radius = 100.0f;
    def.shape = &circle;
    EXPECT_EQ(particles.CreateParticleGroup(def)->Count(), kParticleHardLimit);
    // The hard limit holds although no maximum was set, and it applies to single particles too.
    EXPECT_EQ(particles.CreateParticle(At(0, 0)), -1);
}

} // namespace
