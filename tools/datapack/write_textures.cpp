// TPAG (texture-page entries) and TXTR (textures and their data).
#include "tools/datapack/chunk_writers.h"

namespace datapack {

bool WriteTexturePages(WriteContext& c) {
    DataBuilder& out = c.out;
    const auto& pages = c.game.texture_pages;
    out.BeginChunk(data_format::kTagTPAG);
    out.U32(uint32_t(pages.size()));
    const std::vector<Label> table = out.Table(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        out.RefAt(table[i], out.Here());
        for (uint16_t field : pages[i].fields)
            out.U16(field);
        out.Align4();
    }
    return true;
}

bool WriteTextures(WriteContext& c) {
    DataBuilder& out = c.out;
    const auto& textures = c.game.textures;
    out.BeginChunk(data_format::kTagTXTR);
    out.U32(uint32_t(textures.size()));
    const std::vector<Label> table = out.Table(textures.size());
    std::vector<Label> data_fields;
    for (size_t i = 0; i < textures.size(); ++i) {
        out.RefAt(table[i], out.Here());
        out.U32(textures[i].flags);
        if (c.Version2()) out.U32(textures[i].extra);
        data_fields.push_back(out.Here());
        out.U32(0);
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        if (textures[i].data.empty()) return c.Fail("texture %zu has no data", i);
        out.RefAt(data_fields[i], out.Here());
        out.Bytes(textures[i].data.data(), textures[i].data.size());
        out.Align4();
    }
    return true;
}

} // namespace datapack
