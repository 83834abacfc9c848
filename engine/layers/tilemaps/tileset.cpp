#include "engine/layers/tilemaps/tilemap.h"

// The backgrounds with tile-set fields belong to the text subsystem's
// background records; until those are linked below the layers no index
// names a tile set.
bool Tileset_Get(int32_t, TilesetView*) {
    return false;
}
