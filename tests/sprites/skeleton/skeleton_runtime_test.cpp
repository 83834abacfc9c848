// The skeleton runtime on its own: reading the two texts (and refusing
// damaged ones with a reason), bone world transforms, animation sampling
// with events, and the frame stepping of a posed skeleton instance.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/device/image_decode_hooks.h"
#include "engine/sprites/images/image_decode.h"
#include "engine/sprites/skeleton/skel_read.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "tests/sprites/support/skeleton_fixture.h"

namespace {

// Keeps the atlas alive beside the data that was read against it. Members are destroyed in reverse
// order, so the data goes before the atlas, and moving the struct leaves both heap objects at
// their addresses.
struct Loaded {
    std::unique_ptr<SkelAtlas> atlas;
    std::unique_ptr<SkelData> data;
    std::string error;
};

// Reads the atlas first, because the JSON reader is handed it to look up regions. If the atlas is
// refused, the JSON is not read: data stays null and error keeps the atlas reader's reason. A test
// can therefore check data alone for failures of either text.
Loaded Load(const std::string& json, const std::string& atlas_text = skeleton_test::kAtlas) {
    Loaded l;
    l.atlas = SkelAtlas_Read(atlas_text.data(), atlas_text.size(), "", {}, &l.error);
    if (l.atlas != nullptr) l.data = SkelData_Read(json.data(), json.size(), l.atlas.get(), &l.error);
    return l;
}

// Pins the indices the later tests rely on: bones[2] is the arm with bones[1] as its parent, and
// "wave" comes before "jump".
TEST(SkeletonRuntimeTest, TheFixtureReadsInDataOrder) {
    Loaded l = Load(skeleton_test::kJson);
    ASSERT_NE(l.data, nullptr) << l.error;
    ASSERT_EQ(l.data->bones.size(), 3u);
    EXPECT_EQ(l.data->bones[2].parent, 1);
    ASSERT_EQ(l.data->animations.size(), 2u);
    EXPECT_EQ(l.data->animations[0]->name, "wave");
    EXPECT_EQ(l.data->animations[1]->name, "jump");
    EXPECT_FLOAT_EQ(l.data->animations[0]->duration, 1.0f);
    ASSERT_NE(l.data->default_skin, nullptr);
    EXPECT_EQ(l.data->skins[1]->name, "blue");
    const SkelAtlasRegion* arm = l.atlas->FindRegion("arm");
    ASSERT_NE(arm, nullptr);
    // Region edges are fractions of the page: on the 16 pixel wide page, 0.5 puts the arm's left
    // edge at pixel 8.
    EXPECT_FLOAT_EQ(arm->u, 0.5f);
    EXPECT_FLOAT_EQ(arm->v2, 0.25f);
}

TEST(SkeletonRuntimeTest, DamagedTextsAreRefusedWithTheirReason) {
    // A null atlas stands for the fixture's good one, so the JSON is then the damaged text. The
    // reason is a part of the expected message, not the whole of it.
    struct Case {
        const char* json;
        const char* atlas;
        const char* reason;
    };
    const std::string good_bones = R"("bones": [{"name": "root"}])";
    const Case cases[] = {
        {"{\"bones\": [", nullptr, "not valid JSON"},
        {"[1, 2]", nullptr, "not a JSON object"},
        {"{}", nullptr, "has no bones"},
        {R"({"bones": [{"name": "root"}, {"name": "a", "parent": "b"}]})", nullptr, "not an earlier bone"},
        {R"({"bones": [{"name": "root", "x": "far"}]})", nullptr, "\"x\" is not a number"},
        {R"({"bones": [{"name": "root", "x": 1e30}]})", nullptr, "out of range"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "nobody"}]})", nullptr, "no bone"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "blend": "glow"}]})",
         nullptr, "unknown blend"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
             "skins": {"default": {"s": {"a": {"path": "missing"}}}}})",
         nullptr, "no region \"missing\""},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
             "skins": {"default": {"s": {"m": {"type": "mesh", "path": "body", "vertices": [0, 0, 1, 0, 0, 1],
              "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 7]}}}}})",
         nullptr, "a vertex that does not exist"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
             "skins": {"default": {"s": {"m": {"type": "mesh", "path": "body", "vertices": [0, 0, 1, 0, 0, 1, 5],
              "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}}}}})",
         nullptr, "weighted vertices are not read"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"ghost": {"rotate": []}}}}})",
         nullptr, "no bone \"ghost\""},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate":
             [{"time": 1}, {"time": 0.5}]}}}}})",
         nullptr, "not in time order"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"events": [{"time": 0, "name": "boom"}]}}})",
         nullptr, "no event \"boom\""},
        {skeleton_test::kJson, "page.png\nsize: 16, x\n", "a bad page size"},
        {skeleton_test::kJson, "  xy: 1, 2\npage.png\n", "before the first page"},
        {skeleton_test::kJson, "page.png\nbody\n  xy: 1\n", "a bad value for \"xy\""},
    };
    for (const Case& c : cases) {
        // The rows with an atlas of their own pair it with the good fixture JSON, so the refusal
        // has to come from the atlas reader.
        Loaded l = Load(c.json, c.atlas != nullptr ? c.atlas : skeleton_test::kAtlas);
        EXPECT_EQ(l.data, nullptr) << c.json;
        // Searching for a substring leaves the reader free to put names or positions around the
        // reason.
        EXPECT_NE(l.error.find(c.reason), std::string::npos) << c.json << "\n gave: " << l.error;
    }
}

