// Building a room resource's layers from the layer list of its ROOM record
// (record version 2 and later). The list and every record it names are
// checked against the file first: a count, offset or cell array that does
// not lie in the file refuses the whole list with a message and builds
// nothing. Tilemap cells are used in place inside the file.
//
// Layer list: u32 n, then n u32 file offsets of layer records. A layer
// record: u32 name offset (0 none), i32 id, i32 type (1 background,
// 2 instances, 3 assets, 4 tilemap; others give a layer without elements),
// i32 depth, f32 x offset, y offset, horizontal speed, vertical speed, u32
// visible, then the type's data (see the data-file tool's writer).
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/data/data_image.h"

struct CRoom;

namespace layer_record {
constexpr uint32_t kName = 0, kId = 4, kType = 8, kDepth = 12, kXOffset = 16, kYOffset = 20, kHSpeed = 24,
                   kVSpeed = 28, kVisible = 32, kData = 36;
constexpr int32_t kTypeBackground = 1, kTypeInstances = 2, kTypeAssets = 3, kTypeTilemap = 4;
constexpr uint32_t kBackgroundSize = 40; // visible .. speed type, ten words
constexpr uint32_t kTileRecordSize = 48;
constexpr uint32_t kSpriteRecordSize = 44;
constexpr uint32_t kTilemapHeaderSize = 12; // tile set, width, height
// Cells of one tilemap from room data.
constexpr uint64_t kMaxTilemapCells = uint64_t(1) << 26;
} // namespace layer_record

// False with a message in `error` when the list is damaged; the room is then
// left without layers. Offset 0 builds nothing.
bool LayerBuild_FromRoomData(CRoom* room, const DataImage& image, uint32_t list_offset, std::string* error);
