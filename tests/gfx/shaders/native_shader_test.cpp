// Native shaders on llvmpipe: the register packing of the uniform setters
// and its messages, matrix transposition, the uniform and sampler lookups
// by their alternative names, and how vertex formats feed a program's
// inputs (named by semantic).
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/device/native_shader.h"
#include "tests/audio/support/console_lines.h"
#include "tests/gfx/support/gfx_test.h"

namespace {

// Every uniform feeds gl_Position, because a GLSL linker may drop one that has no effect and the
// lookups by name would then fail.
const char* const kPackingVertex = R"(
in vec3 in_Position;
uniform vec2 u_pairs[4];
uniform vec3 u_vector;
uniform mat4 u_matrix;
uniform float _u_under;
void main() {
    vec2 p = u_pairs[0] + u_pairs[1] + u_pairs[2] + u_pairs[3];
    gl_Position = u_matrix * vec4(in_Position + u_vector + vec3(p, _u_under), 1.0);
}
)";
const char* const kPackingFragment = R"(
uniform sampler2D sampler__mask;
out vec4 colour;
void main() { colour = texture(sampler__mask, vec2(0.5)); }
)";

// Clip-space positions; the colour shows the texture coordinates.
const char* const kUvVertex = R"(
in vec3 in_Position;
in vec2 in_TexCoord0;
out vec2 uv;
void main() { uv = in_TexCoord0; gl_Position = vec4(in_Position, 1.0); }
)";
// Red shows u and green shows v, so a pixel tells which vertex bytes reached in_TexCoord0.
const char* const kUvFragment = R"(
in vec2 uv;
out vec4 colour;
void main() { colour = vec4(uv, 0.0, 1.0); }
)";
// The normal is added to the position so that in_Normal stays an active input, which a vertex
// format without normals cannot feed.
const char* const kNormalVertex = R"(
in vec3 in_Position;
in vec3 in_Normal;
void main() { gl_Position = vec4(in_Position + in_Normal * 0.01, 1.0); }
)";
const char* const kWhiteFragment = "out vec4 colour; void main() { colour = vec4(1.0); }";

// Tests build small programs with Make, select one, and read the stored uniform bytes back with
// Floats. The current shader and the shader list are global, so TearDown deselects before it frees
// everything.
class NativeShaderTest : public GfxTest {
  protected:
    void TearDown() override {
        NativeShader_SetCurrent(kNativeShaderNone, 0);
        NativeShader_FreeAll();
        GfxTest::TearDown();
    }

    // A failed build is recorded with the compiler's log but does not stop the test, so the index
    // returned can be negative.
    int32_t Make(const char* vertex, const char* fragment, bool transpose = false) {
        std::string log;
        const int32_t index = NativeShader_Create(vertex, fragment, {}, transpose, &log);
        EXPECT_GE(index, 0) << log;
        return index;
    }

    // Reinterprets the uniform's byte storage as floats through memcpy. An unknown shader or
    // uniform gives an empty vector, so check the size before indexing if that can happen.
    static std::vector<float> Floats(int32_t shader, int32_t uniform) {
        const std::vector<uint8_t>* data = NativeShader_UniformData(shader, uniform);
        std::vector<float> out(data != nullptr ? data->size() / 4 : 0);
        if (data != nullptr) std::memcpy(out.data(), data->data(), data->size());
        return out;
    }
};

TEST_F(NativeShaderTest, SettersPackArraysOfSmallVectorsOneElementARegister) {
    const int32_t s = Make(kPackingVertex, kPackingFragment);
    NativeShader_SetCurrent(s, 0);
    const int32_t pairs = NativeShader_FindUniform(s, "u_pairs");
    const int32_t vector = NativeShader_FindUniform(s, "u_vector");
    ASSERT_GE(pairs, 0);
    ASSERT_GE(vector, 0);
    const float eight[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

    ConsoleLines output(g_OutputConsole);
    ASSERT_TRUE(NativeShader_SetUniform(pairs, eight, 8 * 4));
    // Each vec2 takes a register of four floats with the last two zero, so 8 floats in become 16
    // stored.
    EXPECT_EQ(Floats(s, pairs), (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 7, 8, 0, 0}));
    EXPECT_TRUE(output.lines.empty());

    // Five pairs do not fit four registers; half a pair is not one: both
    // leave the uniform as it was.
    NativeShader_SetUniform(pairs, eight, 10 * 4);
    EXPECT_TRUE(output.Has("Trying to set too much data for shader uniform u_pairs...\n"));
    NativeShader_SetUniform(pairs, eight, 4);
    EXPECT_TRUE(output.Has("Trying to set too little data for shader uniform u_pairs...\n"));
    // Float 12 opens the fourth register, which still holds the seventh input value.
    EXPECT_EQ(Floats(s, pairs)[12], 7.0f);

    // A vector that is no array takes only its own three floats.
    NativeShader_SetUniform(vector, eight, 4 * 4);
    EXPECT_EQ(Floats(s, vector), (std::vector<float>{1, 2, 3, 0}));

    // Handles the shader does not have, and no current shader.
    EXPECT_FALSE(NativeShader_SetUniform(-1, eight, 4));
    // The count is the first handle past the end, as valid handles start at 0.
    EXPECT_FALSE(NativeShader_SetUniform(NativeShader_UniformCount(s), eight, 4));
    NativeShader_SetCurrent(kNativeShaderNone, 0);
    // The setter takes no shader argument and works on the current one, so even a valid handle is
    // refused here.
    EXPECT_FALSE(NativeShader_SetUniform(vector, eight, 4));
}