// Cuts the block at 0, 7, 14 and so on, stopping short of its full size, so each length tried is
// truncated. The constructor reports failure through IsValid and the error text.
TEST(SkeletonRuntimeTest, EveryCutOfABlockIsRefused) {
    const std::vector<uint8_t> block = skeleton_test::Block();
    for (size_t size = 0; size < block.size(); size += 7) {
        // A fresh string for each cut, so a reason left by an earlier one cannot satisfy the check
        // for a message.
        std::string error;
        CSkeletonSprite s(block.data(), size, &error);
        EXPECT_FALSE(s.IsValid()) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
    std::vector<uint8_t> unknown = block;
    // The rest of the block stays intact, which leaves the changed format number as the one cause
    // of refusal.
    unknown[0] = 3;
    std::string error;
    CSkeletonSprite s(unknown.data(), unknown.size(), &error);
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(error, "unknown skeleton block format 3");
}

// Worked from a skeleton at (20, 30) whose arm bone sits 4 right and 6 up: plain gives (24, 24).
// Turning the root by 90 degrees makes that offset 6 left and 4 up, so (14, 26), and the tip, 8
// further along the arm, points up to (14, 18). Turning the arm as well points it left, to (6,
// 26).
TEST(SkeletonRuntimeTest, BoneWorldTransforms) {
    Loaded l = Load(skeleton_test::kJson);
    ASSERT_NE(l.data, nullptr) << l.error;
    struct Case {
        const char* what;
        float scale_x, root_rotation, arm_rotation;
        float arm_x, arm_y, tip_x, tip_y; // the arm bone and the point 8 along it
    };
    const Case cases[] = {
        {"plain", 1, 0, 0, 24, 24, 32, 24},
        {"mirrored", -1, 0, 0, 16, 24, 8, 24},
        {"root turned a quarter", 1, 90, 0, 14, 26, 14, 18},
        {"arm turned a quarter", 1, 0, 90, 24, 24, 24, 16},
        {"both turned", 1, 90, 90, 14, 26, 6, 26},
    };
    // The direction is set globally rather than per skeleton, so it has to be in place before the
    // transforms are computed. With y down, a bone offset upwards lowers world_y: 30 - 6 = 24.
    Skel_SetYDown(true);
    for (const Case& c : cases) {
        SkelSkeleton sk(l.data.get());
        sk.x = 20, sk.y = 30, sk.scale_x = c.scale_x;
        sk.bones[0].rotation = c.root_rotation;
        sk.bones[2].rotation = c.arm_rotation;
        // The local rotations and the position reach world_x, world_y and the vertices through
        // this call, so it must come after the assignments and before the reads.
        sk.UpdateWorldTransform();
        const SkelBone& arm = sk.bones[2];
        const float tip[2] = {8, 0};
        float world[2];
        sk.ComputeWorldVertices(arm, tip, 1, world);
        EXPECT_NEAR(arm.world_x, c.arm_x, 1e-4) << c.what;
        EXPECT_NEAR(arm.world_y, c.arm_y, 1e-4) << c.what;
        EXPECT_NEAR(world[0], c.tip_x, 1e-4) << c.what;
        EXPECT_NEAR(world[1], c.tip_y, 1e-4) << c.what;
    }
}

// In these rows "wave" turns the arm at 180 degrees a second up to 90 at 0.5 and holds it; "jump"
// lifts the body by 10 units a second. Looping wraps the time first: 1.1 samples 0.1, giving 18
// degrees. An event fires when it lies after last and no later than time, so the one at 0.5 fires
// for 0 to 0.5 and not again for 0.5 to 0.75.
TEST(SkeletonRuntimeTest, AnimationSampling) {
    Loaded l = Load(skeleton_test::kJson);
    ASSERT_NE(l.data, nullptr) << l.error;
    const SkelAnimation& wave = *l.data->FindAnimation("wave");
    const SkelAnimation& jump = *l.data->FindAnimation("jump");
    struct Case {
        const SkelAnimation* animation;
        float last, time;
        bool loop;
        float arm_rotation, body_y;
        bool arm_shown;
        size_t events;
    };
    const Case cases[] = {
        {&wave, -1, 0, true, 0, 0, true, 0},
        {&wave, 0, 0.25f, true, 45, 0, true, 0},
        {&wave, 0, 0.5f, true, 90, 0, true, 1}, // the event at 0.5 is included
        {&wave, 0.5f, 0.75f, true, 90, 0, true, 0},
        {&wave, 0.75f, 1.0f, true, 0, 0, true, 0}, // looping: the end is the start
        {&wave, 0.75f, 1.0f, false, 90, 0, true, 0},
        {&wave, 0.4f, 1.1f, true, 18, 0, true, 1}, // across the loop
        {&wave, 0.4f, 1.6f, true, 90, 0, true, 2}, // across the loop: 0.5 and 1.5
        {&wave, 0.6f, 0.4f, true, 72, 0, true, 0}, // backwards: no events
        {&jump, -1, 0.25f, true, 0, 2.5f, true, 0},
        {&jump, 0.25f, 0.75f, true, 0, 7.5f, false, 0},
    };
    for (const Case& c : cases) {
        // A new skeleton per row starts in the setup pose, so values the animation does not key
        // are known and nothing carries over from the row before.
        SkelSkeleton sk(l.data.get());
        std::vector<const SkelEvent*> events;
        SkelAnimation_Apply(*c.animation, &sk, c.last, c.time, c.loop, &events, 1);
        const std::string what =
            c.animation->name + " " + std::to_string(c.last) + " -> " + std::to_string(c.time);
        EXPECT_NEAR(sk.bones[2].rotation, c.arm_rotation, 1e-3) << what;
        EXPECT_NEAR(sk.bones[1].y, c.body_y, 1e-4) << what;
        // A slot without an attachment draws nothing, which is how "jump" hides the arm by 0.75.
        EXPECT_EQ(sk.slots[1].attachment != nullptr, c.arm_shown) << what;
        EXPECT_EQ(events.size(), c.events) << what;
    }
}

TEST(SkeletonRuntimeTest, MixingFadesTheNextAnimationIn) {
    Loaded l = Load(skeleton_test::kJson);
    ASSERT_NE(l.data, nullptr) << l.error;
    SkelAnimationStateData mixes(l.data.get());
    ASSERT_TRUE(mixes.SetMixByName("wave", "jump", 0.5f));
    // An unknown animation name is reported by the return value.
    EXPECT_FALSE(mixes.SetMixByName("wave", "nothing", 0.5f));
    SkelAnimationState state(&mixes);
    SkelSkeleton sk(l.data.get());
    state.SetAnimation(0, l.data->FindAnimation("wave"), true);
    state.Update(0.25f);
    state.Apply(&sk);
    EXPECT_NEAR(sk.bones[2].rotation, 45, 1e-3);
    state.SetAnimation(0, l.data->FindAnimation("jump"), true);
    state.Update(0.25f); // half way through the mix: wave at 0.5, jump at 0.25
    state.Apply(&sk);
    EXPECT_NEAR(sk.bones[2].rotation, 90, 1e-3) << "jump keys no rotation: wave's stays";
    EXPECT_NEAR(sk.bones[1].y, 2.5f * 0.5f, 1e-4) << "jump's lift at half weight";
    state.Update(0.25f);
    state.Apply(&sk);
    EXPECT_EQ(state.Track(0)->mixing_from, nullptr) << "the mix is over";
    EXPECT_NEAR(sk.bones[1].y, 5.0f, 1e-4);
    // The skeleton still held 90 from the last pose, so reaching 0 needs Apply to put back a
    // rotation that the remaining animation does not key.
    EXPECT_NEAR(sk.bones[2].rotation, 0, 1e-3) << "the arm is back in its setup pose";
}

// Gives each test a valid sprite built from the fixture block. Tests make their instances as
// locals on the raw sprite pointer, so these are gone before the fixture releases the sprite.
class SkeletonInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_Version2Mode = false; // 30 frames a second without a room
        // No engine is started here, so the PNG decoder is hooked up by hand, before the sprite is
        // built from its block.
        g_ImageDecodeHooks.read_png = ReadPNG;
        g_ImageDecodeHooks.png_size = ReadPNG_GetSize;
        block = skeleton_test::Block();
        sprite = std::make_unique<CSkeletonSprite>(block.data(), block.size(), &error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // sprite unchecked.
        ASSERT_TRUE(sprite->IsValid()) << error;
    }
    std::vector<uint8_t> block;
    std::string error;
    std::unique_ptr<CSkeletonSprite> sprite;
};

