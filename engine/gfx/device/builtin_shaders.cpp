/*
 * Builds the engine's own GLSL programs from two shared sources and sets up the GL state for
 * drawing with one of them. Defines put in front of the sources select lighting, texturing and the
 * pixel-stage switches, and the results are cached by program and switch combination.
 * BuiltinShaders_Create makes the plain builds and the shared vertex array, and must run before
 * BuiltinShaders_Use, which fetches or builds a program, sets its per-draw uniforms and points the
 * attributes at the caller's buffer. BuiltinShaders_Release empties the cache.
 */
#include "engine/gfx/device/builtin_shaders.h"

#include <string>

#include "engine/core/system/console.h"
#include "engine/gfx/device/gl_program.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/device/vertex_format.h"
#include "platform/gl/gl_api.h"

namespace {

// Attribute numbers are the same in every program, so one vertex array and one pointing routine
// serve them all.
enum Attribute { kPosition = 0, kColour = 1, kTexcoord = 2, kNormal = 3 };

// The std140 blocks must match the buffers byte for byte: a Light takes 32 bytes, with range in
// the last 4 of the first 16. The nudge is multiplied by w so that the perspective divide cancels
// it. Lighting works in world space; a point light has full strength up to its range, without
// falloff. Ambient is added after the vertex colour is applied: a sum of 0.5 on colour 0.8 with
// ambient 0.2 gives 0.6, and alpha is untouched. With fogstart 100 and rcpfogrange 0.01, a view
// depth of 150 gives fog factor 0.5.
const char* const kVertexSource = R"(
layout(std140) uniform Matrices { mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat; };
layout(std140) uniform VertexMaterial { int lightingenable; int fogenable; float fogstart; float rcpfogrange; };
#ifdef LIT
struct Light { vec3 posdir; float range; vec4 diffusecol; };
layout(std140) uniform Lights { vec4 ambientcol; Light dirlights[8]; Light pointlights[8]; };
#endif
uniform vec2 pixelnudge; // clip-space shift of points and lines
uniform float guardscale; // clip-space scale for the viewport's guard band
in vec3 in_position;
in vec4 in_colour;
in vec2 in_texcoord;
in vec3 in_normal;
out vec4 v_colour;
out vec3 v_texcoord; // texture coordinates, then the fog factor
void main() {
    vec4 p = vec4(in_position, 1.0);
    gl_Position = worldviewprojmat * p;
    gl_Position.xy = (gl_Position.xy + pixelnudge * gl_Position.w) * guardscale;
    v_colour = in_colour;
#ifdef LIT
    if (lightingenable != 0) {
        vec3 n = normalize(mat3(worldmat) * in_normal);
        vec3 wp = (worldmat * p).xyz;
        vec4 sum = vec4(0.0);
        for (int i = 0; i < 8; ++i) sum += max(0.0, -dot(n, dirlights[i].posdir)) * dirlights[i].diffusecol;
        for (int i = 0; i < 8; ++i) {
            vec3 d = wp - pointlights[i].posdir;
            float dist = length(d);
            if (dist < pointlights[i].range) sum += max(0.0, -dot(n, d / dist)) * pointlights[i].diffusecol;
        }
        v_colour.rgb = min(sum.rgb * in_colour.rgb + ambientcol.rgb, vec3(1.0));
    }
#endif
    v_texcoord.xy = in_texcoord;
    v_texcoord.z = fogenable != 0 ? ((worldviewmat * p).z - fogstart) * rcpfogrange : 0.0;
}
)";

// Order matters: the alpha test sees alpha after texturing, and fog then changes only the colour.
// A pixel whose alpha equals alpharef is discarded. The fog factor is clamped here, after
// interpolation, because the vertex stage passes it on unclamped.
const char* const kFragmentSource = R"(
layout(std140) uniform PixelMaterial { int pfogenable; int alphatestenable; float alpharef; float pad; vec4 fogcol; };
uniform sampler2D simpleTexture;
in vec4 v_colour;
in vec3 v_texcoord;
out vec4 out_colour;
void main() {
    vec4 c = v_colour;
#if defined(TEXTURED) && defined(SHAPE)
    c.a *= texture(simpleTexture, v_texcoord.xy).a;
#elif defined(TEXTURED)
    c *= texture(simpleTexture, v_texcoord.xy);
#endif
#ifdef ALPHA_TEST
    if (alpharef >= c.a) discard;
#endif
#ifdef FOG
    c.rgb = c.rgb + clamp(v_texcoord.z, 0.0, 1.0) * (fogcol.rgb - c.rgb);
#endif
    out_colour = c;
}
)";

