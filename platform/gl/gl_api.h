// The OpenGL 3.3 core entry points, loaded from the current context by
// GlContext (gl_context.h). Only the graphics device layer includes this
// header: nothing above it sees GL types.
#pragma once

#include <GL/glcorearb.h>

#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#endif

namespace gl {
#define ZR_GL_FUNCTION(type, name, exported) extern type name;
#include "platform/gl/gl_function_table.inc"
#undef ZR_GL_FUNCTION
} // namespace gl
