// The particle kinds beyond water: bonds (spring and barrier pairs, elastic
// triangles) and the group strength that holds them, powder, surface
// tension, colour mixing and barriers, a few steps each in a world without
// gravity, checked by positions and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/particles/particle_system.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

class ParticleBehaviourTest : public ::testing::Test {
  protected:
    b2World world{b2Vec2(0.0f, 0.0f)};
    PhysicsParticleSystem particles{&world};

    void Run(int32_t steps) {
        for (int32_t i = 0; i < steps; ++i)
            particles.Step(kStep);
    }
    PhysicsParticleGroup* Box(float x, float y, float hx, float hy, uint32_t flags, float strength = 1.0f) {
        b2PolygonShape box;
        box.SetAsBox(hx, hy);
        PhysicsParticleGroupDef def;
        def.position.Set(x, y);
        def.flags = flags;
        def.strength = strength;
        def.shape = &box;
        return particles.CreateParticleGroup(def);
    }
    int32_t Particle(float x, float y, uint32_t flags, float vx = 0.0f, float vy = 0.0f,
                     PhysicsParticleColour colour = {}) {
        PhysicsParticleDef def;
        def.flags = flags;
        def.position.Set(x, y);
        def.velocity.Set(vx, vy);
        def.colour = colour;
        return particles.CreateParticle(def);
    }
    float Distance(int32_t a, int32_t b) const {
        return (particles.Positions()[b] - particles.Positions()[a]).Length();
    }
};

// A 3 x 3 grid (radius 0.5, stride 0.75): 12 side and 8 diagonal
// neighbours, four triangles over each of the four squares.
TEST_F(ParticleBehaviourTest, GroupsBondTheirNeighboursByTheirFlags) {
    particles.SetRadius(0.5f);
    const struct {
        uint32_t flags;
        size_t pairs, triads;
    } cases[] = {
        {kParticleFlagWater, 0, 0},    {kParticleFlagViscous | kParticleFlagPowder, 0, 0},
        {kParticleFlagSpring, 20, 0},  {kParticleFlagBarrier | kParticleFlagWall, 20, 0},
        {kParticleFlagElastic, 0, 16}, {kParticleFlagSpring | kParticleFlagElastic, 20, 16},
    };
    for (const auto& c : cases) {
        PhysicsParticleSystem system(&world);
        system.SetRadius(0.5f);
        b2PolygonShape box;
        box.SetAsBox(1.2f, 1.2f);
        PhysicsParticleGroupDef def;
        def.flags = c.flags;
        def.strength = 0.5f;
        def.shape = &box;
        ASSERT_EQ(system.CreateParticleGroup(def)->Count(), 9);
        EXPECT_EQ(system.Pairs().size(), c.pairs) << c.flags;
        EXPECT_EQ(system.Triads().size(), c.triads) << c.flags;
        for (const PhysicsParticleSystem::Pair& p : system.Pairs()) {
            EXPECT_EQ(p.strength, 0.5f);
            const float d = (system.Positions()[p.b] - system.Positions()[p.a]).Length();
            EXPECT_FLOAT_EQ(p.distance, d);
            EXPECT_TRUE(std::fabs(d - 0.75f) < 1e-4f || std::fabs(d - 0.75f * std::sqrt(2.0f)) < 1e-4f) << d;
        }
    }
}

// A spinning group: unbonded particles fly off along their tangents; bonds
// hold the group together in proportion to its strength.
TEST_F(ParticleBehaviourTest, BondsHoldASpinningGroupByItsStrength) {
    const struct {
        uint32_t flags;
        float strength;
        bool holds;
    } cases[] = {
        {kParticleFlagWater, 1.0f, false},   {kParticleFlagSpring, 1.0f, true},
        {kParticleFlagSpring, 0.0f, false},  {kParticleFlagElastic, 1.0f, true},
        {kParticleFlagElastic, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " strength " << c.strength);
        PhysicsParticleSystem system(&world);
        system.SetRadius(0.1f);
        b2CircleShape disc;
        disc.m_radius = 0.5f;
        PhysicsParticleGroupDef def;
        def.flags = c.flags;
        def.strength = c.strength;
        def.angular_velocity = 3.0f;
        def.shape = &disc;
        PhysicsParticleGroup* group = system.CreateParticleGroup(def);
        ASSERT_GT(group->Count(), 30);
        for (int32_t i = 0; i < 60; ++i)
            system.Step(kStep);
        float reach = 0.0f;
        for (int32_t i = 0; i < group->Count(); ++i)
            reach = std::max(reach, (system.Positions()[i] - group->Centre()).Length());
        // Free particles end sqrt(1 + 3^2) times as far out as they began.
        if (c.holds)
            EXPECT_LT(reach, 0.65f);
        else
            EXPECT_GT(reach, 1.2f);
        if (c.holds) EXPECT_GT(std::fabs(group->AngularVelocity()), 1.0f) << "still turning";
    }
}

