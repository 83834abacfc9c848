// The layout of the program's embedded image table and of the "RAW " pixel
// blocks it (and the game data) holds; shared with the tool that bakes the
// table at build time.
//
// Table: a little-endian 32-bit count, then per entry two 32-bit words {size
// in bytes, offset of the entry from the table's start}, then the entries.
// Each entry is a "RAW " block or a PNG file.
//
// "RAW " block: four little-endian 32-bit words ("RAW ", width, height,
// pixel format: 1 for 16-bit B5G6R5, anything else 32-bit R, G, B, A), then
// width x height pixels, rows top to bottom without padding.
#pragma once

#include <cstdint>

constexpr uint32_t kRawBlockTag = 0x20574152; // "RAW "
constexpr uint32_t kRawBlockHeaderBytes = 16;
constexpr uint32_t kRawBlockFormat32 = 0;

// The program's entries.
constexpr int32_t kEmbeddedBlank = 0;              // 64 x 64 raw, opaque white
constexpr int32_t kEmbeddedFirstParticleShape = 1; // 1..14: the particle shapes, 64 x 64 raw
constexpr int32_t kEmbeddedDebugFont = 15;         // 256 x 128 raw: the legacy font's page
constexpr int32_t kEmbeddedIcon = 16;              // PNG: the program's icon
constexpr int32_t kEmbeddedSplash = 17;            // PNG: the start-up splash
constexpr int32_t kEmbeddedImageCount = 18;
