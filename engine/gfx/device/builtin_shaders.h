// The built-in shader programs (GLSL 330), one per built-in vertex format:
// untextured (16-byte vertices), textured (24), and unlit and lit 3D (36),
// with the vertex layouts that feed them. Every program transforms by the
// matrices block, passes colour and texture coordinates through, computes
// the fog factor, and in its fragment stage multiplies by the texture (not
// the untextured one), discards by the alpha test and mixes in the fog when
// built with those switches. The
// lit program adds 8 directional and 8 point lights to the ambient colour.
#pragma once

#include <cstdint>

struct VertexFormat;

enum class BuiltinProgram { kUntextured, kTextured, kUnlit3D, kLit3D, kCount };

// Pixel-stage switches a program is built with: the alpha test discards
// pixels whose alpha is at most the reference; fog mixes in the fog colour;
// shapes take only the texture's alpha, so a textured program draws the
// texture's shape in the vertex colour (the untextured program ignores it).
constexpr uint32_t kPixelAlphaTest = 1;
constexpr uint32_t kPixelFog = 2;
constexpr uint32_t kPixelShape = 4;

// Compiles and links every program (device start-up); false with the
// compiler's log on the debug console when one fails.
bool BuiltinShaders_Create();
void BuiltinShaders_Release();
// Makes the program built with `pixel_switches` current (building it on
// first use) and points the position, colour, texture
// coordinate and normal elements of `format` (a built-in layout or a user
// format) at `buffer`. Points and lines are moved half a pixel up and left, so
// that a whole coordinate (a pixel corner) lights the pixel below and right
// of it on every rasterizer. False when the program does not exist or the
// format has no position.
bool BuiltinShaders_Use(BuiltinProgram program, uint32_t pixel_switches, const VertexFormat& format,
                        uint32_t buffer, bool points_or_lines);
