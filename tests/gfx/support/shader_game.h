// A game written by the data-file tool and run in-process by the harness
// with the engine's own wiring, for the shader, vertex buffer and light
// tests: each test adds what it needs to `game`, starts it, then calls
// builtins by name and draws inside a frame of its own, read back for a
// golden image. Error reports show no dialog ("-headless"), so a run
// goes on after a non-fatal one as it does when the player ignores it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/testing/test_harness.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/runner/support/game_data_fixture.h"

// A vertex stage for the textured vertex: position through the world, view
// and projection product, colour and texture coordinates passed on as
// v_colour and v_uv.
inline const char* const kTexturedVertexShader = R"(#version 330 core
in vec3 in_Position;
in vec4 in_Color;
in vec2 in_TexCoord;
uniform mat4 zr_Matrices[5];
out vec4 v_colour;
out vec2 v_uv;
void main() {
    gl_Position = zr_Matrices[4] * vec4(in_Position, 1.0);
    v_colour = in_Color;
    v_uv = in_TexCoord;
}
)";

class ShaderGameTest : public ::testing::Test {
  protected:
    static constexpr int32_t kSize = 32;

    void SetUp() override {
        game = MinimalGame();
        game.header.window_width = kSize;
        game.header.window_height = kSize;
    }
    int32_t Width() const { return game.header.window_width; }
    int32_t Height() const { return game.header.window_height; }
    void TearDown() override {
        if (harness) harness->End();
        harness.reset();
        std::filesystem::remove(m_file);
    }

    void Start() {
        const std::vector<uint8_t> bytes = WriteGame(game);
        std::ofstream(m_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The engine opens its own device: close the one a device test of
        // this process left open.
        if (GpuDevice_Exists()) GR_D3D_Release();
        harness = std::make_unique<RunnerHarness>(
            RunnerHarness::Settings{m_file.string(), {"-headless"}, 1, 1000000});
        ASSERT_TRUE(harness->Start());
        ASSERT_TRUE(GpuDevice_Exists());
    }

    // Opens a frame cleared to black of that alpha.
    static void BeginPicture(float alpha = 1.0f) {
        GR_StartFrame();
        GR_Draw_ClearAlpha(0, alpha);
    }
    // Submits what was drawn, reads the picture (the window's size) and
    // closes the frame.
    std::vector<uint8_t> EndPicture() const {
        GR_Batch_Flush();
        std::vector<uint8_t> pixels = GR_Screen_ReadPixels(0, 0, Width(), Height());
        GR_EndFrame(false);
        return pixels;
    }

    datapack::GameDescription game;
    std::unique_ptr<RunnerHarness> harness;

  private:
    std::filesystem::path m_file =
        std::filesystem::temp_directory_path() / ("shader_game_" + std::to_string(getpid()) + ".win");
};
