/*
 * Keeps two copies of the numbered render and sampler states, the wanted values and those last
 * sent, so that only differences reach the state manager. Setters change the wanted copy and its
 * dirty bits; GPUState_ApplyDirty sends the marked values and brings the copies level. Push and
 * pop save and restore wanted values, so a restore too waits for the next apply. GPUState_Reset
 * must run before use to fill in the defaults, as both copies start at zero. The GR_ functions
 * translate drawing settings into state numbers, and some also record them in g_GpuFlags, which
 * push and pop leave alone.
 */
#include "engine/gfx/device/gpu_state.h"

#include <bitset>
#include <cstring>

#include "engine/core/system/console.h"
#include "engine/core/value/x86_arith.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/state_manager.h"

// Each ZR_GPU_STATE line of the included table becomes one row, so the row count below follows the
// table by itself.
const GpuStateRow kGpuStateRows[] = {
#define ZR_GPU_STATE(key, render, state, is_float) {key, render, state, is_float},
#include "engine/gfx/device/gpu_state_table.inc"
#undef ZR_GPU_STATE
};
const int32_t kGpuStateRowCount = int32_t(sizeof kGpuStateRows / sizeof kGpuStateRows[0]);

GpuCompanionFlags g_GpuFlags;

namespace {

constexpr int32_t kSamplerValues = kSamplerStageCount * kSamplerStateCount;

// Sampler values lie flat, stage after stage: a state's index is stage * kSamplerStateCount +
// state.
struct Values {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kSamplerValues];
};

struct State {
    std::bitset<kRenderStateCount> render_dirty;
    std::bitset<kSamplerValues> sampler_dirty;
    // The values last sent to the state manager, against which the dirty bits are judged.
    Values device{};
    Values wanted{};
    Values stack[kGpuStateStackDepth];
    // The number of saved entries, and so also the index of the next free slot.
    int32_t depth = 0;
};

State s_state;

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The position in the list is the state number. The defaults agree with the setters below: states
// 6 and 7 hold 5 and 6, the factors of blend mode 0, and state 24 holds 15, all four channels
// written.
void Defaults(Values* v) {
    static const uint32_t kRender[kRenderStateCount] = {0,
                                                        0,
                                                        3,
                                                        2,
                                                        1,
                                                        0,
                                                        5,
                                                        6,
                                                        0,
                                                        4,
                                                        0,
                                                        5,
                                                        1,
                                                        0,
                                                        0,
                                                        0,
                                                        1,
                                                        FloatBits(0.0f),
                                                        FloatBits(1.0f),
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        3,
                                                        15,
                                                        0,
                                                        1,
                                                        1,
                                                        1,
                                                        8,
                                                        0,
                                                        0xFFFFFFFF,
                                                        0xFFFFFFFF,
                                                        0,
                                                        5,
                                                        6};
    // State 0 has no default: its present value is put back after the copy.
    const uint32_t render0 = v->render[0];
    std::memcpy(v->render, kRender, sizeof kRender);
    v->render[0] = render0;
    for (int32_t s = 0; s < kSamplerStageCount; ++s) {
        uint32_t* x = v->sampler + s * kSamplerStateCount;
        x[0] = 1, x[1] = 1, x[2] = 0, x[3] = 0, x[4] = 1;
        x[5] = FloatBits(0.0f), x[6] = FloatBits(16.0f), x[7] = FloatBits(0.0f), x[8] = 16, x[9] = 2;
    }
}

// Records a wanted value and marks it dirty only if the device has another. With 1 on the device,
// setting 0 marks the entry, and setting 1 again before an apply clears the mark, so nothing is
// sent. The index isn't checked here; callers must keep it in range.
template <size_t N>
void Set(uint32_t* wanted, const uint32_t* device, std::bitset<N>& dirty, int32_t i, uint32_t value) {
    if (wanted[i] == value) return;
    dirty.set(size_t(i), device[i] != value);
    wanted[i] = value;
}

} // namespace

bool GPUState_AnyDirty() {
    return s_state.render_dirty.any() || s_state.sampler_dirty.any();
}

void GPUState_SetRenderState(int32_t state, uint32_t value) {
    Set(s_state.wanted.render, s_state.device.render, s_state.render_dirty, state, value);
}

