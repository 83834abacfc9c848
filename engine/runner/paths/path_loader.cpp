// The PATH chunk: a table of record offsets (0 for an empty slot), each
// record a name, kind, closed flag, precision and the control points.
#include "engine/runner/paths/path_loader.h"

#include "engine/runner/paths/path.h"

namespace {

// The checks build on each other: the header must lie inside the chunk before the name offset at
// +0 and the point count at +16 are read, and that count then gives the full size to check before
// Load touches the points. The caller still owns the path when this returns false.
bool ReadPath(ChunkReader& r, uint32_t at, CPath* path, const char** name) {
    const DataImage& image = r.Image();
    if (!r.Record(at, kPathRecordHeaderSize, "path record")) return false;
    if (!r.Text(image.U32(at), name, "path name")) return false;
    const uint32_t count = image.U32(at + 16);
    const size_t size = kPathRecordHeaderSize + size_t(count) * kPathRecordPointSize;
    if (!r.Record(at, size, "path points")) return false;
    if (!path->Load(image.data + at, size)) return r.Fail("path record at 0x%X cannot be read", at);
    return true;
}

} // namespace

ChunkResult Path_LoadChunk(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader r(image, chunk, error);
    uint32_t count = 0;
    if (!r.Word(0, &count, "path count") || !r.Table(4, count, 4, "path offsets"))
        return ChunkResult::kDamaged;
    Path_FreeAll();
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets start after the count word, so slot 2 is read from byte 4 + 2 * 4 = 12.
        const uint32_t at = image.U32(r.At(4 + size_t(i) * 4));
        if (at == 0) {
            // An empty entry still takes a slot, which keeps path indices equal to chunk
            // positions.
            Path_Set(int32_t(i), nullptr, nullptr);
            continue;
        }
        auto* path = new CPath;
        const char* name = nullptr;
        if (!ReadPath(r, at, path, &name)) {
            // This path has not reached the table yet, so Path_FreeAll would miss it.
            path->Delete();
            Path_FreeAll();
            return ChunkResult::kDamaged;
        }
        Path_Set(int32_t(i), path, name != nullptr ? name : "");
    }
    return ChunkResult::kLoaded;
}