TEST_F(NativeShaderTest, MatricesAreStoredTransposedOnlyForTransposingShaders) {
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    for (const bool transpose : {false, true}) {
        // Transposing is fixed when the shader is created, hence a new shader for each pass.
        const int32_t s = Make(kPackingVertex, kPackingFragment, transpose);
        NativeShader_SetCurrent(s, 0);
        const int32_t u = NativeShader_FindUniform(s, "u_matrix");
        ASSERT_GE(u, 0);
        NativeShader_SetUniform(u, m, 64);
        const std::vector<float> stored = Floats(s, u);
        ASSERT_EQ(stored.size(), 16u);
        // Each element holds its own index, so a transposed matrix has element 4 in place 1 and
        // element 1 in place 4. Element 15 is on the diagonal and stays put.
        EXPECT_EQ(stored[1], transpose ? 4.0f : 1.0f) << transpose;
        EXPECT_EQ(stored[4], transpose ? 1.0f : 4.0f) << transpose;
        EXPECT_EQ(stored[15], 15.0f);
    }
}

TEST_F(NativeShaderTest, LookupsAcceptTheUnderscoreAndSamplerPrefixes) {
    const int32_t s = Make(kPackingVertex, kPackingFragment);
    EXPECT_GE(NativeShader_FindUniform(s, "u_under"), 0);
    EXPECT_GE(NativeShader_FindUniform(s, "_u_under"), 0);
    // Only a single leading underscore is supplied for the caller; the "u_" part has to be spelled
    // out.
    EXPECT_EQ(NativeShader_FindUniform(s, "under"), -1);
    EXPECT_EQ(NativeShader_FindSampler(s, "mask"), 0);
    EXPECT_EQ(NativeShader_FindSampler(s, "sampler__mask"), 0);
    // A uniform that is not a sampler is not found by the sampler lookup.
    EXPECT_EQ(NativeShader_FindSampler(s, "u_vector"), -1);
    EXPECT_EQ(NativeShader_FindUniform(-1, "u_vector"), -1);
    EXPECT_EQ(NativeShader_FindUniform(s, nullptr), -1);
}

TEST_F(NativeShaderTest, CompileAndLinkFailuresNameTheirStage) {
    std::string log;
    // The result tells the stage: -1 for the vertex shader, -2 for the fragment shader. Each call
    // pairs the broken source with a good one, so the other stage cannot be the cause.
    EXPECT_EQ(NativeShader_Create("void main() { gl_Position = undefined_thing; }", kWhiteFragment, {}, false,
                                  &log),
              -1);
    EXPECT_NE(log.find("undefined_thing"), std::string::npos) << log;
    EXPECT_EQ(NativeShader_Create(kUvVertex, "void main() { nonsense }", {}, false, &log), -2);
    EXPECT_FALSE(log.empty());
}

TEST_F(NativeShaderTest, SemanticNamesTakeTheElementsOfTheirUsageAndIndex) {
    // Case does not matter. "Colour" is not taken as "color" (2) but comes out as 4, the same
    // usage as "TexCoord".
    const struct {
        const char* name;
        int32_t usage;
    } cases[] = {{"POSITION", 1},     {"color", 2}, {"Normal", 3}, {"TexCoord", 4},
                 {"BLENDINDICES", 6}, {"fog", 12},  {"Colour", 4}};
    for (const auto& c : cases)
        EXPECT_EQ(NativeShader_UsageOfSemantic(c.name), c.usage) << c.name;

    // A textured vertex (texture coordinates at byte 0, position at 12)
    // feeds a program reading position and the first texture coordinate.
    const int32_t s = Make(kUvVertex, kUvFragment);
    NativeShader_SetCurrent(s, 0);
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, nullptr, 3);
    // The three corners (-1, -1), (3, -1) and (-1, 3) make one triangle that covers the whole clip
    // square. All carry the coordinates (1, 0), so each pixel should be red. Feeding the inputs in
    // declaration order would put the texture coordinates into the position.
    v[0] = {1.0f, 0.0f, 0xFFFFFFFF, -1.0f, -1.0f, 0.0f};
    v[1] = {1.0f, 0.0f, 0xFFFFFFFF, 3.0f, -1.0f, 0.0f};
    v[2] = {1.0f, 0.0f, 0xFFFFFFFF, -1.0f, 3.0f, 0.0f};
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu);
}

TEST_F(NativeShaderTest, AFormatWithoutAnInputIsReportedOnceAndNotDrawn) {
    const int32_t s = Make(kNormalVertex, kWhiteFragment);
    NativeShader_SetCurrent(s, 0);
    ConsoleLines debug(g_DebugConsole);
    for (int i = 0; i < 2; ++i) {
        VertexUntextured* v = GR_Vertex_AllocAs<VertexUntextured>(kPrimTriangleList, nullptr, 3);
        v[0] = {-1.0f, -1.0f, 0.0f, 0xFFFFFFFF};
        v[1] = {3.0f, -1.0f, 0.0f, 0xFFFFFFFF};
        v[2] = {-1.0f, 3.0f, 0.0f, 0xFFFFFFFF};
        // Flushing inside the loop makes each pass a draw of its own, which the counts below
        // depend on.
        GR_Batch_Flush();
    }
    int mismatch = 0, failed = 0;
    for (const std::string& line : debug.lines) {
        mismatch += line ==
                    "Could not generate input layout (is there a mismatch between your shader and vertex "
                    "format?)\n";
        failed += line == "Draw failed due to invalid input layout\n";
    }
    // The layout error is reported for the first draw only, while the failed draw is reported both
    // times.
    EXPECT_EQ(mismatch, 1);
    EXPECT_EQ(failed, 2);
    // The triangle would have painted this pixel white, so 0 shows that nothing was drawn.
    EXPECT_EQ(Pixel(10, 10), 0u);
}

} // namespace
