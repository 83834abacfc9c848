// BGND: backgrounds, each an image on a texture page (packed whole by
// PackTextures), and in version-2 data the tile-set fields of a tile set.
// Written only when the description has backgrounds.
//
// Entry: u32 name offset, u32 transparent, u32 smooth, u32 preload, u32
// offset of the page entry, u32 tile-set format (2 for a tile set, else
// 0); for a tile set then i32 tile width, tile height, border x, border y,
// columns, frames per tile, tile count, an unused word, u64 frame length in
// microseconds and tile count x frames per tile u32 image tiles.
#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace {

constexpr uint32_t kTilesetFormat = 2;

bool WriteTileset(WriteContext& c, const Background& b) {
    const Tileset& t = *b.tileset;
    DataBuilder& out = c.out;
    if (t.tile_width < 1 || t.tile_height < 1 || t.columns < 1 || t.frames_per_tile < 1 || t.tile_count < 0)
        return c.Fail("tile set \"%s\" needs tile sizes, columns and frames of at least 1", b.name.c_str());
    const size_t words = size_t(t.tile_count) * size_t(t.frames_per_tile);
    if (!t.frames.empty() && t.frames.size() != words)
        return c.Fail("the frame table of tile set \"%s\" holds %zu words, not %zu", b.name.c_str(),
                      t.frames.size(), words);
    for (int32_t word : {t.tile_width, t.tile_height, t.border_x, t.border_y, t.columns, t.frames_per_tile,
                         t.tile_count, 0}) {
        out.I32(word);
    }
    out.U32(uint32_t(uint64_t(t.frame_length)));
    out.U32(uint32_t(uint64_t(t.frame_length) >> 32));
    for (size_t i = 0; i < words; ++i)
        out.U32(t.frames.empty() ? uint32_t(i / size_t(t.frames_per_tile)) : t.frames[i]);
    return true;
}

} // namespace

bool WriteBackgrounds(WriteContext& c) {
    const std::vector<Background>& backgrounds = c.game.backgrounds;
    if (backgrounds.empty()) return true;
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagBGND);
    return out.CountedList(backgrounds, [&](const Background& b, size_t i) {
        if (b.name.empty()) return c.Fail("background %zu has no name", i);
        out.StringRef(b.name);
        out.U32(b.transparent ? 1 : 0);
        out.U32(b.smooth ? 1 : 0);
        out.U32(b.preload ? 1 : 0);
        c.page_refs.emplace_back(out.Here(), c.background_pages[i]);
        out.U32(0);
        const bool tileset = b.tileset.has_value() && c.Version2();
        out.U32(tileset ? kTilesetFormat : 0);
        return !tileset || WriteTileset(c, b);
    });
}

} // namespace datapack
