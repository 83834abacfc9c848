/*
 * Implements the script functions that read and change the GPU's render and sampler states, which
 * are kept elsewhere as 32-bit words. Most of them only pass a state number, a conversion and an
 * error text to shared helpers: Expect sets the default result and checks the argument count,
 * AnswerOf turns a word into a number and ValueOf turns an argument into a word. Without a stage
 * argument, sampler getters read stage 0 and setters write all stages. Whole-state exchange walks
 * kGpuStateRows through a ds_map. Init3DFunctions registers the functions along with the matrix,
 * light and legacy ones.
 */
#include "engine/gfx/builtins/gpu_builtins.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/value_array.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/ds/ds_value.h"
#include "engine/gfx/builtins/matrix_builtins.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/legacy3d/legacy3d_builtins.h"
#include "engine/gfx/lights/lights.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/resource_builtins_support.h"
#include "engine/runner/data/general_header.h"

namespace {

// Render states named by the builtins.
constexpr int32_t kZTestEnable = 1;
constexpr int32_t kZWriteEnable = 4;
constexpr int32_t kAlphaTestEnable = 5;
constexpr int32_t kSrcBlend = 6;
constexpr int32_t kDestBlend = 7;
constexpr int32_t kCullMode = 8;
constexpr int32_t kZFunc = 9;
constexpr int32_t kAlphaTestRef = 10;
constexpr int32_t kAlphaTestFunc = 11;
constexpr int32_t kBlendEnable = 12;
constexpr int32_t kFogEnable = 13;
// Written by gpu_set_fog with the top byte forced to 0xFF.
constexpr int32_t kFogColour = 15;
// Fog start and end hold the bits of a float, not an integer, so both ends must convert them with
// the Float modes.
constexpr int32_t kFogStart = 17;
constexpr int32_t kFogEnd = 18;
// A four-bit mask, one bit for each argument of gpu_set_colourwriteenable, the first in bit 0.
constexpr int32_t kColourWriteEnable = 24;
// Set to 1 only by the four-factor blend call; the other blend setters put it back to 0 and copy
// the colour factors into the alpha pair.
constexpr int32_t kSeparateAlphaBlend = 33;
constexpr int32_t kSrcBlendAlpha = 34;
constexpr int32_t kDestBlendAlpha = 35;

// Sampler states.
constexpr int32_t kMagFilter = 0;
// Written together with kMagFilter by the texture filter setters, which lets the getter read just
// one of the two.
constexpr int32_t kMinFilter = 1;
// For both address states 0 means repeat, and the repeat setters store 1 for no repeat.
constexpr int32_t kAddressU = 2;
constexpr int32_t kAddressV = 3;
constexpr int32_t kMipFilter = 4;
constexpr int32_t kMinMip = 5;
constexpr int32_t kMaxMip = 6;
constexpr int32_t kMipBias = 7;
constexpr int32_t kMaxAniso = 8;
constexpr int32_t kMipEnable = 9;

// How a getter turns a state word into its result.
enum class Answer { Word, NonZero, Float, IsOne, IsZero };

// The counterpart of ValueOf: a state must be read with the mode that matches the one it was
// written with.
double AnswerOf(uint32_t word, Answer how) {
    switch (how) {
    case Answer::NonZero:
        return word != 0 ? 1.0 : 0.0;
    case Answer::Float:
        // Reinterprets the bits. The word 0x3F800000 answers 1.0 here, where Word would answer
        // 1065353216.
        return double(std::bit_cast<float>(word));
    // Suits the filter states, where the setters store 1 for linear; any other word answers 0.
    case Answer::IsOne:
        return word == 1 ? 1.0 : 0.0;
    // Turns the stored address mode back into a repeat flag, since 0 stands for repeat.
    case Answer::IsZero:
        return word == 0 ? 1.0 : 0.0;
    case Answer::Word:
        break;
    }
    // The word is unsigned, so a state that was set from -1 reads back as 4294967295.
    return double(word);
}

// How a setter reads its value argument.
enum class Read { Int, Bool, Float, LinearFlag, RepeatFlag };

// Converts argument n into the 32-bit form in which the states are stored. It does not check that
// the argument exists, so callers confirm the count first or pass the address of a single value
// with n = 0.
uint32_t ValueOf(const RValue* args, int n, Read how) {
    switch (how) {
    case Read::Bool:
        return QbGetBool(args, n) ? 1u : 0u;
    case Read::Float:
        return std::bit_cast<uint32_t>(QbGetFloat(args, n));
    case Read::LinearFlag:
        return QbGetBool(args, n) ? 1u : 0u;
    case Read::RepeatFlag:
        // Inverted on purpose: true stores 0, the repeat mode that Answer::IsZero looks for.
        return QbGetBool(args, n) ? 0u : 1u;
    case Read::Int:
        break;
    }
    // Stores the integer unchanged, with no folding to 0 or 1 and no range check.
    return uint32_t(QbGetInt32(args, n));
}

// The default result, then the count check; false after the report.
bool Expect(RValue& result, double fallback, int argc, int wanted, const char* message) {
    // Set before the check, so the script gets a defined result on failure, and setters, which
    // write nothing more, answer their fallback on success too.
    RValue_SetReal(&result, fallback);
    if (argc == wanted) return true;
    Error_ShowWithCallStack(message, false);
    return false;
}

// Stage of argument 0; false (silently) outside 0..7.
bool StageOf(const RValue* args, int32_t* stage) {
    const uint32_t s = uint32_t(QbGetInt32(args, 0));
    // The unsigned form lets one comparison reject both ends: -1 becomes 4294967295. The caller's
    // stage is left untouched on failure.
    if (s >= uint32_t(kSamplerStageCount)) return false;
    *stage = int32_t(s);
    return true;
}

// Leaves the fallback in the result when arguments were passed; otherwise replaces it with the
// converted state.
void GetRender(RValue& result, int argc, double fallback, int32_t state, Answer how, const char* message) {
    if (Expect(result, fallback, argc, 0, message))
        RValue_SetReal(&result, AnswerOf(GPUState_GetRenderState(state), how));
}

// The result stays -1 whether or not the state was set, so a script cannot tell the two cases
// apart by it.
void SetRender(RValue& result, int argc, const RValue* args, int32_t state, Read how, const char* message) {
    if (Expect(result, -1, argc, 1, message)) GPUState_SetRenderState(state, ValueOf(args, 0, how));
}

// Stage 0 without a stage argument, else the stage of argument 0.
void GetSampler(RValue& result, int argc, const RValue* args, bool ext, double fallback, int32_t state,
                Answer how, const char* message) {
    int32_t stage = 0;
    if (!Expect(result, fallback, argc, ext ? 1 : 0, message)) return;
    // A stage out of range reports no error; the caller simply receives the fallback.
    if (ext && !StageOf(args, &stage)) return;
    RValue_SetReal(&result, AnswerOf(GPUState_GetSamplerState(stage, state), how));
}

void SetStage(int32_t stage, int32_t state, int32_t second_state, uint32_t value) {
    GPUState_SetSamplerState(stage, state, value);
    // Negative means no second state. 0 cannot serve as the marker because it is a real state
    // number, kMagFilter.
    if (second_state >= 0) GPUState_SetSamplerState(stage, second_state, value);
}

// Every stage without a stage argument, else the stage of argument 0.
// `second_state` (>= 0) receives the same value.
void SetSampler(RValue& result, int argc, const RValue* args, bool ext, int32_t state, int32_t second_state,
                Read how, const char* message) {
    if (!Expect(result, -1, argc, ext ? 2 : 1, message)) return;
    // With a stage argument the value moves to position 1. It is converted once, before the stage
    // is looked at, and the same word then goes to every stage written.
    const uint32_t value = ValueOf(args, ext ? 1 : 0, how);
    if (!ext) {
        for (int32_t stage = 0; stage < kSamplerStageCount; ++stage)
            SetStage(stage, state, second_state, value);
        return;
    }
    int32_t stage = 0;
    if (StageOf(args, &stage)) SetStage(stage, state, second_state, value);
}

void SetMaxAniso(RValue& result, int argc, const RValue* args, bool ext, const char* message) {
    if (!Expect(result, -1, argc, ext ? 2 : 1, message)) return;
    const int32_t value = QbGetInt32(args, ext ? 1 : 0);
    // Tested before any stage is written, so 0 or 17 prints a line to the debug console and leaves
    // all stages as they were.
    if (value < 1 || value > 16) {
        g_DebugConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        return;
    }
    if (!ext) {
        for (int32_t stage = 0; stage < kSamplerStageCount; ++stage)
            SetStage(stage, kMaxAniso, -1, uint32_t(value));
        return;
    }
    // An unusable stage drops the call silently, as in SetSampler.
    int32_t stage = 0;
    if (StageOf(args, &stage)) SetStage(stage, kMaxAniso, -1, uint32_t(value));
}

// The values of a builtin that takes either `count` arguments or one array
// of them (at least `count` elements when `at_least`, else exactly). Null
// after the report.
const RValue* ValuesOrArray(int argc, const RValue* args, int count, bool at_least, const char* count_message,
                            const char* array_message) {
    // Lets a caller read v[0], v[1] and so on without knowing which form the script used.
    if (argc == count) return args;
    if (argc != 1) {
        Error_ShowWithCallStack(count_message, false);
        return nullptr;
    }
    const RValue& v = args[0];
    // The order matters: the array pointer is looked at only for an array value, and the row count
    // only when the pointer is not null.
    const bool is_array = v.Kind() == VALUE_ARRAY && v.arr != nullptr && v.arr->m_RowCount >= 1;
    const int32_t length = is_array ? v.arr->m_Rows[0].m_Length : 0;
    // With count 2, an array of 3 passes when at_least is set and is reported when it is not.
    if (!is_array || (at_least ? length < count : length != count)) {
        Error_ShowWithCallStack(array_message, false);
        return nullptr;
    }
    // Points into the script array itself, with no copy made, so use the values before anything
    // can change or free the array.
    return v.arr->m_Rows[0].m_Items;
}

// Single writer of the five blend states. The alpha factors are stored even when separate is
// false, because BlendModeOfStates compares them with the colour pair.
void SetBlendFactors(uint32_t src, uint32_t dest, uint32_t src_alpha, uint32_t dest_alpha, bool separate) {
    GPUState_SetRenderState(kSrcBlend, src);
    GPUState_SetRenderState(kDestBlend, dest);
    GPUState_SetRenderState(kSrcBlendAlpha, src_alpha);
    GPUState_SetRenderState(kDestBlendAlpha, dest_alpha);
    GPUState_SetRenderState(kSeparateAlphaBlend, separate ? 1 : 0);
}

// The blend mode whose factors the states hold; -1 for any other pair.
int32_t BlendModeOfStates() {
    const uint32_t src = GPUState_GetRenderState(kSrcBlend);
    const uint32_t dest = GPUState_GetRenderState(kDestBlend);
    // A named mode uses the same factors for colour and alpha, so differing pairs cannot be one.
    if (src != GPUState_GetRenderState(kSrcBlendAlpha) || dest != GPUState_GetRenderState(kDestBlendAlpha))
        return -1;
    for (int32_t mode = 0; mode < kGRBlendModeCount; ++mode) {
        const GRBlendFactors f = GR_BlendModeFactors(mode);
        // The search goes upwards, so if two modes had the same factors the lower number would be
        // answered.
        if (src == f.src && dest == f.dest) return mode;
    }
    return -1;
}

// The stage matters for sampler rows only; render rows ignore it.
uint32_t StateWord(const GpuStateRow& row, int32_t stage) {
    return row.render ? GPUState_GetRenderState(row.state) : GPUState_GetSamplerState(stage, row.state);
}

// One pair of a gpu_set_state map; keys that name no state are ignored.
void ApplyStatePair(const DsMapEntry& pair) {
    if (pair.key.Kind() != VALUE_STRING) return;
    const char* key = RValue_TextOrEmpty(pair.key);
    // Render states are tried first and need the whole key to match. Only when none does is the
    // key read as a sampler name followed by a stage.
    for (int32_t i = 0; i < kGpuStateRowCount; ++i) {
        const GpuStateRow& row = kGpuStateRows[i];
        if (row.render && std::strcmp(key, row.key) == 0) {
            GPUState_SetRenderState(row.state,
                                    ValueOf(&pair.value, 0, row.is_float ? Read::Float : Read::Int));
            return;
        }
    }
    for (int32_t i = 0; i < kGpuStateRowCount; ++i) {
        const GpuStateRow& row = kGpuStateRows[i];
        const size_t n = std::strlen(row.key);
        // A prefix match. The first sampler row that fits takes the key, so the table order counts
        // wherever one row's key begins another's.
        if (row.render || std::strncmp(key, row.key, n) != 0) continue;
        int64_t stage = 0;
        // Digits after the name give the stage: "3" gives 3 and no digits give 0. The loop stops
        // once the number reaches the stage count, so a long run of digits cannot overflow.
        for (const char* p = key + n; *p >= '0' && *p <= '9' && stage < kSamplerStageCount; ++p)
            stage = stage * 10 + (*p - '0');
        // A suffix of "12" ends here: the pair is dropped without trying further rows.
        if (stage >= kSamplerStageCount) return;
        GPUState_SetSamplerState(int32_t(stage), row.state,
                                 ValueOf(&pair.value, 0, row.is_float ? Read::Float : Read::Int));
        return;
    }
}

// ---- Flushes and the legacy blend switch -----------------------------------------

void F_DrawFlush(ZR_BUILTIN_ARGS) {
    GR_Batch_Flush();
    RValue_SetReal(&result, 0);
}

void F_DrawTextureFlush(ZR_BUILTIN_ARGS) {
    // The batch goes first, so that geometry already queued is sent before the textures are
    // flushed.
    GR_Batch_Flush();
    GR_Texture_FlushAll(false);
    if (g_Version2Mode && g_GeneralHeader.debug_flag == 0) {
        MemoryManager::LogEvent("Flushed all textures");
        RunnerHook_Call(g_DebugHooks.debugger_log_event, kDebuggerSurfaceEventKind, "Flushed all textures");
    }
    RValue_SetReal(&result, 0);
}

void F_DrawEnableAlphaBlend(ZR_BUILTIN_ARGS) {
    // Sets the same state as gpu_set_blendenable and stores the integer as given: 5 stays 5 in the
    // state, while gpu_get_blendenable folds it to 1.
    GPUState_SetRenderState(kBlendEnable, uint32_t(QbGetInt32(args, 0)));
}

// ---- Getters ---------------------------------------------------------------------

void F_GpuGetBlendEnable(ZR_BUILTIN_ARGS) {
    // NonZero rather than IsOne, because the setter stores whatever integer the script passed.
    GetRender(result, argc, 0, kBlendEnable, Answer::NonZero,
              "gpu_get_blendenable() - shouldn't take any arguments");
}
void F_GpuGetZTestEnable(ZR_BUILTIN_ARGS) {
    GetRender(result, argc, 0, kZTestEnable, Answer::NonZero,
              "gpu_get_ztestenable() - shouldn't take any arguments");
}
void F_GpuGetZFunc(ZR_BUILTIN_ARGS) {
    // Read as a word because this is a choice among several functions, not a flag; the same goes
    // for the cull mode and the blend factors.
    GetRender(result, argc, 0, kZFunc, Answer::Word, "gpu_get_zfunc() - shouldn't take any arguments");
}
void F_GpuGetZWriteEnable(ZR_BUILTIN_ARGS) {
    GetRender(result, argc, 0, kZWriteEnable, Answer::NonZero,
              "gpu_get_zwriteenable() - shouldn't take any arguments");
}
void F_GpuGetCullMode(ZR_BUILTIN_ARGS) {
    GetRender(result, argc, 0, kCullMode, Answer::Word, "gpu_get_cullmode() - shouldn't take any arguments");
}
void F_GpuGetBlendModeSrc(ZR_BUILTIN_ARGS) {
    GetRender(result, argc, 0, kSrcBlend, Answer::Word,
              "gpu_get_blendmode_src() - shouldn't take any arguments");
}
void F_GpuGetBlendModeDest(ZR_BUILTIN_ARGS) {
    GetRender(result, argc, 0, kDestBlend, Answer::Word,
              "gpu_get_blendmode_dest() - shouldn't take any arguments");
}
void F_GpuGetBlendModeSrcAlpha(ZR_BUILTIN_ARGS) {
    // Equals the colour source factor unless the factors were set separately, since the other
    // blend setters here write both pairs alike.
    GetRender(result, argc, 0, kSrcBlendAlpha, Answer::Word,
              "gpu_get_blendmode_srcalpha() - shouldn't take any arguments");
}
void F_GpuGetBlendModeDestAlpha(ZR_BUILTIN_ARGS) {
    GetRender(result, argc, 0, kDestBlendAlpha, Answer::Word,
              "gpu_get_blendmode_destalpha() - shouldn't take any arguments");
}
void F_GpuGetAlphaTestEnable(ZR_BUILTIN_ARGS) {
    GetRender(result, argc, 0, kAlphaTestEnable, Answer::NonZero,
              "gpu_get_alphatestenable() - shouldn't take any arguments");
}
void F_GpuGetAlphaTestRef(ZR_BUILTIN_ARGS) {
    GetRender(result, argc, 0, kAlphaTestRef, Answer::Word,
              "gpu_get_alphatestref() - shouldn't take any arguments");
}
void F_GpuGetAlphaTestFunc(ZR_BUILTIN_ARGS) {
    GetRender(result, argc, 0, kAlphaTestFunc, Answer::Word,
              "gpu_get_alphatestfunc() - shouldn't take any arguments");
}

void F_GpuGetFog(ZR_BUILTIN_ARGS) {
    // The order matches the arguments of gpu_set_fog. The colour keeps its top byte: a fog colour
    // of 255 set there reads back as 0xFF0000FF, which is 4278190335.
    RB_NumberRow(result, {AnswerOf(GPUState_GetRenderState(kFogEnable), Answer::NonZero),
                          double(GPUState_GetRenderState(kFogColour)),
                          AnswerOf(GPUState_GetRenderState(kFogStart), Answer::Float),
                          AnswerOf(GPUState_GetRenderState(kFogEnd), Answer::Float)});
}

void F_GpuGetBlendMode(ZR_BUILTIN_ARGS) {
    // -1 covers two cases: the count was wrong, or the current factors match no named mode.
    if (Expect(result, -1, argc, 0, "gpu_get_blendmode() - shouldn't take any arguments"))
        RValue_SetReal(&result, BlendModeOfStates());
}

void F_GpuGetBlendModeExt(ZR_BUILTIN_ARGS) {
    // Only the colour pair is reported, even if the alpha factors differ; the sepalpha form gives
    // all four.
    if (Expect(result, -1, argc, 0, "gpu_get_blendmode_ext() - shouldn't take any arguments"))
        RB_NumberRow(result, {double(GPUState_GetRenderState(kSrcBlend)),
                              double(GPUState_GetRenderState(kDestBlend))});
}

void F_GpuGetBlendModeExtSepAlpha(ZR_BUILTIN_ARGS) {
    if (!Expect(result, -1, argc, 0, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments"))
        return;
    RB_NumberRow(result,
                 {double(GPUState_GetRenderState(kSrcBlend)), double(GPUState_GetRenderState(kDestBlend)),
                  double(GPUState_GetRenderState(kSrcBlendAlpha)),
                  double(GPUState_GetRenderState(kDestBlendAlpha))});
}

void F_GpuGetColourWriteEnable(ZR_BUILTIN_ARGS) {
    if (!Expect(result, 0, argc, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
    const uint32_t mask = GPUState_GetRenderState(kColourWriteEnable);
    // Unpacks bits 0 to 3 in the order the setter packed them: a mask of 5 answers 1, 0, 1, 0.
    RB_NumberRow(result, {double(mask & 1), double((mask >> 1) & 1), double((mask >> 2) & 1),
                          double((mask >> 3) & 1)});
}

void F_GpuGetTexFilter(ZR_BUILTIN_ARGS) {
    // Speaks for stage 0 alone, so after an Ext setter has changed another stage this answer does
    // not cover it.
    GetSampler(result, argc, args, false, 0, kMagFilter, Answer::IsOne,
               "gpu_get_texfilter() - shouldn't take any arguments");
}
void F_GpuGetTexFilterExt(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, true, 0, kMagFilter, Answer::IsOne,
               "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index");
}
void F_GpuGetTexRepeat(ZR_BUILTIN_ARGS) {
    // Reads the U direction only, which is enough because the repeat setters give V the same
    // value.
    GetSampler(result, argc, args, false, 0, kAddressU, Answer::IsZero,
               "gpu_get_texrepeat() - shouldn't take any arguments");
}
void F_GpuGetTexRepeatExt(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, true, 0, kAddressU, Answer::IsZero,
               "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index");
}
void F_GpuGetTexMipFilter(ZR_BUILTIN_ARGS) {
    // Here and in the getters below the fallback is -1, whereas the filter and repeat flags fall
    // back to 0.
    GetSampler(result, argc, args, false, -1, kMipFilter, Answer::Word,
               "gpu_get_texmipfilter() - shouldn't take any arguments");
}
void F_GpuGetTexMipFilterExt(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, true, -1, kMipFilter, Answer::Word,
               "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index");
}
void F_GpuGetTexMipBias(ZR_BUILTIN_ARGS) {
    // Bias and the two mip limits are stored as float bits, hence Float; reading them as words
    // would give huge integers.
    GetSampler(result, argc, args, false, -1, kMipBias, Answer::Float,
               "gpu_get_texmipbias() - shouldn't take any parameters");
}
void F_GpuGetTexMipBiasExt(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, true, -1, kMipBias, Answer::Float,
               "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index");
}
void F_GpuGetTexMinMip(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, false, -1, kMinMip, Answer::Float,
               "gpu_get_texminmip() - shouldn't take any parameters");
}
void F_GpuGetTexMinMipExt(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, true, -1, kMinMip, Answer::Float,
               "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index");
}
void F_GpuGetTexMaxMip(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, false, -1, kMaxMip, Answer::Float,
               "gpu_get_texmaxmip() - shouldn't take any parameters");
}
void F_GpuGetTexMaxMipExt(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, true, -1, kMaxMip, Answer::Float,
               "gpu_get_texmaxmip_ext() - should take stage index");
}
void F_GpuGetTexMaxAniso(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, false, -1, kMaxAniso, Answer::Word,
               "gpu_get_texmaxaniso() - shouldn't take any parameters");
}
void F_GpuGetTexMaxAnisoExt(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, true, -1, kMaxAniso, Answer::Word,
               "gpu_get_texmaxaniso_ext() - should take stage index");
}
void F_GpuGetTexMipEnable(ZR_BUILTIN_ARGS) {
    // Answers the stored word itself, not folded to 0 or 1, which mirrors the setter's Read::Int.
    GetSampler(result, argc, args, false, -1, kMipEnable, Answer::Word,
               "gpu_get_texmipenable() - shouldn't take any parameters");
}
void F_GpuGetTexMipEnableExt(ZR_BUILTIN_ARGS) {
    GetSampler(result, argc, args, true, -1, kMipEnable, Answer::Word,
               "gpu_get_texmipenable_ext() - should take stage index");
}

