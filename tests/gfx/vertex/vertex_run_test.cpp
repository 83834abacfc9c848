// Vertex buffers through the engine's wiring: a buffer built with the
// builtins in a running game draws the same picture as in the device tests,
// and its bytes go to a binary buffer and back into new vertex buffers.
#include "tests/gfx/support/script_values.h"
#include "tests/gfx/support/shader_game.h"
#include "tests/support/golden_image.h"

namespace {

using namespace gfx_test;

class VertexRunTest : public ShaderGameTest {
  protected:
    void SetUp() override {
        ShaderGameTest::SetUp();
        game.header.window_width = 64;
        game.header.window_height = 48;
    }
    std::vector<uint8_t> Draw(double buffer) {
        BeginPicture(0.0f);
        Invoke("vertex_submit", {Real(buffer), Real(4), Real(-1)});
        return EndPicture();
    }
};

TEST_F(VertexRunTest, BuffersDrawAndTravelThroughBinaryBuffers) {
    Start();
    Invoke("vertex_format_begin");
    Invoke("vertex_format_add_position");
    Invoke("vertex_format_add_colour");
    const double format = CallNumber("vertex_format_end", {});
    const double b = CallNumber("vertex_create_buffer", {});
    Invoke("vertex_begin", {Real(b), Real(format)});
    const float t[][2] = {{4, 4}, {40, 4}, {4, 30}, {60, 44}, {24, 44}, {60, 10}};
    for (int i = 0; i < 6; ++i) {
        Invoke("vertex_position", {Real(b), Real(t[i][0]), Real(t[i][1])});
        Invoke("vertex_colour", {Real(b), Real(i < 3 ? 0x0080FF : 0xFFA000), Real(1)});
    }
    Invoke("vertex_end", {Real(b)});
    std::vector<uint8_t> picture = Draw(b);
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/vertex_buffer_triangles.png", picture.data(), 64, 48));

    // Out to a fixed binary buffer, and back whole.
    const double bytes = CallNumber("buffer_create_from_vertex_buffer", {Real(b), Real(0), Real(1)});
    ASSERT_GE(bytes, 0);
    EXPECT_EQ(CallNumber("buffer_get_size", {Real(bytes)}), 72);
    const double copy = CallNumber("vertex_create_buffer_from_buffer", {Real(bytes), Real(format)});
    ASSERT_GE(copy, 0);
    EXPECT_EQ(CallNumber("vertex_get_number", {Real(copy)}), 6);
    picture = Draw(copy);
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/vertex_buffer_triangles.png", picture.data(), 64, 48));

    // Three vertices from byte 36: the second triangle alone.
    const double part =
        CallNumber("vertex_create_buffer_from_buffer_ext", {Real(bytes), Real(format), Real(36), Real(3)});
    EXPECT_EQ(CallNumber("vertex_get_number", {Real(part)}), 3);
    EXPECT_EQ(CallNumber("vertex_get_buffer_size", {Real(part)}), 36);
    picture = Draw(part);
    EXPECT_EQ(PixelOf(picture, 64, 10, 10), 0u);
    EXPECT_EQ(PixelOf(picture, 64, 55, 40), 0xFFFFA000u);
    EXPECT_EQ(harness->StepFrames(1), 1);
}

} // namespace
