// Tilemaps: grids of tile data words drawn from a background used as a tile
// set. A cell's word holds the tile index in bits 0-18 (0 is the empty tile,
// never drawn) and the mirror, flip and rotate bits 28, 29 and 30; before a
// cell is drawn or range-checked it is AND-ed with the element's mask and
// g_TilemapGlobalMask. Each step a tilemap's frame advances by the tile
// set's frame length; drawing uses its integer part, looked up in the tile
// set's frame table. Cell indices at or beyond the tile count, tile sets
// with no frames or columns and zero tile sizes draw nothing.
#pragma once

#include <cstdint>

#include "engine/layers/room_layers/layer_records.h"

struct TPageEntry;

// The tile-set view of a background.
struct TilesetView {
    int32_t width = 0, height = 0; // the image's size
    int32_t tile_width = 0, tile_height = 0;
    int32_t border_x = 0, border_y = 0; // around every tile in the image
    int32_t columns = 0;
    int32_t frames_per_tile = 0;
    int32_t tile_count = 0;
    int64_t frame_length = 0;              // microseconds per animation frame
    const uint32_t* frame_table = nullptr; // tile_count x frames_per_tile image tiles
    int32_t texture = -1;                  // the background's own texture, -1 none
    TPageEntry* page = nullptr;            // else its texture-page entry
};

// False when no background has that index.
bool Tileset_Get(int32_t background, TilesetView* out);

// ---- Tile data words ----
inline uint32_t Tile_SetEmpty(uint32_t data) {
    return data & ~kTileIndexMask;
}
inline uint32_t Tile_SetIndex(uint32_t data, uint32_t index) {
    return (data & 0xFFF80000u) | index;
}
inline uint32_t Tile_SetBit(uint32_t data, uint32_t bit, bool on) {
    return on ? data | bit : data & ~bit;
}

// The element's mask and the global mask applied to a word.
uint32_t Tilemap_Masked(const CLayerTilemapElement* tilemap, uint32_t word);

// The image tile shown for a masked word at an animation frame; 0 draws
// nothing (also for an index or frame outside the tile set's tables).
uint32_t Tileset_ImageTile(const TilesetView& tileset, uint32_t masked, int32_t frame);

// The cell under a room point: false outside the grid (a point on the
// right or bottom edge is outside). cx and cy are not clamped.
bool Tilemap_CellAtPixel(const CLayerTilemapElement* tilemap, const CLayer* layer, const TilesetView& tileset,
                         float px, float py, int32_t* cx, int32_t* cy);

// One step of animation at `fps` game frames per second.
void Tilemap_Animate(CLayerTilemapElement* tilemap, const TilesetView& tileset, double fps);

// Draws the tilemap culled to the visible rectangle: with a layer at the
// element's position plus the layer's offset and the current drawing
// depth, without one at (x, y) and `depth`.
void Tilemap_Draw(const CLayer* layer, const CLayerTilemapElement* tilemap, float x, float y, float depth);
// One tile of a tile set at (x, y): frame reduced modulo the frames per
// tile, the word masked by the global mask only.
void Tile_Draw(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth);
