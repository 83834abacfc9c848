// Texture coordinates handed to scripts for a page entry: the four-value set
// [left, top, right, bottom] of the entry on its texture, and the eight-value
// set that adds the trimmed offset and the kept fraction of the untrimmed
// size [x offset, y offset, width / frame width, height / frame height].
// Without an entry, or with an entry whose texture does not exist, the
// defaults [0, 0, 1, 1] and [0, 0, 1, 1, 0, 0, 1, 1].
#pragma once

#include <cstdint>
#include <vector>

struct TPageEntry;

std::vector<double> TextureUVs_Four(const TPageEntry* entry);
std::vector<double> TextureUVs_Eight(const TPageEntry* entry);

// The texture value scripts get for an image: the handle of its page entry
// when that entry is one of the game data's, else the engine texture id
// (-1 for none).
int64_t TextureValue_Of(const TPageEntry* entry, int32_t texture);
// A script's texture value as a page entry: only values above the texture
// table's slots (and not -1) can name one; null otherwise.
const TPageEntry* TextureValue_Page(intptr_t value);
