/*
 * Keeps a CPU copy of the numbered render and sampler states and turns it into OpenGL calls only
 * when a draw asks for it. Setters write the cache and set bits in s_dirty; StateManager_Apply
 * tests those bits, fills the uniform blocks of the built-in shaders and sends the blend,
 * depth-stencil, rasterizer and sampler state. Setting a state several times between two draws
 * thus costs one GL update. GL objects are made on first use, and releasing them keeps the cached
 * values, so the next apply can rebuild them.
 */
#include "engine/gfx/device/state_manager.h"

#include <cfloat>
#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/native_texture.h"
#include "platform/gl/gl_api.h"

// Writing to it marks nothing: kDirtyLights has to be set through StateManager_MarkDirty before a
// change reaches the lights block.
GpuLights g_Lights;

namespace {

// Indexed directly by state number; 36 slots reach the highest number GroupOf accepts, 35. Float
// states (17, 18 and sampler states 5 to 7) are held as their bit patterns.
struct Cache {
    uint32_t render[36];
    uint32_t sampler[8][9];
};

// Uniform block bindings of the built-in shaders.
enum Block { kBlockMatrices, kBlockVertex, kBlockLights, kBlockPixel, kBlockCount };

Cache s_cache;
// One slot, not a stack: a second save overwrites the first, and it is all zeros until the first
// save. Matrices and lights are not part of it.
Cache s_saved;
// kDirtyAllGroups leaves out matrices and lights, so they are added for the first apply to send
// everything.
uint32_t s_dirty = kDirtyAllGroups | kDirtyMatrices | kDirtyLights;
Matrix4 s_world, s_view, s_projection;
GLuint s_blocks[kBlockCount] = {};
GLuint s_samplers[8] = {};

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}
float BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// These values differ from those of StateManager_Reset: here blending is on with source alpha and
// its inverse, the depth test is off and back faces are culled. Slots not assigned stay zero.
void InitialCache(Cache* c) {
    std::memset(c, 0, sizeof *c);
    uint32_t* r = c->render;
    r[6] = 5, r[7] = 6, r[34] = 5, r[35] = 6;
    r[24] = 15;
    r[12] = 1;
    r[1] = 0, r[4] = 0, r[9] = 4;
    r[8] = 2, r[2] = 3;
    r[21] = 1;
    r[5] = 0, r[10] = 0;
    r[13] = 0, r[15] = 0xFFFFFFFF, r[17] = FloatBits(0.0f), r[18] = FloatBits(1.0f);
    r[25] = 0, r[30] = 0, r[31] = 0xFF, r[32] = 0xFF, r[29] = 8, r[26] = r[27] = r[28] = 1;
    for (auto& s : c->sampler) {
        s[0] = s[1] = s[4] = 1;
        s[2] = s[3] = 1;
        s[5] = FloatBits(0.0f), s[6] = FloatBits(FLT_MAX), s[7] = FloatBits(0.0f);
        s[8] = 1;
    }
}

// Must stay below the objects it fills: within one file they are initialised in order of
// definition.
struct CacheInit {
    CacheInit() {
        InitialCache(&s_cache);
        Matrix_Identity(&s_world);
        Matrix_Identity(&s_view);
        Matrix_Identity(&s_projection);
    }
} s_cacheInit;

// Returns 0 for a state without a group. StateManager_SetRenderState relies on that to reject
// numbers before indexing the cache, so a number added here must be below 36.
uint32_t GroupOf(int32_t state) {
    switch (state) {
    case 1:
    case 4:
    case 9:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
        return kDirtyDepthStencil;
    case 2:
    case 8:
        return kDirtyRasterizer;
    case 5:
    case 10:
    case 15:
        return kDirtyPixelConstants;
    case 6:
    case 7:
    case 12:
    case 24:
    case 34:
    case 35:
        return kDirtyBlend;
    // The fog switch is in both the vertex and the pixel block.
    case 13:
        return kDirtyPixelConstants | kDirtyVertexConstants;
    case 17:
    case 18:
    case 21:
        return kDirtyVertexConstants;
    default:
        return 0;
    }
}

