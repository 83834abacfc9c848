/*
 * Gathers a room's layers from the lines of its text and turns them into RoomLayer records. Line
 * reads "layer", "asset" and "cells" lines; the last two always belong to the layer named most
 * recently, so their order matters. Place then puts instances on layers, and Resolve comes last,
 * giving out ids and replacing names by indexes. Until then sprite and tile set names wait as text
 * in each pending layer, so the lines can be read before the name tables are complete.
 */
#include "tools/datapack/layer_lines.h"

#include <cerrno>
#include <cstdlib>

namespace datapack {

namespace {

// Base 0 lets a word be decimal, 0x hexadecimal or, with a leading 0, octal: "010" is 8. Values up
// to UINT32_MAX are accepted so that full 32-bit words can be written; 0xFFFFFFFF comes out as -1,
// and casting back to uint32_t restores the bits.
bool ParseInt(const std::string& word, int32_t* out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise refuse
    // a good number.
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > UINT32_MAX) return false;
    *out = int32_t(uint32_t(v));
    return true;
}

bool ParseFloat(const std::string& word, float* out) {
    char* end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    // An empty word needs its own test, because the end pointer then also stands on a terminator.
    if (word.empty() || *end != '\0') return false;
    *out = v;
    return true;
}

// "#rrggbb" (opaque) or "#rrggbbaa": blend in the low 24 bits (red low),
// alpha in the top byte.
bool ParseColour(const std::string& word, uint32_t* out) {
    if ((word.size() != 7 && word.size() != 9) || word[0] != '#') return false;
    char* end = nullptr;
    const uint32_t v = uint32_t(std::strtoul(word.c_str() + 1, &end, 16));
    if (*end != '\0') return false;
    // With eight digits the alpha is the lowest byte and is shifted out. "#FF8000" becomes
    // 0xFF0080FF, and "#FF800040" becomes 0x400080FF: red and blue change places, green stays.
    const uint32_t rgb = word.size() == 7 ? v : v >> 8;
    const uint32_t alpha = word.size() == 7 ? 255 : v & 0xFF;
    *out = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | alpha << 24;
    return true;
}

// key=value options.
bool Option(const std::string& word, const char* key, std::string* value) {
    const size_t n = std::char_traits<char>::length(key);
    // The '=' must follow the key directly, so "xscale=2" is not taken for key "x". An empty value
    // still matches and is left to the caller to judge.
    if (word.compare(0, n, key) != 0 || word.size() <= n || word[n] != '=') return false;
    *value = word.substr(n + 1);
    return true;
}

bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// Turns a name into an index. An empty name leaves *out at its default, which means none was
// given. A number is tried before the table and taken as the index itself, so a resource whose
// name reads as a number can't be reached by name.
bool Resolve(const std::string& name, const std::map<std::string, int32_t>& names, const char* what,
             int32_t* out, std::string* error) {
    if (name.empty()) return true;
    if (ParseInt(name, out)) return true;
    auto found = names.find(name);
    if (found == names.end()) return Fail(error, "\"" + name + "\" is not a " + what);
    *out = found->second;
    return true;
}

bool LayerLine(const std::vector<std::string>& w, RoomLayer* l, std::string* sprite, std::string* tileset,
               std::string* error) {
    if (w.size() < 4) return Fail(error, "a layer is given as \"layer NAME KIND DEPTH [OPTION...]\"");
    l->name = w[1];
    static const char* const kKinds[] = {"background", "instances", "assets", "tilemap"};
    // 0 is no valid kind and marks the word as unmatched; the field's default is a real kind and
    // would hide a wrong word. The names stand in the order of RoomLayer::Kind, which starts at 1.
    l->kind = 0;
    for (int32_t k = 0; k < 4; ++k)
        if (w[2] == kKinds[k]) l->kind = k + 1;
    if (l->kind == 0)
        return Fail(error, "\"" + w[2] + "\" is not a layer kind (background, instances, assets, tilemap)");
    if (!ParseInt(w[3], &l->depth)) return Fail(error, "\"" + w[3] + "\" is not a depth");
    RoomLayerBackground& b = l->background;
    for (size_t i = 4; i < w.size(); ++i) {
        const std::string& word = w[i];
        std::string v;
        const bool more = i + 1 < w.size();
        // The key=value options are parsed inside the condition, so their branch is empty. A value
        // that is not a number makes the condition false, and the word ends up reported as an
        // unknown option, as does an option whose following words are missing.
        if (word == "hidden") {
            l->visible = false;
        } else if (Option(word, "x", &v)        ? ParseFloat(v, &l->x_offset)
                   : Option(word, "y", &v)      ? ParseFloat(v, &l->y_offset)
                   : Option(word, "hspeed", &v) ? ParseFloat(v, &l->hspeed)
                   : Option(word, "vspeed", &v) ? ParseFloat(v, &l->vspeed)
                   : Option(word, "index", &v)  ? ParseFloat(v, &b.image_index)
                   : Option(word, "speed", &v)  ? ParseFloat(v, &b.image_speed)
                                                : false) {
        } else if (word == "tiled") {
            b.htiled = b.vtiled = true;
        } else if (word == "htiled" || word == "vtiled" || word == "stretch" || word == "foreground") {
            (word == "htiled"    ? b.htiled
             : word == "vtiled"  ? b.vtiled
             : word == "stretch" ? b.stretch
                                 : b.foreground) = true;
        } else if (word == "colour" && more) {
            if (!ParseColour(w[++i], &b.colour))
                return Fail(error, "\"" + w[i] + "\" is not a colour (#rrggbb)");
        } else if (word == "sprite" && more) {
            *sprite = w[++i];
        } else if (word == "tileset" && more) {
            *tileset = w[++i];
        } else if (word == "size" && i + 2 < w.size()) {
            if (!ParseInt(w[i + 1], &l->width) || !ParseInt(w[i + 2], &l->height) || l->width < 0 ||
                l->height < 0)
                return Fail(error, "a tilemap's size is two counts of cells");
            i += 2;
        } else {
            return Fail(error, "unknown layer option \"" + word + "\"");
        }
    }
    return true;
}

} // namespace

