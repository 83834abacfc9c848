/*
 * Turns a vertex and a fragment source into a linked GLSL program, or into the number of the stage
 * that failed and its log. Each stage is compiled first, and the link runs only when both succeed.
 * GL objects made on the way are deleted on each failure path, so the caller owns just the program
 * of a successful build.
 */
#include "engine/gfx/device/gl_program.h"

#include <algorithm>

#include "platform/gl/gl_api.h"

namespace {

GLuint Compile(GLenum kind, const std::string& source, std::string* log) {
    const char* text = source.c_str();
    GLuint shader = gl::CreateShader(kind);
    gl::ShaderSource(shader, 1, &text, nullptr);
    gl::CompileShader(shader);
    GLint ok = 0;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    gl::GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // Room for at least one character keeps the buffer valid when the driver reports no log; the
    // length includes the terminator, which the copy through c_str() drops.
    std::string text_log(size_t(std::max(length, 1)), '\0');
    gl::GetShaderInfoLog(shader, GLsizei(text_log.size()), nullptr, text_log.data());
    *log = text_log.c_str();
    gl::DeleteShader(shader);
    return 0;
}

} // namespace

GlProgramBuild GlProgram_Build(const std::string& vertex, const std::string& fragment,
                               const std::vector<std::pair<uint32_t, std::string>>& attributes,
                               const char* fragment_output) {
    GlProgramBuild result;
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, &result.log);
    if (vs == 0) {
        result.failed_stage = 0;
        return result;
    }
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, &result.log);
    if (fs == 0) {
        gl::DeleteShader(vs);
        result.failed_stage = 1;
        return result;
    }
    const GLuint program = gl::CreateProgram();
    gl::AttachShader(program, vs);
    gl::AttachShader(program, fs);
    // Locations bound here take effect only at the next link, so this must come before
    // LinkProgram.
    for (const auto& [location, name] : attributes)
        gl::BindAttribLocation(program, location, name.c_str());
    if (fragment_output != nullptr) gl::BindFragDataLocation(program, 0, fragment_output);
    gl::LinkProgram(program);
    // GL keeps an attached shader alive until its program goes, so the shaders can be given up
    // here whether or not the link succeeded.
    gl::DeleteShader(vs);
    gl::DeleteShader(fs);
    GLint ok = 0;
    gl::GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        gl::GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string text(size_t(std::max(length, 1)), '\0');
        gl::GetProgramInfoLog(program, GLsizei(text.size()), nullptr, text.data());
        result.log = text.c_str();
        result.failed_stage = 2;
        gl::DeleteProgram(program);
        return result;
    }
    result.program = program;
    return result;
}
