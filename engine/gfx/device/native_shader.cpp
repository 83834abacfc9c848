/*
 * Turns GLSL vertex and fragment sources into linked programs, and for drawing feeds each one its
 * uniforms and vertex inputs. Creation builds the program and reflects it into uniform, sampler
 * and input tables, and the index it returns selects the shader in later calls. Setting a uniform
 * writes a CPU copy in the current shader and marks it dirty; binding a shader later uploads the
 * dirty copies, then matches the inputs to the vertex format. The current shader must therefore be
 * chosen before uniforms are set, while binding takes its shader as an argument. The shader table,
 * current index, base stage and one vertex array object are shared file state, reset together when
 * everything is freed.
 */
#include "engine/gfx/device/native_shader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/core/system/console.h"
#include "engine/gfx/device/gl_program.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_format.h"
#include "platform/gl/gl_api.h"

namespace {

// Inputs at location 16 or above are left out of reflection, and binding switches off exactly this
// many attribute slots, so the two uses must agree.
constexpr GLuint kMaxInputs = 16;

// The CPU copy keeps 16 bytes for each register, while GL is given tightly packed components;
// Upload converts between the two.
struct Uniform {
    // For an array this is the name without its "[0]" suffix.
    std::string name;
    GLint location = -1;
    GLenum type = 0;
    // Set for bool types as well, which go up through the integer calls.
    bool integer = false;
    bool matrix = false;
    int32_t columns = 1;  // components in each register
    int32_t rows = 1;     // registers per element
    int32_t elements = 0; // array length; 0 when not an array
    // The last register counts just its used components, so this can be smaller than data: a
    // vec3[2] has size 28 but 32 bytes of data.
    int32_t size = 0;     // bytes of the register layout
    std::vector<uint8_t> data;
    // Starts false, so an initial value written in the GLSL source stays in force until the first
    // set.
    bool dirty = false;
};

struct Sampler {
    std::string name;
    int32_t stage = 0;
};

struct Input {
    GLuint location = 0;
    int32_t usage = 0;
    int32_t semantic_index = 0;
};

// The match between one shader's inputs and one vertex format, cached by format id. A failed match
// is cached too, which keeps its console message from repeating at each draw.
struct Layout {
    int32_t format = 0;
    bool usable = false;
    std::vector<std::pair<GLuint, VertexFormatElement>> attributes;
    int32_t stride = 0;
};

// Owned by s_shaders through a raw pointer and deleted in NativeShader_FreeAll.
struct NativeShader {
    GLuint program = 0;
    bool transpose = false;
    std::vector<Uniform> uniforms;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::vector<Layout> layouts;
    // Index into layouts of the one used last, or -1 before the first bind. An index stays valid
    // when the vector grows, where a pointer would not.
    int32_t last_layout = -1;
};

// The position here is the handle callers hold. Entries are not removed singly, so a handle keeps
// its meaning until NativeShader_FreeAll.
std::vector<NativeShader*> s_shaders;
int32_t s_current = kNativeShaderNone;
int32_t s_baseStage = 0;
GLuint s_vertexArray = 0;

// The negative constants kNativeShaderNone and kNativeShaderUnusable give null here, so callers
// need one null check for them and for indices past the end.
NativeShader* Get(int32_t index) {
    return index >= 0 && index < int32_t(s_shaders.size()) ? s_shaders[size_t(index)] : nullptr;
}

// The source as compiled: a "#version" line first when it has none.
std::string WithVersion(const char* text) {
    // A null source becomes an empty string. The version line has to come first because GLSL
    // allows nothing but comments and white space before it.
    std::string source = text != nullptr ? text : "";
    if (source.find("#version") == std::string::npos) source = "#version 330 core\n" + source;
    return source;
}

// Components per register, registers per element and the integer flag of a
// value type; false for samplers and types the setters do not feed.
bool ValueShape(GLenum type, Uniform* u) {
    // Scalars and vectors leave rows at its default of 1, and float types leave integer false, so
    // the Uniform passed in must be freshly constructed.
    switch (type) {
    case GL_FLOAT:
        u->columns = 1;
        return true;
    case GL_FLOAT_VEC2:
        u->columns = 2;
        return true;
    case GL_FLOAT_VEC3:
        u->columns = 3;
        return true;
    case GL_FLOAT_VEC4:
        u->columns = 4;
        return true;
    case GL_INT:
    case GL_BOOL:
        u->columns = 1, u->integer = true;
        return true;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        u->columns = 2, u->integer = true;
        return true;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        u->columns = 3, u->integer = true;
        return true;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        u->columns = 4, u->integer = true;
        return true;
    case GL_FLOAT_MAT2:
        u->columns = u->rows = 2, u->matrix = true;
        return true;
    case GL_FLOAT_MAT3:
        u->columns = u->rows = 3, u->matrix = true;
        return true;
    case GL_FLOAT_MAT4:
        u->columns = u->rows = 4, u->matrix = true;
        return true;
    default:
        return false;
    }
}

bool IsSampler(GLenum type) {
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return true;
    default:
        return false;
    }
}

