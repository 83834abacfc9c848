// Instance bounding boxes and collision tests against points, rectangles,
// lines, ellipses and other instances, with fake sprites carrying masks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_bbox.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "tests/core/support/fake_sprites.h"

namespace {

// These ids are only keys into the fake sprite table. The kind and origin given here must match
// what SetUp registers, because the expected boxes in the tests are worked out from them.
constexpr int32_t kSquare16 = 1;    // 16 x 16, rectangle kind, origin (0, 0)
constexpr int32_t kCentred16 = 2;   // 16 x 16, rectangle kind, origin (8, 8)
constexpr int32_t kLeftColumn = 3;  // 16 x 16, precise, only column 0 set
constexpr int32_t kRotated16 = 4;   // 16 x 16, rotated-rectangle kind, origin (8, 8)
constexpr int32_t kNoFrames = 5;    // exists but has no frames
constexpr int32_t kPreciseFull = 6; // 16 x 16, precise, all set

// Builds sixteen rows of sixteen cells with only the first cell of each row solid. The sprite
// therefore has a 16 pixel wide box around a one pixel wide shape, which lets a test tell a box
// hit from a mask hit.
std::vector<std::string> LeftColumnMask() {
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (std::string& row : rows)
        row[0] = '#';
    return rows;
}

// Fixture that registers one sprite per collision kind and hands out instances through Make. The
// spatial index state and hooks are globals, so they are copied before a test and put back after
// it. Otherwise a test that changes the rounding options would alter the boxes expected by the
// next one.
class CollisionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_index = g_SpatialIndex;
        saved_hooks = g_InstanceHooks;
        // Starts from the default state after the copy is taken, so box rounding does not depend
        // on what ran earlier.
        g_SpatialIndex = {};
        sprites.AddSquare(kSquare16, 16, kSpriteCollisionRectangle);
        sprites.AddSquare(kCentred16, 16, kSpriteCollisionRectangle, 8);
        sprites.Add(kLeftColumn, LeftColumnMask(), kSpriteCollisionPrecise);
        sprites.AddSquare(kRotated16, 16, kSpriteCollisionRotatedRectangle, 8);
        sprites.AddSquare(kNoFrames, 16, kSpriteCollisionRectangle);
        // The sprite is registered normally first, so its lookup still succeeds and only the
        // missing frames can stop a collision.
        sprites.sprites[kNoFrames].shape.frame_count = 0;
        sprites.AddSquare(kPreciseFull, 16, kSpriteCollisionPrecise);
    }
    void TearDown() override {
        g_SpatialIndex = saved_index;
        g_InstanceHooks = saved_hooks;
        // This hook is cleared rather than restored. It must not outlive the test that installs
        // it, since that test records into its own static vector.
        g_SpatialIndexUpdateHook = nullptr;
    }

    // An instance of no object showing `sprite` at (x, y).
    CInstance* Make(int32_t sprite, float x, float y) {
        // Each instance lives in its own heap allocation, so the returned pointer stays valid when
        // later calls make the vector grow. The fixture owns it, and tests must not delete it.
        auto& i = instances.emplace_back(std::make_unique<CInstance>(x, y, next_id++, -1, false));
        i->sprite_index = sprite;
        // The sprite is assigned after construction, so the stored box is marked stale. The first
        // collision test then computes it, with whatever scale and angle have been set by that
        // time.
        i->instance_flags |= kInstanceBBoxDirty;
        return i.get();
    }

    // Reads the stored edges without recomputing them, so call it only after ComputeBoundingBox or
    // a collision test has refreshed the box.
    static IntRect Box(const CInstance* i) {
        return {i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom};
    }

    fake::Sprites sprites;
    std::vector<std::unique_ptr<CInstance>> instances;
    int32_t next_id = 100001;
    SpatialIndexState saved_index;
    InstanceHooks saved_hooks;
};

// ---- Boxes ---------------------------------------------------------------------------

