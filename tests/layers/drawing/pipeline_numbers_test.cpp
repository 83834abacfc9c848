// The numbers of the frame's layout: letterboxing the application surface
// into the window, the GUI transform, the port scale factors of the views
// and the application surface's size for a room.
#include <gtest/gtest.h>

#include "engine/gfx/frame/display.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "platform/display_state.h"
#include "tests/layers/support/layer_room.h"

namespace {

// One fit of a picture of sw by sh into a window of w by h, with the rectangle expected from
// Draw_LetterboxRect in x, y, rw and rh. With keep set, one scale serves both sides; without it
// the rectangle is the whole window, whatever the picture's shape.
struct LetterboxCase {
    float sw, sh, w, h;
    bool keep;
    float x, y, rw, rh;
};

TEST(LetterboxTest, ThePictureKeepsItsAspectCentredOrFillsTheWindow) {
    // The scale is the smaller of the two ratios: 640 x 480 in 1000 x 500 has 1.5625 across and
    // 1.0417 down, so the picture becomes 666.67 x 500, and half of the 333.33 left over gives x
    // 166.67.
    const LetterboxCase cases[] = {
        {640, 480, 1000, 500, true, 166.6667f, 0, 666.6667f, 500},
        {640, 360, 640, 480, true, 0, 60, 640, 360},
        {320, 180, 1280, 720, true, 0, 0, 1280, 720},
        {640, 480, 1000, 500, false, 0, 0, 1000, 500},
        {0, 480, 1000, 500, true, 0, 0, 1000, 500}, // no picture: the whole window
    };
    for (const LetterboxCase& c : cases) {
        float x, y, w, h;
        Draw_LetterboxRect(c.sw, c.sh, 0, 0, c.w, c.h, c.keep, &x, &y, &w, &h);
        EXPECT_NEAR(x, c.x, 0.01) << c.sw << "x" << c.sh << " in " << c.w << "x" << c.h;
        EXPECT_NEAR(y, c.y, 0.01) << c.sw << "x" << c.sh << " in " << c.w << "x" << c.h;
        EXPECT_NEAR(w, c.rw, 0.01) << c.sw << "x" << c.sh << " in " << c.w << "x" << c.h;
        EXPECT_NEAR(h, c.rh, 0.01) << c.sw << "x" << c.sh << " in " << c.w << "x" << c.h;
    }
}

// The window and application-surface state a case runs with, restored after.
class PipelineNumbersTest : public LayerRoomTest {
  protected:
    // The globals are copied after the base class's set-up, so TearDown puts back the values that
    // set-up left, and does so before the base class's own tear-down.
    void SetUp() override {
        LayerRoomTest::SetUp();
        m_display = g_Display;
        m_surface = g_ApplicationSurface;
        m_gui = g_GUI;
        m_keep = platform::Display_State().keep_aspect;
    }
    void TearDown() override {
        g_Display = m_display;
        g_ApplicationSurface = m_surface;
        g_GUI = m_gui;
        platform::Display_State().keep_aspect = m_keep;
        // The port scale is not among the saved values; it goes back to 1, which is also what
        // Draw_UpdateViews gives when no view is visible.
        platform::View_SetPortScale(1, 1);
        LayerRoomTest::TearDown();
    }
    // A surface_w of 0 stands for a game without an application surface, since in_use follows from
    // the width alone.
    void Window(int32_t w, int32_t h, int32_t surface_w, int32_t surface_h, bool keep) {
        g_Display.screen_width = w;
        g_Display.screen_height = h;
        g_ApplicationSurface.in_use = surface_w > 0;
        g_ApplicationSurface.width = surface_w;
        g_ApplicationSurface.height = surface_h;
        platform::Display_State().keep_aspect = keep;
    }