// A line of another kind sets *handled to false and still returns true, so the caller can tell
// "not mine" from an error.
bool RoomLayerLines::Line(const std::vector<std::string>& w, bool* handled, std::string* error) {
    *handled = !w.empty() && (w[0] == "layer" || w[0] == "asset" || w[0] == "cells");
    if (!*handled) return true;
    if (w[0] == "layer") {
        // Names must differ because Place finds layers by name. A line too short to hold a name
        // passes here and is refused by LayerLine.
        for (const Pending& p : m_layers)
            if (w.size() > 1 && p.layer.name == w[1])
                return Fail(error, "layer \"" + w[1] + "\" named twice");
        m_layers.emplace_back();
        Pending& p = m_layers.back();
        return LayerLine(w, &p.layer, &p.sprite, &p.tileset, error);
    }
    if (m_layers.empty()) return Fail(error, "\"" + w[0] + "\" comes before any layer");
    Pending& p = m_layers.back();
    RoomLayer& l = p.layer;
    if (w[0] == "cells") {
        if (l.kind != RoomLayer::kTilemap) return Fail(error, "\"cells\" belongs to a tilemap layer");
        if (w.size() - 1 != size_t(l.width)) return Fail(error, "a row of cells holds the tilemap's width");
        // The size has to stand on the layer line, before the cells. Without it the tilemap is 0 x
        // 0 and every "cells" line is refused, here or by the width test above.
        if (l.cells.size() >= size_t(l.width) * size_t(l.height))
            return Fail(error, "more rows than the tilemap has");
        for (size_t i = 1; i < w.size(); ++i) {
            int32_t word = 0;
            if (!ParseInt(w[i], &word)) return Fail(error, "\"" + w[i] + "\" is not a tile data word");
            l.cells.push_back(uint32_t(word));
        }
        return true;
    }
    if (l.kind != RoomLayer::kAssets) return Fail(error, "\"asset\" belongs to an assets layer");
    if (w.size() >= 2 && w[1] == "tile") {
        // asset tile SPRITE LEFT TOP WIDTH HEIGHT X Y [XSCALE YSCALE [COLOUR]]
        if (w.size() != 9 && w.size() != 11 && w.size() != 12)
            return Fail(error,
                        "a tile is given as \"asset tile SPRITE LEFT TOP W H X Y [XSCALE YSCALE [COLOUR]]\"");
        RoomLayerTile t;
        // The targets stand in the order of words 3 to 8: the part of the sprite first, then the
        // position.
        int32_t* ints[] = {&t.left, &t.top, &t.width, &t.height, &t.x, &t.y};
        for (size_t i = 0; i < 6; ++i)
            if (!ParseInt(w[3 + i], ints[i]))
                return Fail(error, "\"" + w[3 + i] + "\" is not a whole number");
        if (w.size() >= 11 && (!ParseFloat(w[9], &t.scale_x) || !ParseFloat(w[10], &t.scale_y)))
            return Fail(error, "a tile's scales are numbers");
        if (w.size() == 12) {
            int32_t colour = 0;
            if (!ParseInt(w[11], &colour)) return Fail(error, "\"" + w[11] + "\" is not a colour word");
            t.colour = uint32_t(colour);
        }
        l.tiles.push_back(t);
        // asset_sprites keeps the names of all tiles ahead of those of all sprites, whatever order
        // the lines come in, as Resolve tells them apart by position alone. A tile read after
        // sprite A goes in at index 0, before A. The index counts the tile just added, so the
        // push_back above must come first.
        p.asset_sprites.insert(p.asset_sprites.begin() + ptrdiff_t(l.tiles.size() - 1), w[2]);
        return true;
    }
    if (w.size() >= 2 && w[1] == "sprite") {
        // asset sprite SPRITE X Y [name=NAME]
        if (w.size() != 5 && w.size() != 6)
            return Fail(error, "a sprite is given as \"asset sprite SPRITE X Y [name=NAME]\"");
        RoomLayerSprite s;
        if (!ParseInt(w[3], &s.x) || !ParseInt(w[4], &s.y))
            return Fail(error, "a sprite's position is two numbers");
        std::string name;
        if (w.size() == 6) {
            if (!Option(w[5], "name", &name)) return Fail(error, "unknown sprite option \"" + w[5] + "\"");
            s.name = name;
        }
        l.sprites.push_back(s);
        // Sprites follow all the tiles, so the end of the list is their place.
        p.asset_sprites.push_back(w[2]);
        return true;
    }
    return Fail(error, "an asset is a \"tile\" or a \"sprite\"");
}

