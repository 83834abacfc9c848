// Vertex buffers: geometry scripts build vertex by vertex in a format of
// their own, then draw through the vertex batch. Writing is checked (each
// value goes to the element of its usage and type at its offset in the
// format; misuse is a fatal report) or unchecked (values append in call
// order, misuse is ignored); release mode selects the unchecked writers. A
// frozen buffer moves its vertices to the GPU and is drawn from there.
// Every writer makes room for the value it writes, whatever the format
// says. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct VertexFormat;

struct VertexBuffer {
    std::vector<uint8_t> data; // the CPU copy; emptied once frozen
    uint32_t write_position = 0;
    int32_t element_index = 0;
    int32_t element_count = 0;
    uint32_t written_mask = 0;
    int32_t vertex_count = 0;
    bool frozen = false;
    int32_t building_format = -1;
    int32_t content_format = -1;
    VertexFormat* building_record = nullptr;
    uint32_t gpu = 0;             // the GPU copy of a frozen buffer
    uint32_t frozen_capacity = 0; // the CPU block's size when it was frozen
};

// Takes the lowest free slot (the table grows to 32, then doubles).
int32_t VertexBuffer_Create(uint32_t capacity);
// Null for an id outside the table or an empty slot.
VertexBuffer* VertexBuffer_Get(int32_t id);
bool VertexBuffer_Delete(int32_t id);
// Frees every buffer (shut-down).
void VertexBuffer_FreeAll();
// True when a buffer is being written with the format.
bool VertexBuffer_FormatInUse(int32_t format);

// Draws a finished buffer: a frozen one from its GPU copy, else through the
// batch, split where it exceeds the batch (lists at whole primitives, strips
// and fans re-seeded so no primitive is lost). `texture` is a script texture
// value; -1 draws untextured.
void VertexBuffer_Submit(VertexBuffer* buffer, int32_t kind, int64_t texture);
// Moves the vertices to a GPU copy; false (the CPU copy kept, still not
// frozen) when the device makes none.
bool VertexBuffer_Freeze(VertexBuffer* buffer);

// The bytes of io's buffers, for the vertex buffers made from them; filled
// by the file-and-buffer subsystem. False when no buffer has that id.
struct VertexSourceBufferHooks {
    // The buffer's used bytes.
    bool (*used_bytes)(int32_t buffer, std::vector<uint8_t>* out) = nullptr;
    // `count` bytes from `offset`, round the end of a wrapping buffer; bytes
    // past the end of any other buffer are 0.
    bool (*read_bytes)(int32_t buffer, int64_t offset, int64_t count, std::vector<uint8_t>* out) = nullptr;
};
extern VertexSourceBufferHooks g_VertexSourceBuffers;

// Registers the vertex_format_ builtins and the vertex_ builtins; the
// writers follow the release mode from then on.
void InitVertexFormatFunctions();
void InitVertexBufferFunctions();
// The checked writers (true) or the unchecked ones.
void VertexBuffer_SelectBuiltins(bool checks);
// Forgets the format being built (a new run).
void VertexFormat_ResetBuilder();
