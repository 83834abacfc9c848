// The legacy 3D interface through the engine's wiring, in a game whose data
// is not version-2 data: lit and unlit blocks, shapes, a model loaded from a
// text file, fog, damaged model files, and models through the save area and
// binary buffers.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/builtins/builtins.h"
#include "engine/gfx/legacy3d/models3d.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/host/game_folders.h"
#include "tests/gfx/support/script_values.h"
#include "tests/gfx/support/shader_game.h"
#include "tests/io/support/io_game.h"
#include "tests/sprites/support/console_capture.h"
#include "tests/support/golden_image.h"

namespace {

using namespace gfx_test;

class Legacy3DRunTest : public ShaderGameTest {
  protected:
    void SetUp() override {
        ShaderGameTest::SetUp();
        game.header.major_version = 1;
        game.header.window_width = 64;
        game.header.window_height = 48;
        m_oldXdg = std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
        std::filesystem::create_directories(m_scratch);
        setenv("XDG_DATA_HOME", m_scratch.c_str(), 1);
        SetSavePrePend(std::string());
    }
    void TearDown() override {
        ShaderGameTest::TearDown();
        SetSavePrePend(std::string());
        if (m_oldXdg.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        std::filesystem::remove_all(m_scratch);
        for (const auto& file : m_bundleFiles)
            std::filesystem::remove(file);
    }

    // A file beside the game file (the bundle), named for the game by its
    // full path: a bare name would resolve against the working folder, which
    // may itself lie inside the bundle's folder (a checkout under the
    // temporary folder).
    std::string BundleFile(const std::string& stem, const std::string& text) {
        const std::string name = stem + "_" + std::to_string(getpid()) + ".d3d";
        const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
        std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
        m_bundleFiles.push_back(path);
        return path.string();
    }

    // Draws into a surface with a depth buffer (as a room is drawn into the
    // application surface) cleared to opaque black, and reads it back.
    template <typename Draw> static std::vector<uint8_t> Picture(Draw draw) {
        GR_StartFrame();
        const int32_t surface = GR_Surface_Create(64, 48, -1);
        EXPECT_TRUE(GR_Surface_SetTargetExt(0, surface));
        GR_Clear(0xFF000000u, 1.0f, 0, 3);
        draw();
        Invoke("d3d_end");
        GR_Batch_Flush();
        std::vector<uint8_t> pixels = GR_Surface_GrabPixels(surface, 0, 0, 64, 48);
        GR_Surface_ResetTarget();
        GR_Surface_Free(surface, true);
        GR_EndFrame(false);
        return pixels;
    }

    // 3D mode, looking at the origin from (x, y, z) with z up.
    static void Camera(double x, double y, double z) {
        Invoke("d3d_start");
        Invoke("d3d_set_projection_ext",
               {Real(x), Real(y), Real(z), Real(0), Real(0), Real(0), Real(0), Real(0), Real(1), Real(60),
                Real(64.0 / 48.0), Real(1), Real(1000)});
    }

    static void Block(double x, double size) {
        Invoke("d3d_draw_block", {Real(x - size), Real(-size), Real(-size), Real(x + size), Real(size),
                                  Real(size), Real(-1), Real(1), Real(1)});
    }

    static void DrawModel(double m) {
        Camera(40, -50, 45);
        Invoke("draw_set_colour", {Real(0x606060)});
        Invoke("d3d_model_draw", {Real(m), Real(0), Real(0), Real(0), Real(-1)});
    }

  private:
    std::string m_oldXdg;
    std::filesystem::path m_scratch =
        std::filesystem::temp_directory_path() / ("legacy3d_run_" + std::to_string(getpid()));
    std::vector<std::filesystem::path> m_bundleFiles;
};

TEST_F(Legacy3DRunTest, LitAndUnlitBlocks) {
    Start();
    std::vector<uint8_t> picture = Picture([] {
        Camera(22, -42, 30);
        Invoke("draw_set_colour", {Real(0xFFFFFF)});
        Block(-14, 9);
        Invoke("d3d_light_define_direction", {Real(0), Real(-0.3), Real(1), Real(-0.5), Real(0x00C0FF)});
        Invoke("d3d_light_enable", {Real(0), Real(1)});
        Invoke("d3d_light_define_ambient", {Real(0x402020)});
        Invoke("d3d_set_lighting", {Real(1)});
        Block(14, 9);
        Invoke("d3d_set_lighting", {Real(0)});
    });
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/legacy3d_blocks.png", picture, 64, 48));
    EXPECT_EQ(harness->StepFrames(1), 1);
}

TEST_F(Legacy3DRunTest, CylinderConeAndEllipsoid) {
    Start();
    std::vector<uint8_t> picture = Picture([] {
        Camera(0, -70, 35);
        Invoke("d3d_light_define_direction", {Real(0), Real(-0.5), Real(1), Real(-1), Real(0xFFFFFF)});
        Invoke("d3d_light_enable", {Real(0), Real(1)});
        Invoke("d3d_light_define_ambient", {Real(0x303030)});
        Invoke("d3d_set_lighting", {Real(1)});
        Invoke("draw_set_colour", {Real(0x40FF40)});
        Invoke("d3d_draw_cylinder", {Real(-30), Real(-8), Real(-10), Real(-14), Real(8), Real(12), Real(-1),
                                     Real(1), Real(1), Real(1), Real(12)});
        Invoke("draw_set_colour", {Real(0x4040FF)});
        Invoke("d3d_draw_cone", {Real(-8), Real(-8), Real(-10), Real(8), Real(8), Real(12), Real(-1), Real(1),
                                 Real(1), Real(1), Real(16)});
        Invoke("draw_set_colour", {Real(0xFF8040)});
        Invoke("d3d_draw_ellipsoid", {Real(14), Real(-8), Real(-10), Real(30), Real(8), Real(10), Real(-1),
                                      Real(1), Real(1), Real(16)});
        Invoke("d3d_set_lighting", {Real(0)});
    });
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/legacy3d_shapes.png", picture, 64, 48));
}

// A four-sided pyramid of vertices with their own colours standing on a
// floor that takes the draw colour.
constexpr const char* kPyramid = "100\n"
                                 "9\n"
                                 "0 6 0 0 0 0 0 0 0 0 0 0\n"
                                 "3 0 0 20 255 1 0 0 0 0 0 0\n"
                                 "3 -12 -12 0 65280 1 0 0 0 0 0 0\n"
                                 "3 12 -12 0 16711680 1 0 0 0 0 0 0\n"
                                 "3 12 12 0 65535 1 0 0 0 0 0 0\n"
                                 "3 -12 12 0 16776960 1 0 0 0 0 0 0\n"
                                 "3 -12 -12 0 65280 1 0 0 0 0 0 0\n"
                                 "1 0 0 0 0 0 0 0 0 0 0 0\n"
                                 "15 -25 -25 0 25 25 0 1 1 0 0\n";

TEST_F(Legacy3DRunTest, AModelLoadedFromItsTextForm) {
    const std::string name = BundleFile("pyramid", kPyramid);
    Start();
    const double m = CallNumber("d3d_model_create", {});
    EXPECT_EQ(CallNumber("d3d_model_load", {Real(m), Text(name.c_str())}), 1);
    std::vector<uint8_t> picture = Picture([&] { DrawModel(m); });
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/legacy3d_model.png", picture, 64, 48));

    // Saved to the save area, where a load looks first.
    Invoke("d3d_model_save", {Real(m), Text("models/pyramid.d3d")});
    const double copy = CallNumber("d3d_model_create", {});
    EXPECT_EQ(CallNumber("d3d_model_load", {Real(copy), Text("models/pyramid.d3d")}), 1);
    // Through a binary buffer and back.
    const double buffer = CallNumber("buffer_create", {Real(64), Real(1), Real(1)});
    Invoke("d3d_model_save_buffer", {Real(copy), Real(buffer)});
    EXPECT_EQ(CallNumber("buffer_tell", {Real(buffer)}), 0);
    const double third = CallNumber("d3d_model_create", {});
    {
        ConsoleCapture console;
        Invoke("d3d_model_load_buffer", {Real(third), Real(buffer)});
        EXPECT_EQ(console.Text(), "Calling d3d_model_load_buffer\n");
    }
    picture = Picture([&] { DrawModel(third); });
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/legacy3d_model.png", picture, 64, 48));
}

TEST_F(Legacy3DRunTest, DamagedModelFilesAreRefusedWithTheReason) {
    const std::string spaced = BundleFile("spaced", "100 \n0\n");
    const std::string short_record = BundleFile("short", "100\n2\n2 1 2 3 0 0 0 0 0 0 0\n2 1 2\n");
    const std::string binary = BundleFile("binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    Start();
    const double m = CallNumber("d3d_model_create", {});
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {spaced,
         "d3d_model_load - " + spaced + ": not a model (the first line is not the version \"100\")\n"},
        {short_record,
         "d3d_model_load - " + short_record + ": record 2 is not a kind and ten numbers: \"2 1 2\"\n"},
        {binary,
         "d3d_model_load - " + binary + ": not a model (the first line is not the version \"100\")\n"},
        {"missing.d3d", "d3d_model_load - unable to find file missing.d3d\n"},
    };
    for (const auto& c : cases) {
        Invoke("d3d_model_block",
               {Real(m), Real(0), Real(0), Real(0), Real(1), Real(1), Real(1), Real(1), Real(1)});
        ConsoleCapture console;
        const double found = CallNumber("d3d_model_load", {Real(m), Text(c.file.c_str())});
        EXPECT_EQ(console.Text(), c.message);
        // A found file is read (and refused, leaving the model empty); a
        // missing one leaves the model as it was.
        EXPECT_EQ(found, c.file == "missing.d3d" ? 0 : 1);
        EXPECT_EQ(Model_Get(int32_t(m))->Records().empty(), c.file != "missing.d3d") << c.file;
        Invoke("d3d_model_clear", {Real(m)});
    }
    EXPECT_EQ(harness->StepFrames(1), 1);
}

// A floor running away from the camera, fading into grey fog.
TEST_F(Legacy3DRunTest, FogFadesDistantFloors) {
    Start();
    std::vector<uint8_t> picture = Picture([] {
        Invoke("d3d_start");
        Invoke("d3d_set_projection_ext",
               {Real(0), Real(-10), Real(12), Real(0), Real(100), Real(0), Real(0), Real(0), Real(1),
                Real(60), Real(64.0 / 48.0), Real(1), Real(1000)});
        Invoke("d3d_set_fog", {Real(1), Real(0x808080), Real(20), Real(90)});
        Invoke("draw_set_colour", {Real(0x20A0FF)});
        Invoke("d3d_draw_floor",
               {Real(-30), Real(0), Real(0), Real(30), Real(200), Real(0), Real(-1), Real(1), Real(1)});
        Invoke("d3d_set_fog", {Real(0), Real(0), Real(0), Real(0)});
    });
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/legacy3d_fog.png", picture, 64, 48));
}

// A game's draw event in 3D mode on the bare screen (the application
// surface off): a near red block drawn first, then a larger green block
// behind it. The screen's depth buffer keeps the red block in front; once
// the near block is no longer drawn, the next frame's clear has emptied the
// depth buffer and the green block shows whole.
class Legacy3DScreenTest : public io_test::GameRun {};

TEST_F(Legacy3DScreenTest, HiddenSurfacesStayHiddenOnTheBareScreen) {
    static bool near_block;
    near_block = true;
    game.header.major_version = 1;
    const int32_t draw = Code([](CInstance*) {
        Call("d3d_start");
        Call("d3d_set_projection_ext",
             {N(0), N(-60), N(0), N(0), N(0), N(0), N(0), N(0), N(1), N(60), N(64.0 / 48.0), N(1), N(1000)});
        const auto block = [](double y, double size, double colour) {
            Call("draw_set_colour", {N(colour)});
            Call("d3d_draw_block",
                 {N(-size), N(y - size), N(-size), N(size), N(y + size), N(size), N(-1), N(1), N(1)});
        };
        if (near_block) block(-20, 6, 0x0000FF);
        block(20, 16, 0x00FF00);
        Call("d3d_end");
    });
    StartOnTheBareScreen(64, 48, 0, {{ev_draw, 0, draw}});
    const std::vector<uint8_t> picture = GR_Screen_ReadPixels(0, 0, 64, 48);
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/legacy3d_screen.png", picture, 64, 48));
    // Red with the low bit clear: the vertices took the draw colour.
    EXPECT_EQ(PixelOf(picture, 64, 32, 24), 0xFF0000FEu) << "the near block in front";
    near_block = false;
    Frames(1);
    EXPECT_EQ(PixelOf(GR_Screen_ReadPixels(0, 0, 64, 48), 64, 32, 24), 0xFF00FF00u) << "the far block alone";
}

TEST_F(Legacy3DRunTest, OnlyTheFrustumBuiltinsExistInVersion2Data) {
    game.header.major_version = 2;
    Start();
    int32_t id = -1;
    EXPECT_FALSE(Code_Function_Find("d3d_start", &id));
    EXPECT_FALSE(Code_Function_Find("d3d_model_create", &id));
    EXPECT_TRUE(Code_Function_Find("frustum_test_sphere", &id));
}

} // namespace