// ---- Setters ---------------------------------------------------------------------

void F_GpuSetBlendEnable(ZR_BUILTIN_ARGS) {
    // Read::Int keeps the given number in the state, unlike the Bool used for depth writes and
    // alpha testing, which stores exactly 0 or 1.
    SetRender(result, argc, args, kBlendEnable, Read::Int,
              "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)");
}
void F_GpuSetZTestEnable(ZR_BUILTIN_ARGS) {
    SetRender(result, argc, args, kZTestEnable, Read::Int,
              "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)");
}
void F_GpuSetZFunc(ZR_BUILTIN_ARGS) {
    SetRender(result, argc, args, kZFunc, Read::Int, "gpu_set_zfunc() - should be passed a single parameter");
}
void F_GpuSetZWriteEnable(ZR_BUILTIN_ARGS) {
    SetRender(result, argc, args, kZWriteEnable, Read::Bool,
              "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)");
}
void F_GpuSetCullMode(ZR_BUILTIN_ARGS) {
    SetRender(result, argc, args, kCullMode, Read::Int,
              "gpu_set_cullmode() - should be passed a single parameter");
}
void F_GpuSetAlphaTestEnable(ZR_BUILTIN_ARGS) {
    SetRender(result, argc, args, kAlphaTestEnable, Read::Bool,
              "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)");
}
void F_GpuSetAlphaTestRef(ZR_BUILTIN_ARGS) {
    SetRender(
        result, argc, args, kAlphaTestRef, Read::Int,
        "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)");
}
void F_GpuSetAlphaTestFunc(ZR_BUILTIN_ARGS) {
    SetRender(result, argc, args, kAlphaTestFunc, Read::Int,
              "gpu_set_alphatestfunc() - should be passed a single parameter");
}

