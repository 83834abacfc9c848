#include "engine/layers/tilemaps/tilemap.h"

#include "engine/runner/resources/resource_lists.h"
#include "engine/text/backgrounds/background.h"

// A tile set is a background's tile-set fields: in version-2 data every
// background carries them (all zero for one that is not a tile set).
bool Tileset_Get(int32_t background, TilesetView* out) {
    const CBackground* b = Background_Data(background);
    if (b == nullptr) return false;
    out->width = b->width;
    out->height = b->height;
    out->tile_width = b->tile_width;
    out->tile_height = b->tile_height;
    out->border_x = b->border_x;
    out->border_y = b->border_y;
    out->columns = b->columns;
    out->frames_per_tile = b->frames_per_tile;
    out->tile_count = b->tile_count;
    out->frame_length = b->frame_length;
    out->frame_table = b->frame_table;
    out->texture = b->texture;
    out->page = b->page;
    return true;
}