  private:
    DisplayState m_display;
    ApplicationSurfaceState m_surface;
    GUIState m_gui;
    bool m_keep = false;
};

// A window, a surface and a GUI size with the transform they must give. A GUI size of -1 means
// none was set, so the surface's size is taken, or the window's when there is no surface.
struct GuiCase {
    const char* what;
    int32_t window_w, window_h, surface_w, surface_h;
    bool keep;
    int32_t gui_w, gui_h;
    float scale_x, scale_y, offset_x, offset_y;
};

TEST_F(PipelineNumbersTest, TheGUIScalesToTheRectangleTheSurfaceTakes) {
    // The scale is the surface's rectangle in the window over the GUI size, 1280 / 320 = 4 in the
    // first row. The offset is minus half that rectangle in whole pixels: the letterboxed row is
    // 666.67 wide, so its offset is -333, not -500 from the window's width.
    const GuiCase cases[] = {
        {"GUI 320 x 180 on a 1280 x 720 surface", 1280, 720, 1280, 720, false, 320, 180, 4, 4, -640, -360},
        {"default GUI size: the surface's", 1280, 720, 640, 360, false, -1, -1, 2, 2, -640, -360},
        {"letterboxed surface", 1000, 500, 640, 480, true, -1, -1, 666.6667f / 640, 500.0f / 480, -333, -250},
        {"no application surface: the window's size", 800, 600, 0, 0, false, -1, -1, 1, 1, -400, -300},
        {"a zero GUI size draws at scale 1", 640, 480, 640, 480, false, 0, 0, 1, 1, -320, -240},
    };
    for (const GuiCase& c : cases) {
        Window(c.window_w, c.window_h, c.surface_w, c.surface_h, c.keep);
        g_GUI.width = c.gui_w;
        g_GUI.height = c.gui_h;
        const GUITransform t = Draw_ComputeGUITransform();
        EXPECT_NEAR(t.scale_x, c.scale_x, 0.001) << c.what;
        EXPECT_NEAR(t.scale_y, c.scale_y, 0.001) << c.what;
        EXPECT_FLOAT_EQ(t.offset_x, c.offset_x) << c.what;
        EXPECT_FLOAT_EQ(t.offset_y, c.offset_y) << c.what;
        // The inverse takes a window pixel back to GUI coordinates: the
        // window's centre is the GUI rectangle's centre.
        float x = float(c.window_w) / 2, y = float(c.window_h) / 2, z = 0;
        Matrix_TransformPoint(t.inverse, &x, &y, &z);
        // In the first row the window's centre, 640, comes back as 640 / 4 = 160, the middle of a
        // GUI 320 wide.
        EXPECT_NEAR(x, -t.offset_x / t.scale_x, 0.01) << c.what;
        EXPECT_NEAR(y, -t.offset_y / t.scale_y, 0.01) << c.what;
    }
}

TEST_F(PipelineNumbersTest, MaximisedGUIUsesTheWindowCentreAndGivenScalesAndOffsets) {
    Window(1000, 600, 640, 480, false);
    g_GUI.maximised = true;
    g_GUI.scale_x = 2;
    g_GUI.scale_y = 3;
    GUITransform t = Draw_ComputeGUITransform();
    EXPECT_EQ((std::vector<float>{t.scale_x, t.scale_y, t.offset_x, t.offset_y}),
              (std::vector<float>{2, 3, -500, -300}));
    // Given offsets are added in window pixels and are not multiplied by the scale: -500 + 10 is
    // -490, and -300 - 20 is -320.
    g_GUI.offset_x = 10;
    g_GUI.offset_y = -20;
    t = Draw_ComputeGUITransform();
    EXPECT_EQ((std::vector<float>{t.offset_x, t.offset_y}), (std::vector<float>{-490, -320}));
}

// The scale is the surface's size over the box around the visible ports, measured from the box's
// own corner. The port at 100, 50 spans 200 x 100, so a 400 x 400 surface gives 2 and 4; measured
// from 0, 0 the width would be 300.
TEST_F(PipelineNumbersTest, PortScalesComeFromTheVisiblePortsExtent) {
    room.views_enabled = 1;
    struct Case {
        const char* what;
        std::vector<std::array<int32_t, 4>> ports;
        int32_t surface_w, surface_h;
        float scale_x, scale_y;
    } cases[] = {
        {"two ports side by side, surface twice their size",
         {{0, 0, 320, 240}, {320, 0, 320, 240}},
         1280,
         480,
         2,
         2},
        {"one offset port", {{100, 50, 200, 100}}, 400, 400, 2, 4},
        {"no visible view", {}, 640, 480, 1, 1},
        {"a zero-sized port", {{10, 10, 0, 0}}, 640, 480, 1, 1},
    };
    for (const Case& c : cases) {
        // Each row starts from blank views, or the second port of the first row would still widen
        // the box of the next.
        for (RoomView& v : room.views)
            v = RoomView{};
        for (size_t i = 0; i < c.ports.size(); ++i) {
            RoomView& v = room.views[i];
            v.visible = 1;
            v.xport = c.ports[i][0], v.yport = c.ports[i][1], v.wport = c.ports[i][2],
            v.hport = c.ports[i][3];
            v.wview = 10, v.hview = 10;
        }
        Window(640, 480, c.surface_w, c.surface_h, false);
        Draw_UpdateViews();
        EXPECT_FLOAT_EQ(platform::View_PortScaleX(), c.scale_x) << c.what;
        EXPECT_FLOAT_EQ(platform::View_PortScaleY(), c.scale_y) << c.what;
        // A port without size still counts as an active view, although its scale falls back to 1
        // instead of dividing by zero.
        EXPECT_EQ(platform::View_ActiveCount(), int32_t(c.ports.size())) << c.what;
    }
    for (RoomView& v : room.views)
        v = RoomView{};
    // TearDown does not reset the count of active views, so an update with blank views clears what
    // the last row left.
    Draw_UpdateViews();
}

} // namespace