TEST_F(ParticleBehaviourTest, BondsFollowTheirParticlesAndJoiningBondsTheSeam) {
    particles.SetRadius(0.5f);
    PhysicsParticleGroup* a = Box(0.0f, 0.0f, 0.1f, 1.2f, kParticleFlagSpring, 1.0f);   // a column of 3
    PhysicsParticleGroup* b = Box(0.75f, 0.0f, 0.1f, 1.2f, kParticleFlagSpring, 0.25f); // the next column
    ASSERT_EQ(a->Count(), 3);
    ASSERT_EQ(b->Count(), 3);
    ASSERT_EQ(particles.Pairs().size(), 4u);
    particles.JoinParticleGroups(a, b);
    // Across the seam: three sides and four diagonals, at the weaker strength.
    ASSERT_EQ(particles.Pairs().size(), 11u);
    for (size_t i = 4; i < 11; ++i)
        EXPECT_EQ(particles.Pairs()[i].strength, 0.25f);
    // Destroying the middle of the first column takes its five bonds away
    // and moves the others' indices down.
    particles.DestroyParticle(1);
    ASSERT_EQ(particles.Pairs().size(), 6u);
    for (const PhysicsParticleSystem::Pair& p : particles.Pairs()) {
        ASSERT_LT(std::max(p.a, p.b), 5);
        EXPECT_NEAR(Distance(p.a, p.b), p.distance, 1e-5f);
    }
}

// Two particles closer than the fill stride: water feels no pressure alone,
// powder pushes them apart by strength x critical velocity x the overlap
// beyond the stride; tensile particles pull together.
TEST_F(ParticleBehaviourTest, PowderPushesApartAndTensileParticlesPullTogether) {
    particles.SetRadius(1.0f); // diameter 2, critical velocity 120 m/s
    const struct {
        uint32_t flags;
        float start, after_one_step;
    } cases[] = {
        {kParticleFlagWater, 1.0f, 1.0f},
        // weight 0.5: each moves 0.5 x 120 x (0.5 - 0.25) / 60 = 0.25 m away.
        {kParticleFlagPowder, 1.0f, 1.5f},
        {kParticleFlagWater, 1.6f, 1.6f},
    };
    for (const auto& c : cases) {
        PhysicsParticleSystem system(&world);
        system.SetRadius(1.0f);
        PhysicsParticleDef def;
        def.flags = c.flags;
        system.CreateParticle(def);
        def.position.Set(c.start, 0.0f);
        system.CreateParticle(def);
        system.Step(kStep);
        EXPECT_NEAR(system.Positions()[1].x - system.Positions()[0].x, c.after_one_step, 1e-4f) << c.flags;
        EXPECT_NEAR(system.Positions()[0].y, 0.0f, 1e-6f);
    }
    // Tension: a thin pair far apart within a diameter closes up and does
    // not fly apart again.
    const int32_t p = Particle(0.0f, 10.0f, kParticleFlagTensile);
    const int32_t q = Particle(1.6f, 10.0f, kParticleFlagTensile);
    Run(1);
    EXPECT_LT(Distance(p, q), 1.4f);
    Run(30);
    EXPECT_LT(Distance(p, q), 2.0f) << "still touching";
}

TEST_F(ParticleBehaviourTest, TouchingColourMixingParticlesMeetHalfway) {
    const PhysicsParticleColour red{255, 0, 0, 255}, blue{0, 0, 255, 101};
    const struct {
        uint32_t first, second;
        float apart;
        PhysicsParticleColour first_after, second_after;
    } cases[] = {
        {kParticleFlagColourMixing, kParticleFlagColourMixing, 1.5f, {127, 0, 127, 178}, {128, 0, 128, 178}},
        {kParticleFlagColourMixing, kParticleFlagWater, 1.5f, red, blue},
        {kParticleFlagColourMixing | kParticleFlagWall,
         kParticleFlagColourMixing,
         1.5f,
         {127, 0, 127, 178},
         {128, 0, 128, 178}},
        {kParticleFlagColourMixing, kParticleFlagColourMixing, 2.5f, red, blue}, // not touching
    };
    for (const auto& c : cases) {
        PhysicsParticleSystem system(&world);
        PhysicsParticleDef def;
        def.flags = c.first;
        def.colour = red;
        system.CreateParticle(def);
        def.flags = c.second;
        def.colour = blue;
        def.position.Set(c.apart, 0.0f);
        system.CreateParticle(def);
        system.Step(kStep);
        for (int32_t i = 0; i < 2; ++i) {
            const PhysicsParticleColour got = system.Colours()[i];
            const PhysicsParticleColour want = i == 0 ? c.first_after : c.second_after;
            EXPECT_EQ((std::vector<int>{got.r, got.g, got.b, got.a}),
                      (std::vector<int>{want.r, want.g, want.b, want.a}))
                << "case " << &c - cases << " particle " << i;
        }
    }
}

// A fast particle aimed between two particles of a wall line: only a
// barrier line stops it.
TEST_F(ParticleBehaviourTest, NoParticlePassesBetweenBarrierParticles) {
    for (const bool barrier : {false, true}) {
        SCOPED_TRACE(barrier ? "barrier" : "wall only");
        PhysicsParticleSystem system(&world);
        system.SetRadius(0.1f); // stride 0.15
        b2PolygonShape line;
        line.SetAsBox(1.0f, 0.01f);
        PhysicsParticleGroupDef def;
        def.flags = kParticleFlagWall | (barrier ? kParticleFlagBarrier : 0);
        def.shape = &line;
        PhysicsParticleGroup* wall = system.CreateParticleGroup(def);
        ASSERT_GT(wall->Count(), 10);
        PhysicsParticleDef shot;
        shot.position.Set(0.075f, -2.0f); // halfway between two wall particles
        shot.velocity.Set(0.0f, 30.0f);   // half a metre a step
        const int32_t s = system.CreateParticle(shot);
        for (int32_t i = 0; i < 20; ++i)
            system.Step(kStep);
        if (barrier)
            EXPECT_LT(system.Positions()[s].y, 0.0f);
        else
            EXPECT_GT(system.Positions()[s].y, 1.0f);
        EXPECT_FLOAT_EQ(system.Positions()[0].y, 0.0f) << "the wall stays";
    }
}

} // namespace
