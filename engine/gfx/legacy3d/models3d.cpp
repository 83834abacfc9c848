/*
 * Stores models as lists of records and draws them through recorders that hold the resulting
 * vertices. C3DModel::Draw looks for a recorder made for the same texture value; if none fits, it
 * makes one, directs the primitive module to it, replays the records and detaches it again. The
 * current draw colour is shared state that decides whether a kept recorder must be recoloured.
 * ToLines and FromText carry the records to and from text, and the functions at the end manage the
 * numbered slots that scripts use.
 */
#include "engine/gfx/legacy3d/models3d.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/value/x86_arith.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/legacy3d/primitive3d.h"
#include "engine/gfx/legacy3d/shapes3d.h"
#include "engine/gfx/textures/texture_table.h"

namespace {

// The position is the model's number, and a null entry is a free slot.
std::vector<std::unique_ptr<C3DModel>> s_models;

// Texture values up to this one are texture ids; above it (compared without
// sign) they are texture-page handles.
constexpr uint64_t kLastTextureId = 16384;

// The kinds whose vertices take the draw colour.
bool TakesDrawColour(int32_t kind) {
    // Kinds 3, 5, 7 and 9 are absent because they carry a colour field of their own.
    return kind == 2 || kind == 4 || kind == 6 || kind == 8 || (kind >= 10 && kind <= 15);
}

int32_t RoundToInt(float f) {
    return X86_DoubleToInt32(std::nearbyint(double(f)));
}

void Replay(const ModelRecord& r, int64_t texture) {
    // Both views of each field are copied, and each case picks the one that holds its value. The
    // fields read from n must match ModelRecord_IsIntegerField, so the two have to change
    // together.
    float v[10];
    int32_t n[10];
    for (int i = 0; i < 10; ++i)
        v[i] = r.values[i].f, n[i] = r.values[i].i;
    // A record has no texture field, so the repeats are fields 6 and 7 and any extra shape fields
    // start at 8.
    const Shape3D shape{v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7]};
    switch (r.kind) {
    case 0:
        GR_Primitive3D_Begin(RoundToInt(v[0]), texture);
        break;
    case 1:
        GR_Primitive3D_End();
        break;
    case 2:
        GR_Primitive3D_Vertex(v[0], v[1], v[2]);
        break;
    case 3:
        GR_Primitive3D_VertexColour(v[0], v[1], v[2], uint32_t(n[3]), v[4]);
        break;
    case 4:
        GR_Primitive3D_VertexTexture(v[0], v[1], v[2], v[3], v[4]);
        break;
    case 5:
        GR_Primitive3D_VertexTextureColour(v[0], v[1], v[2], v[3], v[4], uint32_t(n[5]), v[6]);
        break;
    case 6:
        GR_Primitive3D_VertexNormal(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
    case 7:
        GR_Primitive3D_VertexNormalColour(v[0], v[1], v[2], v[3], v[4], v[5], uint32_t(n[6]), v[7]);
        break;
    case 8:
        GR_Primitive3D_VertexNormalTexture(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        break;
    case 9:
        GR_Primitive3D_VertexNormalTextureColour(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                                 uint32_t(n[8]), v[9]);
        break;
    case 10:
        GR_Draw3D_Block(shape);
        break;
    case 11:
        GR_Draw3D_Cylinder(shape, n[8] != 0, n[9]);
        break;
    case 12:
        GR_Draw3D_Cone(shape, n[8] != 0, n[9]);
        break;
    case 13:
        GR_Draw3D_Ellipsoid(shape, n[8]);
        break;
    case 14:
        GR_Draw3D_Wall(shape);
        break;
    case 15:
        GR_Draw3D_Floor(shape);
        break;
    // ParseRecord accepts any 32-bit kind, so unknown ones can get here; they draw nothing.
    default:
        break;
    }
}

D3DTexture* NativeOf(int64_t texture) {
    // This test must come first: without sign, -1 is the largest value and would be taken for a
    // page handle.
    if (texture == -1) return nullptr;
    if (uint64_t(texture) > kLastTextureId) {
        const TPageEntry* entry = TPage_FromHandle(texture);
        return entry != nullptr ? GR_Texture_GetNative(entry->texture) : nullptr;
    }
    return GR_Texture_GetNative(int32_t(texture));
}

// Lines of the text form: LF, CR and zero bytes end a line, and runs of them
// make no empty lines.
std::vector<std::string> SplitLines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < size) {
        while (at < size && (data[at] == 10 || data[at] == 13 || data[at] == 0))
            ++at;
        const size_t start = at;
        while (at < size && data[at] != 10 && data[at] != 13 && data[at] != 0)
            ++at;
        // Line ends at the close of the data leave nothing after them, and no line is added for
        // that.
        if (at > start) lines.emplace_back(reinterpret_cast<const char*>(data + start), at - start);
    }
    return lines;
}

// A record line: the kind, then ten numbers; anything after them is ignored.
bool ParseRecord(const std::string& line, ModelRecord* record) {
    const char* p = line.c_str();
    char* end = nullptr;
    errno = 0;
    const long kind = std::strtol(p, &end, 10);
    // The explicit range test matters where long has 64 bits and strtol itself accepts larger
    // numbers.
    if (end == p || errno == ERANGE || kind < INT32_MIN || kind > INT32_MAX) return false;
    record->kind = int32_t(kind);
    for (int i = 0; i < 10; ++i) {
        p = end;
        const float f = std::strtof(p, &end);
        if (end == p) return false;
        // Integer fields are parsed as floats too, because ToLines writes them with decimals, as
        // in 255.0000.
        if (ModelRecord_IsIntegerField(record->kind, i))
            record->values[i].i = X86_DoubleToInt32(double(f));
        else
            record->values[i].f = f;
    }
    return true;
}

} // namespace

