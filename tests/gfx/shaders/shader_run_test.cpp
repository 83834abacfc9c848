// Script shaders through the engine's wiring: SHDR entries written by the
// data-file tool are compiled at load; the shader builtins select them, set
// uniforms of each kind and bind a second sampler, and the picture shows
// their effect. Shaders that do not build report each time they are applied
// and draw nothing while the run goes on. Damaged SHDR chunks are refused with a message.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/gfx/device/native_shader.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/shaders/shaders.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/runner/data/data_image.h"
#include "tests/gfx/support/script_values.h"
#include "tests/gfx/support/shader_game.h"
#include "tests/support/golden_image.h"

namespace {

using namespace gfx_test;

const char* const kVertex = kTexturedVertexShader;

// Every kind of uniform the setters write, and a second sampler.
const char* const kFragment = R"(#version 330 core
uniform sampler2D zr_BaseTexture;
uniform sampler2D sampler__mask;
uniform float u_strength;
uniform vec2 u_shift[2];
uniform vec3 u_tint;
uniform int u_invert;
uniform ivec2 u_steps;
uniform mat4 u_colour_matrix;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
    vec4 base = texture(zr_BaseTexture, v_uv) * v_colour;
    float mask = texture(sampler__mask, v_uv).r;
    vec3 c = (u_colour_matrix * vec4(base.rgb, 1.0)).rgb * u_tint * u_strength;
    if (u_invert == 1) c = vec3(1.0) - c;
    c.g = c.g * float(u_steps.x) / float(u_steps.y) + u_shift[1].x;
    out_colour = vec4(c * mask, 1.0);
}
)";

// The built-in light uniforms as colours: red the ambient red plus the
// direction slot's z of light 1 (-1) + 1, green light 1's colour (times its
// enable), blue light 2's range / 100; black while lighting is off.
const char* const kLightsFragment = R"(#version 330 core
uniform vec4 zr_AmbientColour;
uniform int zr_LightingEnabled;
uniform vec4 zr_Lights_Colour[8];
uniform vec4 zr_Lights_Direction[8];
uniform vec4 zr_Lights_PosRange[8];
out vec4 out_colour;
void main() {
    vec3 c = vec3(zr_AmbientColour.r + zr_Lights_Direction[1].z + 1.0, zr_Lights_Colour[1].g,
                  zr_Lights_PosRange[2].w / 100.0);
    out_colour = vec4(c * float(zr_LightingEnabled), 1.0);
}
)";

class ShaderRunTest : public ShaderGameTest {
  protected:
    void SetUp() override {
        ShaderGameTest::SetUp();
        game.shaders.push_back(
            {"shTint", 0, kVertex, kFragment, {}, {}, {"in_Position", "in_Color", "in_TexCoord"}});
        game.shaders.push_back({"shBroken", 0, kVertex, "void main() { this is not glsl }", {}, {}, {}});
        game.shaders.push_back({"shBuiltElsewhere", 0, "", "", std::string("line 3: unknown type"), {}, {}});
        game.shaders.push_back({"shLights", 0, kVertex, kLightsFragment, {}, {}, {}});
    }

