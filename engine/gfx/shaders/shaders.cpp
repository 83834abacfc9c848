/*
 * Turns the records of the SHDR chunk into native shaders and decides which of them the batch
 * draws with. Loading reads each record into a CShader, then prepares it at once; a shader that
 * does not build keeps its place, so the indices after it do not shift. Choosing a shader only
 * notes the wish, and Shader_ApplyPending later flushes the batch, binds the native shader and
 * sends the built-in uniforms. The table owns its records, while the wanted and applied pointers
 * only borrow from it.
 */
#include "engine/gfx/shaders/shaders.h"

#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/device/native_shader.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/lights/lights.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/data/data_image.h"

namespace {

// Owns the records. A record's position equals its index field, which Shader_Get relies on.
std::vector<CShader*> s_shaders;
CShader* s_wanted = nullptr;
CShader* s_applied = nullptr;
// True while the wanted shader differs from the applied one.
bool s_pending = false;

// Top bit of a record's type word: set when an extension block follows the attribute names.
constexpr uint32_t kExtensionFlag = 0x80000000u;

// Compares by subtraction so that offset + n is never formed and cannot wrap. For a chunk at 100
// of length 50, offset 120 leaves 30 bytes: n = 30 fits, n = 31 does not.
bool InChunk(const Chunk& chunk, uint32_t offset, size_t n) {
    return offset >= chunk.offset && offset - chunk.offset <= chunk.length &&
           n <= chunk.length - (offset - chunk.offset);
}

// Reads one record at a file offset inside the chunk.
bool ReadRecord(ChunkReader& r, uint32_t at, CShader* s) {
    const DataImage& image = r.Image();
    const Chunk& chunk = r.Body();
    // The fixed part is eleven words: name, type, eight sources and the attribute count at byte
    // 40. The attribute names start at byte 44.
    if (!InChunk(chunk, at, 11 * 4)) return r.Fail("SHDR: shader record at %u lies outside the chunk", at);
    if (!r.RequiredText(image.U32(at), &s->name, "shader name")) return false;
    const uint32_t type = image.U32(at + 4);
    // 0x80000001 gives type 1 and an extension block.
    s->type = int32_t(type & ~kExtensionFlag);
    for (int i = 0; i < 8; ++i) {
        if (!r.Text(image.U32(at + 8 + 4 * size_t(i)), &s->sources[i], "shader source")) return false;
    }
    const uint32_t count = image.U32(at + 40);
    // The whole name table is checked before the loop, so a huge count is refused before any name
    // offset is read.
    if (!InChunk(chunk, at + 44, size_t(count) * 4))
        return r.Fail("SHDR: the attribute names of shader \"%s\" lie outside the chunk", s->name);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (!r.RequiredText(image.U32(at + 44 + 4 * size_t(i)), &name, "shader attribute")) return false;
        s->attributes.push_back(name);
    }
    if ((type & kExtensionFlag) == 0) return true;
    const uint32_t ext = at + 44 + 4 * count;
    if (!InChunk(chunk, ext, 4))
        return r.Fail("SHDR: the extension block of \"%s\" lies outside the chunk", s->name);
    const uint32_t version = image.U32(ext);
    // Words are offset and size pairs: version 1 has four pairs, version 2 or later has six,
    // version 0 has none.
    const size_t words = version >= 2 ? 12 : version >= 1 ? 8 : 0;
    if (!InChunk(chunk, ext + 4, words * 4))
        return r.Fail("SHDR: the extension block of \"%s\" lies outside the chunk", s->name);
    // A blob that does not lie in the file is left out.
    for (size_t i = 0; i < words / 2; ++i) {
        const uint32_t offset = image.U32(ext + 4 + 8 * i), size = image.U32(ext + 8 + 8 * i);
        // The pointer leads into the image's own data, so the image must outlive the shader.
        const uint8_t* blob = offset != 0 && image.Has(offset, size) ? image.data + offset : nullptr;
        // The first four pairs keep their sizes; the last two go to extensions as bare pointers.
        if (i < 4) {
            s->blobs[i] = blob;
            s->blob_sizes[i] = blob != nullptr ? size : 0;
        } else {
            s->extensions[i - 4] = blob;
        }
    }
    return true;
}

