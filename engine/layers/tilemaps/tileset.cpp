#include "engine/layers/tilemaps/tilemap.h"

// PENDING: the background record with its tile-set fields (sprites).
bool Tileset_Get(int32_t, TilesetView*) {
    return false;
}