    static double Uniform(const char* name) {
        return CallNumber("shader_get_uniform", {Real(0), Text(name)});
    }
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A 4 x 4 texture: its left half `left`, its right half `right` (top and
// bottom halves when `rows`).
int32_t HalfTexture(uint32_t left, uint32_t right, bool rows) {
    std::vector<uint32_t> pixels(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels[size_t(y * 4 + x)] = (rows ? y : x) < 2 ? left : right;
    return GR_Texture_CreateFromRGBA(4, 4, reinterpret_cast<const uint8_t*>(pixels.data()), 64);
}

TEST_F(ShaderRunTest, AShaderFromTheDataFileDrawsWithItsUniformsAndSamplers) {
    Start();
    ASSERT_EQ(Shader_Count(), 4);
    EXPECT_EQ(CallNumber("shader_is_compiled", {Real(0)}), 1);
    EXPECT_EQ(Shader_Find("shTint"), 0);
    RValue name = CallBuiltin("shader_get_name", {Real(0)});
    EXPECT_STREQ(RValue_GetRefString(&name), "shTint");
    RValue_Free(&name);
    EXPECT_EQ(CallNumber("shaders_are_supported", {}), 1);
    EXPECT_EQ(CallNumber("shader_get_uniform", {Real(0), Text("u_missing")}), -1);

    const int32_t base = HalfTexture(0xFF0000FF, 0xFFFFFFFF, false);
    const int32_t mask = HalfTexture(0xFFFFFFFF, 0xFF808080, true);
    GR_SetTextureInterpolation(false);

    BeginPicture();
    CallBuiltin("shader_set", {Real(0)});
    EXPECT_EQ(CallNumber("shader_current", {}), 0);
    CallBuiltin("shader_set_uniform_f", {Real(Uniform("u_strength")), Real(1.0)});
    // A fifth value is ignored; three reach the vector.
    CallBuiltin("shader_set_uniform_f",
                {Real(Uniform("u_tint")), Real(1.0), Real(0.5), Real(1.0), Real(7.0), Real(9.0)});
    CallBuiltin("shader_set_uniform_f_array", {Real(Uniform("u_shift")), NumberArray({0.0, 0.0, 0.25, 0.0})});
    CallBuiltin("shader_set_uniform_i", {Real(Uniform("u_invert")), Real(0.9)});
    CallBuiltin("shader_set_uniform_i", {Real(Uniform("u_steps")), Real(1), Real(2)});
    // Red and blue swapped, a quarter added to red; 20 values send one matrix.
    std::vector<double> matrix = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0.25, 0, 0, 1, 5, 5, 5, 5};
    CallBuiltin("shader_set_uniform_matrix_array", {Real(Uniform("u_colour_matrix")), NumberArray(matrix)});
    const double mask_stage = CallNumber("shader_get_sampler_index", {Real(0), Text("mask")});
    ASSERT_GE(mask_stage, 0);
    CallBuiltin("texture_set_stage", {Real(mask_stage), Real(mask)});
    EXPECT_TRUE(GR_Texture_Draw(base, 0, 0, 0, 0, 8, 8, 0, 0xFFFFFF, 1));
    CallBuiltin("shader_reset", {});
    EXPECT_EQ(CallNumber("shader_current", {}), -1);
    // Drawn with the built-in programs again: plain red in the corner.
    EXPECT_TRUE(GR_Texture_Draw(base, 0, 0, 28, 28, 0.5, 0.5, 0, 0xFFFFFF, 1));
    const std::vector<uint8_t> picture = EndPicture();
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/shader_uniforms.png", picture.data(), kSize, kSize));
    // Top-left: the red half through the matrix, tint and shift, full mask.
    EXPECT_EQ(PixelOf(picture, kSize, 4, 4), 0xFFFF4040u);
    EXPECT_EQ(PixelOf(picture, kSize, 28, 28), 0xFF0000FFu);
}

TEST_F(ShaderRunTest, ShadersThatDidNotBuildReportEachTimeTheyAreAppliedAndDrawNothing) {
    Start();
    EXPECT_EQ(CallNumber("shader_is_compiled", {Real(1)}), 0);
    EXPECT_EQ(CallNumber("shader_is_compiled", {Real(2)}), 0);
    Reports reports;
    BeginPicture();
    CallBuiltin("shader_set", {Real(1)});
    EXPECT_EQ(g_NewRoom, kRoomChangeNone);
    const std::string report = reports.Take();
    EXPECT_NE(report.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: shBroken"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("error"), std::string::npos) << "the compiler's log: " << report;
    GR_Draw_Rectangle(0, 0, 31, 31, false);
    // Applied again, it reports again; selecting it while it stays applied
    // applies nothing and reports nothing.
    CallBuiltin("shader_set", {Real(-1)});
    CallBuiltin("shader_set", {Real(1)});
    EXPECT_EQ(Count(reports.Take(), "ShaderName: shBroken"), 1u);
    CallBuiltin("shader_set", {Real(1)});
    EXPECT_EQ(reports.Take(), "");
    GR_Draw_Rectangle(0, 0, 31, 31, false);
    CallBuiltin("shader_set", {Real(2)});
    EXPECT_TRUE(
        reports.Saw("FATAL ERROR in Vertex Shader compilation\n\nShaderName: shBuiltElsewhere\n\n\nline 3: "
                    "unknown type"));
    GR_Draw_Rectangle(0, 0, 31, 31, false);
    CallBuiltin("shader_reset", {});
    const std::vector<uint8_t> picture = EndPicture();
    EXPECT_EQ(PixelOf(picture, kSize, 16, 16), 0xFF000000u);
    EXPECT_EQ(harness->StepFrames(2), 2);
}

// A clear over a viewport smaller than the target is drawn, and drawn
// without the applied script shader: the clear colour fills the viewport
// whatever the shader would make of it (shLights draws black with lighting
// off; a shader that did not build draws nothing). The shader is applied
// again afterwards, the broken one reporting once more.
TEST_F(ShaderRunTest, AClearDrawnOverASmallerViewportUsesNoScriptShader) {
    Start();
    Reports reports;
    for (const double shader : {3.0, 1.0}) {
        SCOPED_TRACE(shader);
        BeginPicture();
        CallBuiltin("shader_set", {Real(shader)});
        reports.Take();
        GR_SetViewport(0, 0, 16, 16);
        CallBuiltin("draw_clear", {Real(0x0000FF)});
        EXPECT_EQ(CallNumber("shader_current", {}), shader);
        EXPECT_EQ(Shader_Applied(), Shader_Get(int32_t(shader)));
        EXPECT_EQ(Count(reports.Take(), "ShaderName: shBroken"), shader == 1.0 ? 1u : 0u);
        GR_SetViewport(0, 0, kSize, kSize);
        CallBuiltin("shader_reset", {});
        const std::vector<uint8_t> picture = EndPicture();
        EXPECT_EQ(PixelOf(picture, kSize, 8, 8), 0xFF0000FFu) << "the viewport, red";
        EXPECT_EQ(PixelOf(picture, kSize, 24, 24), 0xFF000000u) << "outside it, as it was";
        EXPECT_TRUE(
            MatchesGolden("tests/gfx/golden/shader_clear_viewport.png", picture.data(), kSize, kSize));
    }
}

TEST_F(ShaderRunTest, TheLightsReachAShaderWhenItIsApplied) {
    Start();
    const std::string prefix = g_Version2Mode ? "draw_" : "d3d_";
    Invoke((prefix + "light_define_ambient").c_str(), {Real(0x0000FF)});
    Invoke((prefix + "light_define_direction").c_str(), {Real(1), Real(0), Real(0), Real(3), Real(0x00FF00)});
    Invoke((prefix + "light_enable").c_str(), {Real(1), Real(1)});
    Invoke((prefix + "light_define_point").c_str(), {Real(2), Real(0), Real(0), Real(0), Real(50), Real(0)});
    Invoke((prefix + "set_lighting").c_str(), {Real(1)});
    BeginPicture();
    Invoke("shader_set", {Real(3)});
    GR_Draw_Rectangle(0, 0, 15, 31, false);
    // Light changes reach the shader the next time it is applied.
    Invoke((prefix + "light_enable").c_str(), {Real(1), Real(0)});
    GR_Draw_Rectangle(16, 0, 23, 31, false);
    Invoke("shader_reset", {});
    Invoke("shader_set", {Real(3)});
    GR_Draw_Rectangle(24, 0, 31, 31, false);
    Invoke("shader_reset", {});
    const std::vector<uint8_t> picture = EndPicture();
    EXPECT_EQ(PixelOf(picture, kSize, 8, 8), 0xFF80FFFFu);
    EXPECT_EQ(PixelOf(picture, kSize, 20, 8), 0xFF80FFFFu);
    EXPECT_EQ(PixelOf(picture, kSize, 28, 8), 0xFF8000FFu);
}

TEST_F(ShaderRunTest, BadHandlesAreReported) {
    Start();
    Reports reports;
    const struct {
        const char* builtin;
        std::vector<double> args;
        double result;
        const char* message;
    } cases[] = {
        {"shader_set", {7}, -12345, "Illegal shader handle"},
        {"shader_get_uniform", {-2, 0}, -1, "Illegal shader handle"},
        {"shader_get_sampler_index", {4, 0}, -1, "Illegal shader handle"},
        {"shader_is_compiled", {99}, 0, "Illegal shader handle"},
        {"shader_get_name", {7}, -12345, "Illegal shader index 7"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) {
            const bool name = c.builtin == std::string("shader_get_uniform") && args.size() == 1;
            RValue& arg = args.emplace_back();
            if (name)
                RValue_SetString(&arg, "u_tint");
            else
                RValue_SetReal(&arg, a);
        }
        EXPECT_EQ(CallNumber(c.builtin, std::move(args)), c.result) << c.builtin;
        EXPECT_TRUE(reports.Saw(c.message)) << c.builtin;
    }
    // No shader wanted and none pending: selecting none changes nothing.
    CallBuiltin("shader_set", {Real(-1)});
    EXPECT_EQ(reports.Take(), "");
    EXPECT_FALSE(Shader_Pending());
    EXPECT_EQ(Shader_Applied(), nullptr);
    // Texel sizes of a texture, of no texture and of a freed page entry.
    const int32_t texture = HalfTexture(0, 0, false);
    EXPECT_EQ(CallNumber("texture_get_texel_width", {Real(texture)}), 0.25);
    EXPECT_EQ(CallNumber("texture_get_texel_height", {Real(-1)}), 1.0);
    // Stages: bound, then unbound with -1; a value naming nothing keeps them.
    Invoke("texture_set_stage", {Real(1), Real(texture)});
    EXPECT_EQ(D3DTexture_GetStage(1), GR_Texture_GetNative(texture));
    Invoke("texture_set_stage", {Real(1), Real(double(kTPageHandleBase) + 5000)});
    EXPECT_EQ(D3DTexture_GetStage(1), GR_Texture_GetNative(texture));
    Invoke("texture_set_stage", {Real(1), Real(-1)});
    EXPECT_EQ(D3DTexture_GetStage(1), nullptr);
}

TEST_F(ShaderRunTest, IntegerArraysTruncateTheirNumbersAndTakeTheMostNegativeForTheRest) {
    // Numbers that are not integers truncate toward zero; numbers that are
    // not numbers, or lie outside the 32-bit range, become the most negative
    // integer, as the processor converts them.
    Start();
    BeginPicture();
    CallBuiltin("shader_set", {Real(0)});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double uniform = Uniform("u_steps");
    const auto written = [&] {
        std::vector<int32_t> values(2);
        const std::vector<uint8_t>* data = NativeShader_UniformData(Shader_Get(0)->native, int32_t(uniform));
        if (data != nullptr && data->size() >= sizeof(int32_t) * 2)
            std::memcpy(values.data(), data->data(), sizeof(int32_t) * 2);
        return values;
    };
    CallBuiltin("shader_set_uniform_i_array", {Real(uniform), NumberArray({-2.9, nan})});
    EXPECT_EQ(written(), (std::vector<int32_t>{-2, INT32_MIN}));
    CallBuiltin("shader_set_uniform_i_array", {Real(uniform), NumberArray({3e9, 7.5})});
    EXPECT_EQ(written(), (std::vector<int32_t>{INT32_MIN, 7}));
    CallBuiltin("shader_reset", {});
    EndPicture();
}

TEST(ShaderChunkTest, DamagedRecordsAreRefusedWithAMessage) {
    datapack::GameDescription game = MinimalGame();
    game.shaders.push_back({"shA", 0, kVertex, kFragment, {}, {}, {"in_Position"}});
    const std::vector<uint8_t> file = WriteGame(game);
    uint32_t length = 0;
    const uint32_t body = FindChunk(file, data_format::Tag("SHDR"), &length);
    ASSERT_NE(body, 0u);
    DataImage intact{const_cast<uint8_t*>(file.data()), file.size()};
    const uint32_t record = intact.U32(body + 4);
    const struct {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"the shader count", body, 1000, "SHDR"},
        {"a record offset", body + 4, uint32_t(file.size() + 16), "outside the chunk"},
        {"a record offset into the header", body + 4, 8, "outside the chunk"},
        {"the name", record, uint32_t(file.size() + 100), "shader name"},
        {"a source", record + 32, 3, "shader source"},
        {"the attribute count", record + 40, 0x40000000, "attribute names"},
        {"the extension bit", record + 4, 0x80000000, "extension block"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = file;
        DataImage image{bytes.data(), bytes.size()};
        image.PutU32(c.at, c.value);
        if (std::string(c.what) == "the extension bit") image.PutU32(record + 48, 0x7FFFFFFF);
        std::string error;
        EXPECT_FALSE(Shader_LoadChunk(image, Chunk{data_format::Tag("SHDR"), body, length}, &error))
            << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(Shader_Count(), 0) << c.what;
    }
}

} // namespace