void SetError(CShader* s, const std::string& text, uint8_t kind) {
    s->error = text;
    s->has_error = true;
    s->error_kind = kind;
}

// Count is in floats while the native call takes bytes. A handle of -1 means the shader lacks the
// uniform, and nothing is sent.
void SendFloats(int32_t uniform, const float* values, int32_t count) {
    if (uniform >= 0) NativeShader_SetUniform(uniform, values, count * 4);
}

// Matrices, lights and the lighting flag of the applied shader.
void ApplyBuiltinUniforms(const CShader& s) {
    float matrices[5 * 16];
    for (int32_t slot = 0; slot < 5; ++slot) {
        Matrix4 m;
        GR_GetMatrix(slot, &m);
        std::memcpy(matrices + 16 * slot, m.m, 64);
    }
    SendFloats(s.matrices, matrices, 80);
    const LightTable& t = Light_Table();
    // The packed ambient colour is unpacked from the low byte up: 0xFF0000FF becomes 1, 0, 0, 1.
    const float ambient[4] = {float(t.ambient & 0xFF) / 255.0f, float((t.ambient >> 8) & 0xFF) / 255.0f,
                              float((t.ambient >> 16) & 0xFF) / 255.0f, float(t.ambient >> 24) / 255.0f};
    SendFloats(s.ambient_colour, ambient, 4);
    SendFloats(s.lights_direction, &t.direction[0][0], 32);
    float colours[kLightCount][4];
    // Each colour is scaled by its light's enabled value, so a light with 0 there is sent as black
    // and keeps its slot.
    for (int32_t i = 0; i < kLightCount; ++i)
        for (int c = 0; c < 4; ++c)
            colours[i][c] = t.colour[i][c] * t.enabled[i];
    SendFloats(s.lights_colour, &colours[0][0], 32);
    SendFloats(s.lights_posrange, &t.position[0][0], 32);
    const int32_t lighting = t.lighting ? 1 : 0;
    if (s.lighting_enabled >= 0) NativeShader_SetUniform(s.lighting_enabled, &lighting, 4);
}

} // namespace

