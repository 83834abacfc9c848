// The layer list of a ROOM record (record version 2 and later), as the data
// file holds it; the engine's reader and the data-file tool share it.
// Every offset is absolute in the file; 0 means none.
//
// List: u32 n, then n u32 offsets of layer records in list order.
// Layer record: u32 name offset, i32 id, i32 type, i32 depth, f32 x offset,
// f32 y offset, f32 horizontal speed, f32 vertical speed, u32 visible, then
// the type's data:
//   1 background: u32 visible, u32 foreground, i32 sprite, u32 htiled,
//     u32 vtiled, u32 stretch, u32 colour (blend low 24 bits, alpha 0..255
//     in the top byte), f32 image index, f32 image speed, i32 speed type;
//   2 instances: i32 count, then count i32 instance ids (the room's
//     placed-instance ids);
//   3 assets: u32 offset of a tile list, u32 offset of a sprite list, each
//     a u32 count and count u32 record offsets; a tile record is i32 x, y,
//     sprite, left, top, width, height, depth (unused), id (unused), f32
//     xscale, yscale, u32 colour; a sprite record is u32 name offset, i32
//     sprite, x, y, f32 xscale, yscale, u32 colour, f32 image speed, i32
//     speed type, f32 image index, f32 rotation;
//   4 tilemap: i32 tile set, i32 width, i32 height in cells, then width x
//     height u32 tile data words, row by row;
//   any other type: a layer without elements.
#pragma once

#include <cstdint>

namespace layer_record {
constexpr uint32_t kName = 0, kId = 4, kType = 8, kDepth = 12, kXOffset = 16, kYOffset = 20, kHSpeed = 24,
                   kVSpeed = 28, kVisible = 32, kData = 36;
constexpr int32_t kTypeBackground = 1, kTypeInstances = 2, kTypeAssets = 3, kTypeTilemap = 4;
constexpr uint32_t kBackgroundSize = 40;
constexpr uint32_t kTileRecordSize = 48;
constexpr uint32_t kSpriteRecordSize = 44;
constexpr uint32_t kTilemapHeaderSize = 12;
// Cells one tilemap of room data may hold.
constexpr uint64_t kMaxTilemapCells = uint64_t(1) << 26;
} // namespace layer_record
