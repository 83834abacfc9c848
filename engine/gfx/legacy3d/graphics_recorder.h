// GraphicsRecorder: one recorded drawing of a 3D model for one texture
// value. Every primitive handed to it becomes a list (strips and fans are
// unrolled into triangles, line strips into pairs) in one of three arrays:
// triangles, lines, points. Each array is uploaded once into a static GPU
// buffer at its first draw; recolouring releases the buffers so the next
// draw uploads again. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gfx/device/vertex_batch.h"

struct D3DTexture;

class GraphicsRecorder {
  public:
    GraphicsRecorder(uint32_t colour_key, int64_t texture, D3DTexture* native)
        : m_colourKey(colour_key), m_texture(texture), m_native(native) {}
    ~GraphicsRecorder();
    GraphicsRecorder(const GraphicsRecorder&) = delete;
    GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;

    void Append(int32_t kind, int32_t count, const Vertex3D* vertices);
    // Vertices whose colour is the key take `colour` (bit 0 cleared), which
    // becomes the key; vertices with their own colour never match.
    void Recolour(uint32_t colour);
    // Draws at (x, y, z) in the model's own space, before the world
    // transform, with texture repeat on.
    void Draw(float x, float y, float z);
    void ReleaseBuffers();

    uint32_t ColourKey() const { return m_colourKey; }
    void SetColourKey(uint32_t key) { m_colourKey = key; }
    int64_t Texture() const { return m_texture; }
    D3DTexture* Native() const { return m_native; }
    const std::vector<Vertex3D>& Triangles() const { return m_parts[0].vertices; }
    const std::vector<Vertex3D>& Lines() const { return m_parts[1].vertices; }
    const std::vector<Vertex3D>& Points() const { return m_parts[2].vertices; }

  private:
    struct Part {
        std::vector<Vertex3D> vertices;
        uint32_t buffer = 0;
    };
    uint32_t m_colourKey;
    int64_t m_texture;
    D3DTexture* m_native;
    Part m_parts[3]; // triangles, lines, points
};
