// The particle builtins' logic in room units over a real world and particle
// system: creation and colours, region deletes, category flags, the group
// definition between begin and end, and the export into binary buffers.
#include <gtest/gtest.h>

#include "engine/core/value/value_convert.h"
#include "engine/io/buffers/buffer.h"
#include "engine/physics/particles/particle_commands.h"

namespace {

constexpr float kScale = 0.1f; // 10 pixels a metre

class ParticleCommandsTest : public ::testing::Test {
  protected:
    b2World world{b2Vec2(0.0f, 10.0f)};
    PhysicsParticleSystem particles{&world};
    PhysicsParticleGroupBuilder builder;

    // Particles of category 1 + i on a row at x = 10 i pixels.
    void Row(int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            Particles_Create(particles, kScale, 0, float(i) * 10.0f, 0.0f, 0.0f, 0.0f, 0xFFFFFF, 1.0, i + 1);
    }
    std::vector<int32_t> Categories() const {
        return std::vector<int32_t>(particles.UserData(), particles.UserData() + particles.ParticleCount());
    }
    static double ReadAt(IBuffer& buffer, int32_t type) {
        RValue v;
        buffer.Read(type, &v);
        return RValue_GetReal(&v);
    }
};

TEST_F(ParticleCommandsTest, CreateScalesToMetresAndKeepsColourAlphaAndCategory) {
    EXPECT_EQ(Particles_Create(particles, kScale, 4, 100.0f, 50.0f, 20.0f, -10.0f, 0x102030, 0.5, 9), 0);
    EXPECT_FLOAT_EQ(particles.Positions()[0].x, 10.0f);
    EXPECT_FLOAT_EQ(particles.Positions()[0].y, 5.0f);
    EXPECT_FLOAT_EQ(particles.Velocities()[0].x, 2.0f);
    EXPECT_FLOAT_EQ(particles.Velocities()[0].y, -1.0f);
    const PhysicsParticleColour c = particles.Colours()[0];
    EXPECT_EQ(c.r, 0x30);
    EXPECT_EQ(c.g, 0x20);
    EXPECT_EQ(c.b, 0x10);
    EXPECT_EQ(c.a, 127); // 0.5 x 255 truncated
    EXPECT_EQ(particles.Flags()[0], 4u);
    EXPECT_EQ(particles.UserData()[0], 9);
}

TEST_F(ParticleCommandsTest, RegionDeletesTakeTheParticlesInsideTheirShape) {
    Row(10);                                                                // x = 0 .. 90 pixels
    Particles_DeleteRegionBox(particles, kScale, 20.0f, 0.0f, 11.0f, 5.0f); // x 9 .. 31
    EXPECT_EQ(Categories(), (std::vector<int32_t>{1, 5, 6, 7, 8, 9, 10}));
    Particles_DeleteRegionCircle(particles, kScale, 60.0f, 0.0f, 10.5f); // 50, 60, 70
    EXPECT_EQ(Categories(), (std::vector<int32_t>{1, 5, 9, 10}));
    // Twenty numbers: only the first eight points count; the last two
    // would have taken x = 0 as well.
    std::vector<float> xy = {75, -5, 95, -5, 95, 5, 75, 5, 75, 5, 75, 5, 75, 5, 75, 5, -5, -5, -5, 5};
    Particles_DeleteRegionPoly(particles, kScale, xy);
    EXPECT_EQ(Categories(), (std::vector<int32_t>{1, 5}));
    // Fewer than three points, or points on a line, delete nothing.
    Particles_DeleteRegionPoly(particles, kScale, {-5, -5, 5, 5});
    Particles_DeleteRegionPoly(particles, kScale, {-5, 0, 0, 0, 5, 0, 0});
    Particles_DeleteRegionPoly(particles, kScale, {});
    EXPECT_EQ(particles.ParticleCount(), 2);
}

TEST_F(ParticleCommandsTest, CategoryFlagsReachTheirCategoryOrEveryParticle) {
    Row(3);
    Particles_SetCategoryFlags(particles, 2, 32);
    EXPECT_EQ(particles.Flags()[0], 0u);
    EXPECT_EQ(particles.Flags()[1], 32u);
    Particles_SetCategoryFlags(particles, 0, 4);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(particles.Flags()[i], 4u);
}

TEST_F(ParticleCommandsTest, TheDefinitionAndItsShapeServeGroupAfterGroup) {
    particles.SetRadius(0.25f);
    builder.Begin(kScale, 0, 0, 100.0f, 100.0f, 90.0f, 10.0f, 0.0f, 0.0f, 0x0000FF, 1.0, 1.0f, 5);
    EXPECT_NEAR(builder.Definition().angle, -1.5707963f, 1e-6);
    builder.Circle(kScale, -20.0f); // radius 2 m
    const int32_t first = builder.End(particles);
    const int32_t second = builder.End(particles); // the same definition and shape again
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    PhysicsParticleGroup* a = particles.GroupInSlot(first);
    PhysicsParticleGroup* b = particles.GroupInSlot(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_GT(a->Count(), 10);
    EXPECT_EQ(a->Count(), b->Count());
    EXPECT_NEAR(a->Centre().x, 10.0f, 0.2f);
    EXPECT_EQ(particles.UserData()[0], 5);
    // A new begin without a shape builtin keeps the circle.
    builder.Begin(kScale, 0, 0, 500.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1.0, 1.0f, 6);
    PhysicsParticleGroup* c = particles.GroupInSlot(builder.End(particles));
    EXPECT_EQ(c->Count(), a->Count());
    EXPECT_NEAR(c->Centre().x, 50.0f, 0.2f);
}

TEST_F(ParticleCommandsTest, BoxesAndPolygonsBuildTheirShapes) {
    particles.SetRadius(0.5f); // stride 0.75 m
    builder.Begin(kScale, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1.0, 1.0f, 1);
    // Half width 0 is a box of 1 pixel x scale each side: one column.
    builder.Box(kScale, 0.0f, 20.0f);
    PhysicsParticleGroup* thin = particles.GroupInSlot(builder.End(particles));
    EXPECT_EQ(thin->Count(), 5); // x = 0; y = -1.5 .. 1.5
    // A polygon of points added one by one, the ninth ignored.
    builder.Polygon();
    for (auto [x, y] : {std::pair{-30.0f, -30.0f}, {30.0f, -30.0f}, {30.0f, 30.0f}, {-30.0f, 30.0f}})
        builder.AddPoint(kScale, x, y);
    PhysicsParticleGroup* square = particles.GroupInSlot(builder.End(particles));
    EXPECT_EQ(square->Count(), 81); // -3 .. 3 in both directions, edges included
    builder.Polygon();
    for (int32_t i = 0; i < 8; ++i)
        builder.AddPoint(kScale, float(i), 0.0f);
    builder.AddPoint(kScale, 0.0f, 500.0f);
    // Eight points on a line make no polygon: a group without particles.
    const int32_t slot = builder.End(particles);
    ASSERT_NE(particles.GroupInSlot(slot), nullptr);
    EXPECT_EQ(particles.GroupInSlot(slot)->Count(), 0);
}

TEST_F(ParticleCommandsTest, ExportWritesTheSelectedValuesParticleByParticle) {
    Particles_Create(particles, kScale, 3, 10.0f, 20.0f, 30.0f, 40.0f, 0x332211, 1.0, 7);
    Particles_Create(particles, kScale, 0, 50.0f, 60.0f, 70.0f, 80.0f, 0, 0.0, -2);
    IBuffer buffer(1, kBufferGrow, 1);
    // Flags 6: four floats a particle, x, y, x speed, y speed.
    Particles_Write(particles, kScale, &buffer, 6, 0, 2);
    EXPECT_EQ(buffer.Seek(kBufferSeekRelative, 0), 32);
    buffer.Seek(kBufferSeekStart, 0);
    for (float expected : {10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f})
        EXPECT_NEAR(ReadAt(buffer, kBufferF32), expected, 1e-4);
    // Every value of the first particle, in flag order.
    IBuffer all(1, kBufferGrow, 1);
    Particles_Write(particles, kScale, &all, 31, 0, 1);
    all.Seek(kBufferSeekStart, 0);
    EXPECT_EQ(ReadAt(all, kBufferU32), 3.0);
    EXPECT_NEAR(ReadAt(all, kBufferF32), 10.0, 1e-4);
    EXPECT_NEAR(ReadAt(all, kBufferF32), 20.0, 1e-4);
    EXPECT_NEAR(ReadAt(all, kBufferF32), 30.0, 1e-4);
    EXPECT_NEAR(ReadAt(all, kBufferF32), 40.0, 1e-4);
    EXPECT_EQ(ReadAt(all, kBufferU32), double(0xFF112233u));
    EXPECT_EQ(ReadAt(all, kBufferS32), 7.0);
    // Ranges outside the particles write nothing.
    IBuffer none(1, kBufferGrow, 1);
    for (auto [first, end] : {std::pair{-1, 1}, {2, 2}, {1, 3}, {1, 0}}) {
        Particles_Write(particles, kScale, &none, 31, first, end);
        EXPECT_EQ(none.Seek(kBufferSeekRelative, 0), 0) << first << ".." << end;
    }
    Particles_Write(particles, kScale, &none, 16, 1, 2);
    none.Seek(kBufferSeekStart, 0);
    EXPECT_EQ(ReadAt(none, kBufferS32), -2.0);
}

} // namespace
