/*
 * Reads one font statement, already split into words, and fills a Font from it. The fixed words
 * come first, then the options in any order; these settle the RasterOptions before the font file
 * is read and handed to Font_Rasterise, whose picture and glyphs are moved into the Font. When it
 * returns false the Font may already be partly filled, so the caller shouldn't use it.
 */
#include "tools/datapack/font_statement.h"

#include <fstream>
#include <iterator>

#include "tools/datapack/font_raster.h"

namespace datapack {

namespace {

// True only when the whole word is a number: "12pt" stops after 2 characters and is refused. stof
// throws on a word without a number or out of range, which the catch turns into false.
bool Number(const std::string& word, float* out) {
    try {
        size_t used = 0;
        *out = std::stof(word, &used);
        return used == word.size();
    } catch (...) {
        return false;
    }
}

} // namespace

bool FontStatement_Parse(const std::vector<std::string>& w, const std::string& folder, Font* font,
                         std::string* error) {
    if (w.size() < 6 || w[2] != "file" || w[4] != "size")
        return *error = "a font is given as \"font NAME file PATH size N [bold] [italic] [mono] [first C] "
                        "[last C]\"",
               false;
    RasterOptions options;
    font->name = w[1];
    if (!Number(w[5], &options.size) || options.size <= 0 || options.size > 400)
        return *error = "font size \"" + w[5] + "\" is not a size", false;
    // "first" and "last" take the word after them and skip it. A missing, fractional or too large
    // value (65.5 differs from its whole part 65) fails the condition, so the message names the
    // option as unknown.
    for (size_t i = 6; i < w.size(); ++i) {
        float value = 0;
        if (w[i] == "bold") {
            options.bold = true;
        } else if (w[i] == "italic") {
            font->italic = true;
        } else if (w[i] == "mono") {
            options.antialias = false;
        } else if ((w[i] == "first" || w[i] == "last") && i + 1 < w.size() && Number(w[i + 1], &value) &&
                   value >= 0 && value < 0x10000 && value == float(int32_t(value))) {
            (w[i] == "first" ? options.first : options.last) = int32_t(value);
            ++i;
        } else {
            return *error = "unknown font option \"" + w[i] + "\"", false;
        }
    }
    if (options.last < options.first) return *error = "the font's last character is before its first", false;
    // Asked for whatever the range is; a face without this character simply gets no entry for it.
    options.extra = {0x25AF};
    std::ifstream in(folder + w[3], std::ios::binary);
    if (!in) return *error = "cannot read " + w[3], false;
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RasterFont raster;
    std::string why;
    if (!Font_Rasterise(file, options, &raster, &why)) return *error = w[3] + ": " + why, false;
    font->display_name = raster.family;
    font->size = options.size;
    font->bold = options.bold;
    font->first = options.first;
    font->last = options.last;
    font->antialias = options.antialias ? 1 : 0;
    font->image = std::move(raster.page);
    font->glyphs = std::move(raster.glyphs);
    return true;
}

} // namespace datapack
