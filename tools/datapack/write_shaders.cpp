// SHDR: the shaders, each with its GLSL sources in the fourth source pair
// (the first three pairs are empty) and its attribute names. Written only
// when the game has shaders.
#include "tools/datapack/chunk_writers.h"

namespace datapack {

bool WriteShaders(WriteContext& c) {
    const auto& shaders = c.game.shaders;
    if (shaders.empty()) return true;
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagSHDR);
    return out.CountedList(shaders, [&](const Shader& s, size_t) {
        if (s.type & 0x80000000u)
            return c.Fail("shader \"%s\": type %u has the extension bit", s.name.c_str(), s.type);
        out.StringRef(s.name);
        out.U32(s.type);
        out.Zeros(6 * 4);
        if (s.vertex_error || s.fragment_error) {
            out.StringRef(s.vertex_error);
            out.StringRef(s.fragment_error);
        } else {
            out.StringRef(s.vertex);
            out.StringRef(s.fragment);
        }
        out.U32(uint32_t(s.attributes.size()));
        for (const std::string& a : s.attributes)
            out.StringRef(a);
        return true;
    });
}

} // namespace datapack
