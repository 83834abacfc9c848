// Lights: what the builtins store in the script-side table and hand to the
// device, their index checks, the version-2 getters, and the built-in lit
// program drawing with directional, point and ambient light.
#include "engine/core/builtins/builtins.h"
#include "engine/gfx/device/state_manager.h"
#include "engine/gfx/device/vertex_format.h"
#include "engine/gfx/lights/lights.h"
#include "engine/gfx/vertex/vertex_buffers.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/gfx/support/script_values.h"
#include "tests/support/golden_image.h"

namespace {

using namespace gfx_test;

// Each test calls the light builtins by name and follows the values to the script-side table
// (Light_Table, draw_light_get) and to the device copy (g_Lights). Both are global, so the lights
// are reset before and after each test.
class LightsTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        Light_Reset();
        // Set before InitLightFunctions, because the mode decides which set of names is
        // registered.
        g_Version2Mode = true;
        InitLightFunctions();
    }
    void TearDown() override {
        Light_Reset();
        VertexBuffer_FreeAll();
        VertexFormat_ResetIds();
        GfxTest::TearDown();
    }
    // Copies the getter's array into doubles before freeing the value that holds it. For a point
    // light the order is enabled, kind, x, y, z, range, colour.
    static std::vector<double> Get(int32_t index) {
        RValue v = CallBuiltin("draw_light_get", {Real(index)});
        std::vector<double> out = Values(v);
        RValue_Free(&v);
        return out;
    }
};

TEST_F(LightsTest, DefinitionsFillTheTableAndTheDevice) {
    EXPECT_EQ(Get(3), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CallNumber("draw_light_get_ambient", {}), 4294967295.0);

    Invoke("draw_light_define_direction", {Real(0), Real(0), Real(0), Real(-2), Real(0x00FF00)});
    // The vector (0, 0, -2) is scaled to length 1, and the getter reports it with the opposite
    // sign to the device: z is 1 here and -1 in g_Lights. 4278255360 is 0xFF00FF00, the green
    // passed in with an opaque top byte.
    EXPECT_EQ(Get(0), (std::vector<double>{0, 0, 0, 0, 1, 1, 4278255360.0}));
    EXPECT_EQ(g_Lights.direction[0][2], -1.0f);
    EXPECT_EQ(g_Lights.kind[0], 0);
    EXPECT_EQ(g_Lights.colour[0][1], 1.0f);

    // A colour with no top byte reads back opaque.
    Invoke("draw_light_define_point", {Real(5), Real(10), Real(20), Real(30), Real(40), Real(255)});
    Invoke("draw_light_enable", {Real(5), Real(1)});
    EXPECT_EQ(Get(5), (std::vector<double>{1, 1, 10, 20, 30, 40, 4278190335.0}));
    EXPECT_TRUE(g_Lights.enabled[5]);
    EXPECT_EQ(g_Lights.position[5][3], 40.0f);
    // Redefining keeps the enable flag.
    Invoke("draw_light_define_direction", {Real(5), Real(1), Real(0), Real(0), Real(255)});
    EXPECT_EQ(Get(5)[0], 1);
    // Turning the slot into a directional light also clears the range of 40 that the point light
    // had left there.
    EXPECT_EQ(Light_Table().position[5][3], 0.0f);

    Invoke("draw_light_define_ambient", {Real(0x80102030)});
    // The getter hands back the top byte 0x80 as it was given, while the device copy holds 0xFF in
    // its place.
    EXPECT_EQ(CallNumber("draw_light_get_ambient", {}), double(0x80102030u));
    EXPECT_EQ(g_Lights.ambient, 0xFF102030u);
    Invoke("draw_set_lighting", {Real(1)});
    EXPECT_EQ(CallNumber("draw_get_lighting", {}), 1);
    EXPECT_EQ(GPUState_GetRenderState(21), 1u);
}