// Track 0 starts by itself and track 1 stays empty, which reads as an empty name. The frame count
// is the 1 second of "wave" at 30 frames a second.
TEST_F(SkeletonInstanceTest, ANewInstanceLoopsTheFirstAnimationWithTheDefaultSkin) {
    CSkeletonInstance si(sprite.get());
    EXPECT_EQ(si.GetAnimationName(0), "wave");
    EXPECT_EQ(si.GetAnimationName(1), "");
    EXPECT_EQ(si.GetSkinName(), "default");
    EXPECT_EQ(si.GetAnimationFrames(nullptr, 0), 30);
    EXPECT_EQ(si.GetAttachmentName("arm"), "arm");
    EXPECT_EQ(si.GetSlotColour("arm"), -1) << "white: every bit set";
    // An unknown slot gives -1 too, so this result alone does not tell a white slot from a missing
    // one.
    EXPECT_EQ(si.GetSlotColour("nothing"), -1);
}

// One instance goes through all rows, so each result builds on the one before. From 10 to 8 while
// moving forward, the step is -2 + 30 = 28 and the track reaches 38; the next step back, to 6,
// takes off 2 and gives 36. From 7 to 28 adds 21, making 58.
TEST_F(SkeletonInstanceTest, PosingStepsTheAnimationByTheFramesMoved) {
    CSkeletonInstance si(sprite.get());
    struct Step {
        float frame;
        float track_frames; // track time in frames after the pose
    };
    const Step steps[] = {
        {1, 1},   {10, 10},           // forward
        {8, 38},                      // back right after moving forward counts as going round the loop
        {6, 36},  {7, 37},            // once going back, back and forward step by the difference
        {28, 58}, {29, 59}, {31, 61}, // over the end while moving forward: forward by 2, not back by 28
        {31, 61},                     // the same pose again: nothing moves
        {1, 61},                      // 31 and 1 are the same place in the loop
    };
    for (const Step& s : steps) {
        si.Pose(s.frame, 20, 30, 1, 1, 0, nullptr, nullptr);
        // Track time is kept in seconds and keeps growing past the loop's end; times 30 turns it
        // into frames.
        EXPECT_NEAR(si.state->Track(0)->track_time * 30, s.track_frames, 1e-3) << "frame " << s.frame;
    }
    // GetFrame wraps what the track time does not: 61 frames in a loop of 30 is frame 1.
    EXPECT_NEAR(si.GetFrame(0), 1, 1e-3);
}