TEST_F(CollisionTest, BoxFollowsPositionOriginScaleAndAngle) {
    struct Case {
        int32_t sprite;
        float x, y, xscale, yscale, angle;
        IntRect box;
    };
    // Right and bottom edges are inclusive: 16 pixels from x = 10 end at 10 + 16 - 1 = 25. Turned
    // 45 degrees, the half diagonal is 8 * sqrt(2) = 11.31, giving 88.69 -> 89 on the left and
    // 111.31 -> 111, less one, on the right. The 10.5 case fits rounding before the subtraction:
    // 26.5 -> 26 -> 25, whereas rounding 25.5 would give 26.
    const Case cases[] = {
        {kSquare16, 10, 20, 1, 1, 0, {10, 20, 25, 35}},
        {kCentred16, 10, 20, 1, 1, 0, {2, 12, 17, 27}},
        {kSquare16, 10, 20, 2, 0.5f, 0, {10, 20, 41, 27}},
        {kSquare16, 10, 20, -1, 1, 0, {-6, 20, 9, 35}}, // mirrored about the origin
        {kSquare16, 10, 20, 1, 1, 90, {10, 4, 25, 19}}, // turned counter-clockwise: above
        {kSquare16, 10, 20, 1, 1, 180, {-6, 4, 9, 19}},
        {kCentred16, 100, 100, 1, 1, 45, {89, 89, 110, 110}},
        {kSquare16, 10.5f, 20, 1, 1, 0, {10, 20, 25, 35}}, // halves round to even
        {kSquare16, 11.5f, 20, 1, 1, 0, {12, 20, 27, 35}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.sprite << " at " << c.x << "," << c.y << " scale "
                                        << c.xscale << "," << c.yscale << " angle " << c.angle);
        CInstance* i = Make(c.sprite, c.x, c.y);
        i->image_xscale = c.xscale;
        i->image_yscale = c.yscale;
        i->image_angle = c.angle;
        i->ComputeBoundingBox(false);
        EXPECT_EQ(Box(i), c.box);
        // Computing the box must also clear the stale mark, or every later test would compute it
        // again.
        EXPECT_EQ(i->instance_flags & kInstanceBBoxDirty, 0u);
    }
}

TEST_F(CollisionTest, BoxEdgesTruncateWhenTheSpatialIndexRunsWithoutItsSecondOption) {
    struct Case {
        bool enabled, second;
        float x;
        int32_t left;
    };
    // The negative values separate truncation toward zero from flooring: -1.7 gives -1, where
    // flooring would give -2. With both options on, 11.5 goes back to rounding and gives 12.
    const Case cases[] = {
        {false, false, 11.5f, 12}, {true, false, 11.5f, 11}, {true, true, 11.5f, 12},
        {false, false, -1.5f, -2}, {true, false, -1.5f, -1}, {true, false, -1.7f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.enabled << " second " << c.second << " x " << c.x);
        g_SpatialIndex.enabled = c.enabled;
        g_SpatialIndex.second_option = c.second;
        // The helper and the finished box are checked against the same number, so the two cannot
        // drift apart in how they treat an edge.
        EXPECT_EQ(Instance_RoundBoxEdge(c.x), c.left);
        CInstance* i = Make(kSquare16, c.x, 0);
        i->ComputeBoundingBox(false);
        EXPECT_EQ(i->bbox_left, c.left);
    }
}

TEST_F(CollisionTest, WithoutASpriteTheBoxIsOnePixelAndNothingCollides) {
    // 10.7 tells truncation from rounding (10, not 11), and -3.2 tells it from flooring (-3, not
    // -4).
    CInstance* i = Make(-1, 10.7f, -3.2f);
    // Set by hand so the flag check below proves that computing the box clears it when there is no
    // sprite.
    i->instance_flags |= kInstancePrecise;
    // The answer is no, yet the call still refreshes the stale box, which is what the next two
    // checks read.
    EXPECT_FALSE(i->CollisionPoint(10.7f, -3.2f, false));
    EXPECT_EQ(Box(i), (IntRect{10, -3, 10, -3}));
    EXPECT_EQ(i->instance_flags & (kInstancePrecise | kInstanceBBoxDirty), 0u);
    EXPECT_FALSE(i->CollisionRectangle(0, -10, 20, 10, false));
    // Its box is (0, -10, 15, 5), which covers the pixel (10, -3). The misses in both directions
    // therefore come from the absent sprite and not from distance.
    CInstance* other = Make(kSquare16, 0, -10);
    EXPECT_FALSE(i->Collision(other, false));
    EXPECT_FALSE(other->Collision(i, false));
}

