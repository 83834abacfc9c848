// Emitter regions and distributions: the share of particles in five bands of
// distance from the region's centre (in the region's own norm) for every
// distribution over every shape, against shares computed independently by
// tests/particles/reference/emitter_histograms.py; and every particle inside
// its shape.
#include <algorithm>
#include <cmath>

#include "tests/particles/support/particle_test.h"

namespace {

using EmitterDistributionTest = ParticleTest;

// Measures where emitters place their particles. For each row of the table a burst fills a region,
// each position is scaled to the unit square and turned into a distance from 0 at the centre to 1
// at the edge, and the distances are counted in five equal bands. The second test needs no table:
// it compares two bursts made from the same random seed.
constexpr int32_t kBands = 5;

// The shares run from the innermost band to the outermost and add up to about 1.
struct Histogram {
    int32_t distribution;
    int32_t shape;
    double shares[kBands];
};

// The linear rows can be checked by hand. In a rectangle a band's share is its area: 0.2 squared =
// 0.04 for the innermost, 1 - 0.8 squared = 0.36 for the outermost. On a line the bands are
// equally long, so each gets about 0.2.
const Histogram kExpected[] = {
    {0, 0, {0.0398, 0.1201, 0.2006, 0.2803, 0.3592}}, {0, 1, {0.0394, 0.1204, 0.1999, 0.2799, 0.3603}},
    {0, 2, {0.0396, 0.1205, 0.2019, 0.2789, 0.3590}}, {0, 3, {0.2006, 0.2003, 0.2003, 0.1996, 0.1991}},
    {1, 0, {0.2042, 0.3912, 0.2711, 0.1063, 0.0273}}, {1, 1, {0.1666, 0.3525, 0.2923, 0.1432, 0.0456}},
    {1, 2, {0.1156, 0.2758, 0.2897, 0.2069, 0.1119}}, {1, 3, {0.4526, 0.3191, 0.1595, 0.0551, 0.0137}},
    {2, 0, {0.0029, 0.0249, 0.1099, 0.2999, 0.5624}}, {2, 1, {0.0031, 0.0257, 0.1050, 0.2905, 0.5757}},
    {2, 2, {0.0039, 0.0274, 0.1038, 0.2842, 0.5806}}, {2, 3, {0.0135, 0.0556, 0.1582, 0.3200, 0.4527}},
};

TEST_F(EmitterDistributionTest, BurstsFillTheirRegionsAsTheDistributionsSay) {
    constexpr int32_t kParticles = 20000;
    constexpr float kLeft = 20, kWidth = 100, kTop = -10, kHeight = 50;
    const int32_t type = ParticleType_Create();
    for (const Histogram& h : kExpected) {
        SCOPED_TRACE(testing::Message() << "distribution " << h.distribution << " shape " << h.shape);
        // A new system for each row, so the count holds this burst alone.
        const int32_t system = ParticleSystem_Create(-1, true);
        const int32_t emitter = ParticleEmitter_Create(system);
        ParticleEmitter_Region(system, emitter, kLeft, kLeft + kWidth, kTop, kTop + kHeight, h.shape,
                               h.distribution);
        ParticleEmitter_Burst(system, emitter, type, kParticles);
        ASSERT_EQ(Particles_Count(system), kParticles);
        int32_t counts[kBands] = {};
        for (const Particle& p : ParticleSystem_Get(system)->particles) {
            const double u = (p.x - kLeft) / kWidth, v = (p.y - kTop) / kHeight;
            ASSERT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1) << u << "," << v;
            const double du = std::fabs(u - 0.5) * 2, dv = std::fabs(v - 0.5) * 2;
            // With u = 0.85 and v = 0.6, du is 0.7 and dv 0.2: the distance is 0.7 in a rectangle,
            // about 0.73 in an ellipse and 0.9 in a diamond.
            double d = std::max(du, dv);
            if (h.shape == kEmitterShapeEllipse) d = std::hypot(du, dv);
            if (h.shape == kEmitterShapeDiamond) d = du + dv;
            if (h.shape == kEmitterShapeLine) {
                ASSERT_NEAR(u, v, 1e-5) << "on the diagonal";
                d = du;
            }
            ASSERT_LE(d, 1.0 + 1e-5) << "inside the shape";
            // A particle right on the edge has d = 1, which would give band 5; the minimum keeps
            // it in band 4.
            ++counts[std::min(int32_t(d * kBands), kBands - 1)];
        }
        for (int32_t b = 0; b < kBands; ++b)
            EXPECT_NEAR(double(counts[b]) / kParticles, h.shares[b], 0.015) << "band " << b;
        ParticleSystem_Destroy(system);
    }
}

TEST_F(EmitterDistributionTest, AnUnknownDistributionIsLinearAndAnUnknownShapeARectangle) {
    const int32_t type = ParticleType_Create();
    const int32_t system = ParticleSystem_Create(-1, true);
    const int32_t emitter = ParticleEmitter_Create(system);
    // Shape 9 and distribution 7 lie outside the values in the table above.
    ParticleEmitter_Region(system, emitter, 0, 1, 0, 1, 9, 7);
    Random_Seed(5);
    ParticleEmitter_Burst(system, emitter, type, 50);
    const int32_t other = ParticleSystem_Create(-1, true);
    const int32_t plain = ParticleEmitter_Create(other);
    ParticleEmitter_Region(other, plain, 0, 1, 0, 1, kEmitterShapeRectangle, kDistributionLinear);
    // The same seed as before the first burst, so both draw the same random numbers and the
    // positions can be compared exactly.
    Random_Seed(5);
    ParticleEmitter_Burst(other, plain, type, 50);
    for (size_t i = 0; i < 50; ++i) {
        ASSERT_EQ(At(system, i).x, At(other, i).x);
        ASSERT_EQ(At(system, i).y, At(other, i).y);
    }
}

} // namespace
