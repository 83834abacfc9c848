/*
 * Checks how CPath turns control points into a computed polyline and reads positions, lengths and
 * travel times from it, and how edits, transforms, copies and drawing behave. Tests build a path
 * point by point, change its kind, closedness or precision, and read results straight away, with
 * no separate recompute call. The drawing tests replace the line strip hook with a recorder and
 * compare the recorded vertices with positions asked from the same path.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runner/paths/path.h"

namespace {

// Ends the path through Delete() when the test leaves its scope, also when an ASSERT returns
// early. Don't copy an Owned: both copies would hold the same pointer and Delete() would run
// twice.
struct Owned {
    CPath* path = new CPath;
    ~Owned() { path->Delete(); }
    CPath* operator->() const { return path; }
};

struct Pt {
    float x, y;
};

// The quadratic from s via c to e at parameter u.
Pt Quadratic(Pt s, Pt c, Pt e, double u) {
    // The three weights add up to 1. At u = 0.5 they are 0.25, 0.5 and 0.25, so (3,0), (6,0),
    // (6,3) gives (5.25, 0.75). The sums stay in double and are narrowed once at the end.
    const double a = (1 - u) * (1 - u), b = 2 * u * (1 - u), d = u * u;
    return {float(a * s.x + b * c.x + d * e.x), float(a * s.y + b * c.y + d * e.y)};
}

void ExpectAt(const CPath& path, int32_t i, Pt want) {
    const PathComputedPoint p = path.GetComputedPoint(i);
    EXPECT_NEAR(p.x, want.x, 1e-3) << "computed point " << i;
    EXPECT_NEAR(p.y, want.y, 1e-3) << "computed point " << i;
}

// Two legs of 100 px meeting at a right angle. On a smooth path the piece round the corner runs
// between the leg midpoints (50,0) and (100,50), with (100,0) as its control point.
void AddCorner(CPath* path) {
    path->AddPoint(0, 0, 100);
    path->AddPoint(100, 0, 100);
    path->AddPoint(100, 100, 100);
}

TEST(PathCompute, NewPathIsClosedStraightAndEmpty) {
    Owned p;
    EXPECT_EQ(p->GetKind(), 0);
    EXPECT_TRUE(p->GetClosed());
    EXPECT_EQ(p->GetPrecision(), 4);
    EXPECT_EQ(p->GetLength(), 0.0f);
    EXPECT_EQ(p->GetComputedNumber(), 0);
    // Starting at -1 shows that GetPosition writes its outputs even for an empty path.
    float x = -1, y = -1, s = -1;
    p->GetPosition(0.5f, &x, &y, &s);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(s, 100.0f);
}

TEST(PathCompute, StraightOpenAndClosedPolylines) {
    Owned p;
    AddCorner(p.path);
    // Closed: the first point again at the end.
    EXPECT_EQ(p->GetComputedNumber(), 4);
    ExpectAt(*p.path, 3, {0, 0});
    EXPECT_NEAR(p->GetLength(), 200 + std::sqrt(20000.0), 1e-3);
    // Opening the path drops the closing diagonal of about 141.4 px, which leaves the two legs.
    p->SetClosed(false);
    EXPECT_EQ(p->GetComputedNumber(), 3);
    EXPECT_FLOAT_EQ(p->GetLength(), 200.0f);
    EXPECT_FLOAT_EQ(p->GetComputedPoint(2).distance, 200.0f);
    EXPECT_FLOAT_EQ(p->GetTime(), 200.0f);
}

TEST(PathCompute, PositionInterpolatesAlongTheLength) {
    Owned p;
    p->SetClosed(false);
    p->AddPoint(0, 0, 100);
    p->AddPoint(100, 0, 50);
    p->AddPoint(100, 100, 50);
    // The path is 200 px long, so t = 0.25 is 50 px along, halfway down the first leg, where the
    // speed is the mean of 100 and 50. Values outside 0..1 clamp to the ends, and NaN gives the
    // start.
    struct Case {
        float t, x, y, speed;
    } cases[] = {
        {0.25f, 50, 0, 75}, {0.5f, 100, 0, 50},   {0.75f, 100, 50, 50},
        {-2.0f, 0, 0, 100}, {7.0f, 100, 100, 50}, {std::nanf(""), 0, 0, 100},
    };
    for (const Case& c : cases) {
        float x, y, s;
        p->GetPosition(c.t, &x, &y, &s);
        EXPECT_FLOAT_EQ(x, c.x) << c.t;
        EXPECT_FLOAT_EQ(y, c.y) << c.t;
        EXPECT_FLOAT_EQ(s, c.speed) << c.t;
        // Compared exactly: the single getters must agree with GetPosition to the last bit.
        EXPECT_EQ(p->XPosition(c.t), x);
        EXPECT_EQ(p->YPosition(c.t), y);
        EXPECT_EQ(p->Speed(c.t), s);
    }
    // 100 px at a mean of 75%, then 100 px at 50%.
    EXPECT_NEAR(p->GetTime(), 100 / 0.75 + 200, 1e-3);
}

TEST(PathCompute, PositionOnZeroLengthPathIsItsFirstPoint) {
    Owned p;
    p->AddPoint(30, 40, 70);
    // A closed path repeats its first point, so one control point gives two equal computed points
    // and a length of 0.
    EXPECT_EQ(p->GetComputedNumber(), 2);
    EXPECT_EQ(p->XPosition(0.7f), 30.0f);
    EXPECT_EQ(p->YPosition(0.7f), 40.0f);
    EXPECT_EQ(p->Speed(0.7f), 70.0f);
}

TEST(PathCompute, OpenSmoothPathFollowsTheQuadraticPiece) {
    Owned p;
    p->SetClosed(false);
    p->SetKind(1);
    AddCorner(p.path);
    // Depth 4 and legs of 50 px: the piece is cut into sixteenths.
    ASSERT_EQ(p->GetComputedNumber(), 17);
    ExpectAt(*p.path, 0, {0, 0});
    ExpectAt(*p.path, 16, {100, 100});
    for (int32_t j = 1; j <= 15; ++j)
        ExpectAt(*p.path, j, Quadratic({50, 0}, {100, 0}, {100, 50}, j / 16.0));
    // The curve is pulled towards the corner but doesn't touch it.
    for (int32_t j = 0; j < 17; ++j) {
        const PathComputedPoint c = p->GetComputedPoint(j);
        EXPECT_FALSE(c.x == 100 && c.y == 0) << j;
    }
    EXPECT_FLOAT_EQ(p->XPosition(1), 100.0f);
    EXPECT_FLOAT_EQ(p->YPosition(1), 100.0f);
}

TEST(PathCompute, ClosedSmoothPathStartsInsideItsFirstPieceAndReturns) {
    Owned p;
    p->SetKind(1);
    AddCorner(p.path);
    // Each of the three pieces gives its 15 inner points, and the first point is repeated to
    // close. Index 0 is therefore already at u = 1/16, and the third piece starts at index 30, so
    // index 37 is its middle, u = 8/16.
    ASSERT_EQ(p->GetComputedNumber(), 3 * 15 + 1);
    ExpectAt(*p.path, 0, Quadratic({50, 0}, {100, 0}, {100, 50}, 1 / 16.0));
    const PathComputedPoint first = p->GetComputedPoint(0);
    const PathComputedPoint last = p->GetComputedPoint(45);
    EXPECT_EQ(first.x, last.x);
    EXPECT_EQ(first.y, last.y);
    // The third piece runs from (50,50) via (0,0) to (50,0).
    ExpectAt(*p.path, 30 + 7, Quadratic({50, 50}, {0, 0}, {50, 0}, 8 / 16.0));
}

TEST(PathCompute, SmoothShortLegsAreNotRefined) {
    Owned p;
    p->SetClosed(false);
    p->SetKind(1);
    // The highest precision allowed, so the short legs alone are what stops the splitting.
    p->SetPrecision(8);
    p->AddPoint(0, 0, 100);
    p->AddPoint(6, 0, 100);
    p->AddPoint(6, 6, 100);
    // Legs of 3 px: only the piece's middle.
    ASSERT_EQ(p->GetComputedNumber(), 3);
    ExpectAt(*p.path, 1, Quadratic({3, 0}, {6, 0}, {6, 3}, 0.5));
}

TEST(PathCompute, SmoothPrecisionZero) {
    Owned p;
    p->SetKind(1);
    p->SetPrecision(0);
    AddCorner(p.path);
    // Closed: no piece yields a point, so there is nothing to close.
    EXPECT_EQ(p->GetComputedNumber(), 0);
    EXPECT_EQ(p->GetLength(), 0.0f);
    // An open path still adds its first and last control points, even when the pieces give
    // nothing.
    p->SetClosed(false);
    ASSERT_EQ(p->GetComputedNumber(), 2);
    ExpectAt(*p.path, 0, {0, 0});
    ExpectAt(*p.path, 1, {100, 100});
}

TEST(PathCompute, SmoothOpenWithOneOrTwoPoints) {
    Owned p;
    p->SetClosed(false);
    p->SetKind(1);
    p->AddPoint(5, 6, 100);
    // Start and end are the same control point here. A second point gives a straight line, since a
    // smooth piece needs three.
    ASSERT_EQ(p->GetComputedNumber(), 2);
    ExpectAt(*p.path, 1, {5, 6});
    p->AddPoint(50, 60, 100);
    ASSERT_EQ(p->GetComputedNumber(), 2);
    ExpectAt(*p.path, 1, {50, 60});
}

// The same number goes to both setters. Kinds other than 1 become 0, while precision is clamped to
// 0..8, so 12 gives kind 0 and precision 8.
TEST(PathCompute, SettersClampKindAndPrecision) {
    Owned p;
    struct Case {
        int32_t given, kind, precision;
    } cases[] = {{12, 0, 8}, {-3, 0, 0}, {2, 0, 2}, {-1, 0, 0}, {1, 1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        p->SetKind(c.given);
        p->SetPrecision(c.given);
        EXPECT_EQ(p->GetKind(), c.kind) << c.given;
        EXPECT_EQ(p->GetPrecision(), c.precision) << c.given;
    }
}

TEST(PathCompute, PointEditingKeepsToTheIndexRange) {
    Owned p;
    p->SetClosed(false);
    EXPECT_EQ(p->AddPoint(0, 0, 100), 0);
    EXPECT_EQ(p->AddPoint(10, 0, 100), 1);
    p->InsertPoint(2, 20, 0, 100);  // at count: appends
    p->InsertPoint(4, 99, 99, 100); // past count: nothing
    p->InsertPoint(-1, 99, 99, 100);
    ASSERT_EQ(p->GetNumber(), 3);
    EXPECT_EQ(p->GetPoint(2).x, 20.0f);
    EXPECT_FLOAT_EQ(p->GetLength(), 20.0f);
    // The points are now at -10, 0, 10 and 20, hence the length of 30. Moving the last one to 40
    // makes it 50, and deleting the first leaves 40.
    p->InsertPoint(0, -10, 0, 100);
    EXPECT_EQ(p->GetPoint(0).x, -10.0f);
    EXPECT_EQ(p->GetPoint(1).x, 0.0f);
    EXPECT_FLOAT_EQ(p->GetLength(), 30.0f);

    p->ChangePoint(3, 40, 0, 100);
    p->ChangePoint(4, 99, 99, 100);
    EXPECT_FLOAT_EQ(p->GetLength(), 50.0f);
    p->DeletePoint(4);
    p->DeletePoint(-1);
    EXPECT_EQ(p->GetNumber(), 4);
    p->DeletePoint(0);
    EXPECT_EQ(p->GetPoint(0).x, 0.0f);
    EXPECT_FLOAT_EQ(p->GetLength(), 40.0f);

    for (int32_t i : {-1, 3, 1000}) {
        const PathPoint q = p->GetPoint(i);
        EXPECT_EQ(q.x, 0.0f);
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_EQ(q.speed, 1.0f);
    }
    p->Clear();
    EXPECT_EQ(p->GetNumber(), 0);
    EXPECT_EQ(p->GetComputedNumber(), 0);
    EXPECT_EQ(p->GetLength(), 0.0f);
}

// Swapping over the whole range would exchange each pair twice and restore the old order. The
// second half uses an odd count, where the middle point stays in place.
TEST(PathCompute, ReverseSwapsEachPairOnce) {
    Owned p;
    for (int32_t i = 0; i < 4; ++i)
        p->AddPoint(float(i), 0, 100);
    p->Reverse();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(p->GetPoint(i).x, float(3 - i));
    p->AddPoint(9, 0, 100); // 3 2 1 0 9
    p->Reverse();
    const float want[] = {9, 0, 1, 2, 3};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(p->GetPoint(i).x, want[i]);
}

TEST(PathCompute, TransformsWorkAboutTheBoxCentre) {
    // Box 0..100 x 0..50, centre (50, 25).
    auto make = [] {
        auto* p = new CPath;
        p->AddPoint(0, 0, 100);
        p->AddPoint(100, 50, 100);
        return p;
    };
    // The lambdas capture nothing, so they convert to plain function pointers. Rescale works on
    // the distance from the centre: x goes from 0 to 50 - 50 * 2 = -50, and y from 0 to 25 - 25 *
    // 0.5 = 12.5.
    struct Case {
        const char* what;
        void (*apply)(CPath*);
        Pt p0, p1;
    } cases[] = {
        {"mirror", [](CPath* p) { p->Mirror(); }, {100, 0}, {0, 50}},
        {"flip", [](CPath* p) { p->Flip(); }, {0, 50}, {100, 0}},
        {"rescale", [](CPath* p) { p->Rescale(2, 0.5f); }, {-50, 12.5f}, {150, 37.5f}},
        {"shift", [](CPath* p) { p->Shift(5, -5); }, {5, -5}, {105, 45}},
        // Clockwise on a y-down screen: (-50,-25) from the centre goes to (-25, 50).
        {"rotate", [](CPath* p) { p->Rotate(90); }, {25, 75}, {75, -25}},
    };
    for (const Case& c : cases) {
        CPath* p = make();
        c.apply(p);
        EXPECT_NEAR(p->GetPoint(0).x, c.p0.x, 1e-4) << c.what;
        EXPECT_NEAR(p->GetPoint(0).y, c.p0.y, 1e-4) << c.what;
        EXPECT_NEAR(p->GetPoint(1).x, c.p1.x, 1e-4) << c.what;
        EXPECT_NEAR(p->GetPoint(1).y, c.p1.y, 1e-4) << c.what;
        // The polyline follows the moved points.
        EXPECT_NEAR(p->GetComputedPoint(0).x, c.p0.x, 1e-4) << c.what;
        p->Delete();
    }
    // An empty path has no box and so no centre; these calls must leave it empty.
    Owned empty;
    empty->Rotate(45);
    empty->Mirror();
    EXPECT_EQ(empty->GetNumber(), 0);
}

TEST(PathCompute, AssignAndAppendCopyControlPoints) {
    Owned a, b;
    a->SetKind(1);
    a->SetClosed(false);
    a->SetPrecision(2);
    AddCorner(a.path);
    // This point must be gone after Assign, which replaces the contents rather than adding to
    // them.
    b->AddPoint(-5, -5, 10);
    b->Assign(*a.path);
    EXPECT_EQ(b->GetKind(), 1);
    EXPECT_FALSE(b->GetClosed());
    EXPECT_EQ(b->GetPrecision(), 2);
    EXPECT_EQ(b->GetNumber(), 3);
    EXPECT_EQ(b->GetLength(), a->GetLength());

    // The number of points to copy must be fixed before the path grows, or the loop would chase
    // its own end.
    b->Append(b.path); // appending a path to itself doubles it
    ASSERT_EQ(b->GetNumber(), 6);
    EXPECT_EQ(b->GetPoint(3).x, 0.0f);
    EXPECT_EQ(b->GetPoint(5).y, 100.0f);
    b->Append(nullptr);
    Owned none;
    b->Append(none.path);
    EXPECT_EQ(b->GetNumber(), 6);
}

// Globals, because the recording lambda captures nothing. g_strip holds a copy of the latest
// strip, and g_strips counts the hook calls.
std::vector<PathDrawVertex> g_strip;
int32_t g_strips = 0;

class PathDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        g_strip.clear();
        g_strips = 0;
        g_PathDrawHooks.line_strip = [](const PathDrawVertex* v, int32_t count) {
            ++g_strips;
            g_strip.assign(v, v + count);
        };
    }
    // Clears the hook so that later tests don't draw into this recorder.
    void TearDown() override { g_PathDrawHooks = {}; }
};

TEST_F(PathDraw, OneVertexPerFourPixels) {
    Owned p;
    p->SetClosed(false);
    p->AddPoint(10, 20, 100);
    p->AddPoint(110, 20, 100);
    p->Draw(0, 0, false); // the start lands on (0, 0)
    ASSERT_EQ(g_strips, 1);
    // 100 px give 25 vertices at 0, 4, up to 96; the end point itself is not drawn.
    ASSERT_EQ(g_strip.size(), 25u);
    for (size_t k = 0; k < g_strip.size(); ++k) {
        EXPECT_NEAR(g_strip[k].x, 4.0f * float(k), 1e-3) << k;
        EXPECT_EQ(g_strip[k].y, 0.0f) << k;
    }
    p->Draw(5, 6, true); // offset by (5, 6)
    // Vertex 1 lies 4 px along the path, so x is 10 + 4 + 5 = 19.
    EXPECT_FLOAT_EQ(g_strip[1].x, 19.0f);
    EXPECT_FLOAT_EQ(g_strip[1].y, 26.0f);

    // A closed path gets one vertex more: 400 px round a square.
    p->SetClosed(true);
    p->InsertPoint(1, 10, 120, 100);
    p->InsertPoint(2, 110, 120, 100);
    p->Draw(0, 0, true);
    EXPECT_EQ(g_strip.size(), 101u);
}

TEST_F(PathDraw, ShortPathsRoundToEven) {
    struct Case {
        // A quarter of the length is rounded, with halves going to the even number: 6 / 4 = 1.5
        // and 10 / 4 = 2.5 both give 2, while 14 / 4 = 3.5 gives 4. With 0 vertices the hook isn't
        // called.
        float length;
        size_t vertices;
    } cases[] = {{2, 0}, {6, 2}, {10, 2}, {1, 0}, {14, 4}};
    for (const Case& c : cases) {
        Owned p;
        p->SetClosed(false);
        p->AddPoint(0, 0, 100);
        p->AddPoint(0, c.length, 100);
        // SetUp runs once per test, not per case, so a leftover strip would hide a path that draws
        // nothing.
        g_strip.clear();
        g_strips = 0;
        p->Draw(0, 0, true);
        EXPECT_EQ(g_strips, c.vertices == 0 ? 0 : 1) << c.length;
        EXPECT_EQ(g_strip.size(), c.vertices) << c.length;
    }
}

// Each drawn vertex is the path's position at its step, for paths with
// repeated points (zero-length segments) and smooth and closed ones; the
// vertices are found in one walk along the
// polyline: the segment steps of a whole drawing stay below its point count.
TEST_F(PathDraw, VerticesAreThePositionsAtTheirStepsFoundInOneWalk) {
    struct Case {
        const char* name;
        int32_t kind;
        bool closed;
        std::vector<PathPoint> points;
    };
    // Thousands of short segments make a fresh search from the start for each vertex exceed the
    // step limit by far.
    std::vector<PathPoint> zigzag;
    for (int32_t i = 0; i < 3000; ++i)
        zigzag.push_back({float(i % 7) * 3.0f, float(i) * 1.5f, float(50 + i % 90)});
    std::vector<PathPoint> repeats = {{0, 0, 100}, {0, 0, 100},   {40, 0, 50},
                                      {40, 0, 50}, {40, 40, 200}, {0, 40, 100}};
    const Case cases[] = {
        {"open zigzag", 0, false, zigzag},
        {"closed smooth zigzag", 1, true, zigzag},
        {"repeated points", 0, true, repeats},
        {"smooth repeated points", 1, false, repeats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned p;
        p->SetKind(c.kind);
        p->SetClosed(c.closed);
        for (const PathPoint& point : c.points)
            p->AddPoint(point.x, point.y, point.speed);
        g_strip.clear();
        // The counter is a running total, so the cost of one drawing is the difference around it.
        const uint64_t before = g_PathSegmentSteps;
        p->Draw(3, 4, true);
        const uint64_t steps = g_PathSegmentSteps - before;
        ASSERT_FALSE(g_strip.empty());
        EXPECT_LT(steps, uint64_t(p->GetComputedNumber()));
        // Dividing by the vertex count puts the last vertex one step short of the path's end.
        const float step = 1.0f / float(g_strip.size());
        for (size_t k = 0; k < g_strip.size(); ++k) {
            float x, y;
            p->GetPosition(float(k) * step, &x, &y, nullptr);
            // Exact equality holds only while drawing and GetPosition do the same float
            // arithmetic, so a change to one must be matched in the other.
            ASSERT_EQ(g_strip[k].x, x + 3) << "vertex " << k;
            ASSERT_EQ(g_strip[k].y, y + 4) << "vertex " << k;
        }
    }
}

} // namespace
