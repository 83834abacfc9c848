/*
 * Works out what a tilemap cell shows and which cell lies under a point, and advances the
 * animation frame. A word is masked first, and the result goes to Tileset_ImageTile, which picks
 * the image tile for a frame.
 */
#include "engine/layers/tilemaps/tilemap.h"

#include <climits>
#include <cmath>

#include "engine/layers/room_layers/layer_manager.h"
#include "engine/runner/rooms/room.h"

uint32_t Tilemap_Masked(const CLayerTilemapElement* tilemap, uint32_t word) {
    return word & tilemap->mask & g_TilemapGlobalMask;
}

uint32_t Tileset_ImageTile(const TilesetView& tileset, uint32_t masked, int32_t frame) {
    const uint32_t index = masked & kTileIndexMask;
    if (index == 0 || tileset.frame_table == nullptr || tileset.frames_per_tile <= 0 ||
        index >= uint32_t(std::max(tileset.tile_count, 0)) || frame < 0 || frame >= tileset.frames_per_tile) {
        return 0;
    }
    // Each tile has a run of frames_per_tile entries: with 4 frames, tile 3 at frame 2 is entry 4
    // * 3 + 2 = 14.
    return tileset.frame_table[uint64_t(tileset.frames_per_tile) * index + uint64_t(frame)];
}

bool Tilemap_CellAtPixel(const CLayerTilemapElement* tilemap, const CLayer* layer, const TilesetView& tileset,
                         float px, float py, int32_t* cx, int32_t* cy) {
    const float tw = float(tileset.tile_width), th = float(tileset.tile_height);
    if (tw <= 0 || th <= 0) return false;
    const float ox = tilemap->x + (layer != nullptr ? layer->x_offset : 0.0f);
    const float oy = tilemap->y + (layer != nullptr ? layer->y_offset : 0.0f);
    const float rx = px - ox, ry = py - oy;
    // Phrased as a negated range test so that a NaN coordinate, which fails every comparison,
    // counts as outside and never reaches the integer casts.
    if (!(rx >= 0 && rx < float(tilemap->width) * tw && ry >= 0 && ry < float(tilemap->height) * th))
        return false;
    *cx = int32_t(std::floor(rx * (1.0f / tw)));
    *cy = int32_t(std::floor(ry * (1.0f / th)));
    return true;
}

void Tilemap_Animate(CLayerTilemapElement* tilemap, const TilesetView& tileset, double fps) {
    const int32_t frame_time = int32_t(std::min<int64_t>(tileset.frame_length, INT32_MAX));
    tilemap->frame = Room_AdvanceTilemapFrame(tilemap->frame, frame_time, tileset.frames_per_tile, fps);
}
