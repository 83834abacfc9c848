// Window positions to room positions through the views the last view pass
// drew: letterboxed windows, two and overlapping views, rotation thresholds
// and the degenerate sizes.
#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/coordinates.h"
#include "engine/runner/rooms/room.h"
#include "platform/display_state.h"

namespace {

// Port rectangle on the application surface, then the room rectangle shown in it. Eight numbers in
// braces leave the angle at 0, so a ninth is written just where a test turns the view.
struct View {
    float port_x, port_y, port_w, port_h;
    float view_x, view_y, view_w, view_h;
    float angle = 0;
};

// The conversions read global state, so the tests write sizes and views straight into it and open
// no window.
class CoordinatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Display_ResetState();
        Window(640, 480, 640, 480, false);
        g_RunRoom = &m_room;
        g_Version2Mode = false;
    }
    // g_RunRoom points into this fixture and must not outlive it. The camera hook one test
    // installs is dropped here too, or later tests would convert through it.
    void TearDown() override {
        g_RunRoom = nullptr;
        g_Version2Mode = false;
        platform::g_CameraMatrixHooks = {};
        platform::Display_ResetState();
    }

    // Window and back buffer of one size, the application surface of another.
    static void Window(int32_t w, int32_t h, int32_t surface_w, int32_t surface_h, bool keep_aspect) {
        platform::DisplayState& d = platform::Display_State();
        d.window_width = d.backbuffer_width = w;
        d.window_height = d.backbuffer_height = h;
        d.app_surface_width = surface_w;
        d.app_surface_height = surface_h;
        d.keep_aspect = keep_aspect;
    }
    // A view has two records, the display state's and the room's, and both are filled here. The
    // last argument of View_SetVisible is the camera, -1 for none. Adding the same index again
    // replaces its rectangles.
    void AddView(int32_t i, const View& v) {
        platform::View_SetVisible(i, v.port_x, v.port_y, v.port_w, v.port_h, v.view_x, v.view_y, v.view_w,
                                  v.view_h, v.angle, -1, -1);
        m_room.views[i].visible = 1;
        m_room.views[i].surface_id = -1;
    }
    static std::pair<int32_t, int32_t> ToRoom(int32_t x, int32_t y) {
        int32_t rx, ry;
        IO_WindowToRoom(x, y, &rx, &ry);
        return {rx, ry};
    }

    CRoom m_room;
};

using Point = std::pair<int32_t, int32_t>;

TEST_F(CoordinatesTest, AViewTwiceThePortDoublesPositions) {
    AddView(0, {0, 0, 640, 480, 0, 0, 1280, 960});
    EXPECT_EQ(ToRoom(10, 10), Point(20, 20));
    EXPECT_EQ(IO_WindowToView(10, 10), 0);
    int32_t x, y;
    Camera_RoomToWindow(0, 20, 20, &x, &y);
    EXPECT_EQ(Point(x, y), Point(10, 10));
}

TEST_F(CoordinatesTest, LetterboxBarsLieOutsideEveryPort) {
    // An 800 x 480 window shows a 640 x 480 picture between two bars of 80.
    Window(800, 480, 640, 480, true);
    // The height fits at scale 1, so the picture stays 640 wide and the spare 160 pixels split
    // into 80 on each side.
    int32_t left, top, right, bottom;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    EXPECT_EQ(left, 80);
    EXPECT_EQ(right, 720);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 480);

    // The ports sit side by side on the surface. Window x 500 is 420 on the surface, 100 into the
    // second port, hence room x 1000 + 100 = 1100. Window x 760 is 680, past both ports; view 1
    // would have made it 1360.
    AddView(0, {0, 0, 320, 480, 0, 0, 320, 480});
    AddView(1, {320, 0, 320, 480, 1000, 0, 320, 480});
    struct Case {
        Point window;
        int32_t view;
        Point room;
    } cases[] = {
        {{40, 100}, -1, {-40, 100}}, // on the left bar: through the lowest view tried
        {{100, 100}, 0, {20, 100}},
        {{500, 100}, 1, {1100, 100}},
        {{760, 5}, -1, {680, 5}}, // right bar: through view 0, beyond its region
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.first << "," << c.window.second);
        EXPECT_EQ(IO_WindowToView(c.window.first, c.window.second), c.view);
        EXPECT_EQ(ToRoom(c.window.first, c.window.second), c.room);
    }

    // A tall window puts the bars above and below.
    Window(640, 600, 640, 480, true);
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    EXPECT_EQ(Point(left, right), Point(0, 640));
    EXPECT_EQ(Point(top, bottom), Point(60, 540));
}

TEST_F(CoordinatesTest, OverlappingViewsGiveTheHigherNumberedOne) {
    AddView(2, {0, 0, 640, 480, 0, 0, 640, 480});
    AddView(5, {0, 0, 640, 480, 2000, 0, 640, 480});
    EXPECT_EQ(IO_WindowToView(10, 10), 5);
    EXPECT_EQ(ToRoom(10, 10), Point(2010, 10));
    // A view drawn to a surface, or hidden in the room, does not qualify.
    m_room.views[5].surface_id = 3;
    // View 5 still covers the point in the display state; changing the room's record alone is
    // enough to pass the search down to view 2.
    EXPECT_EQ(IO_WindowToView(10, 10), 2);
    m_room.views[2].visible = 0;
    EXPECT_EQ(IO_WindowToView(10, 10), -1);
}