struct ProgramVariant {
    const char* vertex_defines;
    const char* fragment_defines;
};
// Indexed by BuiltinProgram, so the rows must keep the enum's order. The second and third rows are
// equal but still yield separate programs.
const ProgramVariant kPrograms[] = {
    {"", ""},
    {"", "#define TEXTURED\n"},
    {"", "#define TEXTURED\n"},
    {"#define LIT\n", "#define TEXTURED\n"},
};

// Each program comes in one build per pixel-stage switch combination
// (kPixelAlphaTest | kPixelFog | kPixelShape), so the common case (none)
// runs no per-pixel test and no discard, which software rasterizers pay for
// dearly.
constexpr int kPixelVariants = 8;

// Zero marks a build that has not been made. The two location tables below share its indices and
// are valid only where this entry is nonzero.
GLuint s_programs[int(BuiltinProgram::kCount)][kPixelVariants] = {};
GLint s_nudge[int(BuiltinProgram::kCount)][kPixelVariants] = {};
GLint s_guardScale[int(BuiltinProgram::kCount)][kPixelVariants] = {};
GLuint s_vertexArray = 0;

// Returns 0 after logging when a stage or the link fails. The version line is put first because
// GLSL requires it before the defines.
GLuint Link(const ProgramVariant& variant, uint32_t pixel_switches) {
    const std::string version = "#version 330 core\n";
    std::string fragment_defines = variant.fragment_defines;
    if (pixel_switches & kPixelAlphaTest) fragment_defines += "#define ALPHA_TEST\n";
    if (pixel_switches & kPixelFog) fragment_defines += "#define FOG\n";
    if (pixel_switches & kPixelShape) fragment_defines += "#define SHAPE\n";
    const GlProgramBuild built = GlProgram_Build(version + variant.vertex_defines + kVertexSource,
                                                 version + fragment_defines + kFragmentSource,
                                                 {{kPosition, "in_position"},
                                                  {kColour, "in_colour"},
                                                  {kTexcoord, "in_texcoord"},
                                                  {kNormal, "in_normal"}},
                                                 "out_colour");
    if (built.program == 0) {
        g_DebugConsole->Output(built.failed_stage == 2 ? "Built-in shader failed to link:\n%s\n"
                                                       : "Built-in shader failed to compile:\n%s\n",
                               built.log.c_str());
        return 0;
    }
    const GLuint program = built.program;
    // Uniform blocks at the bindings the state manager fills.
    static const char* const kBlocks[] = {"Matrices", "VertexMaterial", "Lights", "PixelMaterial"};
    // A block's place in kBlocks is its binding number, so reordering the names breaks the match
    // with the state manager. Programs lacking a block, such as Lights in the unlit ones, are
    // skipped.
    for (GLuint b = 0; b < 4; ++b) {
        const GLuint index = gl::GetUniformBlockIndex(program, kBlocks[b]);
        if (index != GL_INVALID_INDEX) gl::UniformBlockBinding(program, index, b);
    }
    // Uniform1i acts on the current program, hence the brief switch. The sampler keeps texture
    // unit 0 from then on, so it is set just once per build.
    gl::UseProgram(program);
    const GLint sampler = gl::GetUniformLocation(program, "simpleTexture");
    if (sampler >= 0) gl::Uniform1i(sampler, 0);
    gl::UseProgram(0);
    return program;
}

// Builds on first request and caches the result. A failed build leaves 0 in the table, so the next
// request tries again.
bool Make(BuiltinProgram program, uint32_t pixel_switches) {
    GLuint& made = s_programs[int(program)][pixel_switches];
    if (made == 0) {
        made = Link(kPrograms[int(program)], pixel_switches);
        s_nudge[int(program)][pixel_switches] = made != 0 ? gl::GetUniformLocation(made, "pixelnudge") : -1;
        s_guardScale[int(program)][pixel_switches] =
            made != 0 ? gl::GetUniformLocation(made, "guardscale") : -1;
    }
    return made != 0;
}

} // namespace

