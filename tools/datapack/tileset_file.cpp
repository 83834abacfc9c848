// The grids and palette of a tile-set file have the form of a sprite file's
// frames, so the file is read as a sprite whose frames are the tiles: the
// tile-set lines are taken out (each leaving an empty line, so that line
// numbers hold) and "tileset", "tile W H" and "tile K" become "sprite",
// "size" and "frame".
#include "tools/datapack/tileset_file.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/datapack/sprite_file.h"

namespace datapack {

namespace {

// Splits at white space. A word starting with # ends the line as a comment unless it is 7 or 9
// characters long, so "#102030" is kept as a word.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) {
        if (w[0] == '#' && w.size() != 7 && w.size() != 9) break;
        words.push_back(w);
    }
    return words;
}

bool Number(const std::string& word, int64_t* out) {
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so an old error would reject a
    // good number.
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno != 0) return false;
    *out = v;
    return true;
}

} // namespace

// Nothing is written to *out before the last check has passed, so a failed parse leaves it
// unchanged.
bool TilesetFile_Parse(std::string_view text, const std::string& source, TilesetFile* out,
                       std::string* error) {
    Tileset t;
    std::vector<std::vector<int64_t>> animations; // tile, then its image tiles
    std::string translated;
    int32_t tile_height = 0, rows_left = 0, line = 0;
    auto fail = [&](const std::string& message) {
        *error = source + ":" + std::to_string(line) + ": " + message;
        return false;
    };
    size_t start = 0;
    // With <= the piece after a final newline still counts as an (empty) line; without a newline
    // at the end, start becomes size + 1 and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        ++line;
        const std::vector<std::string> w = Words(raw);
        // Rows of a grid are passed on before keywords are looked at, so a row is not mistaken for
        // a setting. Blank and comment lines do not use up a row.
        if (rows_left > 0 && !w.empty()) {
            --rows_left;
            translated.append(raw).push_back('\n');
            continue;
        }
        std::vector<int64_t> n;
        for (size_t i = 1; i < w.size(); ++i) {
            int64_t v = 0;
            if (Number(w[i], &v)) n.push_back(v);
        }
        const std::string key = w.empty() ? "" : w[0];
        // True when each word after the key is a number: "tile 16 x" gives one number for three
        // words, so it ends in the error below.
        const bool numbers = n.size() + 1 == w.size();
        if (key == "tileset" && w.size() == 2) {
            translated += "sprite " + w[1] + "\n";
        } else if (key == "tile" && numbers && n.size() == 2) {
            t.tile_width = int32_t(n[0]);
            t.tile_height = tile_height = int32_t(n[1]);
            translated += "size " + w[1] + " " + w[2] + "\n";
        } else if (key == "tile" && numbers && n.size() == 1) {
            // The row count comes from the last "tile W H", which therefore has to stand before
            // the grids.
            rows_left = tile_height;
            translated += "frame " + w[1] + "\n";
        } else if (key == "columns" && numbers && n.size() == 1) {
            t.columns = int32_t(n[0]);
            translated += "\n";
        } else if (key == "border" && numbers && n.size() == 2) {
            t.border_x = int32_t(n[0]);
            t.border_y = int32_t(n[1]);
            translated += "\n";
        } else if (key == "frames" && numbers && n.size() == 2) {
            t.frames_per_tile = int32_t(n[0]);
            t.frame_length = n[1];
            translated += "\n";
        } else if (key == "animate" && numbers && n.size() >= 2) {
            // Kept for later, because the number of tiles is not known until the grids have been
            // parsed.
            animations.push_back(n);
            translated += "\n";
        } else if (key == "columns" || key == "border" || key == "frames" || key == "animate" ||
                   key == "tile") {
            return fail("\"" + key +
                        "\" takes whole numbers: tile W H, tile K, columns N, border X Y, frames N "
                        "MICROSECONDS, animate K T...");
        } else {
            translated.append(raw).push_back('\n');
        }
    }
    SpriteFile sprite;
    if (!SpriteFile_Parse(translated, source, &sprite, error)) return false;
    // Columns must be positive before they serve as a divisor below. These values belong to no
    // single line, so the message names the file alone.
    if (t.columns < 1 || t.tile_width < 1 || t.tile_height < 1 || t.frames_per_tile < 1 || t.border_x < 0 ||
        t.border_y < 0) {
        *error = source + ": a tile set needs tile sizes, columns and frames of at least 1";
        return false;
    }
    const int32_t count = int32_t(sprite.sprite.frames.size());
    t.tile_count = count;
    // Without "animate" lines the table stays empty, which WriteTileset writes as each tile
    // showing itself.
    if (!animations.empty()) {
        // Each tile first shows itself in all its frames: with 3 frames a tile, entries 0 to 2
        // hold 0 and entries 3 to 5 hold 1.
        t.frames.resize(size_t(count) * size_t(t.frames_per_tile));
        for (size_t i = 0; i < t.frames.size(); ++i)
            t.frames[i] = uint32_t(i / size_t(t.frames_per_tile));
        for (const std::vector<int64_t>& a : animations) {
            if (a[0] < 0 || a[0] >= count || int64_t(a.size() - 1) != t.frames_per_tile) {
                *error = source + ": \"animate " + std::to_string(a[0]) + "\" needs a tile of the set and " +
                         std::to_string(t.frames_per_tile) + " image tiles";
                return false;
            }
            // Starts at 1 because a[0] is the tile. With 3 frames a tile, "animate 2 2 5 6" sets
            // entries 6, 7 and 8 to 2, 5 and 6.
            for (size_t f = 1; f < a.size(); ++f)
                t.frames[size_t(a[0]) * size_t(t.frames_per_tile) + f - 1] = uint32_t(a[f]);
        }
    }
    Picture& image = out->background.image;
    const int32_t pitch_x = t.tile_width + 2 * t.border_x, pitch_y = t.tile_height + 2 * t.border_y;
    // Rounds up: 10 tiles in 4 columns give 13 / 4 = 3 rows. No tiles give 0, which the max below
    // turns into one blank row.
    const int32_t rows = (count + t.columns - 1) / t.columns;
    image.width = std::max(t.columns, 1) * pitch_x;
    image.height = std::max(rows, 1) * pitch_y;
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    for (int32_t k = 0; k < count; ++k) {
        const Picture& tile = sprite.sprite.frames[size_t(k)];
        // With 4 columns, 16 x 16 tiles and a border of 2, the pitch is 20; tile 6 is in column 2,
        // row 1, and starts at x 42, y 22.
        const int32_t x0 = (k % t.columns) * pitch_x + t.border_x,
                      y0 = (k / t.columns) * pitch_y + t.border_y;
        for (int32_t y = 0; y < tile.height; ++y) {
            const uint8_t* from = tile.rgba.data() + size_t(y) * size_t(tile.width) * 4;
            std::copy(from, from + size_t(tile.width) * 4,
                      image.rgba.begin() +
                          ptrdiff_t((size_t(y0 + y) * size_t(image.width) + size_t(x0)) * 4));
        }
    }
    out->background.name = sprite.sprite.name;
    out->background.tileset = t;
    out->index = sprite.index;
    return true;
}

} // namespace datapack