void GPUState_SetSamplerState(int32_t stage, int32_t state, uint32_t value) {
    Set(s_state.wanted.sampler, s_state.device.sampler, s_state.sampler_dirty,
        stage * kSamplerStateCount + state, value);
}

uint32_t GPUState_GetRenderState(int32_t state) {
    return state >= 0 && state < kRenderStateCount ? s_state.wanted.render[state] : 0;
}

uint32_t GPUState_GetSamplerState(int32_t stage, int32_t state) {
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStateCount) return 0;
    return s_state.wanted.sampler[stage * kSamplerStateCount + state];
}

// The value last sent, which differs from GPUState_GetSamplerState while a change waits for an
// apply.
uint32_t GPUState_GetDeviceSamplerState(int32_t stage, int32_t state) {
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStateCount) return 0;
    return s_state.device.sampler[stage * kSamplerStateCount + state];
}

// Sends the marked states in rising order of number, render states before sampler states. The
// check for any set bit spares the scan of a whole group when nothing in it changed.
void GPUState_ApplyDirty() {
    State& s = s_state;
    if (s.render_dirty.any()) {
        for (int32_t i = 0; i < kRenderStateCount; ++i) {
            if (!s.render_dirty.test(size_t(i))) continue;
            StateManager_SetRenderState(i, s.wanted.render[i]);
            s.device.render[i] = s.wanted.render[i];
        }
        s.render_dirty.reset();
    }
    if (s.sampler_dirty.any()) {
        for (int32_t i = 0; i < kSamplerValues; ++i) {
            if (!s.sampler_dirty.test(size_t(i))) continue;
            StateManager_SetSamplerState(i / kSamplerStateCount, i % kSamplerStateCount, s.wanted.sampler[i]);
            s.device.sampler[i] = s.wanted.sampler[i];
        }
        s.sampler_dirty.reset();
    }
}

void GPUState_ApplyAll() {
    s_state.render_dirty.set();
    for (int32_t i = 0; i < kSamplerStateCount; ++i)
        s_state.sampler_dirty.set(size_t(i));
    GPUState_ApplyDirty();
}

// Saves the wanted values, including those not yet applied. On a full stack nothing is saved and
// only a message is printed.
void GPUState_Push() {
    if (s_state.depth >= kGpuStateStackDepth) {
        g_DebugConsole->Output("GPU state stack has run out of space\n");
        return;
    }
    s_state.stack[s_state.depth++] = s_state.wanted;
}

void GPUState_Pop() {
    if (s_state.depth > 0)
        --s_state.depth;
    else
        g_DebugConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    const Values entry = s_state.stack[s_state.depth];
    // Going through the setters, not copying the block, keeps the dirty bits true: a restored
    // value that the device already has needs no call.
    for (int32_t i = 0; i < kRenderStateCount; ++i)
        GPUState_SetRenderState(i, entry.render[i]);
    for (int32_t i = 0; i < kSamplerValues; ++i)
        GPUState_SetSamplerState(i / kSamplerStateCount, i % kSamplerStateCount, entry.sampler[i]);
}

int32_t GPUState_StackDepth() {
    return s_state.depth;
}

void GPUState_Reset() {
    Defaults(&s_state.device);
    s_state.wanted = s_state.device;
    // The device copy now holds defaults that were never sent, so comparing the copies would find
    // nothing to do; the bits are set by hand instead.
    s_state.render_dirty.set();
    s_state.sampler_dirty.set();
    s_state.depth = 0;
    g_GpuFlags = GpuCompanionFlags{};
}

// ---- Setters behind the builtins ------------------------------------------------

GRBlendFactors GR_BlendModeFactors(int32_t mode) {
    // Pairs of source and destination factor, indexed by mode; a mode outside the table falls back
    // to the first pair.
    static constexpr GRBlendFactors kFactors[kGRBlendModeCount] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
    return kFactors[mode >= 0 && mode < kGRBlendModeCount ? mode : 0];
}

void GR_SetBlendMode(int32_t mode) {
    const GRBlendFactors f = GR_BlendModeFactors(mode);
    GR_SetBlendModeExt(f.src, f.dest);
}

// States 34 and 35 get the same pair as 6 and 7, so the two pairs can't drift apart through this
// setter.
void GR_SetBlendModeExt(uint32_t src, uint32_t dest) {
    GPUState_SetRenderState(6, src);
    GPUState_SetRenderState(7, dest);
    GPUState_SetRenderState(34, src);
    GPUState_SetRenderState(35, dest);
}