TEST_F(CollisionTest, BoxComputationMarksPreciseSpritesAndMovesTheIndexEntry) {
    // Static so that the hook's lambda can reach it without a capture, and cleared because it
    // keeps its contents if the test is run again in the same process.
    static std::vector<IntRect> moves;
    moves.clear();
    g_SpatialIndexUpdateHook = [](CInstance*, const IntRect& old_box) { moves.push_back(old_box); };
    CInstance* i = Make(kPreciseFull, 10, 20);
    // Recognisable values that no computation here would produce, so the hook's argument can be
    // identified as the box from before the update.
    i->bbox_left = 1, i->bbox_top = 2, i->bbox_right = 3, i->bbox_bottom = 4;
    i->ComputeBoundingBox(true);
    EXPECT_NE(i->instance_flags & kInstancePrecise, 0u);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (IntRect{1, 2, 3, 4}));
    i->mask_index = kSquare16; // the mask decides the collision sprite
    // Passing false recomputes the box and flags but does not call the update hook, so the move
    // count stays at one.
    i->ComputeBoundingBox(false);
    EXPECT_EQ(i->instance_flags & kInstancePrecise, 0u);
    EXPECT_EQ(moves.size(), 1u);
}

TEST_F(CollisionTest, TestsRecomputeAStaleBox) {
    CInstance* i = Make(kSquare16, 10, 20);
    // This first test computes and stores the box. Without it, the move below would not show that
    // an already computed box gets replaced.
    EXPECT_TRUE(i->CollisionPoint(12, 22, false));
    i->SetPosition(100, 100); // marks the box stale
    EXPECT_FALSE(i->CollisionPoint(12, 22, false));
    EXPECT_TRUE(i->CollisionPoint(101, 101, false));
}

// ---- Points and rectangles -------------------------------------------------------------

