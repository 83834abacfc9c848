// A game of legacy 3D drawn on the bare screen (the application surface off)
// by the engine-only executable, headless and in a window on a virtual X
// server: a near red block drawn before a larger green block behind it.
// The window's framebuffer has the depth buffer the offscreen one has: both
// saved pictures show the red block in front, as the in-process run does.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "tests/input/support/virtual_display.h"
#include "tests/integration/child_process.h"
#include "tests/support/golden_image.h"
#include "tools/datapack/bytecode_entries.h"
#include "tools/datapack/datapack.h"

namespace fs = std::filesystem;

namespace {

const std::string kEngineOnly = std::string(ZR_BIN_DIR) + "/rodoro_engine";
constexpr char kGolden[] = "tests/gfx/golden/legacy3d_screen.png";
constexpr char kGameName[] = "window_depth";
// The machine may be busy building; starting can take a while.
constexpr std::chrono::seconds kLimit{60};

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
// steps += 1; on the third step: screen_save("frame.png"), game_end().
const char* const kStep = R"(
        push.v self.steps
        push.e 1
        conv.i.v
        add.v.v
        pop.v.v self.steps
        push.v self.steps
        push.e 3
        conv.i.v
        set.v.v eq
        bf done
        push.s "frame.png"
        conv.s.v
        call.i screen_save 1
        popz.v
        call.i game_end 0
        popz.v
    done:
        push.e 0
        popz.i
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

int32_t Code(datapack::GameDescription& game, const std::string& name, const std::string& source) {
    game.code.push_back(datapack::CodeEntry{name, {}, 0, 0});
    const int32_t index = int32_t(game.code.size()) - 1;
    std::string error;
    EXPECT_TRUE(datapack::Bytecode_Attach(game, index, source, &error)) << name << ": " << error;
    return index;
}

datapack::GameDescription Game() {
    datapack::GameDescription g;
    g.header.game_name = kGameName;
    g.header.display_name = "Window depth";
    g.header.config_name = "Default";
    g.header.major_version = 1; // the legacy 3D builtins
    g.header.window_width = 64;
    g.header.window_height = 48;
    datapack::Object scene{"oScene", -1};
    scene.events = {{ev_create, 0, Code(g, "zal_Object_oScene_Create_0", kCreate)},
                    {ev_step, 0, Code(g, "zal_Object_oScene_Step_0", kStep)},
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

class WindowDepthTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_folder = fs::temp_directory_path() / ("zr_window_depth_" + std::to_string(getpid()));
        fs::create_directories(s_folder);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(datapack::Datapack_Write(Game(), &bytes, &error)) << error;
        std::ofstream(GameFile(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }

    static std::string GameFile() { return (s_folder / "game.win").string(); }

    static void RunAndCompare(const std::string& run, std::vector<std::string> arguments) {
        const fs::path data_home = s_folder / run;
        arguments.insert(arguments.end(), {"-game", GameFile()});
        ChildProcess game(kEngineOnly, arguments, {"XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + data_home.string()});
        ASSERT_EQ(game.WaitForExit(kLimit), 0) << game.Stdout() << game.Stderr();
        std::vector<uint8_t> rgba;
        int32_t width = 0, height = 0;
        const fs::path saved = data_home / kGameName / "frame.png";
        ASSERT_TRUE(GoldenImage_ReadPng(saved.string(), &rgba, &width, &height))
            << "no picture saved at " << saved << "\n"
            << game.Stdout();
        EXPECT_TRUE(MatchesGolden(kGolden, rgba, width, height));
    }

    static inline fs::path s_folder;
};

TEST_F(WindowDepthTest, HeadlessRunHidesTheFarBlock) {
    RunAndCompare("headless", {"-headless"});
}

TEST_F(WindowDepthTest, WindowOnAVirtualDisplayHidesTheFarBlock) {
    input_test::VirtualDisplay display;
    if (!display.Ready()) GTEST_SKIP() << "the virtual X server (Xvfb, package xvfb) cannot start here";
    RunAndCompare("window", {});
}

} // namespace