// Fills the tables of a freshly linked program. It makes the program current while it works and
// leaves none current, so a caller cannot count on an earlier program still being bound.
void Reflect(NativeShader* s) {
    GLint count = 0;
    gl::GetProgramiv(s->program, GL_ACTIVE_UNIFORMS, &count);
    // glUniform1i acts on the current program, so this has to come before the sampler stages are
    // assigned below.
    gl::UseProgram(s->program);
    for (GLuint i = 0; i < GLuint(count); ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        gl::GetActiveUniform(s->program, i, sizeof name, nullptr, &size, &type, name);
        GLint block = -1;
        gl::GetActiveUniformsiv(s->program, 1, &i, GL_UNIFORM_BLOCK_INDEX, &block);
        // Members of uniform blocks have no location and are fed from buffers, not by the
        // glUniform calls in Upload. GL reports -1 for uniforms outside any block.
        if (block != -1) continue;
        std::string text = name;
        // GL reports an array under the name of its first element. The location is still looked up
        // with the full name; the shortened one is what callers search for.
        const bool array = text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0;
        if (array) text.resize(text.size() - 3);
        const GLint location = gl::GetUniformLocation(s->program, name);
        if (IsSampler(type)) {
            // Stages follow table order from 0 to 7; samplers past the eighth share stage 7.
            const int32_t stage = std::min<int32_t>(int32_t(s->samplers.size()), kSamplerStageCount - 1);
            s->samplers.push_back(Sampler{text, stage});
            gl::Uniform1i(location, stage);
            continue;
        }
        Uniform u;
        if (!ValueShape(type, &u)) continue;
        u.name = text;
        u.location = location;
        u.type = type;
        u.elements = array ? size : 0;
        // A float[4] has 4 registers and size 3 * 16 + 4 = 52; a single mat3 has 3 registers and
        // size 2 * 16 + 12 = 44.
        const int32_t registers = std::max(1, u.elements) * u.rows;
        u.size = (registers - 1) * 16 + u.columns * 4;
        u.data.assign(size_t(registers) * 16, 0);
        s->uniforms.push_back(std::move(u));
    }
    gl::UseProgram(0);

    gl::GetProgramiv(s->program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLuint i = 0; i < GLuint(count); ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        gl::GetActiveAttrib(s->program, i, sizeof name, nullptr, &size, &type, name);
        const GLint location = gl::GetAttribLocation(s->program, name);
        // Built-in inputs such as gl_VertexID can be listed as active but have location -1, and no
        // vertex buffer feeds them.
        if (location < 0 || GLuint(location) >= kMaxInputs) continue;
        std::string text = name;
        if (text.size() > 3 && (text.compare(0, 3, "in_") == 0)) text.erase(0, 3);
        size_t digits = text.size();
        // Splits trailing digits off the name: "in_TEXCOORD1" becomes "TEXCOORD" with index 1, and
        // "in_POSITION" becomes "POSITION" with index 0.
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])))
            --digits;
        const int32_t index = digits < text.size() ? std::atoi(text.c_str() + digits) : 0;
        text.resize(digits);
        s->inputs.push_back(Input{GLuint(location), NativeShader_UsageOfSemantic(text), index});
    }
    std::sort(s->inputs.begin(), s->inputs.end(),
              [](const Input& a, const Input& b) { return a.location < b.location; });
}

