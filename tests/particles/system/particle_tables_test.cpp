// Types, systems and emitters: slots and their reuse, clearing, invalid
// indices and their messages, bursts and streams, and the initial values
// particles are created with.
#include "engine/sprites/images/colour.h"
#include "tests/particles/support/particle_test.h"
#include "tests/support/console_recorder.h"

namespace {

using ParticleTablesTest = ParticleTest;

// Free slots are handed out from the lowest index up, and a table grows only when no slot is free.
// Indices without a live entry are then tried against queries, emitter creation and a setter.
TEST_F(ParticleTablesTest, SlotsAreReusedLowestFirstAndTablesEmptyOnlyTogether) {
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Create(), 2);
    // Type 2 stays alive, so the table keeps its three slots. The next creates fill 0 and 1, and
    // the third has to append at index 3.
    ParticleType_Destroy(0);
    ParticleType_Destroy(1);
    EXPECT_FALSE(ParticleType_Exists(0));
    EXPECT_EQ(ParticleType_Count(), 1);
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Create(), 3);
    ParticleType_DestroyAll();
    EXPECT_EQ(ParticleType_Create(), 0);

    EXPECT_EQ(ParticleSystem_Create(-1, true), 0);
    EXPECT_EQ(ParticleSystem_Create(-1, true), 1);
    ParticleSystem_Destroy(0);
    // Count covers live systems, while SlotCount also includes the freed slot 0, hence 1 against
    // 2.
    EXPECT_EQ(ParticleSystem_Count(), 1);
    EXPECT_EQ(ParticleSystem_SlotCount(), 2);
    EXPECT_EQ(ParticleSystem_Create(-1, true), 0);

    // One index below the range, one just past the highest type index used above, and one far
    // outside the table.
    for (int32_t bad : {-1, 4, 100000}) {
        EXPECT_FALSE(ParticleType_Exists(bad));
        EXPECT_FALSE(ParticleSystem_Exists(bad));
        EXPECT_EQ(Particles_Count(bad), 0);
        EXPECT_EQ(ParticleEmitter_Create(bad), -1);
        ParticleType_SetLife(bad, 1, 1); // ignored
    }
}

// Clearing a type is not a full reset. The values set first all differ from the defaults, so each
// check can tell a field that was reset from one that was left alone.
TEST_F(ParticleTablesTest, ClearKeepsTheAdditiveFlagAndTheLastThreeColourWords) {
    const int32_t type = ParticleType_Create();
    // The six bounds land in the colours array in argument order, so word 3 holds 4 and word 5
    // holds 6. Clearing turns words 0 to 2 white and leaves those later words as they are.
    ParticleType_ColourRGB(type, 1, 2, 3, 4, 5, 6);
    ParticleType_SetBlend(type, true);
    ParticleType_SetLife(type, 7, 8);
    ParticleType_SetSprite(type, 3, false, true, true);
    ParticleType_Clear(type);
    const ParticleType* t = ParticleType_Get(type);
    EXPECT_EQ(t->additive, 1);
    EXPECT_EQ(t->colours[0], 0xFFFFFFu);
    EXPECT_EQ(t->colours[2], 0xFFFFFFu);
    EXPECT_EQ(t->colours[3], 4u);
    EXPECT_EQ(t->colours[5], 6u);
    EXPECT_EQ(t->colour_mode, kColourOne);
    EXPECT_EQ(t->life_min, 100);
    EXPECT_EQ(t->sprite, -1);
    EXPECT_EQ(t->animate, 1);
    EXPECT_EQ(t->gravity_direction, 270);
}

// Each bad call adds its message to the recorder, and the expected text joins them in call order
// without separators. A swapped, missing or extra report therefore fails the comparison.
TEST_F(ParticleTablesTest, InvalidSystemsAndTypesReportOnTheDebugConsole) {
    ConsoleRecorder console;
    const int32_t type = ParticleType_Create();
    const int32_t system = ParticleSystem_Create(-1, true);
    Particles_Create(7, 0, 0, type, 1);
    // The missing type is reported once for the whole call, although three particles are asked
    // for.
    Particles_CreateColour(system, 0, 0, 9, 0, 3);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_Stream(system, 5, type, 1);
    ParticleEmitter_Stream(8, emitter, type, 1);
    // A burst of 2 with a missing type accounts for the last two messages, one for each particle
    // it tries to make.
    ParticleEmitter_Burst(system, emitter, 9, 2);
    EXPECT_EQ(console.Debug(), "part_particles_create :: particle system does not exist!"
                               "part_particles_create :: particle type does not exist!"
                               "part_emitter_stream :: specified emitter does not exist"
                               "part_emitter_stream :: particle system does not exist!"
                               "part_particles_create :: particle type does not exist!"
                               "part_particles_create :: particle type does not exist!");
    EXPECT_EQ(Particles_Count(system), 0);
    // System and type are both valid here, so only the number stops the creation. A negative
    // number is not a chance in this call, unlike in an emitter's burst.
    Particles_Create(system, 0, 0, type, 0);
    Particles_Create(system, 0, 0, type, -3);
    EXPECT_EQ(Particles_Count(system), 0) << "a number below 1 makes nothing";
}

