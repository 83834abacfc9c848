// The game's shaders: one record per entry of the SHDR chunk, in a table by
// index. Each entry carries GLSL 330 sources in its fourth source pair
// (vertex, fragment), compiled and linked into a native shader at load; an
// entry with only one of the two holds the text of the error that stage
// gave when the game was built. The shader wanted by the game and the one
// applied to the batch are tracked apart: a change is applied (with the
// built-in uniforms: matrices, base texture, lights) by Shader_ApplyPending.
// A shader that did not build stays in the table with its error text; the
// first time it is applied the error is reported, and nothing is drawn while
// it is applied. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DataImage;
struct Chunk;

struct CShader {
    int32_t index = -1;
    const char* name = nullptr;
    int32_t type = 0;             // bit 31 cleared; 1 stores 4 x 4 matrices transposed
    const char* sources[8] = {};  // four vertex/fragment pairs; the fourth is used here
    const uint8_t* blobs[4] = {}; // extension block, when present
    uint32_t blob_sizes[4] = {};
    const uint8_t* extensions[2] = {};
    std::string error; // empty when usable
    bool has_error = false;
    uint8_t error_kind = 0; // 0 vertex, 1 fragment
    std::vector<std::string> attributes;
    int32_t native = -1;
    // Built-in handles, -1 when the shader has none.
    int32_t base_texture = -1;
    int32_t matrices = -1;
    int32_t lights_direction = -1;
    int32_t lights_posrange = -1;
    int32_t lights_colour = -1;
    int32_t ambient_colour = -1;
    int32_t lighting_enabled = -1;
};

// The SHDR loader: frees the table, then reads and prepares every entry.
// False with a message when a record, a name or a source does not lie in the
// chunk or the file.
bool Shader_LoadChunk(const DataImage& image, const Chunk& chunk, std::string* error);
// Builds the native shader and finds the built-in handles; false with the
// error text set when it cannot.
bool Shader_Prepare(CShader* shader);
// Frees every record and native shader; nothing wanted or applied.
void Shader_FreeAll();

int32_t Shader_Find(const char* name);
CShader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Count();

void Shader_SetWanted(CShader* shader);
CShader* Shader_Wanted();
CShader* Shader_Applied();
bool Shader_Pending();
// Flushes the batch and applies the wanted shader; a shader that did not
// build reports its error each time it is applied.
void Shader_ApplyPending();
// Reports the shader's error text in the shader compilation context.
void Shader_ReportError(CShader* shader);

// The engine texture a script texture value names: an engine texture id, or
// a texture-page entry handle (its page's id). -1 for -1 and for a free
// slot of the table; -2 for an entry handle whose page no longer exists or
// any other value.
int32_t Shader_TextureOfValue(int64_t value);

// Registers the shader and texture-stage builtins.
void InitShaderFunctions();
