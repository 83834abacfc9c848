// Sprites made and changed while the game runs: from image files (JPEG, GIF
// or PNG, cut into a strip of frames), from bitmaps grabbed from the screen
// or a surface, by duplicating, assigning and merging sprites, and by taking
// alpha from another sprite. A run-time sprite owns its frames: one
// CBitmap32, one engine texture and one page entry a frame. After any change
// of frames the sprite is refreshed: textures, page entries, bounding box,
// precise masks, in that order.
#pragma once

#include <cstdint>
#include <string>

class CBitmap32;
class CSprite;

struct SpriteFileOptions {
    int32_t frames = 1;
    bool precise = false, transparent = false, smooth = false, preload = false;
    int32_t origin_x = 0, origin_y = 0;
    bool keep_alpha = false;
};

void Sprite_Refresh(CSprite* sprite);

// A ".json" file with its ".atlas" beside it becomes a skeleton sprite;
// otherwise the file's bytes (save area first, then the bundle) are decoded
// by their first bytes and cut into a strip of frames, whatever the name
// ends in; false when the file is missing or nothing decodes.
bool Sprite_LoadFromFile(CSprite* sprite, const std::string& name, const SpriteFileOptions& options);
// Encoded bytes decoded (JPEG, GIF, then PNG) and cut into frames.
bool Sprite_LoadFromBytes(CSprite* sprite, const uint8_t* data, size_t size,
                          const SpriteFileOptions& options);
// RGBA pixels cut into frames: a frame count below 1 is 1, one above the
// image's width is the width; columns right of the last whole frame drop.
void Sprite_LoadFromPixels(CSprite* sprite, const uint8_t* rgba, int32_t width, int32_t height,
                           const SpriteFileOptions& options);

// A new slot from a file (a vector sprite when the name ends ".qbs" in any
// case); -1 (and no slot, no name) when it fails. An
// address ("http://", "https://") gives a new empty slot at once and starts
// its download: when it ends, the data (JPEG, GIF or PNG) is cut into frames
// in that slot, the slot's instances get their boxes refreshed, and the
// image-loaded event (Other 60) follows with "filename", "id",
// "http_status" and "status". A failed or undecodable download leaves the
// sprite as it was ("Failed to decode data in Sprite_Add %s" for the latter).
int32_t Sprite_Add(const std::string& name, const SpriteFileOptions& options);
// Replaces the frames of a slot (an empty slot gets a sprite) through the
// loader of Sprite_Add (vector ".qbs", skeleton ".json", images); false for
// an index out of range or a file that does not load. Instances using the
// sprite get their boxes refreshed. An address starts a download into the
// slot as Sprite_Add does and gives false at once.
bool Sprite_Replace(int32_t index, const std::string& name, const SpriteFileOptions& options);

// The sprite's single frame made from the bitmap (a keep-alpha copy, or an
// opaque copy with the background removed and edges smoothed as asked).
void Sprite_CreateFromBitmap(CSprite* sprite, const CBitmap32& bitmap, bool precise, bool transparent,
                             bool smooth, bool preload, int32_t origin_x, int32_t origin_y, bool keep_alpha);
// A frame appended, resized to the sprite's size.
void Sprite_AddFrameFromBitmap(CSprite* sprite, const CBitmap32& bitmap, bool transparent, bool smooth,
                               bool keep_alpha);

// A copy in a new slot (frames read back from the pages of a game-data
// sprite, drawn at the source's size); -1 unless the index holds a sprite.
int32_t Sprite_Duplicate(int32_t index);
// Copies a bitmap sprite into the destination slot (made when empty).
bool Sprite_Assign(int32_t destination, int32_t source);
// Appends copies of the source's frames, resized to the destination's size;
// both must own their frames (a runtime error otherwise).
void Sprite_Merge(CSprite* destination, const CSprite* source);
// Each pixel's alpha becomes the lower of its own and the mean of the
// source frame's colour bytes; both must own their frames.
void Sprite_SetAlphaFromSprite(CSprite* destination, const CSprite* source);

// A frame (read back from the pages when the sprite has no bitmaps) at the
// sprite's size, or every frame side by side, as a PNG file.
bool Sprite_SaveFrame(CSprite* sprite, int32_t frame, const std::string& file);
bool Sprite_SaveStrip(CSprite* sprite, const std::string& file);
