/*
 * Reads a sprite drawn as text, where each character names a palette colour, and builds its
 * pictures, collision masks and bounding box. Lines are handled one at a time: a frame still short
 * of rows claims the next line first, then an open palette, and otherwise the line is a keyword
 * statement. Frames stay as characters until the text ends, so a later frame can be derived from
 * an earlier one by flipping, shifting or recolouring. Only then are colours looked up and masks
 * and box computed, with the settings last given. The size must precede the frames, and colours
 * the rows that use them.
 */
#include "tools/datapack/sprite_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "engine/core/object/sprite_hooks.h"

namespace datapack {

namespace {

constexpr int32_t kMaxSide = 4096;
constexpr char kTransparent = '.';
constexpr char kFilled = '\1'; // the mask-only frame's pixels

// kDefault means that no "masks" line was read; Finish then chooses by collision kind and by
// whether the sprite is mask-only.
enum class MaskKind { kDefault, kNone, kSeparate, kShared };

// One frame as characters, with the colours its recolouring changed.
struct Grid {
    // Once complete, exactly the sprite's height in rows, each as long as its width. Derived
    // frames and Finish index them without further checks.
    std::vector<std::string> rows;
    std::map<char, uint32_t> recoloured;
};

bool IsHexColour(std::string_view word) {
    if (word.size() != 7 && word.size() != 9) return false;
    return word[0] == '#' &&
           std::all_of(word.begin() + 1, word.end(), [](char c) { return std::isxdigit(c); });
}

// Red in the low byte, alpha in the top; "#rrggbb" is opaque.
uint32_t ParseColour(std::string_view word) {
    // "#102030" gives 0xFF302010, and "#10203080" gives 0x80302010. The word must have passed
    // IsHexColour, because a bad digit would not be reported here.
    const uint32_t v = uint32_t(std::strtoul(std::string(word.substr(1)).c_str(), nullptr, 16));
    const uint32_t rgb = word.size() == 7 ? v : v >> 8;
    const uint32_t alpha = word.size() == 7 ? 255 : v & 0xFF;
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | alpha << 24;
}

// Holds the state of one parse and isn't reset, so each text needs its own parser. The output and
// error pointers are borrowed.
class SpriteParser {
  public:
    SpriteParser(const std::string& source, SpriteFile* out, std::string* error)
        : m_source(source), m_out(out), m_error(error) {}
    bool Run(std::string_view text);

  private:
    bool Fail(const std::string& message) {
        *m_error = m_source + ":" + std::to_string(m_line) + ": " + message;
        return false;
    }
    static std::vector<std::string> Split(std::string_view line);
    bool Statement(const std::vector<std::string>& w);
    bool Row(const std::vector<std::string>& w);
    bool Frame(const std::vector<std::string>& w);
    bool Int(const std::string& word, int32_t* out);
    bool Need(const std::vector<std::string>& w, size_t count);
    bool Finish();

