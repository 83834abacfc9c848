// The numbered GPU states: dirty tracking, the 32-deep stack past both ends,
// the setters behind the builtins and the script's state table.
#include <cstring>
#include <string>

#include "engine/core/system/console.h"
#include "engine/gfx/device/gpu_state.h"
#include "tests/gfx/support/gfx_test.h"

namespace {

// Render states are stored as 32-bit words, so a float state holds its bit pattern; copying the
// bytes reads it back without a numeric conversion.
float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class GpuStateTest : public GfxTest {};

TEST_F(GpuStateTest, AChangeUndoneBeforeTheNextDrawLeavesNothingDirty) {
    // Submitting first clears whatever the set-up left dirty; without that, the checks below could
    // not tell their own change from an earlier one.
    GR_Batch_Flush();
    ASSERT_FALSE(GPUState_AnyDirty());
    GR_SetBlendMode(1);
    EXPECT_TRUE(GPUState_AnyDirty());
    GR_SetBlendMode(0);
    EXPECT_FALSE(GPUState_AnyDirty());
    // Stage 7's filter reaches the device at the next submission.
    const bool linear = GPUState_GetDeviceSamplerState(7, 0) == 1;
    // Asking for the opposite of the filter in force guarantees a real change, whichever filter is
    // the default.
    GR_SetTextureInterpolationExt(7, !linear);
    EXPECT_TRUE(GPUState_AnyDirty());
    GR_Batch_Flush();
    EXPECT_EQ(GPUState_GetDeviceSamplerState(7, 0), linear ? 0u : 1u);
    EXPECT_FALSE(GPUState_AnyDirty());
}

TEST_F(GpuStateTest, TheStackKeepsThirtyTwoEntriesAndRestoresTheBottomOnUnderflow) {
    ::testing::internal::CaptureStdout();
    // Values 0 to 31 fill the stack. The 33rd push, made with 32 in the state, finds it full and
    // stores nothing, so the first pop below yields 31.
    for (uint32_t i = 0; i < 33; ++i) {
        GPUState_SetRenderState(10, i); // the alpha-test reference marks each entry
        GPUState_Push();
    }
    EXPECT_EQ(GPUState_StackDepth(), 32);
    for (uint32_t i = 32; i-- > 0;) {
        GPUState_Pop();
        EXPECT_EQ(GPUState_GetRenderState(10), i);
    }
    // 99 is never pushed, so reading 0 after the extra pop shows that the bottom entry was applied
    // again while the depth stayed at 0.
    GPUState_SetRenderState(10, 99);
    GPUState_Pop();
    EXPECT_EQ(GPUState_GetRenderState(10), 0u);
    EXPECT_EQ(GPUState_StackDepth(), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GPU state stack has run out of space\n"), std::string::npos);
    EXPECT_NE(out.find("Attempting to drop below bottom of GPU state stack\n"), std::string::npos);
}

TEST_F(GpuStateTest, SettersWriteTheirNumberedStates) {
    GR_SetTextureRepeat(true);
    GR_SetTextureInterpolation(false);
    for (int32_t stage = 0; stage < 8; ++stage) {
        EXPECT_EQ(GPUState_GetSamplerState(stage, 2), 0u) << stage;
        EXPECT_EQ(GPUState_GetSamplerState(stage, 3), 0u) << stage;
        EXPECT_EQ(GPUState_GetSamplerState(stage, 0), 0u) << stage;
        EXPECT_EQ(GPUState_GetSamplerState(stage, 1), 0u) << stage;
    }
    // The 70000 keeps only its low 16 bits: 70000 - 65536 = 4464. The colour keeps its byte order
    // and gains an opaque top byte.
    GR_SetFog(true, 0x123456, 70000, 100);
    EXPECT_EQ(AsFloat(GPUState_GetRenderState(17)), 4464.0f);
    EXPECT_EQ(GPUState_GetRenderState(15), 0xFF123456u);
    // The four flags pack from bit 0 upwards, so the first and third give 1 + 4 = 5.
    GR_SetColourWriteEnable(true, false, true, false);
    EXPECT_EQ(GPUState_GetRenderState(24), 5u);
    GR_SetCulling(true);
    EXPECT_EQ(GPUState_GetRenderState(8), 2u);
    // Reads outside the tables return 0: state 99 does not exist, and stage 8 is one past the last
    // stage, 7.
    EXPECT_EQ(GPUState_GetRenderState(99), 0u);
    EXPECT_EQ(GPUState_GetSamplerState(8, 0), 0u);
}

TEST_F(GpuStateTest, FreshDefaultsThroughTheScriptTable) {
    ASSERT_EQ(kGpuStateRowCount, 28);
    // Looks a key up as a script would. The stage matters only for sampler rows, and an unknown
    // key fails the test but still returns -1, since ADD_FAILURE does not stop it.
    auto value = [](const char* key, int32_t stage) -> float {
        for (int32_t i = 0; i < kGpuStateRowCount; ++i) {
            const GpuStateRow& row = kGpuStateRows[i];
            if (std::strcmp(row.key, key) != 0) continue;
            const uint32_t v =
                row.render ? GPUState_GetRenderState(row.state) : GPUState_GetSamplerState(stage, row.state);
            return row.is_float ? AsFloat(v) : float(v);
        }
        ADD_FAILURE() << key;
        return -1;
    };
    EXPECT_EQ(value("blendenable", 0), 1.0f);
    EXPECT_EQ(value("ztestenable", 0), 0.0f);
    EXPECT_EQ(value("zfunc", 0), 4.0f);
    EXPECT_EQ(value("colorwriteenable", 0), 15.0f);
    EXPECT_EQ(value("maxmip", 3), 16.0f);
    EXPECT_EQ(value("mipenable", 0), 2.0f);
}

} // namespace
