// What buffers exchange with the graphics device: surface pixels and vertex
// buffer bytes. The graphics subsystem owns surfaces and vertex buffers;
// Io_Install fills this table from its functions. While an entry is empty
// no surface or vertex buffer exists for buffers.
#pragma once

#include <cstdint>
#include <vector>

// A vertex buffer as the buffer builtins see it.
struct VertexBufferView {
    bool frozen = false;
    int32_t vertex_count = 0;
    int32_t format = -1;            // -1: no format
    int32_t bytes_per_vertex = 0;   // 0: the format cannot be found
    const uint8_t* data = nullptr;  // vertex_count x bytes_per_vertex bytes
};

struct BufferGraphicsExchange {
    bool (*surface_exists)(int32_t surface) = nullptr;
    // Width and height of an existing surface.
    bool (*surface_size)(int32_t surface, int32_t* width, int32_t* height) = nullptr;
    // The whole surface, 4 bytes a pixel in the surface texture's byte
    // order, rows from the top, packed.
    bool (*read_surface)(int32_t surface, std::vector<uint8_t>* pixels) = nullptr;
    // Replaces the whole surface with width x height x 4 packed bytes.
    bool (*write_surface)(int32_t surface, const uint8_t* pixels) = nullptr;
    // False when no vertex buffer has that id.
    bool (*vertex_buffer)(int32_t id, VertexBufferView* view) = nullptr;
};
extern BufferGraphicsExchange g_BufferGraphics;

bool BufferGraphics_SurfaceExists(int32_t surface);
