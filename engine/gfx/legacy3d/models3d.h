// 3D models of the legacy interface: recorded lists of primitive and shape
// commands, kept in a table addressed by index (a new model takes the lowest
// empty slot). The first draw with a texture value replays the commands into
// a GraphicsRecorder that the model caches; later draws with that value only
// submit the recorder's GPU buffers (recoloured first when the draw colour
// changed). A texture id that went stale or changed its device texture is
// recorded again. Models travel as a text form: "100", the record count,
// then one line per record with the kind and ten numbers. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/legacy3d/graphics_recorder.h"

// Record kinds: 0 primitive begin, 1 primitive end, 2..9 the vertex forms
// (plain, colour, texture, texture colour, normal, normal colour, normal
// texture, normal texture colour), 10 block, 11 cylinder, 12 cone,
// 13 ellipsoid, 14 wall, 15 floor.
constexpr int32_t kModelRecordKinds = 16;

// The values held as integers: the colours of the coloured vertex forms,
// closed and steps of the cylinder and cone, steps of the ellipsoid.
bool ModelRecord_IsIntegerField(int32_t kind, int32_t field);

union ModelValue {
    float f;
    int32_t i;
};
struct ModelRecord {
    int32_t kind = 0;
    ModelValue values[10] = {};
};

class C3DModel {
  public:
    void Add(const ModelRecord& record) { m_records.push_back(record); }
    // Every record and every cached recorder go.
    void Clear();
    void Draw(float x, float y, float z, int64_t texture);
    const std::vector<ModelRecord>& Records() const { return m_records; }
    const std::list<std::unique_ptr<GraphicsRecorder>>& Cache() const { return m_cache; }

    // The text form, with the number layout of files (" %10.4f") or of
    // buffers (" %.4f"), one string per line, each ending in "\n".
    std::vector<std::string> ToLines(bool padded) const;
    // Clears the model, then reads the text form (lines end at LF, CR or a
    // zero byte; empty lines are skipped). A damaged text leaves the model
    // empty and answers false with the reason in `error`.
    bool FromText(const uint8_t* data, size_t size, std::string* error);

  private:
    std::vector<ModelRecord> m_records;
    std::list<std::unique_ptr<GraphicsRecorder>> m_cache;
};

// The index of a new empty model.
int32_t Model_Create();
// Null when `index` names no model.
C3DModel* Model_Get(int32_t index);
void Model_Destroy(int32_t index);
// Destroys every model (a new run, tests).
void Model_FreeAll();
