// Debug drawing of a small world on the test device: the library's walk of
// the world through the drawer (shapes, joints, centres of mass) with
// particles, one body's own picture, the colour conversion and the flags
// that draw nothing.
#include <box2d/box2d.h>

#include "engine/physics/debug_draw/physics_debug_render.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/support/golden_image.h"

namespace {

// A small scene shared by the tests: a static floor, a wheel and a tilted crate, tied together by
// two joints. No test steps the world, so the bodies stay where they are placed and the pictures
// are repeatable.
class PhysicsDebugRenderTest : public GfxTest {
  protected:
    // Metres per pixel. The drawer is given its address, so it has to live as long as the drawer
    // does.
    float scale = 0.1f; // 10 pixels a metre
    b2World world{b2Vec2(0.0f, 10.0f)};
    CPhysicsDebugRender render{&scale};
    b2Body* ground = nullptr;
    b2Body* wheel = nullptr;
    b2Body* crate = nullptr;

    void SetUp() override {
        GfxTest::SetUp();
        world.SetDebugDraw(&render);
        b2BodyDef def;
        def.position.Set(3.2f, 4.4f);
        ground = world.CreateBody(&def);
        b2PolygonShape floor;
        // Box2D takes half sizes, so the floor is 6 by 0.4 metres, or 60 by 4 pixels, with its top
        // at y 4.2.
        floor.SetAsBox(3.0f, 0.2f);
        ground->CreateFixture(&floor, 0.0f);

        // The same definition is reused from body to body, so the type set here also applies to
        // the crate. The angle is set only after the wheel exists and tilts the crate alone.
        def.type = b2_dynamicBody;
        def.position.Set(1.2f, 1.5f);
        wheel = world.CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = 0.6f;
        circle.m_p.Set(0.3f, 0.0f); // drawn around the body position by the body's own picture
        wheel->CreateFixture(&circle, 1.0f);

        def.position.Set(4.2f, 1.6f);
        def.angle = 0.3f;
        crate = world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.6f, 0.4f);
        crate->CreateFixture(&box, 1.0f);

        b2RevoluteJointDef hinge;
        hinge.Initialize(wheel, crate, b2Vec2(2.9f, 1.5f));
        world.CreateJoint(&hinge);
        b2DistanceJointDef rope;
        // Runs from the wheel's body position straight down to the top of the floor, 2.7 metres.
        rope.Initialize(wheel, ground, b2Vec2(1.2f, 1.5f), b2Vec2(1.2f, 4.2f));
        world.CreateJoint(&rope);
    }
};

TEST_F(PhysicsDebugRenderTest, TheWorldWithShapesJointsCentresAndParticlesMatchesTheGolden) {
    GR_Draw_Clear(Rgb(20, 20, 30));
    PhysicsDebug_DrawWorld(&world, &render,
                           kPhysicsDebugShapes | kPhysicsDebugJoints | kPhysicsDebugCentresOfMass);
    // The drawing flags last for one call only and are back to 0 afterwards.
    EXPECT_EQ(render.GetFlags(), 0u);
    const b2Vec2 centres[3] = {{2.0f, 3.5f}, {2.6f, 3.5f}, {3.2f, 3.5f}};
    const PhysicsParticleColour colours[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {80, 80, 255, 255}};
    // Particles are handed over directly, as the world holds none. At this scale they have a
    // radius of 2 pixels and lie 6 pixels apart.
    render.DrawParticles(centres, 0.2f, colours, 3);
    EXPECT_TRUE(MatchesGolden("tests/physics/golden/world_debug_draw.png", Screen(), kWidth, kHeight));
}

TEST_F(PhysicsDebugRenderTest, ABodyDrawsItsFixturesAndJointsInTheDrawColour) {
    GR_Draw_Clear(Rgb(0, 0, 0));
    GR_Draw_SetColour(Rgb(255, 255, 0));
    // This call wants pixels per metre, the inverse of the drawer's scale: 1 / 0.1 = 10.
    PhysicsBody_DebugDraw(wheel, 1.0f / scale);
    GR_Draw_SetColour(Rgb(0, 255, 255));
    PhysicsBody_DebugDraw(crate, 1.0f / scale);
    EXPECT_TRUE(MatchesGolden("tests/physics/golden/body_debug_draw.png", Screen(), kWidth, kHeight));
}

TEST_F(PhysicsDebugRenderTest, FlagsWithoutALibraryCounterpartDrawNothing) {
    for (int32_t flags : {0, 16, 32, 16 | 32}) {
        // Flushing before both readings keeps vertices still waiting in the batch from blurring
        // the comparison.
        GR_Batch_Flush();
        const int64_t before = GR_Batch_Statistics().frame_vertices;
        PhysicsDebug_DrawWorld(&world, &render, flags);
        GR_Batch_Flush();
        EXPECT_EQ(GR_Batch_Statistics().frame_vertices, before) << flags;
    }
    // Engine flags are translated rather than passed through: these add up to 79, while the five
    // library bits add up to 31.
    EXPECT_EQ(PhysicsDebug_LibraryFlags(1 | 2 | 4 | 8 | 64),
              uint32_t(b2Draw::e_shapeBit | b2Draw::e_jointBit | b2Draw::e_centerOfMassBit |
                       b2Draw::e_aabbBit | b2Draw::e_pairBit));
}

TEST_F(PhysicsDebugRenderTest, LibraryColoursBecomeEngineColoursByTruncatedChannels) {
    struct Row {
        b2Color colour;
        uint32_t engine;
    };
    // A channel is multiplied by 256 and cut to a whole number: 0.9 gives 230.4, so 0xE6, and 0.25
    // gives 64, so 0x40. Red goes into the low byte and blue into the high one.
    const Row rows[] = {
        {b2Color(0.5f, 0.9f, 0.5f), 0x80E680u},
        {b2Color(0.0f, 0.25f, 0.999f), 0xFF4000u},
        {b2Color(1.0f, 1.0f, 1.0f), 0x000000u}, // 256 keeps only its low byte
    };
    for (const Row& row : rows)
        EXPECT_EQ(PhysicsDebug_Colour(row.colour), row.engine) << row.colour.r;
    // The draw alpha stays.
    GR_Draw_SetAlpha(0.5f);
    const b2Vec2 a(0, 0), b(1, 1);
    // Drawing a segment leaves its converted colour behind as the draw colour but must not touch
    // the alpha set before.
    render.DrawSegment(a, b, b2Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFFu, 0x808080u);
    EXPECT_NEAR(GR_Draw_GetAlpha(), 0.5f, 0.01f);
}

} // namespace
