// The engine-only executable on a game built by datapack, run once headless and once in a
// window on a virtual X server: a room of layers seen through two views,
// letterboxed into the window, with a GUI bar. Its bytecode saves the screen
// on the third step and ends the game; both saved pictures must match the
// one golden image.
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/data_format.h"
#include "tests/input/support/virtual_display.h"
#include "tests/integration/saved_frame_game.h"
#include "tests/layers/support/room_pictures.h"
#include "tools/datapack/datapack.h"

namespace {

constexpr char kFrameGolden[] = "tests/integration/golden/window_frame.png";
constexpr char kGameName[] = "window_frame";

const char* const kCameraCreate = R"(
        push.e 0
        conv.i.v
        pop.v.v self.steps
)";
// A white bar across the top of the GUI.
const char* const kCameraGui = R"(
        push.e 0
        conv.i.v
        push.i 16777215
        conv.i.v
        push.i 16777215
        conv.i.v
        push.i 16777215
        conv.i.v
        push.i 16777215
        conv.i.v
        push.e 5
        conv.i.v
        push.e 61
        conv.i.v
        push.e 2
        conv.i.v
        push.e 2
        conv.i.v
        call.i draw_rectangle_colour 9
        popz.v
)";

using room_pictures::Checker;
using room_pictures::MakeSprite;
using room_pictures::Solid;
using saved_frame::Code;

// 64 x 48 window; a 128 x 64 room seen through two 64 x 64 views whose 32 x 32
// ports sit side by side, so the 64 x 32 picture is letterboxed at y 8.
datapack::GameDescription FrameGame() {
    datapack::GameDescription g;
    g.header.game_name = kGameName;
    g.header.display_name = "Window frame";
    g.header.config_name = "Default";
    g.header.window_width = 64;
    g.header.window_height = 48;
    g.header.option_flags |= data_format::gen8::kFlagKeepAspect;
    g.sprites = {MakeSprite("sprChecker", Checker()), MakeSprite("sprRed", Solid(6, 6, 220, 30, 30)),
                 MakeSprite("sprGreen", Solid(10, 4, 30, 200, 60))};
    datapack::Object block{"oBlock", 1};
    datapack::Object camera{"oCamera", -1};
    camera.events = {{ev_create, 0, Code(g, "zal_Object_oCamera_Create_0", kCameraCreate)},
                     {ev_step, 0, Code(g, "zal_Object_oCamera_Step_0", saved_frame::kSaveOnTheThirdStep)},
                     {ev_draw, 64, Code(g, "zal_Object_oCamera_Draw_64", kCameraGui)}};
    g.objects = {block, camera};

    datapack::Room room;
    room.name = "rmFrame";
    room.width = 128;
    room.height = 64;
    room.colour = 0x402010;
    room.flags = data_format::room::kFlagViewsEnabled;
    for (int32_t v = 0; v < 2; ++v) {
        datapack::RoomView& view = room.views[size_t(v)];
        view.visible = true;
        view.x = v * 64, view.width = 64, view.height = 64;
        view.port_x = v * 32, view.port_width = 32, view.port_height = 32;
    }
    room.instances = {{20, 20, 0, 100001}, {90, 30, 0, 100002}, {0, 0, 1, 100003}};
    datapack::RoomLayer background;
    background.name = "Background";
    background.id = 1;
    background.kind = datapack::RoomLayer::kBackground;
    background.depth = 200;
    background.background.sprite = 0;
    background.background.htiled = background.background.vtiled = true;
    datapack::RoomLayer assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.kind = datapack::RoomLayer::kAssets;
    assets.depth = 100;
    datapack::RoomLayerSprite sprite;
    sprite.sprite = 2;
    sprite.x = 70, sprite.y = 50;
    assets.sprites.push_back(sprite);
    datapack::RoomLayer instances;
    instances.name = "Instances";
    instances.id = 3;
    instances.instances = {100001, 100002, 100003};
    room.layers = {background, assets, instances};
    g.rooms = {room};
    return g;
}

class WindowFrameTest : public saved_frame::SavedFrameTest {
  protected:
    static void SetUpTestSuite() { WriteGame(FrameGame()); }
};

TEST_F(WindowFrameTest, HeadlessRunSavesTheGoldenFrame) {
    RunAndCompare("headless", {"-headless"}, kFrameGolden);
}

TEST_F(WindowFrameTest, WindowOnAVirtualDisplaySavesTheSameFrame) {
    input_test::VirtualDisplay display;
    ZR_REQUIRE_DISPLAY(display);
    RunAndCompare("window", {}, kFrameGolden);
}

} // namespace