void GR_SetColourWriteEnable(bool r, bool g, bool b, bool a) {
    // One bit per channel: red and blue alone give 1 + 4 = 5.
    GPUState_SetRenderState(24, (r ? 1u : 0u) + (g ? 2u : 0u) + (b ? 4u : 0u) + (a ? 8u : 0u));
}

// Ignored while there is no device, unlike the other setters here.
void GR_SetAlphaTestEnable(bool on) {
    if (GpuDevice_Exists()) GPUState_SetRenderState(5, on ? 1 : 0);
}

void GR_SetAlphaTestRef(uint32_t value) {
    GPUState_SetRenderState(10, value);
}

bool GR_GetAlphaTestEnable() {
    return GPUState_GetRenderState(5) != 0;
}

uint32_t GR_GetAlphaTestRef() {
    return GPUState_GetRenderState(10);
}

void GR_SetCulling(bool on) {
    GPUState_SetRenderState(8, on ? 2 : 0);
}

void GR_SetShading(bool smooth) {
    GPUState_SetRenderState(3, smooth ? 2 : 1);
}

void GR_SetZWriteEnable(bool on) {
    GPUState_SetRenderState(4, on ? 1 : 0);
}

void GR_SetLighting(bool on) {
    GPUState_SetRenderState(21, on ? 1 : 0);
}

// The flag keeps the caller's request even outside 3D mode, while state 1 is turned on only when
// both arguments are true.
void GR_SetHiddenSurfaceRemoval(bool on, bool three_d_mode) {
    g_GpuFlags.hidden_surface_removal = on;
    GPUState_SetRenderState(1, three_d_mode && on ? 1 : 0);
}

// Distances wrap at 16 bits: a start of 40000 becomes -25536. The flags take the new colour and
// distances even when fog is turned off; the matching render states then keep their earlier
// values.
void GR_SetFog(bool on, uint32_t colour, double start, double end) {
    // Start and end pass through 16-bit signed integers.
    const float s = float(int16_t(uint16_t(X86_DoubleToInt64(start))));
    const float e = float(int16_t(uint16_t(X86_DoubleToInt64(end))));
    g_GpuFlags.fog = on;
    g_GpuFlags.fog_colour = colour;
    g_GpuFlags.fog_start = s;
    g_GpuFlags.fog_end = e;
    if (!on) {
        GPUState_SetRenderState(13, 0);
        return;
    }
    GPUState_SetRenderState(13, 1);
    GPUState_SetRenderState(16, 3);
    // The top byte is forced to full: 0x00123456 is stored as 0xFF123456.
    GPUState_SetRenderState(15, (colour & 0xFFFFFF) | 0xFF000000u);
    GPUState_SetRenderState(17, FloatBits(s));
    GPUState_SetRenderState(18, FloatBits(e));
}

void GR_SetTextureInterpolation(bool on) {
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage)
        GR_SetTextureInterpolationExt(stage, on);
}

// A stage out of range is ignored, as it would index past the flags. Sampler states 0 and 1 are
// switched together.
void GR_SetTextureInterpolationExt(int32_t stage, bool on) {
    if (stage < 0 || stage >= kSamplerStageCount) return;
    g_GpuFlags.interpolation[stage] = on;
    GPUState_SetSamplerState(stage, 0, on ? 1 : 0);
    GPUState_SetSamplerState(stage, 1, on ? 1 : 0);
}

void GR_SetTextureRepeat(bool on) {
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage)
        GR_SetTextureRepeatExt(stage, on);
}

void GR_SetTextureRepeatExt(int32_t stage, bool on) {
    if (stage < 0 || stage >= kSamplerStageCount) return;
    g_GpuFlags.repeat[stage] = on;
    // The sense is reversed here: repeating is 0, not repeating is 1.
    GPUState_SetSamplerState(stage, 2, on ? 0 : 1);
    GPUState_SetSamplerState(stage, 3, on ? 0 : 1);
}

// Stage 0 answers for all stages, so a change made to another stage alone doesn't show here.
bool GR_GetTextureInterpolation() {
    return g_GpuFlags.interpolation[0];
}

bool GR_GetTextureRepeat() {
    return g_GpuFlags.repeat[0];
}
