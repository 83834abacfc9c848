// The boundary and view pass: the outside-room latch, the intersect test on
// boxes and positions, and the outside-view and boundary-view events on
// unrotated, rotated and camera views.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/object/sprite_hooks.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/boundary_pass.h"
#include "engine/runner/rooms/room.h"
#include "tests/runner/support/event_test_world.h"

namespace {

using events_test::World;

constexpr int32_t kObject = 0;
constexpr int32_t kBoxSprite = 3; // a 10 x 10 box with its origin at the top left

const SpriteShape* BoxShape(int32_t sprite) {
    static const SpriteShape box{1, IntRect{0, 0, 9, 9}, 0, 0, kSpriteCollisionRectangle};
    return sprite == kBoxSprite ? &box : nullptr;
}

class BoundaryPassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world.AddObject(kObject);
        rooms.width = 100;
        rooms.height = 80;
        rooms.views_enabled = 1;
        g_SpriteHooks.sprite_shape = BoxShape;
    }
    void TearDown() override {
        g_SpriteHooks = SpriteHooks{};
        g_BoundaryCameraHooks = BoundaryCameraHooks{};
        g_Version2Mode = false;
        ResourceLibraries_Reset();
    }

    // Logs "<tag> <id>" for the event on the test object.
    void Listen(int32_t subtype, const std::string& tag) {
        world.On(kObject, ev_other, subtype, [this, tag](CInstance* self, CInstance*) {
            world.log.push_back(tag + " " + std::to_string(self->id));
        });
    }
    CInstance* At(float x, float y, int32_t sprite = -1) {
        CInstance* i = world.Place(kObject);
        i->SetSpriteIndex(sprite);
        i->SetPosition(x, y);
        return i;
    }
    std::vector<std::string> Step() {
        world.log.clear();
        Run_BoundaryAndViews();
        return world.log;
    }
    void ShowView(int32_t v, float x, float y, float w, float h, float angle = 0) {
        RoomView& view = rooms.views[v];
        view.visible = 1;
        view.xview = x;
        view.yview = y;
        view.wview = w;
        view.hview = h;
        view.angle = angle;
    }

    World world;
    CRoom& rooms = world.room;
};

using Log = std::vector<std::string>;

TEST_F(BoundaryPassTest, OutsideRoomRunsOnceOnLeavingAndAgainAfterComingBack) {
    Listen(ev_outside, "outside");
    ASSERT_TRUE(world.Prepare());
    CInstance* point = At(100, 10); // at x = width: still inside
    const int32_t id = point->id;
    EXPECT_EQ(Step(), Log{});
    point->SetPosition(100.5f, 10);
    EXPECT_EQ(Step(), Log{"outside " + std::to_string(id)});
    EXPECT_EQ(Step(), Log{}) << "the latch holds while the instance stays out";
    point->SetPosition(50, 10);
    EXPECT_EQ(Step(), Log{});
    point->SetPosition(50, -0.5f);
    EXPECT_EQ(Step(), Log{"outside " + std::to_string(id)});

    // With a shape the box counts: a box from -9 to 0 still overlaps the room.
    CInstance* box = At(-9, 10, kBoxSprite);
    EXPECT_EQ(Step(), Log{});
    box->SetPosition(-10.5f, 10);
    EXPECT_EQ(Step(), Log{"outside " + std::to_string(box->id)});
}

TEST_F(BoundaryPassTest, IntersectBoundaryRunsOnEveryStepWhileTheBoxCrossesTheEdge) {
    Listen(ev_boundary, "boundary");
    ASSERT_TRUE(world.Prepare());
    CInstance* box = At(0, 10, kBoxSprite); // left = 0 touches the edge without crossing it
    const std::string tag = "boundary " + std::to_string(box->id);
    EXPECT_EQ(Step(), Log{});
    box->SetPosition(-1, 10);
    EXPECT_EQ(Step(), Log{tag});
    EXPECT_EQ(Step(), Log{tag});
    box->SetPosition(90, 70); // right = 99 and bottom = 79 inside 100 x 80
    EXPECT_EQ(Step(), Log{});
    box->SetPosition(91, 70); // right = 100 lies on the edge
    EXPECT_EQ(Step(), Log{});
    box->SetPosition(92, 70);
    EXPECT_EQ(Step(), Log{tag});

    CInstance* point = At(100.5f, 10);
    EXPECT_EQ(Step(), (Log{tag, "boundary " + std::to_string(point->id)}));
}