bool Shader_LoadChunk(const DataImage& image, const Chunk& chunk, std::string* error) {
    Shader_FreeAll();
    ChunkReader r(image, chunk, error);
    uint32_t count = 0;
    if (!r.Word(0, &count, "shader count") || !r.Table(4, count, 4, "shader table")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = image.U32(r.At(4 + 4 * size_t(i)));
        // An empty entry takes no index: table offsets A, 0, B give A index 0 and B index 1.
        if (at == 0) continue;
        auto* shader = new CShader;
        if (!ReadRecord(r, at, shader)) {
            // The record is not in the table yet, so Shader_FreeAll would not delete it.
            delete shader;
            Shader_FreeAll();
            return false;
        }
        shader->index = int32_t(s_shaders.size());
        s_shaders.push_back(shader);
        // A failed build does not fail the load. Shader_Prepare gives no error text when both
        // sources are missing, so a general one is set here and has_error holds for every shader
        // that failed.
        if (!Shader_Prepare(shader) && !shader->has_error) {
            g_DebugConsole->Output(
                "Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                shader->name);
            SetError(shader, "Invalid shader", 0);
        }
    }
    return true;
}

bool Shader_Prepare(CShader* s) {
    const char* vertex = s->sources[6];
    const char* fragment = s->sources[7];
    s->native = -1;
    if (vertex != nullptr && fragment != nullptr) {
        std::string log;
        const int32_t native = NativeShader_Create(vertex, fragment, s->attributes, s->type == 1, &log);
        if (native < 0) {
            // A result of -1 is filed as a vertex error, any other negative result as a fragment
            // error.
            SetError(s, log, native == -1 ? 0 : 1);
            return false;
        }
        s->native = native;
        s->base_texture = NativeShader_FindSampler(native, "zr_BaseTexture");
        s->matrices = NativeShader_FindUniform(native, "zr_Matrices");
        s->lights_direction = NativeShader_FindUniform(native, "zr_Lights_Direction");
        s->lights_posrange = NativeShader_FindUniform(native, "zr_Lights_PosRange");
        s->lights_colour = NativeShader_FindUniform(native, "zr_Lights_Colour");
        s->ambient_colour = NativeShader_FindUniform(native, "zr_AmbientColour");
        s->lighting_enabled = NativeShader_FindUniform(native, "zr_LightingEnabled");
        return true;
    }
    // At most one source is present here, and it is the error text itself, not code to compile.
    if (vertex != nullptr) SetError(s, vertex, 0);
    if (fragment != nullptr) SetError(s, fragment, 1);
    return false;
}

void Shader_FreeAll() {
    // Queued vertices still need the applied shader, so they are drawn before it is deleted.
    if (s_applied != nullptr) GR_Batch_Flush();
    for (CShader* s : s_shaders)
        delete s;
    s_shaders.clear();
    s_wanted = s_applied = nullptr;
    s_pending = false;
    NativeShader_FreeAll();
}

// Case-sensitive search in index order; with duplicate names the lowest index wins.
int32_t Shader_Find(const char* name) {
    if (name == nullptr) return -1;
    for (const CShader* s : s_shaders) {
        if (std::strcmp(s->name, name) == 0) return s->index;
    }
    return -1;
}

CShader* Shader_Get(int32_t index) {
    return index >= 0 && index < int32_t(s_shaders.size()) ? s_shaders[size_t(index)] : nullptr;
}

bool Shader_Exists(int32_t index) {
    return Shader_Get(index) != nullptr;
}

int32_t Shader_Count() {
    return int32_t(s_shaders.size());
}

void Shader_SetWanted(CShader* shader) {
    if (shader == s_wanted) return;
    s_wanted = shader;
    // Going back to the applied shader cancels the change: with A applied, wanting B sets this and
    // wanting A again clears it.
    s_pending = s_applied != shader;
}

CShader* Shader_Wanted() {
    return s_wanted;
}

CShader* Shader_Applied() {
    return s_applied;
}

bool Shader_Pending() {
    return s_pending;
}

void Shader_ApplyPending() {
    // Vertices already queued belong to the old shader and must be drawn before the switch.
    GR_Batch_Flush();
    s_pending = false;
    s_applied = s_wanted;
    CShader* s = s_applied;
    if (s != nullptr && s->has_error) Shader_ReportError(s);
    if (s == nullptr) return NativeShader_SetCurrent(kNativeShaderNone, 0);
    if (s->native < 0) return NativeShader_SetCurrent(kNativeShaderUnusable, 0);
    // A shader without the base texture sampler falls back to 0 for it.
    NativeShader_SetCurrent(s->native, s->base_texture >= 0 ? s->base_texture : 0);
    // Uniform calls name no shader, so this comes after the native shader is made current.
    ApplyBuiltinUniforms(*s);
}

void Shader_ReportError(CShader* s) {
    if (s == nullptr || !s->has_error) return;
    // The error context is global and is put back afterwards, so a report made in the middle of
    // another event leaves that event's context intact.
    const int32_t type = g_EventType;
    const std::string name = g_ShaderName;
    const bool fragment = g_ShaderIsFragment;
    g_EventType = kEventTypeShader;
    g_ShaderName = s->name;
    g_ShaderIsFragment = s->error_kind == 1;
    Error_ShowWithCallStack(s->error.c_str(), false);
    g_EventType = type;
    g_ShaderName = name;
    g_ShaderIsFragment = fragment;
}

int32_t Shader_TextureOfValue(int64_t value) {
    if (value == -1) return -1;
    // The range test comes before narrowing: 4294967299 would otherwise be cut to 3 and name the
    // wrong texture. Real texture ids win over handles of the same value.
    if (value >= INT32_MIN && value <= INT32_MAX && GR_Texture_Exists(int32_t(value))) return int32_t(value);
    // With 10 slots and slot 3 free, 3 gives -1, while 12 goes on to the handle lookup.
    if (value >= 0 && value < GR_Texture_Count()) return -1;
    const TPageEntry* entry = TPage_FromHandle(value);
    if (entry == nullptr || !GR_Texture_Exists(entry->texture)) return -2;
    return entry->texture;
}
