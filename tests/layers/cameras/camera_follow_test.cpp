// Cameras following an instance: borders, speeds, a view wider than the
// room; and the matrices following the rectangle.
#include <gtest/gtest.h>

#include "engine/layers/cameras/camera.h"
#include "tests/layers/support/layer_room.h"

namespace {

// Each test sets up an instance and the room's size, gives a fresh camera a rectangle and a target
// id, calls Update once and checks where the view's left edge ends. The camera reads the target
// and room during Update, so both must be set before it.
class CameraFollowTest : public LayerRoomTest {};

// One horizontal follow step; a speed of -1 means no limit, and 0 holds the view still.
struct FollowCase {
    const char* what;
    float view_x, view_w;
    float border, speed;
    float instance_x;
    int32_t room_w;
    float expected_x;
};

TEST_F(CameraFollowTest, FollowingMovesTheViewInsideItsBorderAtItsSpeed) {
    // In the first row the right limit is 100 + 320 - 32 = 388, so a target at 500 pulls the view
    // to 500 + 32 - 320 = 212. A border of 200 exceeds half the view, giving 500 - 160 = 340. At
    // 990 the follow gives 702, cut to 1000 - 320 = 680.
    const FollowCase cases[] = {
        {"past the right border, unlimited", 100, 320, 32, -1, 500, 1000, 212},
        {"past the right border, speed 50", 100, 320, 32, 50, 500, 1000, 150},
        {"speed 0 never moves", 100, 320, 32, 0, 500, 1000, 100},
        {"inside the border stays", 100, 320, 32, -1, 200, 1000, 100},
        {"past the left border", 100, 320, 32, -1, 110, 1000, 78},
        {"border too large centres", 100, 320, 200, -1, 500, 1000, 340},
        {"kept inside the room on the left", 100, 320, 32, -1, 10, 1000, 0},
        {"kept inside the room on the right", 600, 320, 32, -1, 990, 1000, 680},
        {"a view wider than the room ends at a negative x", 0, 400, 32, -1, 150, 300, -100},
    };
    CInstance* target = Make(100050);
    target->instance_flags &= ~kInstanceBBoxDirty;
    for (const FollowCase& c : cases) {
        room.width = c.room_w;
        room.height = 1000;
        target->x = c.instance_x;
        target->y = 100;
        // A new camera for each row keeps one row's position and matrices out of the next.
        CCamera camera;
        camera.SetViewX(c.view_x);
        camera.SetViewY(0);
        camera.SetViewWidth(c.view_w);
        camera.SetViewHeight(240);
        camera.border_x = c.border;
        camera.speed_x = c.speed;
        camera.target = target->id;
        camera.Update();
        EXPECT_FLOAT_EQ(camera.GetViewX(), c.expected_x) << c.what;
        // The view matrix is centred on the new rectangle: the room point at
        // the centre maps to the origin.
        float x = c.expected_x + c.view_w / 2, y = 120, z = 0;
        const Matrix4 view = camera.GetViewMat();
        // The point is transformed in place, so x and y now hold view-space values.
        Matrix_TransformPoint(view, &x, &y, &z);
        EXPECT_NEAR(x, 0, 0.01) << c.what;
        EXPECT_NEAR(y, 0, 0.01) << c.what;
    }
}

TEST_F(CameraFollowTest, NoTargetOrAGoneTargetLeavesTheView) {
    CInstance* target = Make(100051);
    target->instance_flags &= ~kInstanceBBoxDirty;
    // 900 is far outside the view's 10 to 110 and the room is wide enough to scroll, so a camera
    // that did follow would visibly move.
    target->x = 900;
    room.width = 2000;
    for (int32_t t : {-1, 100052 /* no such instance */, int32_t(target->id)}) {
        // The instance still exists under this id; only the deactivated flag makes it gone.
        if (t == target->id) target->instance_flags |= kInstanceDeactivated;
        CCamera camera;
        camera.SetViewX(10);
        camera.SetViewWidth(100);
        camera.SetViewHeight(100);
        camera.speed_x = -1;
        camera.target = t;
        camera.Update();
        EXPECT_FLOAT_EQ(camera.GetViewX(), 10) << t;
    }
}

} // namespace