// Posing twice with the same arguments moves nothing, so SetFrame has to raise repose for its
// frame to show. Frame 15 is 15 / 30 = 0.5 seconds into "wave", where the arm stands at 90
// degrees, and the second Pose, though given frame 0, leaves the track at 15.
TEST_F(SkeletonInstanceTest, SetFrameForcesTheNextPose) {
    CSkeletonInstance si(sprite.get());
    si.Pose(0, 20, 30, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(si.skeleton->bones[2].rotation, 0, 1e-3);
    si.SetFrame(0, 15);
    EXPECT_TRUE(si.repose);
    si.Pose(0, 20, 30, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(si.skeleton->bones[2].rotation, 90, 1e-3) << "posed again at the frame set";
    EXPECT_NEAR(si.GetFrame(0), 15, 1e-3);
    EXPECT_EQ(si.GetAnimationFrameCount("jump"), 30);
    EXPECT_FLOAT_EQ(si.GetAnimationDuration("wave"), 1.0f);
}

// The hitbox is 8 by 8 and stands on the skeleton's origin. At (20, 30) with x scale 2 it spans 20
// - 8 to 20 + 8 across and 30 - 8 to 30 in height.
TEST_F(SkeletonInstanceTest, BoundsFollowThePose) {
    CSkeletonInstance si(sprite.get());
    si.Pose(0, 20, 30, 2, 1, 0, nullptr, nullptr);
    ASSERT_EQ(si.bounds.polygons.size(), 1u);
    EXPECT_FLOAT_EQ(si.bounds.min_x, 12);
    EXPECT_FLOAT_EQ(si.bounds.max_x, 28);
    EXPECT_FLOAT_EQ(si.bounds.min_y, 22);
    EXPECT_FLOAT_EQ(si.bounds.max_y, 30);
    EXPECT_TRUE(si.bounds.ContainsPoint(20, 25));
    EXPECT_FALSE(si.bounds.ContainsPoint(29, 25));
    EXPECT_TRUE(si.bounds.IntersectsSegment(0, 25, 40, 25));
    EXPECT_FALSE(si.bounds.IntersectsSegment(14, 24, 26, 28)) << "wholly inside: no edge is crossed";
}

// Neither instance has been posed, so the call works from the frames, positions and scales it is
// given. Skeleton a covers 16 to 24 by 32 to 40. At (26, 40) b covers 22 to 30 and crosses it; at
// (20, 38) with scale 0.5 it covers 18 to 22 by 34 to 38, inside a, and does not count.
TEST_F(SkeletonInstanceTest, SkeletonsCollideWhenTheirPolygonEdgesCross) {
    CSkeletonInstance a(sprite.get()), b(sprite.get());
    struct Case {
        float bx, by, bscale;
        bool meets;
    };
    const Case cases[] = {
        {26, 40, 1, true},     // overlapping boxes, edges crossing
        {40, 40, 1, false},    // apart
        {20, 38, 0.5f, false}, // b wholly inside a: no edge crosses
        {24, 40, 1, true},     // sharing an edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.CollidesSkeleton(0, 20, 40, 1, 1, 0, &b, 0, c.bx, c.by, c.bscale, c.bscale, 0), c.meets)
            << c.bx << "," << c.by << " x" << c.bscale;
    // A missing other skeleton is a plain miss.
    EXPECT_FALSE(a.CollidesSkeleton(0, 20, 40, 1, 1, 0, nullptr, 0, 0, 0, 1, 1, 0));
    // Left, top, right, bottom. The first ellipse lies wholly within a's box and touches no edge,
    // yet must hit, unlike a contained skeleton.
    const int32_t inside[4] = {17, 33, 23, 39}, away[4] = {40, 0, 50, 10};
    EXPECT_TRUE(a.CollidesEllipse(0, 20, 40, 1, 1, 0, inside));
    EXPECT_FALSE(a.CollidesEllipse(0, 20, 40, 1, 1, 0, away));
    EXPECT_TRUE(a.CollidesEllipse(0, 20, 40, 2, 2, 30, inside))
        << "scaled and turned: points in the polygon count";
}

// Sets each value away from what a new instance has, so a member the copy constructor dropped
// would show as the default.
TEST_F(SkeletonInstanceTest, ACopyKeepsTheAnimationSkinAttachmentsAndPose) {
    CSkeletonInstance si(sprite.get());
    si.SetAnimation("jump");
    si.SetSkin("blue");
    si.SetMix("jump", "wave", 0.25f);
    si.draw_collision = true;
    si.Pose(12, 40, 20, 1, 1, 0, nullptr, nullptr);
    CSkeletonInstance copy(si);
    EXPECT_EQ(copy.GetAnimationName(0), "jump");
    EXPECT_EQ(copy.GetSkinName(), "blue");
    EXPECT_TRUE(copy.draw_collision);
    // Mixes are looked up by animation pointer and direction, here from "jump" to "wave". Both
    // instances share the sprite's data, so its pointers also find the entry in the copy.
    EXPECT_FLOAT_EQ(
        copy.state_data->GetMix(sprite->data->FindAnimation("jump"), sprite->data->FindAnimation("wave")),
        0.25f);
    EXPECT_FLOAT_EQ(copy.skeleton->x, 40);
    // The copied last_frame is what the copy's next Pose measures its step from.
    EXPECT_FLOAT_EQ(copy.last_frame, 12);
}

} // namespace