// Sends the whole uniform, all array elements included, to the current program, so that program
// must be the one the uniform belongs to.
void Upload(const Uniform& u) {
    const int32_t count = std::max(1, u.elements);
    std::vector<uint8_t> packed(size_t(count * u.rows * u.columns) * 4);
    uint8_t* out = packed.data();
    // Drops the padding at the end of each register. A mat3 shrinks from 3 registers of 16 bytes
    // to 36 contiguous bytes, the form glUniformMatrix3fv reads.
    for (int32_t r = 0; r < count * u.rows; ++r, out += u.columns * 4)
        std::memcpy(out, u.data.data() + size_t(r) * 16, size_t(u.columns) * 4);
    const auto* f = reinterpret_cast<const GLfloat*>(packed.data());
    const auto* i = reinterpret_cast<const GLint*>(packed.data());
    // Each register is one column, which is GL's own order, hence GL_FALSE. Any transposing was
    // already done when the value was stored.
    if (u.matrix) {
        if (u.columns == 2) gl::UniformMatrix2fv(u.location, count, GL_FALSE, f);
        if (u.columns == 3) gl::UniformMatrix3fv(u.location, count, GL_FALSE, f);
        if (u.columns == 4) gl::UniformMatrix4fv(u.location, count, GL_FALSE, f);
        return;
    }
    // The sign separates the integer calls from the float ones: a vec3 gives 3, an ivec3 or bvec3
    // gives -3.
    switch (u.columns * (u.integer ? -1 : 1)) {
    case 1:
        gl::Uniform1fv(u.location, count, f);
        break;
    case 2:
        gl::Uniform2fv(u.location, count, f);
        break;
    case 3:
        gl::Uniform3fv(u.location, count, f);
        break;
    case 4:
        gl::Uniform4fv(u.location, count, f);
        break;
    case -1:
        gl::Uniform1iv(u.location, count, i);
        break;
    case -2:
        gl::Uniform2iv(u.location, count, i);
        break;
    case -3:
        gl::Uniform3iv(u.location, count, i);
        break;
    case -4:
        gl::Uniform4iv(u.location, count, i);
        break;
    default:
        break;
    }
}

// Pairs each input with the first format element of equal usage and semantic index. One unmatched
// input makes the layout unusable, and so does having no matches at all; the message is printed
// just when some inputs matched and others did not.
Layout MakeLayout(const NativeShader& s, const VertexFormat& format) {
    Layout layout;
    layout.format = format.id;
    layout.stride = format.byte_size;
    bool missing = false;
    for (const Input& input : s.inputs) {
        const auto found =
            std::find_if(format.elements.begin(), format.elements.end(), [&](const VertexFormatElement& e) {
                return e.usage == input.usage && e.semantic_index == input.semantic_index;
            });
        if (found == format.elements.end()) {
            missing = true;
            continue;
        }
        layout.attributes.emplace_back(input.location, *found);
    }
    layout.usable = !layout.attributes.empty() && !missing;
    if (!layout.attributes.empty() && missing)
        g_DebugConsole->Output(
            "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
    return layout;
}

} // namespace

int32_t NativeShader_Create(const char* vertex_source, const char* fragment_source,
                            const std::vector<std::string>& attributes, bool transpose_matrices,
                            std::string* log) {
    // `log` must not be null; it is emptied first, so text in it after the call belongs to this
    // build.
    log->clear();
    if (!GpuDevice_Exists()) {
        *log = "no graphics device";
        return -1;
    }
    std::vector<std::pair<uint32_t, std::string>> locations;
    // The position in the list becomes the input location, so entries past the sixteenth are not
    // bound.
    for (size_t i = 0; i < attributes.size() && i < kMaxInputs; ++i)
        locations.emplace_back(uint32_t(i), attributes[i]);
    GlProgramBuild built =
        GlProgram_Build(WithVersion(vertex_source), WithVersion(fragment_source), locations);
    if (built.program == 0) {
        *log = std::move(built.log);
        // A missing device and a failed vertex stage both give -1; `log` tells them apart.
        return built.failed_stage == 0 ? -1 : -2;
    }
    const GLuint program = built.program;
    auto* shader = new NativeShader;
    shader->program = program;
    shader->transpose = transpose_matrices;
    Reflect(shader);
    ZR_GL_CHECK("native shader");
    s_shaders.push_back(shader);
    return int32_t(s_shaders.size()) - 1;
}