// Fields count from 0 after the kind: kind 3 has x, y and z in 0 to 2 and its colour in 3.
bool ModelRecord_IsIntegerField(int32_t kind, int32_t field) {
    switch (kind) {
    case 3:
        return field == 3;
    case 5:
        return field == 5;
    case 7:
        return field == 6;
    case 9:
        return field == 8;
    case 11:
    case 12:
        return field == 8 || field == 9;
    case 13:
        return field == 8;
    default:
        return false;
    }
}

void C3DModel::Clear() {
    m_records.clear();
    // The recorders hold vertices made from the old records, so they have to go with them.
    m_cache.clear();
}

void C3DModel::Draw(float x, float y, float z, int64_t texture) {
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        GraphicsRecorder& recorder = **it;
        if (recorder.Texture() != texture) continue;
        // A texture id can lose its texture or get another one, so a recorder with an outdated
        // native pointer is dropped and built anew. No texture and page handles skip this check.
        // The loop must end after the erase, which invalidates the iterator and the reference.
        if (texture != -1 && uint64_t(texture) <= kLastTextureId &&
            (!GR_Texture_Exists(int32_t(texture)) ||
             GR_Texture_GetNative(int32_t(texture)) != recorder.Native())) {
            m_cache.erase(it);
            break;
        }
        // Keys have bit 0 cleared, so the draw colour is masked the same way before comparing;
        // otherwise an odd colour would force a new upload at every draw.
        if (recorder.ColourKey() != (g_DrawState.colour & ~1u)) recorder.Recolour(g_DrawState.colour);
        recorder.Draw(x, y, z);
        return;
    }
    m_cache.push_back(
        std::make_unique<GraphicsRecorder>(g_DrawState.colour & ~1u, texture, NativeOf(texture)));
    GraphicsRecorder* recorder = m_cache.back().get();
    GR_Primitive3D_SetRecorder(recorder);
    bool takes_colour = false;
    for (const ModelRecord& record : m_records) {
        Replay(record, texture);
        takes_colour = takes_colour || TakesDrawColour(record.kind);
    }
    // No record followed the draw colour, so the key does not keep the colour of this recording.
    if (!takes_colour) recorder->SetColourKey(0);
    GR_Primitive3D_SetRecorder(nullptr);
    recorder->Draw(x, y, z);
}

std::vector<std::string> C3DModel::ToLines(bool padded) const {
    std::vector<std::string> lines{"100\n", std::to_string(m_records.size()) + "\n"};
    // The longest float takes 39 digits, and with sign, space, point and four decimals it still
    // fits.
    char number[64];
    for (const ModelRecord& r : m_records) {
        std::string line = std::to_string(r.kind);
        for (int i = 0; i < 10; ++i) {
            // Integers pass through float and are exact up to 16777216; 16777217 would be written
            // as 16777216.0000.
            const double value =
                ModelRecord_IsIntegerField(r.kind, i) ? double(float(r.values[i].i)) : double(r.values[i].f);
            std::snprintf(number, sizeof(number), padded ? " %10.4f" : " %.4f", value);
            line += number;
        }
        lines.push_back(line + "\n");
    }
    return lines;
}

bool C3DModel::FromText(const uint8_t* data, size_t size, std::string* error) {
    // Clearing first means that a failed load leaves an empty model.
    Clear();
    const std::vector<std::string> lines = SplitLines(data, size);
    if (lines.empty() || lines[0] != "100") {
        *error = "not a model (the first line is not the version \"100\")";
        return false;
    }
    // A version line alone is accepted as a model without records.
    if (lines.size() < 2) return true;
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(lines[1].c_str(), &end, 10);
    if (end == lines[1].c_str() || errno == ERANGE || count < 0 || count > INT32_MAX) {
        *error = "the record count \"" + lines[1].substr(0, 20) + "\" is not a number of records";
        return false;
    }
    // Two lines are the header: four lines with a count of 3 hold only two records and fail, while
    // surplus lines are ignored. Checking before the allocation keeps its size within the lines
    // present.
    if (size_t(count) > lines.size() - 2) {
        *error = "the model announces " + std::to_string(count) + " records but holds " +
                 std::to_string(lines.size() - 2);
        return false;
    }
    std::vector<ModelRecord> records(static_cast<size_t>(count));
    for (size_t i = 0; i < records.size(); ++i) {
        if (!ParseRecord(lines[i + 2], &records[i])) {
            *error = "record " + std::to_string(i + 1) + " is not a kind and ten numbers: \"" +
                     lines[i + 2].substr(0, 60) + "\"";
            return false;
        }
    }
    // The records are taken over only after all of them have parsed, so no partial model remains.
    m_records = std::move(records);
    return true;
}

int32_t Model_Create() {
    // The lowest free slot is used first; the list grows only when there is none.
    for (size_t i = 0; i < s_models.size(); ++i) {
        if (s_models[i] == nullptr) {
            s_models[i] = std::make_unique<C3DModel>();
            return int32_t(i);
        }
    }
    s_models.push_back(std::make_unique<C3DModel>());
    return int32_t(s_models.size() - 1);
}

C3DModel* Model_Get(int32_t index) {
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    return index >= 0 && size_t(index) < s_models.size() ? s_models[size_t(index)].get() : nullptr;
}

void Model_Destroy(int32_t index) {
    // The slot is emptied and not erased, so the other models keep their numbers.
    if (Model_Get(index) != nullptr) s_models[size_t(index)].reset();
}

void Model_FreeAll() {
    // Numbering starts at 0 again, and pointers from Model_Get are no longer valid.
    s_models.clear();
}
