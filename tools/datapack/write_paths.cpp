// PATH: the paths with their control points. Written only when the game has
// paths.
#include "tools/datapack/chunk_writers.h"

namespace datapack {

bool WritePaths(WriteContext& c) {
    const auto& paths = c.game.paths;
    if (paths.empty()) return true;
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagPATH);
    out.U32(uint32_t(paths.size()));
    // The table has a slot for each path, absent ones too, so a path's index stays its slot
    // number.
    const std::vector<Label> table = out.Table(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const Path& p = paths[i];
        // An absent path gets no record and its slot is not filled.
        if (!p.present) continue;
        out.RefAt(table[i], out.Here());
        out.StringRef(p.name);
        out.I32(p.kind);
        out.U32(p.closed ? 1 : 0);
        out.I32(p.precision);
        // The count is of control points; each takes three floats, 12 bytes.
        out.U32(uint32_t(p.points.size()));
        for (const PathControlPoint& point : p.points) {
            out.F32(point.x);
            out.F32(point.y);
            out.F32(point.speed);
        }
    }
    return true;
}

} // namespace datapack
