// The SPRT chunk: a count, one file offset per sprite (0: an empty slot),
// and per sprite a header of fifteen words followed by the data of its kind.
// The sprite loader and the data-file tool share this layout.
//
// Header words, by byte offset: 0 name offset, 4 width, 8 height, 12 bbox
// left, 16 bbox right, 20 bbox bottom, 24 bbox top, 28 transparent, 32
// smooth, 36 preload, 40 bbox mode, 44 collision kind (the kSpriteCollision
// values of sprite_hooks.h), 48 origin x, 52 origin y, 56 frame count or
// kExtendedMarker.
//
// Extended form: 60 entry version, 64 kind, then in version-2 data 68
// playback speed (f32) and 72 its type; the kind's data follows.
// Plain form: kind 0, its data at 60.
//
// Bitmap data: in version-2 data, when the frame count word is 0, a frame
// count word; then one texture-page entry offset per frame (0: none); a mask
// count m; then m masks of height rows of (width + 7) / 8 bytes, bit 7 of a
// byte the leftmost pixel, a set bit solid.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sprt {

constexpr size_t kName = 0;
constexpr size_t kWidth = 4;
constexpr size_t kHeight = 8;
constexpr size_t kBboxLeft = 12;
constexpr size_t kBboxRight = 16;
constexpr size_t kBboxBottom = 20;
constexpr size_t kBboxTop = 24;
constexpr size_t kTransparent = 28;
constexpr size_t kSmooth = 32;
constexpr size_t kPreload = 36;
constexpr size_t kBboxMode = 40;
constexpr size_t kCollisionKind = 44;
constexpr size_t kOriginX = 48;
constexpr size_t kOriginY = 52;
constexpr size_t kFrameCount = 56;
constexpr size_t kHeaderSize = 60;

constexpr int32_t kExtendedMarker = -1;
constexpr size_t kExtendedVersion = 60;
constexpr size_t kExtendedKind = 64;
constexpr size_t kExtendedSpeed = 68;     // version-2 data only
constexpr size_t kExtendedSpeedType = 72; // version-2 data only
constexpr size_t kExtendedDataVersion2 = 76;
constexpr size_t kExtendedData = 68;
constexpr uint32_t kEntryVersion = 1;

// Bytes of one packed mask.
constexpr size_t PackedMaskSize(int32_t width, int32_t height) {
    return (size_t(width) + 7) / 8 * size_t(height);
}

} // namespace sprt
