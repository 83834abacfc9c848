// Particles drawn with a sprite frame on the test device: which particles
// qualify (flags against the type mask, category), their own colours, and
// the scaled, turned and tinted form.
#include <box2d/box2d.h>

#include "engine/physics/particles/particle_commands.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_runtime.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/support/golden_image.h"

namespace {

constexpr float kScale = 0.1f;

class ParticleDrawTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        GR_SetTextureInterpolation(false);
        Sprite_Reset();
        sprite = Sprite_AddEmpty();
        // Two 4 x 4 frames: white with a grey middle, and all grey; origin
        // at the middle.
        std::vector<uint8_t> rgba(8 * 4 * 4, 255);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool grey = x >= 4 || ((x == 1 || x == 2) && (y == 1 || y == 2));
                for (int k = 0; k < 3; ++k)
                    rgba[(size_t(y) * 8 + size_t(x)) * 4 + size_t(k)] = grey ? 128 : 255;
            }
        SpriteFileOptions o;
        o.frames = 2;
        o.keep_alpha = true;
        o.origin_x = 2;
        o.origin_y = 2;
        Sprite_LoadFromPixels(Sprite_Data(sprite), rgba.data(), 8, 4, o);
        Sprite_Relink(sprite);
    }
    void TearDown() override {
        Sprite_Free();
        GfxTest::TearDown();
    }
    void Add(float x, float y, uint32_t flags, int32_t colour, int32_t category) {
        Particles_Create(particles, kScale, flags, x, y, 0, 0, colour, 1.0, category);
    }

    int32_t sprite = -1;
    b2World world{b2Vec2(0.0f, 10.0f)};
    PhysicsParticleSystem particles{&world};
};

TEST_F(ParticleDrawTest, QualifyingParticlesDrawAsTheGoldenShows) {
    GR_Draw_Clear(Rgb(0, 0, 40));
    // Top row, own colours: flags 0 always; the wall particle (flags 4) only
    // with the mask bit 4; the viscous one (flags 32) never here.
    Add(6, 6, 0, 0x0000FF, 1);
    Add(16, 6, 4, 0x00FF00, 1);
    Add(26, 6, 32, 0xFF0000, 1);
    Add(36, 6, 0, 0xFFFFFF, 2);
    Particles_DrawSprites(particles, kScale, 4, 0, sprite, 0);
    // Middle row: category 2 only, frame 3 (of 2: frame 1), 20 pixels lower.
    GR_SetView2D(0.0f, -20.0f, float(kWidth), float(kHeight), 0.0f);
    Particles_DrawSprites(particles, kScale, 0xFFFFFFFF, 2, sprite, 3);
    // Bottom row: every flags-0 particle doubled, turned 45 degrees, yellow.
    GR_SetView2D(0.0f, -34.0f, float(kWidth), float(kHeight), 0.0f);
    Particles_DrawSpritesExt(particles, kScale, 0, 0, sprite, 0, 2.0f, 2.0f, 45.0f, 0x00FFFF, 1.0);
    EXPECT_TRUE(MatchesGolden("tests/physics/golden/particle_sprites.png", Screen(), kWidth, kHeight));
}

// A red and a blue colour-mixing block side by side after five steps
// without gravity, drawn with the grey frame (half brightness): the colours
// have run together across the seam into a band of purples, the far columns
// still nearly pure.
TEST_F(ParticleDrawTest, AColourMixingGroupDrawsWithTheColoursItMixed) {
    world.SetGravity(b2Vec2(0.0f, 0.0f));
    particles.SetRadius(0.2f); // 3 pixels between neighbours
    b2PolygonShape block;
    block.SetAsBox(1.0f, 1.0f);
    PhysicsParticleGroupDef def;
    def.flags = kParticleFlagColourMixing;
    def.shape = &block;
    def.position.Set(2.0f, 2.4f);
    def.colour = Particles_Colour(0x0000FF, 1.0);
    ASSERT_EQ(particles.CreateParticleGroup(def)->Count(), 49);
    def.position.Set(4.1f, 2.4f);
    def.colour = Particles_Colour(0xFF0000, 1.0);
    particles.CreateParticleGroup(def);
    for (int32_t i = 0; i < 5; ++i)
        particles.Step(1.0f / 60.0f);
    GR_Draw_Clear(Rgb(0, 0, 0));
    Particles_DrawSprites(particles, kScale, 0xFFFFFFFF, 0, sprite, 1);
    EXPECT_TRUE(MatchesGolden("tests/physics/golden/particle_colour_mixing.png", Screen(), kWidth, kHeight));
}

TEST_F(ParticleDrawTest, NothingIsDrawnWithoutASpriteOrAQualifyingParticle) {
    Add(6, 6, 4, 0xFFFFFF, 1);
    for (auto [mask, category, index] :
         {std::tuple{0u, 0, sprite}, {4u, 2, sprite}, {4u, 0, sprite + 1}, {4u, 0, -1}}) {
        GR_Batch_Flush();
        const int64_t before = GR_Batch_Statistics().frame_vertices;
        Particles_DrawSprites(particles, kScale, mask, category, index, 0);
        GR_Batch_Flush();
        EXPECT_EQ(GR_Batch_Statistics().frame_vertices, before) << mask << " " << category << " " << index;
    }
    GR_Batch_Flush();
    const int64_t before = GR_Batch_Statistics().frame_vertices;
    Particles_DrawSprites(particles, kScale, 4, 1, sprite, 0);
    GR_Batch_Flush();
    EXPECT_EQ(GR_Batch_Statistics().frame_vertices - before, 6);
}

} // namespace