TEST_F(BoundaryPassTest, UnrotatedViewTellsInsideFromEdgeFromOutside) {
    Listen(kOtherOutsideView0 + 2, "outside view");
    Listen(kOtherBoundaryView0 + 2, "boundary view");
    ASSERT_TRUE(world.Prepare());
    ShowView(2, 20, 20, 40, 30, -30); // a negative angle counts as unrotated
    CInstance* inside = At(30, 30, kBoxSprite);
    CInstance* edge = At(15, 30, kBoxSprite); // box 15..24 over the left edge at 20
    CInstance* out = At(70, 30, kBoxSprite);
    CInstance* point_in = At(60, 50); // on the corner: inside
    CInstance* point_out = At(60.5f, 50);
    const auto tag = [](const char* t, CInstance* i) { return std::string(t) + " " + std::to_string(i->id); };
    const Log expected{tag("outside view", out), tag("outside view", point_out), tag("boundary view", edge)};
    EXPECT_EQ(Step(), expected);
    EXPECT_EQ(Step(), expected) << "both view events repeat on every step";
    (void)inside;
    (void)point_in;

    rooms.views[2].visible = 0;
    EXPECT_EQ(Step(), Log{});
    rooms.views[2].visible = 1;
    rooms.views_enabled = 0;
    EXPECT_EQ(Step(), Log{}) << "views are ignored while they are disabled";
}

TEST_F(BoundaryPassTest, RotatedViewUsesTheTurnedRectangle) {
    Listen(kOtherOutsideView0, "outside view");
    Listen(kOtherBoundaryView0, "boundary view");
    ASSERT_TRUE(world.Prepare());
    // A 40 x 40 view centred on (50, 50), turned by 45 degrees: a diamond
    // reaching about 28.3 from the centre along both axes.
    ShowView(0, 30, 30, 40, 40, 45);
    const BoundaryViewShape shape = BoundaryView_Shape(rooms.views[0]);
    EXPECT_EQ(shape.left, 21);
    EXPECT_EQ(shape.right, 78);
    EXPECT_FLOAT_EQ(shape.angle_word, 45);

    CInstance* centre = At(50, 50);
    CInstance* corner = At(25, 25); // inside the whole-pixel rectangle, outside the diamond
    CInstance* box_in = At(45, 45, kBoxSprite);
    CInstance* box_corner = At(22, 22, kBoxSprite); // in the rectangle's corner, clear of the diamond
    CInstance* box_across = At(18, 45, kBoxSprite); // over the diamond's left tip
    const auto tag = [](const char* t, CInstance* i) { return std::string(t) + " " + std::to_string(i->id); };
    EXPECT_EQ(Step(), (Log{tag("outside view", corner), tag("outside view", box_corner),
                           tag("boundary view", box_across)}));
    (void)centre;
    (void)box_in;
}

TEST_F(BoundaryPassTest, CameraViewsFollowTheCameraAndAMissingCameraIsAPoint) {
    Listen(kOtherOutsideView0, "outside view");
    ASSERT_TRUE(world.Prepare());
    g_Version2Mode = true;
    ShowView(0, 0, 0, 640, 480);
    rooms.views[0].camera = 7;
    CInstance* origin = At(0, 0);
    CInstance* away = At(5, 5);
    const std::string away_tag = "outside view " + std::to_string(away->id);
    EXPECT_EQ(Step(), Log{away_tag}) << "no camera: the view is the point (0, 0)";

    // A camera whose inverse view-projection maps clip space onto a 40 x 40
    // square centred on (50, 50) and turned by 45 degrees. Its corners run
    // the other way round from a rotated view's.
    g_BoundaryCameraHooks.inverse_view_projection = [](int32_t camera, float m[16]) {
        if (camera != 7) return false;
        const float c = 20 * std::cos(0.785398163f), s = 20 * std::sin(0.785398163f);
        for (int i = 0; i < 16; ++i)
            m[i] = 0;
        m[0] = c, m[1] = s, m[4] = s, m[5] = -c, m[12] = 50, m[13] = 50, m[15] = 1;
        return true;
    };
    const BoundaryViewShape shape = BoundaryView_Shape(rooms.views[0]);
    EXPECT_FLOAT_EQ(shape.angle_word, -1);
    EXPECT_EQ(shape.left, 21);
    EXPECT_EQ(shape.bottom, 78);
    origin->SetPosition(50, 50);
    away->SetPosition(25, 25);
    EXPECT_EQ(Step(), Log{away_tag});
}

} // namespace