// Puts an instance on the named instances layer, or on the first one when no name is given.
// Without a name and without such a layer the instance stays on no layer, which is not an error; a
// name that matches no instances layer is. The layer lines must have been read by then.
bool RoomLayerLines::Place(const std::string& layer, int32_t instance_id, std::string* error) {
    for (Pending& p : m_layers) {
        if (p.layer.kind != RoomLayer::kInstances || (!layer.empty() && p.layer.name != layer)) continue;
        p.layer.instances.push_back(instance_id);
        return true;
    }
    if (layer.empty()) return true;
    return Fail(error, "\"" + layer + "\" is not an instances layer of the room");
}

// Appends the finished layers to *out in the order they were written. Ids are counted up from
// *next_id, which is left one past the last id used, so a caller can carry the count on. After a
// failure *out may already hold the earlier layers.
bool RoomLayerLines::Resolve(const std::map<std::string, int32_t>& sprites,
                             const std::map<std::string, int32_t>& backgrounds, int32_t* next_id,
                             std::vector<RoomLayer>* out, std::string* error) {
    for (Pending& p : m_layers) {
        RoomLayer& l = p.layer;
        l.id = (*next_id)++;
        // The qualifier is needed: inside this method the plain name finds the member, not the
        // helper above.
        if (!datapack::Resolve(p.sprite, sprites, "sprite", &l.background.sprite, error) ||
            !datapack::Resolve(p.tileset, backgrounds, "tile set", &l.tileset, error)) {
            return false;
        }
        for (size_t i = 0; i < p.asset_sprites.size(); ++i) {
            // With 2 tiles and 1 sprite, names 0 and 1 go to the tiles and name 2 to sprites[0].
            int32_t* target = i < l.tiles.size() ? &l.tiles[i].sprite : &l.sprites[i - l.tiles.size()].sprite;
            if (!datapack::Resolve(p.asset_sprites[i], sprites, "sprite", target, error)) return false;
        }
        if (l.kind == RoomLayer::kTilemap) {
            // A tilemap may leave out its cells altogether and is then filled with zero words, but
            // once it has a row it must have them all: 4 x 3 needs 0 or 12 words.
            if (!l.cells.empty() && l.cells.size() != size_t(l.width) * size_t(l.height))
                return Fail(error,
                            "tilemap layer \"" + *l.name + "\" has fewer rows of cells than its height");
            l.cells.resize(size_t(l.width) * size_t(l.height), 0u);
        }
        out->push_back(l);
    }
    return true;
}

} // namespace datapack