    std::string m_source;
    SpriteFile* m_out;
    std::string* m_error;
    int m_line = 0;
    bool m_named = false, m_sized = false, m_inPalette = false, m_maskOnly = false;
    int32_t m_width = 0, m_height = 0;
    // "auto", "full" or "manual"; m_box counts only for "manual". It is resolved in Finish,
    // because "auto" depends on the finished pixels.
    std::string m_bbox = "auto";
    int32_t m_box[4] = {0, 0, 0, 0};
    MaskKind m_masks = MaskKind::kDefault;
    std::map<char, uint32_t> m_palette;
    std::vector<Grid> m_frames;
    size_t m_rowsWanted = 0; // rows still to come for the last frame
};

std::vector<std::string> SpriteParser::Split(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        const std::string_view word = line.substr(start, i - start);
        // Only a word's first character is tested, so '#' inside a word, as in C=#rrggbb, does not
        // start a comment.
        if (word[0] == '#' && !IsHexColour(word)) break; // a comment runs to the line's end
        words.emplace_back(word);
    }
    return words;
}

bool SpriteParser::Int(const std::string& word, int32_t* out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    // errno catches numbers too large for a long; the comparisons catch those that fit a wider
    // long but not 32 bits.
    if (word.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return Fail("\"" + word + "\" is not a whole number");
    *out = int32_t(value);
    return true;
}

bool SpriteParser::Need(const std::vector<std::string>& w, size_t count) {
    // The count leaves out the keyword, which is always present because Run skips empty lines.
    if (w.size() - 1 == count) return true;
    return Fail("\"" + w[0] + "\" takes " + std::to_string(count) + " values");
}

bool SpriteParser::Run(std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ++m_line;
        const std::vector<std::string> words = Split(text.substr(start, end - start));
        start = end + 1;
        if (words.empty()) continue;
        // Asked before anything else, so a row that spells a keyword is still read as pixels.
        // Blank and comment lines were skipped above and don't count as rows.
        if (m_rowsWanted > 0) {
            if (!Row(words)) return false;
            continue;
        }
        // A palette has no closing word; the first line that is not a character and a colour ends
        // it and is read as a statement.
        if (m_inPalette && words.size() == 2 && words[0].size() == 1 && IsHexColour(words[1])) {
            const char c = words[0][0];
            if (c == kTransparent) return Fail("'.' is always transparent");
            if (m_palette.count(c) != 0) return Fail(std::string("colour '") + c + "' given twice");
            m_palette[c] = ParseColour(words[1]);
            continue;
        }
        m_inPalette = false;
        if (!Statement(words)) return false;
    }
    // Rows are awaited only after a frame was added, so the list has a last frame to name.
    if (m_rowsWanted > 0) return Fail("frame " + std::to_string(m_frames.size() - 1) + " has too few rows");
    return Finish();
}

bool SpriteParser::Row(const std::vector<std::string>& w) {
    const std::string& row = w[0];
    if (w.size() != 1 || int32_t(row.size()) != m_width)
        return Fail("a row of frame " + std::to_string(m_frames.size() - 1) + " must be " +
                    std::to_string(m_width) + " characters");
    // Checked now so that Finish can look up each character without meeting an unknown one.
    // Colours must therefore be given before the rows that use them.
    for (char c : row)
        if (c != kTransparent && m_palette.count(c) == 0)
            return Fail(std::string("'") + c + "' is not in the palette");
    m_frames.back().rows.push_back(row);
    --m_rowsWanted;
    return true;
}

bool SpriteParser::Statement(const std::vector<std::string>& w) {
    const std::string& key = w[0];
    if (!m_named && key != "sprite") return Fail("a sprite file starts with \"sprite NAME\"");
    Sprite& s = m_out->sprite;
    if (key == "sprite") {
        if (m_named) return Fail("\"sprite\" given twice");
        if (!Need(w, 1)) return false;
        s.name = w[1];
        m_named = true;
        return true;
    }
    if (key == "index") return Need(w, 1) && Int(w[1], &m_out->index);
    if (key == "size") {
        if (!Need(w, 2) || !Int(w[1], &m_width) || !Int(w[2], &m_height)) return false;
        if (m_width < 1 || m_height < 1 || m_width > kMaxSide || m_height > kMaxSide)
            return Fail("a sprite is 1 to 4096 pixels a side");
        // Rows already read were measured against the old size, so it may not change once a frame
        // exists.
        if (!m_frames.empty()) return Fail("\"size\" comes before the frames");
        m_sized = true;
        return true;
    }
    if (key == "origin") return Need(w, 2) && Int(w[1], &s.origin_x) && Int(w[2], &s.origin_y);
    if (key == "speed") {
        if (!Need(w, 1)) return false;
        char* end = nullptr;
        // The whole word has to be consumed: "1.5x" stops at 'x' and fails. Split yields no empty
        // words, so an empty number can't pass.
        s.speed = std::strtof(w[1].c_str(), &end);
        return *end == '\0' || Fail("\"" + w[1] + "\" is not a number");
    }
    if (key == "bbox") {
        if (w.size() == 2 && (w[1] == "auto" || w[1] == "full")) {
            m_bbox = w[1];
            return true;
        }
        if (w.size() != 5) return Fail("\"bbox\" takes auto, full or LEFT TOP RIGHT BOTTOM");
        m_bbox = "manual";
        // The four edges are whole numbers stored as written, without a check against the size or
        // against each other.
        for (int i = 0; i < 4; ++i)
            if (!Int(w[size_t(i) + 1], &m_box[i])) return false;
        return true;
    }
    if (key == "collision") {
        if (!Need(w, 1)) return false;
        if (w[1] == "rectangle")
            s.collision_kind = kSpriteCollisionRectangle;
        else if (w[1] == "precise")
            s.collision_kind = kSpriteCollisionPrecise;
        else if (w[1] == "rotated")
            s.collision_kind = kSpriteCollisionRotatedRectangle;
        else
            return Fail("collision is rectangle, precise or rotated");
        return true;
    }
    if (key == "masks") {
        if (!Need(w, 1)) return false;
        if (w[1] == "none")
            m_masks = MaskKind::kNone;
        else if (w[1] == "separate")
            m_masks = MaskKind::kSeparate;
        else if (w[1] == "shared")
            m_masks = MaskKind::kShared;
        else
            return Fail("masks are none, separate or shared");
        return true;
    }
    if (key == "font") {
        // font FIRST blank N: frame k is character FIRST + k; a frame with
        // no opaque pixel (the space) keeps N columns
        if (w.size() != 4 || w[2] != "blank") return Fail("\"font\" is written font FIRST blank N");
        if (!Int(w[1], &m_out->font_first) || !Int(w[3], &s.blank_width)) return false;
        if (m_out->font_first < 0 || s.blank_width < 0)
            return Fail("a font's first character and blank width are not negative");
        return true;
    }
    if (key == "mask-only") {
        m_maskOnly = true;
        return Need(w, 0);
    }
    if (key == "palette") {
        // Opens the palette without clearing it, so a second "palette" line adds to the colours
        // already given.
        m_inPalette = true;
        return Need(w, 0);
    }
    if (key == "frame") return Frame(w);
    return Fail("unknown line \"" + key + "\"");
}

// frame N                      : N's rows follow
// frame N [from M] OPERATION.. : a copy of frame M (else N - 1) changed by
//   recolour C=#rrggbb.., flipx, shift DX DY, applied in order
bool SpriteParser::Frame(const std::vector<std::string>& w) {
    if (!m_sized) return Fail("\"size\" comes before the frames");
    int32_t n = 0;
    if (w.size() < 2) return Fail("\"frame\" needs its number");
    // Split breaks words at spaces, so the space character can't be written this way and its frame
    // is given by number.
    if (w[1].size() == 3 && w[1][0] == '\'' && w[1][2] == '\'') {
        // 'c': the frame of character c in a font
        if (m_out->font_first < 0) return Fail("frames are named by character only in a font");
        // With a font starting at 32, 'A' (65) is frame 33. A character before the first gives a
        // negative number, which fails the order check below.
        n = int32_t(static_cast<unsigned char>(w[1][1])) - m_out->font_first;
    } else if (!Int(w[1], &n)) {
        return false;
    }
    // Keeps a frame's number equal to its index in m_frames, which "from" relies on.
    if (n != int32_t(m_frames.size())) return Fail("frames are numbered from 0 in order");
    if (w.size() == 2) {
        // Adds the frame empty; Run then hands the following lines to Row until the height is
        // reached.
        m_frames.emplace_back();
        m_rowsWanted = size_t(m_height);
        return true;
    }
    size_t i = 2;
    int32_t from = n - 1;
    if (w[i] == "from") {
        // When a number is present but bad, Int has already written the message, so plain false is
        // returned to keep it.
        if (w.size() < 4 || !Int(w[3], &from)) return w.size() < 4 ? Fail("\"from\" needs a frame") : false;
        i = 4;
    }
    // Also catches frame 0 written with operations: its default source is -1.
    if (from < 0 || from >= n)
        return Fail("frame " + std::to_string(n) + " is derived from a frame before it");
    // A copy, so the source frame stays as it was. Its recolouring is copied too and remains in
    // force unless a later recolour replaces it.
    Grid grid = m_frames[size_t(from)];
    while (i < w.size()) {
        // The order matters: the row "ab." with flipx then shift 1 0 gives "..b", while shift 1 0
        // then flipx gives "ba.".
        const std::string& op = w[i++];
        if (op == "flipx") {
            for (std::string& row : grid.rows)
                std::reverse(row.begin(), row.end());
        } else if (op == "shift") {
            int32_t dx = 0, dy = 0;
            if (i + 2 > w.size() || !Int(w[i], &dx) || !Int(w[i + 1], &dy))
                return i + 2 > w.size() ? Fail("\"shift\" takes DX DY") : false;
            i += 2;
            // Built in a fresh grid so that no source pixel is overwritten before it is read.
            // Positive values move right and down, vacated cells become transparent, and pixels
            // pushed past an edge are lost.
            std::vector<std::string> moved(size_t(m_height), std::string(size_t(m_width), kTransparent));
            for (int32_t y = 0; y < m_height; ++y)
                for (int32_t x = 0; x < m_width; ++x)
                    if (x - dx >= 0 && x - dx < m_width && y - dy >= 0 && y - dy < m_height)
                        moved[size_t(y)][size_t(x)] = grid.rows[size_t(y - dy)][size_t(x - dx)];
            grid.rows = std::move(moved);
        } else if (op == "recolour") {
            bool any = false;
            // Takes pairs until a word without '=' in second place, which is then read as the next
            // operation.
            while (i < w.size() && w[i].size() >= 3 && w[i][1] == '=') {
                const char c = w[i][0];
                if (m_palette.count(c) == 0 || !IsHexColour(w[i].substr(2)))
                    return Fail("\"" + w[i] + "\" is not C=#rrggbb with C in the palette");
                // The rows keep their characters and only the colour behind C changes, for this
                // frame. A copy of the frame can thus recolour the same C again.
                grid.recoloured[c] = ParseColour(w[i].substr(2));
                any = true;
                ++i;
            }
            if (!any) return Fail("\"recolour\" takes C=#rrggbb pairs");
        } else {
            return Fail("unknown frame operation \"" + op + "\"");
        }
    }
    m_frames.push_back(std::move(grid));
    return true;
}

bool SpriteParser::Finish() {
    Sprite& s = m_out->sprite;
    if (!m_named) return Fail("a sprite file starts with \"sprite NAME\"");
    if (!m_sized) return Fail("the sprite has no \"size\"");
    s.width = m_width;
    s.height = m_height;
    s.extended = true; // carries the speed
    if (m_maskOnly) {
        if (!m_frames.empty()) return Fail("a mask-only sprite has no frames of its own");
        if (m_bbox != "manual") return Fail("a mask-only sprite gives its bbox");
        Grid box;
        box.rows.assign(size_t(m_height), std::string(size_t(m_width), kTransparent));
        // Edges are inclusive and cut to the sprite here: a right edge of 20 in a sprite 16 wide
        // fills up to column 15.
        for (int32_t y = std::max(m_box[1], 0); y <= std::min(m_box[3], m_height - 1); ++y)
            for (int32_t x = std::max(m_box[0], 0); x <= std::min(m_box[2], m_width - 1); ++x)
                box.rows[size_t(y)][size_t(x)] = kFilled;
        // Gives the filler character an opaque colour, so the common loop below builds the picture
        // and mask without a special case.
        m_palette[kFilled] = 0xFFFFFFFF;
        m_frames.push_back(box);
        // A mask-only sprite gets its mask even when its collision is not precise; a "masks" line
        // in the file still decides.
        if (m_masks == MaskKind::kDefault) m_masks = MaskKind::kSeparate;
    }
    if (m_frames.empty()) return Fail("the sprite has no frames");

    // Collects the opaque pixels of all frames, for the shared mask and the automatic box.
    std::vector<uint8_t> any_opaque(size_t(m_width) * size_t(m_height), 0);
    for (const Grid& grid : m_frames) {
        Picture p{m_width, m_height, std::vector<uint8_t>(size_t(m_width) * size_t(m_height) * 4, 0)};
        std::vector<uint8_t> mask(size_t(m_width) * size_t(m_height), 0);
        for (int32_t y = 0; y < m_height; ++y) {
            for (int32_t x = 0; x < m_width; ++x) {
                const char c = grid.rows[size_t(y)][size_t(x)];
                if (c == kTransparent) continue;
                const auto own = grid.recoloured.find(c);
                // The frame's own recolouring wins over the palette. The palette lookup finds an
                // entry, since Row admitted only known characters.
                const uint32_t colour = own != grid.recoloured.end() ? own->second : m_palette[c];
                const size_t at = size_t(y) * size_t(m_width) + size_t(x);
                // Taking the lowest byte first writes red, green, blue, alpha, matching the order
                // ParseColour packs.
                for (int k = 0; k < 4; ++k)
                    p.rgba[at * 4 + size_t(k)] = uint8_t(colour >> (8 * k));
                // Any alpha above zero counts as solid. A colour such as #ff000000 is stored in
                // the picture but stays out of mask and box.
                if ((colour >> 24) != 0) mask[at] = any_opaque[at] = 1;
            }
        }
        s.frames.push_back(std::move(p));
        // Decided after the whole text is read, so "collision" and "masks" may come in either
        // order.
        if (m_masks == MaskKind::kSeparate ||
            (m_masks == MaskKind::kDefault && s.collision_kind == kSpriteCollisionPrecise))
            s.masks.push_back(std::move(mask));
    }
    // One mask for the whole sprite, solid wherever at least one frame is opaque.
    if (m_masks == MaskKind::kShared) s.masks.push_back(any_opaque);

    if (m_bbox == "full") {
        s.bbox_mode = 1;
        s.bbox_left = s.bbox_top = 0;
        s.bbox_right = m_width - 1;
        s.bbox_bottom = m_height - 1;
    } else if (m_bbox == "manual") {
        // Keeps the edges as written, even where the filled area of a mask-only sprite was cut to
        // its size.
        s.bbox_mode = 2;
        s.bbox_left = m_box[0], s.bbox_top = m_box[1], s.bbox_right = m_box[2], s.bbox_bottom = m_box[3];
    } else {
        s.bbox_mode = 0;
        // The starting values lie outside the picture on the far side, so the first opaque pixel
        // sets all four edges. Opaque columns 3 to 5 give left 3 and right 5.
        int32_t l = m_width, t = m_height, r = -1, b = -1;
        for (int32_t y = 0; y < m_height; ++y) {
            for (int32_t x = 0; x < m_width; ++x) {
                if (any_opaque[size_t(y) * size_t(m_width) + size_t(x)] == 0) continue;
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            }
        }
        // r is still -1 when no pixel was opaque; the impossible starting edges are then replaced
        // by zeros.
        if (r < 0) l = t = r = b = 0;
        s.bbox_left = l, s.bbox_top = t, s.bbox_right = r, s.bbox_bottom = b;
    }
    return true;
}

} // namespace

// Clears both the result and the message first, so *error is empty after a success. After a
// failure the result may be partly filled.
bool SpriteFile_Parse(std::string_view text, const std::string& source, SpriteFile* out, std::string* error) {
    *out = SpriteFile{};
    error->clear();
    SpriteParser parser(source, out, error);
    return parser.Run(text);
}

} // namespace datapack