TEST_F(CollisionTest, PointsOnTheBoxEdges) {
    CInstance* i = Make(kSquare16, 10, 20); // box (10, 20, 25, 35)
    struct Case {
        float x, y;
        bool hit;
    };
    // A pixel covers its whole unit square, so a point hits when left <= x < right + 1, and
    // likewise for y. The point itself is not rounded: y = 19.5 misses the top edge at 20,
    // although rounding it would give 20.
    const Case cases[] = {
        {26, 20, false},   // right + 1
        {25.5f, 20, true}, // right + 0.5
        {10, 20, true},    {9.99f, 20, false}, {10, 35.9f, true}, {10, 36, false}, {18, 19.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(i->CollisionPoint(c.x, c.y, false), c.hit);
    }
}

TEST_F(CollisionTest, RectanglesAgainstTheBox) {
    CInstance* i = Make(kSquare16, 10, 20); // box (10, 20, 25, 35)
    struct Case {
        float x1, y1, x2, y2;
        bool hit;
    };
    // Touching counts as a hit: the first rectangle shares only the point (10, 20) with the box.
    // The far side reaches to just under right + 1, so a rectangle starting at 25.9 hits and one
    // starting at 26 misses.
    const Case cases[] = {
        {0, 0, 10, 20, true},         {0, 0, 9.9f, 40, false}, {26, 0, 40, 40, false},
        {25.9f, 35.9f, 40, 40, true}, {40, 40, 0, 0, true},   // corners in either order
        {0, 36, 40, 50, false},       {12, 22, 13, 23, true}, // inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        EXPECT_EQ(i->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, false), c.hit);
    }
}

TEST_F(CollisionTest, MarkedOrFramelessInstancesNeverCollide) {
    CInstance* marked = Make(kSquare16, 0, 0);
    marked->instance_flags |= kInstanceMarked;
    CInstance* frameless = Make(kNoFrames, 0, 0);
    // Its box (4, 4, 19, 19) overlaps the boxes at the origin, so only the mark or the missing
    // frames can explain the misses in the loop.
    CInstance* other = Make(kSquare16, 4, 4);
    for (CInstance* i : {marked, frameless}) {
        EXPECT_FALSE(i->CollisionPoint(4, 4, false));
        EXPECT_FALSE(i->CollisionRectangle(0, 0, 8, 8, false));
        EXPECT_FALSE(i->CollisionLine(0, 0, 8, 8, false));
        EXPECT_FALSE(i->CollisionEllipse(0, 0, 8, 8, false));
        EXPECT_FALSE(i->Collision(other, false));
        EXPECT_FALSE(other->Collision(i, false));
    }
    // An instance never hits itself, even though its box trivially overlaps itself.
    EXPECT_FALSE(other->Collision(other, false));
    EXPECT_TRUE(other->CollisionPoint(4, 4, false)) << "the fixture itself collides";
}

// ---- Lines and ellipses ------------------------------------------------------------------

TEST_F(CollisionTest, LinesAreClippedToTheBoxColumns) {
    CInstance* i = Make(kSquare16, 40, 40); // box (40, 40, 55, 55)
    struct Case {
        float x1, y1, x2, y2;
        bool hit;
    };
    // For the line from (34, 0) to (44, 100) the slope is 101 / 11 = 9.18, so at column 40 it is
    // at y = 6 * 9.18 = 55.1, still in the box's last row. A plain 100 / 10 slope would give 60
    // and miss.
    const Case cases[] = {
        {0, 0, 100, 100, true},  // the diagonal through the box
        {100, 100, 0, 0, true},  // the same, ends exchanged
        {0, 60, 60, 0, false},   // passes above the box's top-left corner
        {60, 0, 0, 60, false},   // the same, ends exchanged
        {34, 0, 44, 100, true},  // the clip's slope counts whole pixels: (dy + 1) / (dx + 1)
        {0, 47, 100, 47, true},  // horizontal through it
        {0, 39, 100, 39, false}, // horizontal just above
        {47, 0, 47, 100, true},  // vertical through it
        {0, 90, 100, 80, false}, // below it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        EXPECT_EQ(i->CollisionLine(c.x1, c.y1, c.x2, c.y2, false), c.hit);
    }
}

TEST_F(CollisionTest, EllipsesOffACornerMustContainIt) {
    CInstance* i = Make(kSquare16, 26, 26); // box (26, 26, 41, 41)
    struct Case {
        float x1, y1, x2, y2;
        bool hit;
    };
    // For the first ellipse the centre is 15 and the radius 15, so the corner gives 2 * (11 /
    // 15)^2 = 1.08, just outside. For the second, 2 * (6 / 20)^2 = 0.18 is well inside.
    const Case cases[] = {
        {0, 0, 30, 30, false}, // its rectangle overlaps the box, the ellipse misses the corner
        {0, 0, 40, 40, true},  // contains the corner (26, 26)
        {30, 0, 36, 30, true}, // centre above the box's columns: no corner needed
        {28, 0, 28, 30, true}, // flat: the rectangle test
        {0, 28, 30, 28.2f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        EXPECT_EQ(i->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, false), c.hit);
    }
    // The same bounds as the first case do hit as a rectangle, so that miss is due to the curve
    // alone.
    EXPECT_TRUE(i->CollisionRectangle(0, 0, 30, 30, false));
}

TEST_F(CollisionTest, EllipseContainsPointByTruncatedCentreAndRadii) {
    struct Case {
        IntRect r;
        int32_t x, y;
        bool inside;
    };
    // A sum of exactly 1 counts as inside. In the 11 wide case the truncated centre 5 and radius 5
    // put (0, 5) exactly on the rim, while exact halves of 5.5 would leave it slightly outside.
    const Case cases[] = {
        {{0, 0, 10, 10}, 5, 0, true}, // on the rim
        {{0, 0, 10, 10}, 1, 1, false},   {{0, 0, 10, 10}, 5, 5, true},
        {{0, 0, 11, 11}, 0, 5, true},    // centre 5, radius 5: (0 - 5) / 5 = -1
        {{-11, 0, 0, 4}, -11, 2, false}, // centre -5 (toward zero), radius 5: 6 / 5 > 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(Ellipse_ContainsPoint(c.r, c.x, c.y), c.inside);
    }
}

// ---- Instance against instance ----------------------------------------------------------

TEST_F(CollisionTest, BoxesOverlapOnlyWhenTheyShareAPixel) {
    CInstance* a = Make(kSquare16, 0, 0); // box (0, 0, 15, 15)
    struct Case {
        float x, y;
        bool hit;
    };
    // Because edges are inclusive, a neighbour at x = 16 starts one pixel past 15 and misses. The
    // one at (-15, -15) ends at 0 and shares the single pixel (0, 0).
    const Case cases[] = {{16, 0, false}, {15, 0, true}, {0, 16, false}, {-16, 0, false}, {-15, -15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        CInstance* b = Make(kSquare16, c.x, c.y);
        EXPECT_EQ(a->Collision(b, false), c.hit);
        // Swapping the pair and asking for a precise test must not change the answer, since both
        // sprites are of the rectangle kind.
        EXPECT_EQ(b->Collision(a, true), c.hit);
    }
}

TEST_F(CollisionTest, RotatedRectanglesUseTheirOrientedBoxes) {
    // Two squares turned 45 degrees along a diagonal: the integer boxes
    // overlap, the squares do not.
    for (int32_t sprite : {kCentred16, kRotated16}) {
        CInstance* a = Make(sprite, 100, 100);
        CInstance* b = Make(sprite, 116, 116);
        // Assigned before the first collision test, while the stale mark from Make still stands,
        // so the boxes are computed at 45 degrees: 89 to 110 and 105 to 126 on both axes.
        a->image_angle = b->image_angle = 45;
        const bool rotated = sprite == kRotated16;
        // The centres are 16 * sqrt(2) = 22.6 apart along the diagonal, but each square reaches
        // only about 8 that way, so there is a gap. The upright boxes still share pixels 105 to
        // 110.
        EXPECT_EQ(a->Collision(b, false), !rotated) << "sprite " << sprite;
        EXPECT_EQ(a->CollisionPoint(109, 109, false), !rotated);
        EXPECT_EQ(a->CollisionRectangle(108, 108, 110, 110, false), !rotated);
        EXPECT_EQ(a->CollisionLine(106, 112, 112, 106, false), !rotated);
        // Now the centres are 10 * sqrt(2) = 14.1 apart, less than the 16 that two half sides add
        // up to, so both sprite kinds collide.
        b->SetPosition(110, 110);
        EXPECT_TRUE(a->Collision(b, false));
    }
}

TEST_F(CollisionTest, OrientedBoxesThatOnlyTouchAreSeparate) {
    // The oriented edges lie half a pixel outside the outermost pixel centres, so pixels 0 to 15
    // end at 15.5, where the second square begins. 15.5 is exact in binary, which lets the checks
    // below rely on true equality; each is paired with a 15.4 that must hit.
    CInstance* a = Make(kRotated16, 8, 8);
    CInstance* b = Make(kRotated16, 24, 8);
    OrientedBox ba, bb;
    a->GetOrientedBox(&ba);
    b->GetOrientedBox(&bb);
    EXPECT_DOUBLE_EQ(ba.x[1], bb.x[0]); // they share the edge x = 15.5
    EXPECT_FALSE(OrientedBox_Intersects(ba, bb));
    EXPECT_FALSE(a->OrientedCollisionRectangle(15.5f, 0, 30, 10));
    EXPECT_TRUE(a->OrientedCollisionRectangle(15.4f, 0, 30, 10));
    EXPECT_FALSE(a->OrientedCollisionPoint(15.5f, 4));
    EXPECT_TRUE(a->OrientedCollisionPoint(15.4f, 4));
    EXPECT_FALSE(a->OrientedCollisionLine(15.5f, -10, 15.5f, 20));
    EXPECT_TRUE(a->OrientedCollisionLine(15.4f, -10, 15.4f, 20));
    EXPECT_FALSE(a->OrientedCollisionEllipse(15.5f, 0, 25.5f, 10));
    EXPECT_TRUE(a->OrientedCollisionEllipse(15.4f, 0, 25.4f, 10));
}

TEST_F(CollisionTest, PreciseTestsConsultTheMasksOnlyWhenAsked) {
    // Only column 0 of each sprite is set.
    CInstance* a = Make(kLeftColumn, 0, 0);
    CInstance* beside = Make(kLeftColumn, 8, 0);
    CInstance* below = Make(kLeftColumn, 0, 8);
    // The boxes overlap in columns 8 to 15, but the solid columns are 0 and 8, so only a precise
    // test can tell the two sprites apart.
    EXPECT_TRUE(a->Collision(beside, false));
    // Reset here so the count covers just the next call, which must need exactly one mask test.
    sprites.mask_calls = 0;
    EXPECT_FALSE(a->Collision(beside, true));
    EXPECT_EQ(sprites.mask_calls, 1);
    EXPECT_TRUE(a->Collision(below, true));

    struct Case {
        const char* what;
        bool plain, precise;
        // The lambdas capture nothing and so convert to plain function pointers, letting the loop
        // run each shape once by box and once by mask.
        bool (*run)(CInstance*, bool);
    };
    // The shapes come in pairs: one lies inside the box but clear of column 0, the other crosses
    // that column. A precise test that ignored the mask would fail the first of each pair.
    const Case cases[] = {
        {"point off the column", true, false,
         [](CInstance* i, bool p) { return i->CollisionPoint(5, 5, p); }},
        {"point on the column", true, true,
         [](CInstance* i, bool p) { return i->CollisionPoint(0.4f, 5, p); }},
        {"rectangle", true, false, [](CInstance* i, bool p) { return i->CollisionRectangle(3, 3, 9, 9, p); }},
        {"rectangle over it", true, true,
         [](CInstance* i, bool p) { return i->CollisionRectangle(-3, 3, 2, 4, p); }},
        {"line", true, false, [](CInstance* i, bool p) { return i->CollisionLine(2, 0, 14, 15, p); }},
        {"line across it", true, true, [](CInstance* i, bool p) { return i->CollisionLine(-5, 5, 5, 5, p); }},
        {"ellipse", true, false, [](CInstance* i, bool p) { return i->CollisionEllipse(3, 3, 13, 13, p); }},
        {"ellipse over it", true, true,
         [](CInstance* i, bool p) { return i->CollisionEllipse(-4, 2, 4, 12, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(a, false), c.plain);
        EXPECT_EQ(c.run(a, true), c.precise);
    }
}

TEST_F(CollisionTest, MaskTestsReceiveTheFrameAndRoundedPosition) {
    CInstance* a = Make(kLeftColumn, 2.5f, 3.5f);
    // The fraction is dropped, so 2.7 selects frame 2 and not 3.
    a->image_index = 2.7f;
    a->image_xscale = 2;
    // The doubled scale widens the solid column to two pixels, and the point lies on it, so the
    // mask test is reached and records its arguments in sprites.last.
    EXPECT_TRUE(a->CollisionPoint(2.5f, 4, true));
    EXPECT_EQ(sprites.last.frame, 2);
    EXPECT_EQ(sprites.last.x, 2); // halves to even
    EXPECT_EQ(sprites.last.y, 4);
    EXPECT_EQ(sprites.last.xscale, 2.0f);
    EXPECT_EQ(sprites.last.box, Box(a));
    EXPECT_EQ(sprites.last.sprite, kLeftColumn);
}

// ---- Skeletons ---------------------------------------------------------------------------

struct FakeSkeleton {
    int calls = 0;
};

TEST_F(CollisionTest, ASkeletonSuppliesTheBoxAndItsOwnTests) {
    static int box_calls, pair_calls;
    box_calls = pair_calls = 0;
    // Supplies a box of 5 pixels either side of the position, 95 to 105 here, which differs from
    // the sprite's own 100 to 115 and so shows which source was used.
    g_SpriteHooks.skeleton_bounding_box = [](CInstance* i, IntRect* box) {
        ++box_calls;
        *box = {int32_t(i->x) - 5, int32_t(i->y) - 5, int32_t(i->x) + 5, int32_t(i->y) + 5};
        return true;
    };
    // Answers yes only for a sprite placed at x = 10. Neither partner below stands there, so
    // precise tests must fail even though the boxes overlap.
    g_SpriteHooks.skeleton_sprite_collision = [](CInstance*, const PlacedSprite& other) {
        ++pair_calls;
        return other.x == 10;
    };
    g_SpriteHooks.skeleton_point = [](CInstance*, float px, float) { return px > 100; };

    FakeSkeleton skeleton;
    CInstance* s = Make(kPreciseFull, 100, 100);
    // Only a non-null pointer is needed. The object is not a real skeleton, so nothing may read
    // through it; the hooks above ignore it and answer from the instance.
    s->skeleton = reinterpret_cast<CSkeletonInstance*>(&skeleton);
    // Cleared by hand so the later check passes only if refreshing the box sets the flag again.
    s->instance_flags &= ~kInstancePrecise;
    EXPECT_TRUE(s->CollisionPoint(101, 101, true));
    EXPECT_EQ(Box(s), (IntRect{95, 95, 105, 105}));
    EXPECT_NE(s->instance_flags & kInstancePrecise, 0u);
    EXPECT_FALSE(s->CollisionPoint(99, 99, true)) << "the skeleton's own point test decides";
    // Without the precise option the box alone decides, and 99 lies within 95 to 105.
    EXPECT_TRUE(s->CollisionPoint(99, 99, false));

    CInstance* near = Make(kSquare16, 90, 90);
    CInstance* nearer = Make(kSquare16, 95, 95);
    EXPECT_TRUE(near->Collision(s, false));
    EXPECT_FALSE(near->Collision(s, true)) << "precise: the skeleton-against-sprite test";
    EXPECT_FALSE(nearer->Collision(s, true));
    // Only the two precise tests reached the pair hook; the plain one was settled by the boxes.
    EXPECT_EQ(pair_calls, 2);
    // The fixture keeps the instance after this local object is gone, so the pointer is dropped
    // before the instance is destroyed.
    s->skeleton = nullptr;
}

} // namespace
