// Native shaders: the OpenGL programs behind the game's script shaders,
// built from GLSL 330 vertex and fragment sources (a source without a
// "#version" line gets "#version 330 core"). Reflection of the linked
// program gives three tables:
// - uniforms (outside uniform blocks), each with a CPU copy laid out in
//   16-byte registers: a scalar or vector takes one register per array
//   element, a square matrix one per column. The setters pack into that
//   layout and the copy reaches the program before the next draw with it;
// - samplers, each given the texture stage of its place in the table;
// - vertex inputs, whose names give usage and semantic index: an optional
//   "in_" prefix, then a semantic name compared without regard to case
//   (POSITION, COLOR, NORMAL, TEXCOORD, BLENDWEIGHT, BLENDINDICES, PSIZE,
//   TANGENT, BINORMAL, TESSFACTOR, POSITIONT, FOG; any other name counts as
//   TEXCOORD), then digits for the index (none: 0).
// Each input is fed by the first element of the vertex format with its usage
// and semantic index; a format that lacks one of them cannot be drawn with
// the shader (reported once per format). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VertexFormat;

// The batch's shader: none (the built-in programs), or an applied script
// shader that has no program, whose draws are dropped.
constexpr int32_t kNativeShaderNone = -1;
constexpr int32_t kNativeShaderUnusable = -2;

// Builds a program; its index, or -1 when the vertex stage does not compile,
// -2 when the fragment stage does not compile or the program does not link
// (the compiler's or linker's log in `log`). Attribute i of `attributes` is
// bound to input location i. `transpose_matrices`: 4 x 4 float matrices are
// stored transposed by the setters.
int32_t NativeShader_Create(const char* vertex_source, const char* fragment_source,
                            const std::vector<std::string>& attributes, bool transpose_matrices,
                            std::string* log);
// Deletes every program and empties the table (device release).
void NativeShader_FreeAll();
int32_t NativeShader_Count();

// Index of the first uniform named `name` or "_" + name, -1 when none (also
// for an index that is no native shader).
int32_t NativeShader_FindUniform(int32_t shader, const char* name);
// Stage of the first sampler named `name` or "sampler__" + name, -1 when none.
int32_t NativeShader_FindSampler(int32_t shader, const char* name);
int32_t NativeShader_UniformCount(int32_t shader);
int32_t NativeShader_SamplerCount(int32_t shader);
const char* NativeShader_SamplerName(int32_t shader, int32_t sampler);

// The shader the batch draws with, and the stage its base texture goes to.
void NativeShader_SetCurrent(int32_t shader, int32_t base_stage);
int32_t NativeShader_Current();
int32_t NativeShader_BaseStage();

// Writes `bytes` bytes of 32-bit values (or 64-byte matrices) to a uniform
// of the current shader with the register packing: an array of scalars or
// small vectors takes one element per register ("Trying to set too little
// data for shader uniform %s...\n" / "... too much data ..." on the output
// console and no change when the data does not fit), a 4 x 4 float matrix
// of a transposing shader is stored transposed, anything else is copied as
// far as the uniform holds. False for a negative index, an index past the
// table, or no current shader.
bool NativeShader_SetUniform(int32_t uniform, const void* data, int32_t bytes);
// The uniform's CPU copy (tests and diagnostics); null when there is none.
const std::vector<uint8_t>* NativeShader_UniformData(int32_t shader, int32_t uniform);

// Makes the program current, sends the uniforms changed since it last drew
// and points its inputs at `buffer` laid out as `format`. False when the
// format cannot feed the shader.
bool NativeShader_Bind(int32_t shader, const VertexFormat* format, uint32_t buffer);

// Usage number of a semantic name (compared without regard to case); 4 for
// an unknown name.
int32_t NativeShader_UsageOfSemantic(const std::string& name);