TEST_F(LightsTest, BadIndicesAndArgumentsAreReported) {
    Reports reports;
    // Index 8 is the first past the end and -1 lies just below the range. draw_light_get has
    // messages of its own and tells a missing argument from a bad index.
    const struct {
        const char* builtin;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        {"draw_light_enable", {8, 1}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_define_point", {-1, 0, 0, 0, 1, 0}, "Light index out of range"},
        {"draw_light_define_direction", {99, 0, 0, 1, 0}, "Light index out of range"},
        {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index"},
        {"draw_light_get", {8}, "draw_light_get() - light index out of range"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args)
            args.push_back(Real(a));
        Invoke(c.builtin, args);
        EXPECT_TRUE(reports.Saw(c.message)) << c.builtin;
    }
    // A refused call must not have switched on some other slot.
    for (int32_t i = 0; i < kLightCount; ++i)
        EXPECT_FALSE(g_Lights.enabled[i]);
}

TEST_F(LightsTest, LegacyDataHasTheD3dNamesOnly) {
    g_Version2Mode = false;
    InitLightFunctions();
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find("d3d_light_define_point", &id));
    Invoke("d3d_light_enable", {Real(2), Real(1)});
    EXPECT_EQ(Light_Table().enabled[2], 1.0f);
}

// Three quads of 3D vertices (white): one facing a red directional light,
// one turned away from it, one under a white point light; a dark blue
// ambient under all three.
TEST_F(LightsTest, TheLitProgramAddsLightsToTheAmbientColour) {
    InitVertexFormatFunctions();
    InitVertexBufferFunctions();
    Invoke("vertex_format_begin");
    // The order of these elements fixes the layout of a vertex, so the quad lambda has to write
    // its values in the same order.
    for (const char* a : {"position_3d", "normal", "colour", "texcoord"})
        Invoke((std::string("vertex_format_add_") + a).c_str());
    const double format = CallNumber("vertex_format_end", {});
    const double b = CallNumber("vertex_create_buffer", {});
    Invoke("vertex_begin", {Real(b), Real(format)});
    auto quad = [&](float x0, float y0, float x1, float y1, float nx, float nz) {
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (const auto& c : corners) {
            Invoke("vertex_position_3d", {Real(b), Real(c[0]), Real(c[1]), Real(0)});
            Invoke("vertex_normal", {Real(b), Real(nx), Real(0), Real(nz)});
            Invoke("vertex_colour", {Real(b), Real(0xFFFFFF), Real(1)});
            Invoke("vertex_texcoord", {Real(b), Real(0), Real(0)});
        }
    };
    quad(2, 2, 30, 20, 0, -1);
    // The normal (-1, 0, 0) is at right angles to the red light's direction (0, 0, 1), so that
    // light adds nothing. It would meet the green light 1 head on, so any green here means that
    // the enable flag was ignored.
    quad(34, 2, 62, 20, -1, 0);
    quad(2, 24, 62, 46, 0, -1);
    Invoke("vertex_end", {Real(b)});

    Invoke("draw_light_define_direction", {Real(0), Real(0), Real(0), Real(1), Real(0x0000FF)});
    Invoke("draw_light_enable", {Real(0), Real(1)});
    Invoke("draw_light_define_direction", {Real(1), Real(1), Real(0), Real(0), Real(0x00FF00)});
    // With a range of 20 the light reaches the third quad but neither of the pixels sampled below:
    // (40, 10) is 8 across and 25 down from it.
    Invoke("draw_light_define_point", {Real(2), Real(48), Real(35), Real(-4), Real(20), Real(0xFFFFFF)});
    Invoke("draw_light_enable", {Real(2), Real(1)});
    Invoke("draw_light_define_ambient", {Real(0x400000)});
    Invoke("draw_set_lighting", {Real(1)});
    Invoke("vertex_submit", {Real(b), Real(4), Real(-1)});
    const std::vector<uint8_t> picture = Screen();
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/lights_lit_quads.png", picture.data(), kWidth, kHeight));
    // Full red plus the ambient blue; the turned quad only the ambient (the
    // green light is not enabled).
    EXPECT_EQ(PixelOf(picture, kWidth, 10, 10), Rgb(255, 0, 64));
    EXPECT_EQ(PixelOf(picture, kWidth, 40, 10), Rgb(0, 0, 64));

    // Lighting off: the same vertices in their own colour.
    Invoke("draw_set_lighting", {Real(0)});
    // The golden picture was read before this second submit, so drawing over the quads cannot
    // change it.
    Invoke("vertex_submit", {Real(b), Real(4), Real(-1)});
    EXPECT_EQ(Pixel(40, 10), Rgb(255, 255, 255));
}

} // namespace