void F_GpuSetFog(ZR_BUILTIN_ARGS) {
    // Set here because ValuesOrArray, unlike Expect, does not touch the result.
    RValue_SetReal(&result, -1);
    const RValue* v =
        ValuesOrArray(argc, args, 4, false,
                      "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, "
                      "start, end))",
                      "gpu_set_fog() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    const uint32_t on = uint32_t(QbGetInt32(v, 0));
    GPUState_SetRenderState(kFogEnable, on);
    // Switching fog off keeps the earlier colour, start and end in the states. All four values
    // must still be passed, since the count was checked above.
    if (on == 0) return;
    // Drops whatever the script had in the top byte and makes the colour opaque: 0x123456 is
    // stored as 0xFF123456.
    GPUState_SetRenderState(kFogColour, (uint32_t(QbGetInt32(v, 1)) & 0xFFFFFFu) | 0xFF000000u);
    GPUState_SetRenderState(kFogStart, ValueOf(v, 2, Read::Float));
    GPUState_SetRenderState(kFogEnd, ValueOf(v, 3, Read::Float));
}

void F_GpuSetBlendMode(ZR_BUILTIN_ARGS) {
    if (!Expect(result, -1, argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
    const GRBlendFactors f = GR_BlendModeFactors(QbGetInt32(args, 0));
    // Alpha gets the same factors and separate blending is turned off, which also undoes an
    // earlier sepalpha call.
    SetBlendFactors(f.src, f.dest, f.src, f.dest, false);
}

void F_GpuSetBlendModeExt(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    const RValue* v =
        ValuesOrArray(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                      "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (v == nullptr) return;
    const uint32_t src = uint32_t(QbGetInt32(v, 0)), dest = uint32_t(QbGetInt32(v, 1));
    SetBlendFactors(src, dest, src, dest, false);
}

void F_GpuSetBlendModeExtSepAlpha(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    const RValue* v = ValuesOrArray(argc, args, 4, false,
                                    "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                                    "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    // Separate blending is switched on even if the alpha pair equals the colour pair; the mode
    // getter can still recognise a named mode then, as it compares factors and not this flag.
    SetBlendFactors(uint32_t(QbGetInt32(v, 0)), uint32_t(QbGetInt32(v, 1)), uint32_t(QbGetInt32(v, 2)),
                    uint32_t(QbGetInt32(v, 3)), true);
}

void F_GpuSetColourWriteEnable(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    const RValue* v =
        ValuesOrArray(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                      "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    uint32_t mask = 0;
    // Any nonzero value sets its bit: (1, 0, 1, 1) gives 1 + 4 + 8 = 13.
    for (int i = 0; i < 4; ++i)
        if (QbGetInt32(v, i) != 0) mask |= 1u << i;
    GPUState_SetRenderState(kColourWriteEnable, mask);
}

void F_GpuSetTexFilter(ZR_BUILTIN_ARGS) {
    // Magnification and minification are set together; there is no separate control for them here.
    SetSampler(result, argc, args, false, kMagFilter, kMinFilter, Read::LinearFlag,
               "gpu_set_texfilter() - should be passed a single parameter");
}
void F_GpuSetTexFilterExt(ZR_BUILTIN_ARGS) {
    SetSampler(result, argc, args, true, kMagFilter, kMinFilter, Read::LinearFlag,
               "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)");
}
void F_GpuSetTexRepeat(ZR_BUILTIN_ARGS) {
    // Both directions change together, with the flag inverted on the way into the state.
    SetSampler(result, argc, args, false, kAddressU, kAddressV, Read::RepeatFlag,
               "gpu_set_texrepeat() - should be passed a single parameter");
}
void F_GpuSetTexRepeatExt(ZR_BUILTIN_ARGS) {
    SetSampler(result, argc, args, true, kAddressU, kAddressV, Read::RepeatFlag,
               "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)");
}
void F_GpuSetTexMipFilter(ZR_BUILTIN_ARGS) {
    // The -1 says there is no second state. The mip setters below pass it too, each changing one
    // state per stage.
    SetSampler(result, argc, args, false, kMipFilter, -1, Read::Int,
               "gpu_set_texmipfilter() - should be passed a single parameter");
}
void F_GpuSetTexMipFilterExt(ZR_BUILTIN_ARGS) {
    SetSampler(result, argc, args, true, kMipFilter, -1, Read::Int,
               "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)");
}
void F_GpuSetTexMipBias(ZR_BUILTIN_ARGS) {
    // Must stay Float to match the getter: a bias of 1 is stored as 0x3F800000, not as 1.
    SetSampler(result, argc, args, false, kMipBias, -1, Read::Float,
               "gpu_set_texmipbias() - should be passed a single parameter");
}
void F_GpuSetTexMipBiasExt(ZR_BUILTIN_ARGS) {
    SetSampler(result, argc, args, true, kMipBias, -1, Read::Float,
               "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)");
}
void F_GpuSetTexMinMip(ZR_BUILTIN_ARGS) {
    SetSampler(result, argc, args, false, kMinMip, -1, Read::Float,
               "gpu_set_texminmip() - should be passed a single parameter");
}
void F_GpuSetTexMinMipExt(ZR_BUILTIN_ARGS) {
    // The stage comes first and the value second; the minimum and maximum are stored without being
    // compared with each other.
    SetSampler(result, argc, args, true, kMinMip, -1, Read::Float,
               "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)");
}
void F_GpuSetTexMaxMip(ZR_BUILTIN_ARGS) {
    SetSampler(result, argc, args, false, kMaxMip, -1, Read::Float,
               "gpu_set_texmaxmip() - should be passed a single parameter");
}
void F_GpuSetTexMaxMipExt(ZR_BUILTIN_ARGS) {
    SetSampler(result, argc, args, true, kMaxMip, -1, Read::Float,
               "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)");
}
void F_GpuSetTexMaxAniso(ZR_BUILTIN_ARGS) {
    SetMaxAniso(result, argc, args, false, "gpu_set_texmaxaniso() - should be passed a single parameter");
}
void F_GpuSetTexMaxAnisoExt(ZR_BUILTIN_ARGS) {
    // The range test in SetMaxAniso comes before the stage test, so a bad value prints its console
    // line even when the stage is also out of range.
    SetMaxAniso(result, argc, args, true,
                "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)");
}
void F_GpuSetTexMipEnable(ZR_BUILTIN_ARGS) {
    SetSampler(result, argc, args, false, kMipEnable, -1, Read::Int,
               "gpu_set_texmipenable() - should be passed a single parameter");
}
void F_GpuSetTexMipEnableExt(ZR_BUILTIN_ARGS) {
    SetSampler(result, argc, args, true, kMipEnable, -1, Read::Int,
               "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)");
}

// ---- The whole state -------------------------------------------------------------

void F_GpuPushState(ZR_BUILTIN_ARGS) {
    GPUState_Push();
}

void F_GpuPopState(ZR_BUILTIN_ARGS) {
    GPUState_Pop();
}

void F_GpuGetState(ZR_BUILTIN_ARGS) {
    // Held until the function returns, so the map is created and filled under one lock.
    DsMutexGuard lock;
    // Starts empty. Nothing here releases the map, so it outlives the call and the script that
    // receives the id has to dispose of it.
    const int32_t id = DsMap_CreateFromPairs(0, nullptr);
    CDS_Map* map = GetDsMap(id);
    for (int32_t i = 0; i < kGpuStateRowCount; ++i) {
        const GpuStateRow& row = kGpuStateRows[i];
        // The same is_float column picks the conversion in ApplyStatePair, which is what lets a
        // saved map be applied again unchanged.
        const Answer how = row.is_float ? Answer::Float : Answer::Word;
        if (row.render) {
            map->AddCValues(row.key, AnswerOf(StateWord(row, 0), how), nullptr);
            continue;
        }
        for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) {
            // Appends the stage number to the row's key, the form ApplyStatePair takes apart. Each
            // sampler row therefore adds one entry for each of the stages.
            const std::string key = row.key + std::to_string(stage);
            map->AddCValues(key.c_str(), AnswerOf(StateWord(row, stage), how), nullptr);
        }
    }
    RValue_SetReal(&result, id);
}

void F_GpuSetState(ZR_BUILTIN_ARGS) {
    if (!Expect(result, -1, argc, 1, "gpu_set_state() - wrong number of arguments - should take ds_map"))
        return;
    DsMutexGuard lock;
    CDS_Map* map = GetDsMap(QbGetInt32(args, 0));
    // The result is still -1 here, as it also is after success; the error report is what marks the
    // failure.
    if (map == nullptr) return Error_ShowWithCallStack("gpu_set_state() - ds_map index is invalid", false);
    // Only states named in the map change, so a partial map works as a patch on the current state.
    // The loop does not alter the map, which keeps stepping by the current key valid.
    for (DsMapEntry* pair = map->FindFirst(); pair != nullptr; pair = map->FindNext(pair->key))
        ApplyStatePair(*pair);
}

} // namespace

// The table is kept in this file because the F_ functions have internal linkage and cannot be
// named from another one.
const BuiltinRow kGpuBuiltinRows[] = {
#include "engine/gfx/builtins/gpu_builtin_table.inc"
};
// Counted from the array itself, so adding a row to the included table needs no change here.
const size_t kGpuBuiltinRowCount = std::size(kGpuBuiltinRows);

// Registers the other graphics groups first and this file's rows last. A new gpu function becomes
// available to scripts only once it has a row in the table.
void Init3DFunctions() {
    InitMatrixFunctions();
    InitLightFunctions();
    InitLegacy3DFunctions();
    Builtins_RegisterRows(kGpuBuiltinRows);
}
