// The dark tint of skeleton slots under a script shader with the uniform
// "zr_SpineTintBlackColour": written only when its values change, each write
// submitting what was drawn before it.
#include "engine/gfx/device/native_shader.h"
#include "engine/gfx/shaders/shaders.h"
#include "tests/gfx/support/shader_game.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/sprites/support/builtin_values.h"
#include "tests/sprites/support/skeleton_fixture.h"

namespace {

using test_support::CallBuiltin;
using test_support::Real;
using test_support::Text;

const char* const kFragment = R"(#version 330 core
uniform sampler2D zr_BaseTexture;
uniform vec4 zr_SpineTintBlackColour;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
    out_colour = texture(zr_BaseTexture, v_uv) * v_colour + vec4(zr_SpineTintBlackColour.rgb, 0.0);
}
)";

// The fixture's skeleton with dark colours on the body and the arm slot.
std::string WithDarks(const char* body, const char* arm) {
    std::string json = skeleton_test::kJson;
    const auto put = [&json](const char* slot, const char* dark) {
        const std::string key = std::string("{\"name\": \"") + slot + "\", \"bone\": ";
        json.insert(json.find(key) + 1, std::string("\"dark\": \"") + dark + "\", ");
    };
    put("body", body);
    put("arm", arm);
    return json;
}

class SkeletonTintBlackTest : public ShaderGameTest {
  protected:
    void StartWith(const char* body_dark, const char* arm_dark) {
        game.shaders.push_back({"shDark",
                                0,
                                kTexturedVertexShader,
                                kFragment,
                                {},
                                {},
                                {"in_Position", "in_Color", "in_TexCoord"}});
        game.sprites = {skeleton_test::Sprite("sSkel", WithDarks(body_dark, arm_dark))};
        Start();
        uniform = NativeShader_FindUniform(Shader_Get(0)->native, "zr_SpineTintBlackColour");
        ASSERT_GE(uniform, 0);
    }
    // Batches submitted for one skeleton draw under the shader.
    int64_t DrawCountingBatches(uint32_t colour) {
        BeginPicture();
        CallBuiltin("shader_set", {Real(0)});
        GR_Batch_Flush();
        const int64_t before = GR_Batch_Statistics().batches;
        CallBuiltin("draw_skeleton", {Real(0), Text("wave"), Text("default"), Real(0), Real(16), Real(24),
                                      Real(1), Real(1), Real(0), Real(colour), Real(0.5)});
        GR_Batch_Flush();
        const int64_t batches = GR_Batch_Statistics().batches - before;
        CallBuiltin("shader_reset", {});
        EndPicture();
        return batches;
    }
    std::vector<float> Written() const {
        const std::vector<uint8_t>* data = NativeShader_UniformData(Shader_Get(0)->native, uniform);
        std::vector<float> values(4);
        if (data != nullptr && data->size() >= 16) std::memcpy(values.data(), data->data(), 16);
        return values;
    }
    int32_t uniform = -1;
};

TEST_F(SkeletonTintBlackTest, OneWriteForSlotsOfTheSameDarkColour) {
    StartWith("404000", "404000");
    EXPECT_EQ(DrawCountingBatches(0xFFFFFF), 1) << "body and arm share one batch";
    // The hitbox slot shows an attachment without dark colour: zero, and the
    // alpha given.
    EXPECT_EQ(Written(), (std::vector<float>{0, 0, 0, 0.5f}));
}

TEST_F(SkeletonTintBlackTest, ADifferentDarkColourSubmitsTheSlotsBeforeIt) {
    StartWith("404000", "000080");
    EXPECT_EQ(DrawCountingBatches(0xFFFFFF), 2);
}

} // namespace
