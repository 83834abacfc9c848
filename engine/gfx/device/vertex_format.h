// Vertex formats: the three built-in layouts of the engine's own vertices
// (named by their stride: 16, 24, 36) and the formats scripts build element
// by element, whose ids carry bit kVertexFormatUser. Both are described by
// the same record, so the batch, the built-in programs and script shaders
// read any format the same way. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// Element types: 1..4 floats, a colour word (four normalised bytes), four
// unsigned bytes read as integers.
constexpr int32_t kVertexTypeFloat1 = 1;
constexpr int32_t kVertexTypeFloat4 = 4;
constexpr int32_t kVertexTypeColour = 5;
constexpr int32_t kVertexTypeUByte4 = 6;

// Usages, as numbered by the input semantics.
constexpr int32_t kUsagePosition = 1;
constexpr int32_t kUsageColour = 2;
constexpr int32_t kUsageNormal = 3;
constexpr int32_t kUsageTexcoord = 4;
constexpr int32_t kUsageBlendWeight = 5;
constexpr int32_t kUsageBlendIndices = 6;
constexpr int32_t kUsageLast = 14;

struct VertexFormatElement {
    int32_t offset = 0;
    int32_t type = 0;
    int32_t usage = 0;
    uint32_t bit = 0;           // 1 << element index (0 past 32 elements)
    int32_t semantic_index = 0; // earlier elements of the same usage, set when the format is closed
};

struct VertexFormat {
    int32_t id = 0; // 0 while being built
    std::vector<VertexFormatElement> elements;
    uint32_t element_mask = 0;
    int32_t byte_size = 0;
    uint32_t usage_mask = 0; // bit 1 << usage for every usage present
};

// Size in bytes of an element type; 0 for an unknown type.
int32_t VertexFormat_TypeSize(int32_t type);
// Appends an element at the end of the format (offset = byte size so far).
void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
// Closes a format built by the caller: numbers the semantic indices, gives
// it the next id (never reused) and enters it in the table, which owns it.
int32_t VertexFormat_Register(VertexFormat* format);
// A user format by id, or null. The last one found is cached.
VertexFormat* VertexFormat_Find(int32_t id);
// Any format: the built-in layout of 16, 24 or 36, or a user format; null
// for anything else.
const VertexFormat* VertexFormat_Layout(int32_t format);
// Removes and frees a user format; false for an unknown id.
bool VertexFormat_Delete(int32_t id);
// Frees every user format; ids go on counting (shut-down).
void VertexFormat_FreeAll();
// Restarts the id counter as well (a new run in the same process).
void VertexFormat_ResetIds();

// Points attribute `location` of the bound vertex array at the element of
// vertices `stride` bytes apart in the bound array buffer.
void VertexFormat_PointAttribute(uint32_t location, const VertexFormatElement& element, int32_t stride);
