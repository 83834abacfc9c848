// A game of legacy 3D drawn on the bare screen (the application surface off)
// by the engine-only executable, headless and in a window on a virtual X
// server: a near red block drawn before a larger green block behind it.
// The window's framebuffer has the depth buffer the offscreen one has: both
// saved pictures show the red block in front, as the in-process run does.
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "tests/input/support/virtual_display.h"
#include "tests/integration/saved_frame_game.h"
#include "tools/datapack/datapack.h"

namespace {

using saved_frame::Code;

constexpr char kGolden[] = "tests/gfx/golden/legacy3d_screen.png";

// steps = 0; application_surface_enable(false).
const char* const kCreate = R"(
        push.e 0
        conv.i.v
        pop.v.v self.steps
        push.e 0
        conv.i.v
        call.i application_surface_enable 1
        popz.v
)";
// 3D mode, looking from (0, -60, 0) at the origin with z up: the red block
// at y -20, then the green one at y 20.
const char* const kDraw = R"(
        call.i d3d_start 0
        popz.v
        push.e 1000
        conv.i.v
        push.e 1
        conv.i.v
        push.d 1.3333333333333333
        conv.d.v
        push.e 60
        conv.i.v
        push.e 1
        conv.i.v
        push.e 0
        conv.i.v
        push.e 0
        conv.i.v
        push.e 0
        conv.i.v
        push.e 0
        conv.i.v
        push.e 0
        conv.i.v
        push.e 0
        conv.i.v
        push.e -60
        conv.i.v
        push.e 0
        conv.i.v
        call.i d3d_set_projection_ext 13
        popz.v
        push.e 255
        conv.i.v
        call.i draw_set_colour 1
        popz.v
        push.e 1
        conv.i.v
        push.e 1
        conv.i.v
        push.e -1
        conv.i.v
        push.e 6
        conv.i.v
        push.e -14
        conv.i.v
        push.e 6
        conv.i.v
        push.e -6
        conv.i.v
        push.e -26
        conv.i.v
        push.e -6
        conv.i.v
        call.i d3d_draw_block 9
        popz.v
        push.d 65280
        conv.d.v
        call.i draw_set_colour 1
        popz.v
        push.e 1
        conv.i.v
        push.e 1
        conv.i.v
        push.e -1
        conv.i.v
        push.e 16
        conv.i.v
        push.e 36
        conv.i.v
        push.e 16
        conv.i.v
        push.e -16
        conv.i.v
        push.e 4
        conv.i.v
        push.e -16
        conv.i.v
        call.i d3d_draw_block 9
        popz.v
        call.i d3d_end 0
        popz.v
)";

datapack::GameDescription Game() {
    datapack::GameDescription g;
    g.header.game_name = "window_depth";
    g.header.display_name = "Window depth";
    g.header.config_name = "Default";
    g.header.major_version = 1; // the legacy 3D builtins
    g.header.window_width = 64;
    g.header.window_height = 48;
    datapack::Object scene{"oScene", -1};
    scene.events = {{ev_create, 0, Code(g, "zal_Object_oScene_Create_0", kCreate)},
                    {ev_step, 0, Code(g, "zal_Object_oScene_Step_0", saved_frame::kSaveOnTheThirdStep)},
                    {ev_draw, 0, Code(g, "zal_Object_oScene_Draw_0", kDraw)}};
    g.objects = {scene};
    datapack::Room room;
    room.name = "rmScene";
    room.width = 64;
    room.height = 48;
    room.colour = 0;
    room.instances = {{0, 0, 0, 100001}};
    g.rooms = {room};
    return g;
}

class WindowDepthTest : public saved_frame::SavedFrameTest {
  protected:
    static void SetUpTestSuite() { WriteGame(Game()); }
};

TEST_F(WindowDepthTest, HeadlessRunHidesTheFarBlock) {
    RunAndCompare("headless", {"-headless"}, kGolden);
}

TEST_F(WindowDepthTest, WindowOnAVirtualDisplayHidesTheFarBlock) {
    input_test::VirtualDisplay display;
    ZR_REQUIRE_DISPLAY(display);
    RunAndCompare("window", {}, kGolden);
}

} // namespace