// Codes 3, 4, 9 and 10 name a colour factor, or its alpha counterpart when the alpha half of the
// blend is being set. An unlisted code such as 12 gives GL_ZERO.
GLenum BlendFactor(uint32_t v, bool alpha) {
    switch (v) {
    case 1:
        return GL_ZERO;
    case 2:
        return GL_ONE;
    case 3:
        return alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
    case 4:
        return alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR;
    case 5:
        return GL_SRC_ALPHA;
    case 6:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
        return GL_DST_ALPHA;
    case 8:
        return GL_ONE_MINUS_DST_ALPHA;
    case 9:
        return alpha ? GL_DST_ALPHA : GL_DST_COLOR;
    case 10:
        return alpha ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_DST_COLOR;
    case 11:
        return GL_SRC_ALPHA_SATURATE;
    case 14:
        return GL_CONSTANT_COLOR;
    case 15:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ZERO;
    }
}

GLenum Comparison(uint32_t v) {
    static const GLenum kFunctions[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return v <= 8 ? kFunctions[v] : GL_ALWAYS;
}

GLenum StencilOperation(uint32_t v) {
    static const GLenum kOperations[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                         GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return v <= 8 ? kOperations[v] : GL_KEEP;
}

// BufferData replaces the whole storage, so data of earlier draws is not overwritten in place. The
// enum value doubles as the binding index; reordering Block would move the bindings.
void Upload(Block block, const void* data, size_t size) {
    if (s_blocks[block] == 0) gl::GenBuffers(1, &s_blocks[block]);
    gl::BindBuffer(GL_UNIFORM_BUFFER, s_blocks[block]);
    gl::BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(size), data, GL_DYNAMIC_DRAW);
    gl::BindBufferBase(GL_UNIFORM_BUFFER, GLuint(block), s_blocks[block]);
}

void UploadMatrices() {
    float data[48];
    Matrix4 world_view, world_view_projection;
    Matrix_Multiply(&world_view, s_world, s_view);
    Matrix_Multiply(&world_view_projection, world_view, s_projection);
    std::memcpy(data, s_world.m, 64);
    std::memcpy(data + 16, world_view.m, 64);
    std::memcpy(data + 32, world_view_projection.m, 64);
    Upload(kBlockMatrices, data, sizeof data);
}

// Sends the reciprocal of the fog range: start 100 and end 300 give 0.005. An empty or reversed
// range gives 1, which avoids a division by zero.
void UploadVertexConstants() {
    const uint32_t* r = s_cache.render;
    const float start = BitsFloat(r[17]), end = BitsFloat(r[18]);
    struct {
        int32_t lighting, fog;
        float fog_start, rcp_fog_range;
    } block{r[21] != 0, r[13] != 0, start, end - start > 0.0f ? 1.0f / (end - start) : 1.0f};
    Upload(kBlockVertex, &block, sizeof block);
}

// Colour words hold red in the lowest byte: fog colour 0x00FF8040 becomes about (0.25, 0.50, 1.0),
// with alpha fixed at 1. An alpha reference of 128 becomes about 0.502.
void UploadPixelConstants() {
    const uint32_t* r = s_cache.render;
    struct {
        int32_t fog, alpha_test;
        float alpha_ref, pad;
        float fog_colour[4];
    } block{r[13] != 0,
            r[5] != 0,
            float(r[10]) / 255.0f,
            0.0f,
            {float(r[15] & 0xFF) / 255.0f, float((r[15] >> 8) & 0xFF) / 255.0f,
             float((r[15] >> 16) & 0xFF) / 255.0f, 1.0f}};
    Upload(kBlockPixel, &block, sizeof block);
}

// Light i owns slot i in both arrays; it fills the one for its kind and the other keeps the black
// entry, so disabled lights add no colour.
void UploadLights() {
    struct Light {
        float posdir[3];
        float range;
        float colour[4];
    };
    struct {
        float ambient[4];
        Light directional[8];
        Light point[8];
    } block;
    const uint32_t a = g_Lights.ambient;
    block.ambient[0] = float(a & 0xFF) / 255.0f;
    block.ambient[1] = float((a >> 8) & 0xFF) / 255.0f;
    block.ambient[2] = float((a >> 16) & 0xFF) / 255.0f;
    block.ambient[3] = float((a >> 24) & 0xFF) / 255.0f;
    const Light off{{0.0f, 1.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 8; ++i) {
        block.directional[i] = off;
        block.point[i] = off;
        if (!g_Lights.enabled[i]) continue;
        const float* source = g_Lights.kind[i] == 0 ? g_Lights.direction[i] : g_Lights.position[i];
        Light& light = g_Lights.kind[i] == 0 ? block.directional[i] : block.point[i];
        // Any other kind leaves both slots black.
        if (g_Lights.kind[i] != 0 && g_Lights.kind[i] != 1) continue;
        std::memcpy(light.posdir, source, 12);
        light.range = source[3];
        std::memcpy(light.colour, g_Lights.colour[i], 16);
    }
    Upload(kBlockLights, &block, sizeof block);
}

void ApplyBlend() {
    const uint32_t* r = s_cache.render;
    if (r[12] != 0)
        gl::Enable(GL_BLEND);
    else
        gl::Disable(GL_BLEND);
    gl::BlendFuncSeparate(BlendFactor(r[6], false), BlendFactor(r[7], false), BlendFactor(r[34], true),
                          BlendFactor(r[35], true));
    gl::BlendEquation(GL_FUNC_ADD);
    // Bits 0 to 3 enable red, green, blue and alpha, so 15 writes all four channels.
    const uint32_t mask = r[24] & 15;
    gl::ColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

// OpenGL writes no depth while the depth test is disabled, so state 4 only matters with state 1
// on.
void ApplyDepthStencil() {
    const uint32_t* r = s_cache.render;
    if (r[1] != 0)
        gl::Enable(GL_DEPTH_TEST);
    else
        gl::Disable(GL_DEPTH_TEST);
    gl::DepthMask(r[4] != 0 ? GL_TRUE : GL_FALSE);
    gl::DepthFunc(Comparison(r[9]));
    if (r[25] != 0)
        gl::Enable(GL_STENCIL_TEST);
    else
        gl::Disable(GL_STENCIL_TEST);
    gl::StencilFunc(Comparison(r[29]), GLint(r[30]), r[31] & 0xFF);
    gl::StencilOp(StencilOperation(r[26]), StencilOperation(r[27]), StencilOperation(r[28]));
    gl::StencilMask(r[32] & 0xFF);
}

void ApplyRasterizer() {
    const uint32_t* r = s_cache.render;
    gl::PolygonMode(GL_FRONT_AND_BACK, (r[2] == 1 || r[2] == 2) ? GL_LINE : GL_FILL);
    if (r[8] == 1 || r[8] == 2) {
        gl::Enable(GL_CULL_FACE);
        gl::CullFace(r[8] == 1 ? GL_FRONT : GL_BACK);
    } else {
        gl::Disable(GL_CULL_FACE);
    }
}

// A bound sampler object overrides the texture's own parameters, so filtering and wrapping follow
// the stage, whichever texture is on it.
void ApplySampler(int32_t stage) {
    if (s_samplers[stage] == 0) gl::GenSamplers(1, &s_samplers[stage]);
    const GLuint s = s_samplers[stage];
    const uint32_t* v = s_cache.sampler[stage];
    // Mip filter 2 forces linear filtering everywhere and lets state 8 set the anisotropy, at
    // least 1. Otherwise the three filters act apart: min 1 with mip 0 gives
    // GL_LINEAR_MIPMAP_NEAREST.
    const bool anisotropic = v[4] == 2;
    const bool mag = anisotropic || v[0] == 1, min = anisotropic || v[1] == 1, mip = anisotropic || v[4] == 1;
    const GLenum min_filter = min ? (mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                  : (mip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    gl::SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(min_filter));
    gl::SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag ? GL_LINEAR : GL_NEAREST);
    gl::SamplerParameteri(s, GL_TEXTURE_WRAP_S, v[2] == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl::SamplerParameteri(s, GL_TEXTURE_WRAP_T, v[3] == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl::SamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    gl::SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, BitsFloat(v[7]));
    gl::SamplerParameterf(s, GL_TEXTURE_MIN_LOD, BitsFloat(v[5]));
    gl::SamplerParameterf(s, GL_TEXTURE_MAX_LOD, BitsFloat(v[6]));
    gl::SamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, anisotropic ? float(v[8] < 1 ? 1 : v[8]) : 1.0f);
    gl::SamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gl::SamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    gl::BindSampler(GLuint(stage), s);
}

} // namespace

void StateManager_SetRenderState(int32_t state, uint32_t value) {
    const uint32_t group = GroupOf(state);
    if (group == 0) return;
    s_cache.render[state] = value;
    // Depth write belongs to the same group as state 1, so the mark below covers both.
    if (state == 1 && !g_Version2Mode) s_cache.render[4] = value;
    s_dirty |= group;
}

void StateManager_SetSamplerState(int32_t stage, int32_t state, uint32_t value) {
    if (stage < 0 || stage > 7 || state < 0 || state > 8) return;
    s_cache.sampler[stage][state] = value;
    // Without a texture the value is only cached; it reaches the sampler once something else marks
    // the stage.
    if (D3DTexture_GetStage(stage) != nullptr) s_dirty |= kDirtySamplerStage0 << stage;
}

void StateManager_MarkSamplerDirty(int32_t stage) {
    if (stage >= 0 && stage < 8) s_dirty |= kDirtySamplerStage0 << stage;
}

void StateManager_MarkDirty(uint32_t groups) {
    s_dirty |= groups;
}

// Writes the cache directly, so setting state 1 here does not carry over to depth write. States
// not listed keep their current values.
void StateManager_Reset() {
    uint32_t* r = s_cache.render;
    s_dirty |= kDirtyAllGroups;
    r[21] = 1;
    r[12] = 0;
    r[1] = 1;
    r[2] = 3;
    r[6] = r[34] = 2;
    r[7] = r[35] = 1;
    r[8] = 0;
}

void StateManager_SaveState() {
    s_saved = s_cache;
}

// Everything is marked because the cache does not record which values differ from what OpenGL
// holds.
void StateManager_RestoreState() {
    s_cache = s_saved;
    s_dirty |= kDirtyAllGroups;
}

void StateManager_SetMatrices(const Matrix4& world, const Matrix4& view, const Matrix4& projection) {
    s_world = world;
    s_view = view;
    s_projection = projection;
    s_dirty |= kDirtyMatrices;
}

// Without a device it returns with the marks intact, so nothing is lost before start-up.
void StateManager_Apply(bool builtin_shaders) {
    if (s_dirty == 0 || !GpuDevice_Exists()) return;
    if (builtin_shaders) {
        if ((s_dirty & kDirtyMatrices) != 0) UploadMatrices();
        if ((s_dirty & kDirtyVertexConstants) != 0) UploadVertexConstants();
        if ((s_dirty & kDirtyLights) != 0) UploadLights();
        if ((s_dirty & kDirtyPixelConstants) != 0) UploadPixelConstants();
    }
    if ((s_dirty & kDirtyBlend) != 0) ApplyBlend();
    if ((s_dirty & kDirtyDepthStencil) != 0) ApplyDepthStencil();
    if ((s_dirty & kDirtyRasterizer) != 0) ApplyRasterizer();
    for (int32_t stage = 0; stage < 8; ++stage) {
        // A stage without a sampler object gets one even when unmarked, which covers the first
        // apply and the one after a release.
        if ((s_dirty & (kDirtySamplerStage0 << stage)) != 0 || s_samplers[stage] == 0) ApplySampler(stage);
        s_dirty &= ~(kDirtySamplerStage0 << stage);
    }
    // Script shaders do not get the uniform blocks, so those four marks survive until a draw with
    // the built-in shaders uploads them.
    s_dirty &=
        builtin_shaders ? 0u : (kDirtyMatrices | kDirtyPixelConstants | kDirtyVertexConstants | kDirtyLights);
    ZR_GL_CHECK("state apply");
}

// Names are zeroed even when the device is already gone, since zero is what triggers making them
// again.
void StateManager_ReleaseAll() {
    if (GpuDevice_Exists()) {
        for (GLuint& b : s_blocks)
            if (b != 0) gl::DeleteBuffers(1, &b);
        for (GLuint& s : s_samplers)
            if (s != 0) gl::DeleteSamplers(1, &s);
    }
    for (GLuint& b : s_blocks)
        b = 0;
    for (GLuint& s : s_samplers)
        s = 0;
    s_dirty = kDirtyAllGroups | kDirtyMatrices | kDirtyLights | kDirtyVertexConstants | kDirtyPixelConstants;
}

uint32_t StateManager_DirtyMask() {
    return s_dirty;
}

// Gives the cached value, which may not have been sent yet; the batch code picks shader programs
// from it just before applying. Out of range gives 0.
uint32_t StateManager_GetRenderState(int32_t state) {
    return state >= 0 && state < 36 ? s_cache.render[state] : 0;
}