// Indices handed out earlier and pointers from NativeShader_SamplerName or
// NativeShader_UniformData are invalid afterwards. Without a device the GL deletions are skipped,
// but the CPU records are still freed.
void NativeShader_FreeAll() {
    for (NativeShader* s : s_shaders) {
        if (GpuDevice_Exists()) gl::DeleteProgram(s->program);
        delete s;
    }
    s_shaders.clear();
    if (s_vertexArray != 0 && GpuDevice_Exists()) gl::DeleteVertexArrays(1, &s_vertexArray);
    s_vertexArray = 0;
    s_current = kNativeShaderNone;
    s_baseStage = 0;
}

int32_t NativeShader_Count() {
    return int32_t(s_shaders.size());
}

int32_t NativeShader_FindUniform(int32_t shader, const char* name) {
    const NativeShader* s = Get(shader);
    if (s == nullptr || name == nullptr) return -1;
    for (size_t i = 0; i < s->uniforms.size(); ++i) {
        const std::string& n = s->uniforms[i].name;
        // Both spellings are tested on each entry, so table order decides: a "_tint" listed before
        // "tint" is the one found for "tint".
        if (n == name || (n.size() > 1 && n[0] == '_' && n.compare(1, std::string::npos, name) == 0))
            return int32_t(i);
    }
    return -1;
}

int32_t NativeShader_FindSampler(int32_t shader, const char* name) {
    const NativeShader* s = Get(shader);
    if (s == nullptr || name == nullptr) return -1;
    for (const Sampler& sampler : s->samplers) {
        // The result is a texture stage, not an index that NativeShader_SamplerName accepts.
        if (sampler.name == name || sampler.name == std::string("sampler__") + name) return sampler.stage;
    }
    return -1;
}

int32_t NativeShader_UniformCount(int32_t shader) {
    const NativeShader* s = Get(shader);
    return s != nullptr ? int32_t(s->uniforms.size()) : 0;
}

int32_t NativeShader_SamplerCount(int32_t shader) {
    const NativeShader* s = Get(shader);
    return s != nullptr ? int32_t(s->samplers.size()) : 0;
}

const char* NativeShader_SamplerName(int32_t shader, int32_t sampler) {
    const NativeShader* s = Get(shader);
    if (s == nullptr || sampler < 0 || sampler >= int32_t(s->samplers.size())) return nullptr;
    return s->samplers[size_t(sampler)].name.c_str();
}

void NativeShader_SetCurrent(int32_t shader, int32_t base_stage) {
    // Stored unchecked so that the negative constants survive; Get filters them when a uniform is
    // set.
    s_current = shader;
    s_baseStage = base_stage >= 0 && base_stage < kSamplerStageCount ? base_stage : 0;
}

int32_t NativeShader_Current() {
    return s_current;
}

int32_t NativeShader_BaseStage() {
    return s_baseStage;
}

