// The running tiles of a room: the cores of the legacy tile builtins. Depths
// are compared for exact equality; a tile's rectangle is half-open.
#include <algorithm>

#include "engine/runner/data/room_order.h"
#include "engine/runner/rooms/room.h"

namespace {

// True when the point lies in the tile's rectangle, each axis ordered so
// that its minimum comes first: minimum <= coordinate < maximum.
bool TileContains(const RoomTile& t, float x, float y) {
    // A negative scale puts the far edge before the origin: x 100, width 16 and xscale -2 give x2
    // = 68, so the tile covers 68 <= x < 100. A zero scale leaves an empty range that contains no
    // point.
    const float x2 = t.x + float(t.width) * t.xscale;
    const float y2 = t.y + float(t.height) * t.yscale;
    const float left = std::min(t.x, x2), right = std::max(t.x, x2);
    const float top = std::min(t.y, y2), bottom = std::max(t.y, y2);
    return left <= x && x < right && top <= y && y < bottom;
}

template <typename Pred> void RemoveTilesIf(CRoom* room, Pred pred) {
    std::erase_if(room->tiles, pred);
    if (room->tiles.empty()) room->tiles.shrink_to_fit();
    // Erasing moves later tiles down, so a remembered index could name another tile.
    room->tile_cache = -1;
}

} // namespace

// Returns the new tile's index, not its id; the id carried by the argument is replaced by a fresh
// one.
int32_t CRoom::AddTile(const RoomTile& tile) {
    if (tiles.size() == tiles.capacity()) tiles.reserve(tiles.size() + 10);
    tiles.push_back(tile);
    tiles.back().id = ++g_LastTileId;
    tile_cache = int32_t(tiles.size()) - 1;
    return tile_cache;
}

// Sets room for tiles rather than their number: with 5 tiles, 8 keeps the 5 and reserves space,
// while 3 drops the last two.
void CRoom::SetTileCount(int32_t capacity) {
    if (capacity <= 0) {
        tiles.clear();
        tiles.shrink_to_fit();
        tile_cache = -1;
        return;
    }
    if (size_t(capacity) < tiles.size()) tiles.resize(size_t(capacity));
    tiles.reserve(size_t(capacity));
    if (tile_cache >= int32_t(tiles.size())) tile_cache = -1;
}

// An index out of range is ignored; the tiles after the deleted one keep their order and move down
// one place.
void CRoom::DeleteTile(int32_t index) {
    if (index < 0 || index >= int32_t(tiles.size())) return;
    tiles.erase(tiles.begin() + index);
    if (tiles.empty()) tiles.shrink_to_fit();
    tile_cache = -1;
}

void CRoom::DeleteTilesAt(float depth, float x, float y) {
    RemoveTilesIf(this, [&](const RoomTile& t) { return t.depth == depth && TileContains(t, x, y); });
}

void CRoom::DeleteTilesAtDepth(float depth) {
    RemoveTilesIf(this, [&](const RoomTile& t) { return t.depth == depth; });
}

int32_t CRoom::FindTile(int32_t id) {
    // The cached index is only a hint, so both its range and the id found there are checked before
    // the linear search.
    if (tile_cache >= 0 && tile_cache < int32_t(tiles.size()) && tiles[tile_cache].id == id)
        return tile_cache;
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i].id == id) {
            tile_cache = int32_t(i);
            return tile_cache;
        }
    }
    return -1;
}

// Among the tiles containing the point, picks the one whose centre is nearest. Squared distances
// order the same way as distances, so no root is taken.
int32_t CRoom::FindTileAt(float depth, float x, float y) {
    int32_t found = -1;
    float nearest = 3.4028235e38f;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const RoomTile& t = tiles[i];
        if (t.depth != depth || !TileContains(t, x, y)) continue;
        const float cx = t.x + float(t.width) * t.xscale * 0.5f;
        const float cy = t.y + float(t.height) * t.yscale * 0.5f;
        const float d = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        // Strictly less, so the earliest tile in the list wins a tie.
        if (d < nearest) {
            nearest = d;
            found = int32_t(i);
        }
    }
    return found;
}

void CRoom::HideTilesAtDepth(float depth) {
    for (RoomTile& t : tiles)
        if (t.depth == depth) t.visible = false;
}

void CRoom::ShowTilesAtDepth(float depth) {
    for (RoomTile& t : tiles)
        if (t.depth == depth) t.visible = true;
}

void CRoom::ShiftTilesAtDepth(float depth, float dx, float dy) {
    for (RoomTile& t : tiles) {
        if (t.depth != depth) continue;
        t.x += dx;
        t.y += dy;
    }
}

// Only the depth values change; the list keeps its order until SortTiles runs.
void CRoom::SetTileDepth(float old_depth, float new_depth) {
    for (RoomTile& t : tiles)
        if (t.depth == old_depth) t.depth = new_depth;
}

void CRoom::SortTiles() {
    const size_t n = tiles.size();
    if (n < 2) return;
    bool ordered = true;
    // Equal neighbours count as ordered, and a list already in order returns with its cache still
    // valid.
    for (size_t i = 1; i < n && ordered; ++i)
        ordered = !(tiles[i].depth > tiles[i - 1].depth);
    if (ordered) return;
    // Stable insertion sort into decreasing depth.
    for (size_t i = 1; i < n; ++i) {
        // Copied out because the shifting below overwrites slot i.
        RoomTile moving = tiles[i];
        size_t j = i;
        // Stopping at equal depths keeps their order: 10, 20, 20 becomes 20, 20, 10 with the two
        // 20s unswapped.
        while (j > 0 && tiles[j - 1].depth < moving.depth) {
            tiles[j] = tiles[j - 1];
            --j;
        }
        tiles[j] = moving;
    }
    tile_cache = -1;
}
