// The per-step update against a table computed independently from the
// formulas (tests/particles/reference/particle_steps.py), and the update's
// edge cases: lives, emissions, gravity, clamps, colour and alpha over the
// life, and emission that cannot run away within one update.
#include <cmath>

#include "engine/gfx/base/colour.h"
#include "tests/particles/support/particle_test.h"
#include "tests/support/console_recorder.h"

namespace {

using ParticleUpdateTest = ParticleTest;

// One expected state: the number of updates done, the particle's index in its system, and its
// values at that moment.
struct Reference {
    int32_t step;
    size_t particle;
    float x, y;
    uint32_t colour;
    float alpha, size;
};

// Seed 12345, three particles at (100, 50); printed by particle_steps.py.
const Reference kReference[] = {
    {1, 0, 101.217377f, 48.949783f, 0x0014EB, 0.960000f, 0.749089f},
    {1, 1, 99.289070f, 51.211483f, 0x0013EC, 0.962963f, 0.875056f},
    {1, 2, 101.117691f, 49.976337f, 0x0014EB, 0.961538f, 0.577408f},
    {6, 0, 107.754395f, 46.664085f, 0x007A85, 0.760000f, 0.799089f},
    {6, 1, 96.530113f, 58.287781f, 0x00718E, 0.777778f, 0.925056f},
    {6, 2, 107.197884f, 52.506115f, 0x007689, 0.769231f, 0.627408f},
    {20, 0, 118.315407f, 58.707047f, 0x996600, 0.200000f, 0.939089f},
    {20, 1, 104.909294f, 99.338242f, 0x7B8400, 0.259259f, 1.065056f},
    {20, 2, 127.644501f, 74.272011f, 0x897600, 0.230769f, 0.767408f},
};

// Random draws must come in the same order as in the reference, since one extra or missing draw
// would shift all later values. The lives are checked first because they expose such a shift
// before any update runs.
TEST_F(ParticleUpdateTest, PositionsAndColoursFollowTheIndependentReference) {
    const int32_t type = ParticleType_Create();
    ParticleType_SetSpeed(type, 1, 3, -0.05f, 0.5f);
    ParticleType_SetDirection(type, 0, 360, 2, 10);
    ParticleType_SetGravity(type, 0.2f, 270);
    ParticleType_SetSize(type, 0.5f, 1, 0.01f, 0);
    ParticleType_SetLife(type, 20, 30);
    ParticleType_Colour3(type, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_Alpha3(type, 1, 0.5f, 0);
    const int32_t system = SystemWith(type, 3, 100, 50);
    // The lives also explain the alpha column. After one step particle 0 has 1 - 1/25 = 0.96, and
    // after twenty it has 1 - 20/25 = 0.2.
    const int32_t expected_lives[] = {25, 27, 26};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(At(system, i).life, expected_lives[i]);

    int32_t step = 0;
    for (const Reference& r : kReference) {
        // The rows must stay in rising step order, because the system can only move forward. Rows
        // with the same step read the same state.
        while (step < r.step) {
            ParticleSystem_Update(system);
            ++step;
        }
        const Particle& p = At(system, r.particle);
        SCOPED_TRACE(testing::Message() << "step " << r.step << " particle " << r.particle);
        // Positions sum rounded float movements over up to 20 steps and get a wider tolerance,
        // while colours must match exactly.
        EXPECT_NEAR(p.x, r.x, 2e-3);
        EXPECT_NEAR(p.y, r.y, 2e-3);
        EXPECT_EQ(p.colour, r.colour);
        EXPECT_NEAR(p.alpha, r.alpha, 1e-5);
        EXPECT_NEAR(p.size, r.size, 1e-5);
    }
}

// The count stays at 4 although every particle is replaced: each parent dies at age 1 and leaves
// one child at its own place.
TEST_F(ParticleUpdateTest, LifeOneDiesInItsFirstUpdateAndItsDeathEmissionRuns) {
    const int32_t child = ParticleType_Create();
    const int32_t type = ParticleType_Create();
    ParticleType_SetLife(type, 1, 1);
    ParticleType_SetDeath(type, -1, child); // -1: one particle at every death
    const int32_t system = SystemWith(type, 4, 5, 6);
    ParticleSystem_Update(system);
    ASSERT_EQ(Particles_Count(system), 4);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(At(system, i).type, child);
        EXPECT_EQ(At(system, i).x, 5);
        EXPECT_EQ(At(system, i).age, 0) << "emitted during the update: first aged by the next one";
    }
}

// Particles emitted during an update are not processed until the next one. Without that rule the
// first type would go on dying and emitting for ever inside a single update.
TEST_F(ParticleUpdateTest, EmissionCannotRunAwayWithinOneUpdate) {
    // A type whose death type is itself with a life of 1, and a pair that
    // emit each other every step.
    const int32_t self = ParticleType_Create();
    ParticleType_SetLife(self, 1, 1);
    // Each death leaves two particles of the same type, so the population doubles with every
    // update.
    ParticleType_SetDeath(self, 2, self);
    const int32_t a = ParticleType_Create(), b = ParticleType_Create();
    // Each particle survives and adds one of the other type, so this system doubles as well: 2, 4,
    // 8, 16, 32.
    ParticleType_SetStep(a, 1, b);
    ParticleType_SetStep(b, 1, a);
    const int32_t doubling = SystemWith(self, 1);
    const int32_t pair = SystemWith(a, 1);
    for (int32_t n = 1; n <= 5; ++n) {
        ParticleSystem_Update(doubling);
        ParticleSystem_Update(pair);
        EXPECT_EQ(Particles_Count(doubling), 1 << n);
        EXPECT_EQ(Particles_Count(pair), 1 << n);
    }
}

// A type may name itself as its death type but not as its step type. The setter takes the value,
// and the error appears when an update tries to emit.
TEST_F(ParticleUpdateTest, AStepTypeEqualToItsOwnTypeIsReportedAndMakesNothing) {
    const int32_t type = ParticleType_Create();
    ParticleType_SetStep(type, 1, type);
    const int32_t system = SystemWith(type, 2);
    ConsoleRecorder console;
    ParticleSystem_Update(system);
    EXPECT_EQ(Particles_Count(system), 2);
    EXPECT_NE(Error_LastMessage().find("Error: a particle cannot spawn another of the same type"),
              std::string::npos);
    // The error is kept as the last message without being raised as fatal, and the two particles
    // live on.
    EXPECT_TRUE(ConsoleRecorder::Fatal().empty());
}

// A step number of -4 emits with a chance of 1 in 4. Over 4000 updates that is about 1000 children
// with a standard deviation near 27, well inside the tolerance of 120.
TEST_F(ParticleUpdateTest, StepChanceEmitsInAboutOneStepOfFour) {
    const int32_t child = ParticleType_Create();
    // A child dies in the update after its release, so children never pile up and the count after
    // an update is the parent plus at most one.
    ParticleType_SetLife(child, 1, 1);
    const int32_t type = ParticleType_Create();
    // The parent has to outlast all 4000 updates, because the count minus one assumes that it is
    // there.
    ParticleType_SetLife(type, 100000, 100000);
    ParticleType_SetStep(type, -4, child);
    const int32_t system = SystemWith(type, 1);
    int32_t emitted = 0;
    for (int32_t i = 0; i < 4000; ++i) {
        ParticleSystem_Update(system);
        emitted += Particles_Count(system) - 1;
        ASSERT_LE(Particles_Count(system), 2);
    }
    EXPECT_NEAR(emitted / 4000.0, 0.25, 0.03);
}

// Gravity is added before the move, so the first step already covers 0.5. With y growing
// downwards, the positions are 0.5, 1.5 and 3.
TEST_F(ParticleUpdateTest, GravityFromRestFallsHalfAPixelMoreEachStep) {
    const int32_t type = ParticleType_Create();
    ParticleType_SetGravity(type, 0.5f, 270);
    const int32_t system = SystemWith(type, 1, 0, 0);
    float y = 0;
    for (int32_t n = 1; n <= 3; ++n) {
        ParticleSystem_Update(system);
        const Particle& p = At(system, 0);
        EXPECT_NEAR(p.speed, 0.5f * float(n), 1e-6);
        EXPECT_NEAR(p.direction, 270.0f, 1e-4);
        EXPECT_NEAR(p.y - y, 0.5f * float(n), 1e-5);
        EXPECT_NEAR(p.x, 0.0f, 1e-5);
        y = p.y;
    }
}

// Both values would go from 0.5 to -0.5 and are held at 0. The unchanged x fits the speed being
// lowered before the particle moves.
TEST_F(ParticleUpdateTest, SpeedAndSizeStopAtZero) {
    const int32_t type = ParticleType_Create();
    ParticleType_SetSpeed(type, 0.5f, 0.5f, -1, 0);
    ParticleType_SetSize(type, 0.5f, 0.5f, -1, 0);
    const int32_t system = SystemWith(type, 1, 10, 10);
    ParticleSystem_Update(system);
    EXPECT_EQ(At(system, 0).speed, 0.0f);
    EXPECT_EQ(At(system, 0).size, 0.0f);
    EXPECT_EQ(At(system, 0).x, 10.0f);
}

TEST_F(ParticleUpdateTest, ColoursAndAlphaChangeOverTheLife) {
    struct Case {
        int32_t age;
        uint32_t colour;
        float alpha;
    };
    // Three colours over a life of 100; alpha from 1 to 0 through 0.5.
    const uint32_t c1 = 0x000000, c2 = 0x0000C8, c3 = 0x00C8C8;
    // Age 50 is the middle of the life and shows the second colour unmixed. Ages 25 and 75 lie
    // halfway through their halves, so each blends its two colours equally, while alpha is 1 - age
    // / 100.
    const Case cases[] = {
        {25, GR_MergeColour(c1, c2, 0.5f), 0.75f}, {50, c2, 0.5f}, {75, GR_MergeColour(c2, c3, 0.5f), 0.25f}};
    const int32_t type = ParticleType_Create();
    ParticleType_SetLife(type, 100, 100);
    ParticleType_Colour3(type, c1, c2, c3);
    ParticleType_Alpha2(type, 1, 0);
    const int32_t system = SystemWith(type, 1);
    int32_t age = 0;
    // One particle is aged through all the cases, so they must be listed by rising age.
    for (const Case& c : cases) {
        while (age < c.age) {
            ParticleSystem_Update(system);
            ++age;
        }
        EXPECT_EQ(At(system, 0).colour, c.colour) << "age " << age;
        EXPECT_FLOAT_EQ(At(system, 0).alpha, c.alpha) << "age " << age;
    }
    // The expected colours come from the engine's own merge, so this ties the merge to a fixed
    // number: half of 200 is 100, or 0x64.
    EXPECT_EQ(GR_MergeColour(c1, c2, 0.5f), 0x000064u);
}

// Both systems share one type, so only the flag can make their ages differ.
TEST_F(ParticleUpdateTest, AutomaticUpdateSkipsSystemsThatTurnedItOff) {
    const int32_t type = ParticleType_Create();
    const int32_t on = SystemWith(type, 1), off = SystemWith(type, 1);
    ParticleSystem_SetAutoUpdate(off, false);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(At(on, 0).age, 1);
    EXPECT_EQ(At(off, 0).age, 0);
}

// Angles run anticlockwise on a screen whose y grows downwards: up (0, -2) is 90, and down to the
// right (1, 1) is 315.
TEST_F(ParticleUpdateTest, VectorToMotionCoversEveryQuadrantAndTheStill) {
    struct Case {
        float vx, vy, speed, direction;
    };
    const Case cases[] = {{1, 0, 1, 0},   {0, -2, 2, 90},          {-1, 0, 1, 180},
                          {0, 3, 3, 270}, {1, 1, 1.4142135f, 315}, {0, 0, 0, 42}};
    for (const Case& c : cases) {
        // Speed must be overwritten in every case, hence the impossible -1. The 42 may survive
        // only for the zero vector, which has no direction and leaves the old one alone.
        float speed = -1, direction = 42;
        Particle_VectorToMotion(c.vx, c.vy, &speed, &direction);
        EXPECT_NEAR(speed, c.speed, 1e-5) << c.vx << "," << c.vy;
        EXPECT_NEAR(direction, c.direction, 1e-4) << c.vx << "," << c.vy;
    }
}

} // namespace