TEST_F(CoordinatesTest, RotationStartsAtDifferentThresholdsBothWays) {
    // A 90 degree turn about the view's centre, then the two thresholds.
    AddView(0, {0, 0, 640, 480, 0, 0, 640, 480, 90});
    // Just the change is checked, so this does not pin the direction of the turn.
    EXPECT_NE(ToRoom(100, 100), Point(100, 100));
    AddView(0, {0, 0, 640, 480, 0, 0, 640, 480, 0.00005f});
    EXPECT_EQ(ToRoom(100, 100), Point(100, 100));
    int32_t x, y;
    AddView(0, {0, 0, 640, 480, 0, 0, 640, 480, 0.005f});
    Camera_RoomToWindow(0, 600, 400, &x, &y);
    EXPECT_EQ(Point(x, y), Point(600, 400)) << "below 0.01 room to window does not rotate";
    Camera_WindowToRoom(0, 600, 400, &x, &y);
    // At 0.005 degrees the point moves about 0.014 in x and 0.024 in y, in opposite senses. One
    // coordinate therefore falls just under its whole number, and truncation makes that a full
    // pixel.
    EXPECT_NE(Point(x, y), Point(600, 400)) << "above 0.0001 window to room rotates";
}

TEST_F(CoordinatesTest, DegenerateSizesLeaveThePositionUnconverted) {
    // One zero size stops both axes: the height alone would still have doubled y from 44 to 88.
    AddView(0, {0, 0, 0, 480, 0, 0, 1280, 960});
    int32_t x, y;
    Camera_WindowToRoom(0, 33, 44, &x, &y);
    EXPECT_EQ(Point(x, y), Point(33, 44));
    AddView(0, {0, 0, 640, 480, 0, 0, 0, 960});
    // The fractions show that the unconverted position is still truncated to whole numbers.
    Camera_RoomToWindow(0, 33.7f, 44.2f, &x, &y);
    EXPECT_EQ(Point(x, y), Point(33, 44));
    Window(0, 0, 640, 480, false);
    AddView(0, {0, 0, 640, 480, 0, 0, 1280, 960});
    EXPECT_EQ(ToRoom(33, 44), Point(33, 44));
    platform::View_ClearVisible(0);
    EXPECT_EQ(ToRoom(33, 44), Point(33, 44)) << "no view, no window: nothing to scale by";
}

TEST_F(CoordinatesTest, WithoutViewsTheWindowSpansTheRoom) {
    m_room.width = 1280;
    m_room.height = 960;
    EXPECT_EQ(ToRoom(10, 10), Point(20, 20));
    EXPECT_EQ(IO_WindowToView(10, 10), -1);
    // With no room there is no size to stretch the window over, so the mouse getters below return
    // the stored positions as they are.
    g_RunRoom = nullptr;
    EXPECT_EQ(ToRoom(10, 10), Point(10, 10));
    g_InputState.mouse_x[1] = 7;
    g_InputState.mouse_y[1] = 9;
    EXPECT_EQ(IO_GetMouseRoomX(1), 7);
    EXPECT_EQ(IO_GetMouseRoomY(1), 9);
    EXPECT_EQ(IO_GetMouseRoomX(10), 0);
    // The input state is global and TearDown does not touch it, so the test puts the positions
    // back itself.
    g_InputState.mouse_x[1] = g_InputState.mouse_y[1] = 0;
}

TEST_F(CoordinatesTest, Version2GamesConvertThroughTheCamera) {
    g_Version2Mode = true;
    // The camera shows the room from (100, 50), 640 x 480: the inverse maps
    // the port's -1..1 onto that region.
    platform::g_CameraMatrixHooks.matrices = [](int32_t camera, float* inverse, float* forward) {
        if (camera != 4) return false;
        for (int i = 0; i < 16; ++i)
            inverse[i] = forward[i] = 0;
        // Scale is half the region and offset its centre: 420 = 100 + 320, 290 = 50 + 240. Port x
        // 160 of 640 becomes -0.5, and -0.5 * 320 + 420 = 260; y 120 of 480 gives 170 likewise.
        inverse[0] = 320;
        inverse[5] = 240;
        inverse[12] = 420;
        inverse[13] = 290;
        inverse[15] = 1;
        forward[0] = 1.0f / 320;
        forward[5] = 1.0f / 240;
        // The offset is divided by the half size because it applies after scaling: 260 / 320 - 420
        // / 320 = -0.5, which is port x 160 again.
        forward[12] = -420.0f / 320;
        forward[13] = -290.0f / 240;
        forward[15] = 1;
        return true;
    };
    // Called directly because AddView passes no camera; 4 is the one id the hook answers for.
    platform::View_SetVisible(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, 4);
    m_room.views[0].visible = 1;
    EXPECT_EQ(ToRoom(160, 120), Point(260, 170));
    int32_t x, y;
    Camera_RoomToWindow(0, 260, 170, &x, &y);
    EXPECT_EQ(Point(x, y), Point(160, 120));
    // Without the camera the port-relative position stays.
    platform::View_SetVisible(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, 9);
    EXPECT_EQ(ToRoom(10, 20), Point(10, 20));
}

} // namespace
