// Skeleton drawing on the graphics device: the small skeleton in its setup
// pose and animated, against golden pictures, and the blend-mode switch.
#include "engine/gfx/device/image_decode_hooks.h"
#include "engine/sprites/images/image_decode.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/draw_switches.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/sprites/support/skeleton_fixture.h"
#include "tests/support/golden_image.h"

namespace {

// Every test starts on a dark grey screen with the small skeleton loaded, draws it several times
// and compares the whole screen with a stored picture.
class SkeletonDrawTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        // The PNG reader is put in place before the skeleton sprite is made.
        g_ImageDecodeHooks.read_png = ReadPNG;
        g_ImageDecodeHooks.png_size = ReadPNG_GetSize;
        // Without interpolation, scaled and turned pictures keep hard pixel edges, which keeps the
        // golden pictures steady.
        GR_SetTextureInterpolation(false);
        block = skeleton_test::Block();
        std::string error;
        sprite = std::make_unique<CSkeletonSprite>(block.data(), block.size(), &error);
        ASSERT_TRUE(sprite->IsValid()) << error;
        GR_Draw_Clear(Rgb(40, 40, 40));
    }
    // The sprite is released while the graphics set-up of the base class still stands. The blend
    // switch is global, so it is put back here, where it happens even if the test stopped half
    // way.
    void TearDown() override {
        sprite.reset();
        g_DrawSwitches.skeleton_blend_modes = false;
        GfxTest::TearDown();
    }
    // Declared before the sprite and so destroyed after it: the bytes the sprite was built from
    // outlive it.
    std::vector<uint8_t> block;
    std::unique_ptr<CSkeletonSprite> sprite;
};

// Null names leave the setup pose and the default skin. Colours have red in the low byte, so
// 0x00FFFF is red and green, which makes yellow.
TEST_F(SkeletonDrawTest, TheSetupPoseScaledMirroredAndTinted) {
    sprite->DrawWithNames(nullptr, nullptr, 0, 10, 20, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    sprite->DrawWithNames(nullptr, nullptr, 0, 40, 20, -2, 2, 0, 0xFFFFFF, 1, nullptr); // mirrored, doubled
    sprite->DrawWithNames(nullptr, nullptr, 0, 10, 44, 1, 1, 0, 0x00FFFF, 1, nullptr);  // tinted yellow
    sprite->DrawWithNames(nullptr, nullptr, 0, 30, 44, 1, 1, 90, 0xFFFFFF, 0.5f,
                          nullptr); // turned, half alpha
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/skeleton_setup_pose.png", Screen(), kWidth, kHeight));
}

TEST_F(SkeletonDrawTest, AnimatedPosesSkinsAndBounds) {
    sprite->DrawWithNames("wave", nullptr, 15, 10, 30, 1, 1, 0, 0xFFFFFF, 1, nullptr); // arm raised
    sprite->DrawWithNames("jump", "blue", 20, 30, 30, 1, 1, 0, 0xFFFFFF, 1, nullptr);  // lifted, arm hidden
    // This takes a time where DrawWithNames takes a frame number.
    sprite->DrawAtTime("jump", nullptr, 0.25f, 50, 30, 1, 1, 0, 0xFFFFFF, 1); // lifted 2.5, arm shown
    // DrawCollision has no colour argument; the outline takes the current drawing colour, so it is
    // set first.
    GR_Draw_SetColour(Rgb(0, 255, 255));
    sprite->DrawCollision(nullptr, 0, 30, 44, 1, 1, 0, nullptr);
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/skeleton_animated.png", Screen(), kWidth, kHeight));
}

// A mesh (a triangle over the body region, its corner on the arm's tip) and
// a clipping polygon that cuts the body's right half off.
const char* const kMeshAndClipJson = R"({
 "bones": [{"name": "root"}, {"name": "body", "parent": "root"}],
 "slots": [
  {"name": "clip", "bone": "body", "attachment": "clip"},
  {"name": "body", "bone": "body", "attachment": "body"},
  {"name": "mesh", "bone": "body", "attachment": "mesh"}
 ],
 "skins": {"default": {
  "clip": {"clip": {"type": "clipping", "end": "body", "vertices": [-8, -2, 0, -2, 0, 12, -8, 12]}},
  "body": {"body": {"x": 0, "y": 4, "width": 8, "height": 8}},
  "mesh": {"mesh": {"type": "mesh", "path": "body", "vertices": [6, 0, 22, 0, 14, 12],
                    "uvs": [0, 1, 1, 1, 0.5, 0], "triangles": [0, 1, 2]}}
 }}
})";

// The clipping ends with the "body" slot, so the mesh, which comes after it, is drawn whole. The
// body spans x from -4 to 4 and the clip keeps what lies left of 0. Drawn at x = 12 that leaves 8
// to 12; at double width, 4 to 12.
TEST_F(SkeletonDrawTest, MeshesAndClipping) {
    const std::vector<uint8_t> other = skeleton_test::Block(kMeshAndClipJson);
    std::string error;
    CSkeletonSprite s(other.data(), other.size(), &error);
    ASSERT_TRUE(s.IsValid()) << error;
    s.DrawWithNames(nullptr, nullptr, 0, 12, 30, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    s.DrawWithNames(nullptr, nullptr, 0, 12, 46, 2, 1, 0, 0xFFFFFF, 1,
                    nullptr); // clipped in the pose's scale too
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/skeleton_mesh_clip.png", Screen(), kWidth, kHeight));
}

TEST_F(SkeletonDrawTest, BlendModesAreAppliedOnlyWhenSwitchedOnAndRestored) {
    constexpr int32_t kSrcBlend = 6, kDestBlend = 7;
    // Both states get 2, a value that differs from all the factors checked at the end of this
    // test, so a state left changed by a draw would show.
    GPUState_SetRenderState(kSrcBlend, 2);
    GPUState_SetRenderState(kDestBlend, 2);
    sprite->DrawWithNames(nullptr, nullptr, 0, 10, 20, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    EXPECT_EQ(GPUState_GetRenderState(kSrcBlend), 2u);
    g_DrawSwitches.skeleton_blend_modes = true;
    sprite->DrawWithNames(nullptr, nullptr, 0, 10, 20, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    // With the switch on, the draw may set its own factors, but both states must read 2 again
    // afterwards.
    EXPECT_EQ(GPUState_GetRenderState(kSrcBlend), 2u);
    EXPECT_EQ(GPUState_GetRenderState(kDestBlend), 2u);
    int32_t source = 0, destination = 0;
    SkeletonBlendFactors(SkelBlend::Multiply, &source, &destination);
    EXPECT_EQ(source, 9);
    EXPECT_EQ(destination, 6);
    // A mode number given by a cast, not by name; it yields 5 and 6.
    SkeletonBlendFactors(SkelBlend(7), &source, &destination);
    EXPECT_EQ(source, 5);
    EXPECT_EQ(destination, 6);
}

} // namespace