// An emitter's index stays stable while others come and go, and the live count follows creation,
// destruction and the end of the owning system.
TEST_F(ParticleTablesTest, EmittersKeepTheirSlotsAndCountTheLiveOnes) {
    const int32_t system = ParticleSystem_Create(-1, true);
    EXPECT_EQ(ParticleEmitter_Create(system), 0);
    EXPECT_EQ(ParticleEmitter_Create(system), 1);
    // Gives slot 0 a region and shape unlike the defaults, so the checks after its reuse would
    // notice anything left over.
    ParticleEmitter_Region(system, 0, 1, 2, 3, 4, kEmitterShapeDiamond, kDistributionGaussian);
    ParticleEmitter_Destroy(system, 0);
    // The second destroy hits an empty slot and must not lower the live count again: two were
    // created and one is still counted.
    ParticleEmitter_Destroy(system, 0);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 1);
    EXPECT_FALSE(ParticleEmitter_Exists(system, 0));
    EXPECT_TRUE(ParticleEmitter_Exists(system, 1));
    EXPECT_EQ(ParticleEmitter_Create(system), 0);
    const ParticleEmitter& e = ParticleSystem_Get(system)->emitters[0];
    EXPECT_EQ(e.x_max, 0) << "a reused slot is a fresh emitter";
    EXPECT_EQ(e.shape, kEmitterShapeRectangle);
    // Both slots are live again at this point, and destroying their system takes the count from 2
    // to 0.
    ParticleSystem_Destroy(system);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 0);
}

// Destroying an emitter ends its releases but keeps its slot, so a later stream call still has
// somewhere to write its number.
TEST_F(ParticleTablesTest, AStreamOnADestroyedEmitterIsStoredButReleasesNothing) {
    const int32_t type = ParticleType_Create();
    const int32_t system = ParticleSystem_Create(-1, true);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_Region(system, emitter, 0, 10, 0, 10, kEmitterShapeRectangle, kDistributionLinear);
    ParticleEmitter_Stream(system, emitter, type, 3);
    ParticleSystem_Update(system);
    EXPECT_EQ(Particles_Count(system), 3) << "released at the end of the update";
    // Age 0 shows that the particles were released after the ageing pass; otherwise they would
    // already be 1.
    EXPECT_EQ(At(system, 0).age, 0);
    ParticleEmitter_Destroy(system, emitter);
    ParticleEmitter_Stream(system, emitter, type, 5);
    EXPECT_EQ(ParticleSystem_Get(system)->emitters[0].number, 5);
    // The three earlier particles outlive this update and none of the stored 5 join them, so the
    // count stays at 3.
    ParticleSystem_Update(system);
    EXPECT_EQ(Particles_Count(system), 3);
}

// A burst of -5 makes one particle with a chance of 1 in 5. Over 5000 bursts that is about 1000
// particles with a standard deviation near 28, so the tolerance of 0.025, or 125 particles, leaves
// room for chance.
TEST_F(ParticleTablesTest, ANegativeBurstIsAChanceOfOneParticle) {
    const int32_t type = ParticleType_Create();
    const int32_t system = ParticleSystem_Create(-1, true);
    const int32_t emitter = ParticleEmitter_Create(system);
    int32_t made = 0;
    for (int32_t i = 0; i < 5000; ++i) {
        // No update runs in this loop, so nothing dies and the difference in count is exactly what
        // the burst made.
        const int32_t before = Particles_Count(system);
        ParticleEmitter_Burst(system, emitter, type, -5);
        ASSERT_LE(Particles_Count(system) - before, 1);
        made += Particles_Count(system) - before;
    }
    EXPECT_NEAR(made / 5000.0, 0.2, 0.025);
}

// Random ranges include the lower bound and exclude the upper one. Values with no span to draw
// from are compared exactly.
TEST_F(ParticleTablesTest, CreatedParticlesDrawTheirValuesFromTheTypeRanges) {
    const int32_t type = ParticleType_Create();
    ParticleType_SetSpeed(type, 2, 4, 0, 0);
    ParticleType_SetDirection(type, 10, 20, 0, 0);
    ParticleType_SetOrientation(type, 5, 5, 0, 0, false); // a span of 0 draws nothing
    ParticleType_SetLife(type, 30, 10);                   // reversed: the first bound
    ParticleType_SetSize(type, 1, 3, 0, 0);
    // The three alphas belong to stages of the life, and a new particle starts with the first,
    // 0.25.
    ParticleType_Alpha3(type, 0.25f, 1, 1);
    ParticleType_SetSprite(type, -1, true, false, true);
    const int32_t system = SystemWith(type, 200, 3, 4);
    for (const Particle& p : ParticleSystem_Get(system)->particles) {
        ASSERT_TRUE(p.speed >= 2 && p.speed < 4);
        ASSERT_TRUE(p.direction >= 10 && p.direction < 20);
        ASSERT_EQ(p.angle, 5);
        ASSERT_EQ(p.life, 30);
        ASSERT_TRUE(p.size >= 1 && p.size < 3);
        ASSERT_EQ(p.alpha, 0.25f);
        ASSERT_TRUE(p.image >= 0 && p.image < 10000);
        ASSERT_TRUE(p.seed >= 0 && p.seed < 100000);
        // The previous position starts at the creation point, not at the origin.
        ASSERT_EQ(p.x_previous, 3);
        ASSERT_EQ(p.y_previous, 4);
    }
}

