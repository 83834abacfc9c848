// The graphics device for tests: opened once per process, surfaceless on
// Mesa's llvmpipe, with a small screen. Each test starts from the default
// drawing state inside an open frame whose screen texture is cleared to
// transparent black; Screen() submits what was drawn and reads it back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/display.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/gfx_install.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/gfx/view/matrices.h"

// One pixel of an RGBA image of the given width, as 0xAABBGGRR.
inline uint32_t PixelOf(const std::vector<uint8_t>& image, int32_t width, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, image.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return value;
}

class GfxTest : public ::testing::Test {
  protected:
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    void SetUp() override {
        g_Headless = true;
        Gfx_Install();
        if (!GpuDevice_Exists()) ASSERT_TRUE(GR_D3D_Init(kWidth, kHeight, 0));
        GR_EndFrame(false);
        while (GR_Surface_StackDepth() > 0)
            GR_Surface_ResetTarget();
        GR_Surface_FreeAll();
        g_Version2Mode = false;
        GR_Set3DMode(false);
        GR_Matrices_Reset();
        GR_Draw_ResetState();
        GPUState_Reset();
        GR_ResetDeviceStates();
        GR_StartFrame();
        GR_SetViewport(0, 0, kWidth, kHeight);
        GR_SetView2D(0.0f, 0.0f, float(kWidth), float(kHeight), 0.0f);
        GR_Draw_ClearAlpha(0, 0.0f);
    }

    void TearDown() override {
        while (GR_Surface_StackDepth() > 0)
            GR_Surface_ResetTarget();
        GR_Batch_Flush();
        g_Version2Mode = false;
    }

    static std::vector<uint8_t> Screen() { return GR_Screen_ReadPixels(0, 0, kWidth, kHeight); }

    static uint32_t Pixel(int32_t x, int32_t y) { return PixelOf(Screen(), kWidth, x, y); }
};

// An opaque colour word from red, green, blue.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | r | g << 8 | b << 16;
}
