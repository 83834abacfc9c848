// Effects: the frame-rate factor, the 35 types made by the first effect, the
// kinds and sizes, and what one effect sets on its types.
#include <cmath>

#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_speed.h"
#include "tests/particles/support/particle_test.h"

namespace {

// Checks effects by what they leave behind: the types Effect_Create sets up and the particles it
// puts into the below or the above system. The fixture saves the measured frame rate and the
// target speed and puts them back afterwards, because Rates overwrites both. Tests that set no
// rates run with version-2 mode off, as ParticleTest leaves it.
class EffectsTest : public ParticleTest {
  protected:
    void SetUp() override {
        ParticleTest::SetUp();
        m_fps = g_Fps;
        m_speed = g_GameSpeed.fps;
    }
    void TearDown() override {
        g_Fps = m_fps;
        GameSpeed_SetFPS(m_speed);
        g_Version2Mode = false;
        ParticleTest::TearDown();
    }
    static void Rates(int32_t target, int32_t measured) {
        g_Version2Mode = true;
        GameSpeed_SetFPS(target);
        g_Fps = measured;
    }

  private:
    int32_t m_fps = 0;
    double m_speed = 0;
};

TEST_F(EffectsTest, TheSpeedFactorFollowsTheTargetAndMeasuredRates) {
    struct Case {
        int32_t target, measured;
        float factor;
    };
    // The rows fit 30 / rate, held to at most 1. A measured rate well short of the target counts:
    // 45 gives 30 / 45, and 20 gives 1.5, held to 1. At 55 the target still counts, 30 / 60 = 0.5,
    // and a target of 25 gives 1.2, held to 1, although 60 was measured.
    const Case cases[] = {{60, 60, 0.5f}, {30, 30, 1}, {60, 45, 30.0f / 45},
                          {60, 55, 0.5f}, {60, 20, 1}, {25, 60, 1}};
    for (const Case& c : cases) {
        Rates(c.target, c.measured);
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.factor) << c.target << " / " << c.measured;
    }
}

TEST_F(EffectsTest, AtSixtyASmallExplosionLivesTwiceAsLongAtHalfTheSpeed) {
    Rates(60, 60);
    Effect_Create(false, 0, 10, 20, 0, 0x0000FF);
    const ParticleType* first = ParticleType_Get(0);
    EXPECT_EQ(first->life_min, 20);
    EXPECT_EQ(first->life_max, 30);
    EXPECT_FLOAT_EQ(first->speed_min, 1);
    EXPECT_FLOAT_EQ(first->speed_increment, -0.05f);
    EXPECT_FLOAT_EQ(first->alpha2, 0.3f);
    const ParticleSystem* above = ParticleSystem_Get(Effect_AboveSystem());
    // Asserted, not just expected, because index 20 is read below and would be out of range in a
    // shorter list.
    ASSERT_EQ(above->particles.size(), 21u);
    EXPECT_EQ(above->particles[0].colour, 0x0000FFu);
    EXPECT_EQ(above->particles[20].colour, 0u) << "the second type's puff is black";
    EXPECT_EQ(above->particles[20].type, 1);
}

TEST_F(EffectsTest, TheFirstEffectMakesTheTypesAndBothSystemsWhateverItsKind) {
    // Neither 12 nor -1 is a kind that makes particles, yet the set-up still happens. The second
    // pass finds the types in place and must not add another 35.
    for (int32_t kind : {12, -1}) {
        Effect_Create(true, kind, 0, 0, 1, 0);
        EXPECT_EQ(ParticleType_Count(), 35);
        EXPECT_TRUE(ParticleSystem_Exists(Effect_BelowSystem()));
        EXPECT_TRUE(ParticleSystem_Exists(Effect_AboveSystem()));
        EXPECT_EQ(Particles_Count(Effect_BelowSystem()), 0);
    }
    EXPECT_EQ(ParticleType_Create(), 35);
    EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, 100000);
    EXPECT_EQ(ParticleSystem_Get(Effect_AboveSystem())->depth, -100000);
    // Destroyed types and systems are made again by the next effect.
    ParticleType_DestroyAll();
    // The types destroyed include the extra one made above, so the count comes back as 35, not 36.
    ParticleSystem_Destroy(Effect_AboveSystem());
    Effect_Create(false, 6, 0, 0, 1, 0);
    EXPECT_EQ(ParticleType_Count(), 35);
    EXPECT_EQ(Particles_Count(Effect_AboveSystem()), 1);
}

TEST_F(EffectsTest, KindsMakeTheirParticlesInEachSize) {
    struct Case {
        int32_t kind;
        int32_t small, medium, large;
    };
    // Explosion: 20 + 1; firework 75/150/250; smoke 6/11/16; rain 2/5/9;
    // snow 1/3/7; the others one particle.
    const Case cases[] = {{0, 21, 21, 21}, {1, 1, 1, 1},   {2, 1, 1, 1},  {3, 75, 150, 250},
                          {4, 6, 11, 16},  {5, 6, 11, 16}, {6, 1, 1, 1},  {7, 1, 1, 1},
                          {8, 1, 1, 1},    {9, 1, 1, 1},   {10, 2, 5, 9}, {11, 1, 3, 7}};
    for (const Case& c : cases) {
        // Size 7 is neither 0 nor 2 and gives the medium count.
        const int32_t sizes[3][2] = {{0, c.small}, {7, c.medium}, {2, c.large}};
        for (const auto& [size, count] : sizes) {
            // Without this the counts of earlier effects would add up in the same system.
            Effect_Clear();
            Effect_Create(true, c.kind, 50, 50, size, 0x00FF00);
            EXPECT_EQ(Particles_Count(Effect_BelowSystem()), count) << "kind " << c.kind << " size " << size;
        }
    }
}

TEST_F(EffectsTest, SmokeSpreadsAroundThePointAndRainFallsFromAboveTheRoom) {
    Effect_Create(false, 4, 100, 100, 2, 0);
    for (const Particle& p : ParticleSystem_Get(Effect_AboveSystem())->particles) {
        // The large size reaches 30 to each side of the point, the upper end excluded, in whole
        // steps.
        EXPECT_TRUE(p.x >= 70 && p.x < 130 && p.y >= 70 && p.y < 130) << p.x << "," << p.y;
        EXPECT_EQ(p.x, std::floor(p.x));
    }
    Effect_Clear();
    Effect_Create(false, 10, 0, 0, 2, 0); // no room: width and height 0
    for (const Particle& p : ParticleSystem_Get(Effect_AboveSystem())->particles) {
        EXPECT_EQ(p.x, 0);
        EXPECT_TRUE(p.y >= -30 && p.y < -10);
        // Directions are in degrees with 270 straight down, so 260 falls with a slight slant to
        // the left.
        EXPECT_NEAR(p.direction, 260, 1e-4);
    }
}

} // namespace