// Each case sets one colour mode on a fresh type and tests the colour of 100 new particles against
// what that mode may give.
TEST_F(ParticleTablesTest, InitialColoursByMode) {
    struct Case {
        const char* name;
        // Plain function pointers are enough because the lambdas in the table capture nothing.
        void (*set)(int32_t type);
        bool (*in_range)(uint32_t colour);
    };
    const Case cases[] = {
        {"rgb", [](int32_t t) { ParticleType_ColourRGB(t, 10, 20, 100, 101, 200, 200); },
         [](uint32_t c) {
             // Red sits in the low byte, then green, then blue. The green range 100 to 101
             // excludes its upper bound and so can only give 100, and blue has no span and stays
             // 200.
             const uint32_t r = c & 255, g = c >> 8 & 255, b = c >> 16 & 255;
             return r >= 10 && r < 20 && g == 100 && b == 200 && c >> 24 == 0;
         }},
        {"hsv", [](int32_t t) { ParticleType_ColourHSV(t, 0, 0, 255, 255, 100, 200); },
         [](uint32_t c) {
             // Pure red hues of changing value: green and blue stay 0.
             const uint32_t r = c & 255;
             return r >= 100 && r < 200 && (c & 0xFFFF00) == 0;
         }},
        {"mix", [](int32_t t) { ParticleType_ColourMix(t, 0x000000, 0x0000FF); },
         [](uint32_t c) { return (c & 0xFFFF00) == 0; }},
        {"two colours start at the first", [](int32_t t) { ParticleType_Colour2(t, 0x123456, 0); },
         [](uint32_t c) { return c == 0x123456; }},
    };
    for (const Case& c : cases) {
        const int32_t type = ParticleType_Create();
        c.set(type);
        const int32_t system = SystemWith(type, 100);
        // Starting from the opposite ends lets the first particle set both values.
        uint32_t lowest = 255, highest = 0;
        for (const Particle& p : ParticleSystem_Get(system)->particles) {
            ASSERT_TRUE(c.in_range(p.colour)) << c.name << std::hex << " 0x" << p.colour;
            lowest = std::min(lowest, p.colour & 255);
            highest = std::max(highest, p.colour & 255);
        }
        if (std::string(c.name) == "mix") {
            EXPECT_GT(highest - lowest, 200u) << "the mix spreads over the range";
        }
    }
    // An explicit colour replaces whatever the mode gave.
    const int32_t type = ParticleType_Create();
    // This mix can only vary red, so the green and blue of 0xABCDEF cannot have come from it.
    ParticleType_ColourMix(type, 0, 0xFF);
    const int32_t system = ParticleSystem_Create(-1, true);
    Particles_CreateColour(system, 0, 0, type, 0xABCDEF, 2);
    // Looks at the second of the two particles, so the colour has to reach beyond the first.
    EXPECT_EQ(At(system, 1).colour, 0xABCDEFu);
}

// Clearing a system empties it and restores its defaults under the same index, whereas clearing
// its particles leaves the emitters in place.
TEST_F(ParticleTablesTest, ClearingASystemKeepsItButResetsItsSettings) {
    const int32_t type = ParticleType_Create();
    const int32_t system = SystemWith(type, 5);
    ParticleEmitter_Create(system);
    // Moves the settings off their defaults, so the checks below can see them return.
    ParticleSystem_SetPosition(system, 3, 4);
    ParticleSystem_SetDrawOrder(system, false);
    ParticleSystem_SetAutoDraw(system, false);
    ParticleSystem_SetDepth(system, 12);
    ParticleSystem_Clear(system);
    const ParticleSystem* s = ParticleSystem_Get(system);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->particles.empty());
    EXPECT_TRUE(s->emitters.empty());
    // The system's emitter must also leave the overall live count, not just the system's own list.
    EXPECT_EQ(ParticleEmitter_LiveCount(), 0);
    EXPECT_EQ(s->x, 0);
    EXPECT_EQ(s->old_to_new, 1);
    EXPECT_EQ(s->automatic_draw, 1);
    EXPECT_EQ(s->depth, 0);

    Particles_Create(system, 0, 0, type, 3);
    ParticleEmitter_Create(system);
    Particles_Clear(system);
    EXPECT_EQ(Particles_Count(system), 0);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 1) << "clearing particles keeps the emitters";
}

} // namespace