bool NativeShader_SetUniform(int32_t uniform, const void* data, int32_t bytes) {
    NativeShader* s = Get(s_current);
    if (s == nullptr || uniform < 0 || uniform >= int32_t(s->uniforms.size()) || bytes < 0) return false;
    Uniform& u = s->uniforms[size_t(uniform)];
    const auto* in = static_cast<const uint8_t*>(data);
    // Arrays whose elements are narrower than a register: the caller's data is tightly packed and
    // has to be spread out to 16-byte steps. A vec4 array already has that spacing and is handled
    // below.
    if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
        const int32_t element = u.columns * 4;
        const int32_t n = bytes / element;
        if (n < 1) {
            g_OutputConsole->Output("Trying to set too little data for shader uniform %s...\n",
                                    u.name.c_str());
            // True means the uniform exists, not that it was written; the copy and its dirty flag
            // are unchanged here.
            return true;
        }
        // Compares the end of the last whole element with the size. For a float[4] of size 52, 16
        // bytes give n = 4 and 4 * 16 - 16 + 4 = 52, which fits; 20 bytes give 68 and are refused.
        if (n * 16 - 16 + element > u.size) {
            g_OutputConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return true;
        }
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(u.data.data() + 16 * i, in + element * i, size_t(element));
        // Bytes left after the last whole element go into the next register. 16 bytes for a
        // vec3[2] fill element 0 and then the first component of element 1. When the array is
        // already full the second term is negative and nothing is copied.
        const int32_t rest = std::min(bytes - n * element, u.size - 16 * n);
        if (rest > 0) std::memcpy(u.data.data() + 16 * n, in + n * element, size_t(rest));
    } else if (s->transpose && u.matrix && u.columns == 4 && u.rows == 4) {
        // Whole matrices alone are taken, at most as many as the uniform holds; a trailing part of
        // one is ignored.
        const int32_t count = std::min(bytes / 64, (u.size + 63) / 64);
        for (int32_t m = 0; m < count; ++m) {
            float given[16], stored[16];
            std::memcpy(given, in + 64 * m, 64);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    stored[c * 4 + r] = given[r * 4 + c];
            std::memcpy(u.data.data() + 64 * m, stored, 64);
        }
    } else {
        // Copied as it stands, so a mat2 or mat3 source must already have its columns 16 bytes
        // apart.
        std::memcpy(u.data.data(), in, size_t(std::min(bytes, u.size)));
    }
    u.dirty = true;
    return true;
}

const std::vector<uint8_t>* NativeShader_UniformData(int32_t shader, int32_t uniform) {
    const NativeShader* s = Get(shader);
    if (s == nullptr || uniform < 0 || uniform >= int32_t(s->uniforms.size())) return nullptr;
    return &s->uniforms[size_t(uniform)].data;
}

bool NativeShader_Bind(int32_t shader, const VertexFormat* format, uint32_t buffer) {
    NativeShader* s = Get(shader);
    if (s == nullptr || format == nullptr) return false;
    // Has to precede the uploads, which act on the current program. A false result further down
    // still leaves this program current and its uniforms sent.
    gl::UseProgram(s->program);
    for (Uniform& u : s->uniforms) {
        if (!u.dirty) continue;
        Upload(u);
        u.dirty = false;
    }
    Layout* layout = nullptr;
    // Consecutive draws usually keep the same format, so the last layout is tried before the list
    // is searched.
    if (s->last_layout >= 0 && s->layouts[size_t(s->last_layout)].format == format->id) {
        layout = &s->layouts[size_t(s->last_layout)];
    } else {
        for (size_t i = 0; i < s->layouts.size() && layout == nullptr; ++i) {
            if (s->layouts[i].format == format->id) layout = &s->layouts[i], s->last_layout = int32_t(i);
        }
        if (layout == nullptr) {
            s->layouts.push_back(MakeLayout(*s, *format));
            s->last_layout = int32_t(s->layouts.size()) - 1;
            layout = &s->layouts.back();
        }
    }
    if (!layout->usable) return false;
    if (s_vertexArray == 0) gl::GenVertexArrays(1, &s_vertexArray);
    // The attribute pointers set below are recorded in the bound vertex array, and each pointer
    // takes the buffer bound at that moment, so both binds come first.
    gl::BindVertexArray(s_vertexArray);
    gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
    // One vertex array serves all shaders, so slots enabled for an earlier one would otherwise
    // stay on and read through old pointers.
    for (GLuint a = 0; a < kMaxInputs; ++a)
        gl::DisableVertexAttribArray(a);
    for (const auto& [location, element] : layout->attributes)
        VertexFormat_PointAttribute(location, element, layout->stride);
    return true;
}

int32_t NativeShader_UsageOfSemantic(const std::string& name) {
    static const char* const kNames[] = {"POSITION",    "COLOR",        "NORMAL",    "TEXCOORD",
                                         "BLENDWEIGHT", "BLENDINDICES", "PSIZE",     "TANGENT",
                                         "BINORMAL",    "TESSFACTOR",   "POSITIONT", "FOG"};
    for (int32_t i = 0; i < 12; ++i) {
        // Usage numbers start at 1 in the order of the table: POSITION is 1, TEXCOORD is 4 and FOG
        // is 12. Reordering the names would change which vertex elements feed the inputs.
        if (strcasecmp(name.c_str(), kNames[i]) == 0) return i + 1;
    }
    return kUsageTexcoord;
}