bool BuiltinShaders_Create() {
    // Frees earlier programs first, so calling this again does not leak them.
    BuiltinShaders_Release();
    // In the loop, Make stands to the left of ok, so one failure does not stop the remaining
    // programs from being built and reported.
    bool ok = true;
    // The plain builds are made now, so a driver that cannot build them is
    // reported at start-up; the others when first drawn with.
    for (int i = 0; i < int(BuiltinProgram::kCount); ++i)
        ok = Make(BuiltinProgram(i), 0) && ok;
    // Core-profile GL needs a bound vertex array before attributes can be set up.
    gl::GenVertexArrays(1, &s_vertexArray);
    ZR_GL_CHECK("built-in shaders");
    return ok;
}

void BuiltinShaders_Release() {
    // Without a device the GL names are only forgotten, not deleted, since there is nothing left
    // to call GL on.
    const bool exists = GpuDevice_Exists();
    for (auto& variants : s_programs) {
        for (GLuint& p : variants) {
            if (exists && p != 0) gl::DeleteProgram(p);
            p = 0;
        }
    }
    if (exists && s_vertexArray != 0) gl::DeleteVertexArrays(1, &s_vertexArray);
    s_vertexArray = 0;
}

bool BuiltinShaders_Use(BuiltinProgram program, uint32_t pixel_switches, const VertexFormat& format,
                        uint32_t buffer, bool points_or_lines) {
    // Keeps the table index within 0..7 by dropping higher bits: 9 becomes 1.
    pixel_switches &= kPixelVariants - 1;
    if (!Make(program, pixel_switches)) return false;
    const GLuint name = s_programs[int(program)][pixel_switches];
    gl::UseProgram(name);
    // Points and lines at whole coordinates lie on pixel corners, where
    // rasterizers break ties their own way; half a pixel up and left they
    // light the pixels the engine's corner convention names.
    float nudge[2] = {0.0f, 0.0f};
    int32_t x, y, w, h;
    GR_D3D_GetViewport(&x, &y, &w, &h);
    // Clip space spans 2 units across the viewport, so 1/w is half a pixel: at width 640 a pixel
    // is 0.003125 and the shift -0.0015625. An empty viewport gets no shift, which avoids dividing
    // by zero.
    if (points_or_lines && w > 0 && h > 0) nudge[0] = -1.0f / float(w), nudge[1] = 1.0f / float(h);
    gl::Uniform2f(s_nudge[int(program)][pixel_switches], nudge[0], nudge[1]);
    const float guard_scale = GpuDevice_UseGuardBand(true);
    gl::Uniform1fv(s_guardScale[int(program)][pixel_switches], 1, &guard_scale);
    gl::BindVertexArray(s_vertexArray);
    // Attribute pointers record the buffer bound when they are set, so this must come before the
    // element loop.
    gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
    // The vertex array is shared between formats; an attribute left enabled by the previous format
    // would go on reading its old buffer.
    for (GLuint a = 0; a < 4; ++a)
        gl::DisableVertexAttribArray(a);
    // An attribute the format lacks reads these constants, so vertices without a colour come out
    // opaque white.
    gl::VertexAttrib4f(kTexcoord, 0.0f, 0.0f, 0.0f, 1.0f);
    gl::VertexAttrib4f(kNormal, 0.0f, 0.0f, 0.0f, 1.0f);
    gl::VertexAttrib4f(kColour, 1.0f, 1.0f, 1.0f, 1.0f);
    // Elements of the first of each usage the programs read; the others
    // keep the attribute defaults above.
    bool has_position = false;
    for (const VertexFormatElement& e : format.elements) {
        // Further elements of the same usage, such as a second texture coordinate, are ignored.
        if (e.semantic_index != 0) continue;
        switch (e.usage) {
        case kUsagePosition:
            VertexFormat_PointAttribute(kPosition, e, format.byte_size), has_position = true;
            break;
        case kUsageColour:
            VertexFormat_PointAttribute(kColour, e, format.byte_size);
            break;
        case kUsageTexcoord:
            VertexFormat_PointAttribute(kTexcoord, e, format.byte_size);
            break;
        case kUsageNormal:
            VertexFormat_PointAttribute(kNormal, e, format.byte_size);
            break;
        default:
            break;
        }
    }
    // On false for a missing position, the program, vertex array and buffer bound above stay
    // bound.
    return has_position;
}
