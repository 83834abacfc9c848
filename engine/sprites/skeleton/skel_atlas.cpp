/*
 * Parses the text of a skeleton atlas into pages and regions in one pass over its lines. A line
 * without a colon names a page or a region, and a line with one sets a value on the current
 * region, or on the page while it has no region. A blank line makes the next name a page again. A
 * line that cannot be accepted ends the read with null and a message holding its number. Original
 * sizes and texture coordinates are settled after the pass.
 */
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/sprites/skeleton/skel_read.h"

namespace {

// Removing the carriage return lets files with Windows line ends read the same.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

// "a, b[, c, d]" into n integers; false when a value is missing or not a
// whole number.
bool Ints(const std::string& value, int32_t* out, int n) {
    const char* p = value.c_str();
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // end == p means strtol found no digits. The range check comes before the narrowing to 32
        // bits.
        if (end == p || v < -1000000 || v > 1000000) return false;
        out[i] = int32_t(v);
        p = end;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (i + 1 < n) {
            if (*p != ',') return false;
            ++p;
        }
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    // A comma after the last number is accepted, so further values are ignored: "1, 2, 3" read
    // with n = 2 gives 1 and 2.
    return *p == '\0' || *p == ',';
}

} // namespace

std::unique_ptr<SkelAtlas> SkelAtlas_Read(const char* text, size_t size, const std::string& directory,
                                          const SkelTextureLoader& loader, std::string* error) {
    auto atlas = std::make_unique<SkelAtlas>();
    atlas->loader = loader;
    SkelAtlasPage* page = nullptr;
    SkelAtlasRegion* region = nullptr;
    bool page_next = true;
    size_t at = 0;
    int line_number = 0;
    // Returns null so that callers can write return fail(...). Messages longer than the buffer are
    // cut short.
    const auto fail = [&](const char* what) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "atlas line %d: %s", line_number, what);
        *error = buffer;
        return nullptr;
    };
    while (at < size) {
        // The last line needs no line end: end stops at size, and at then moves past it and ends
        // the loop.
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        const std::string raw(text + at, end - at);
        at = end + 1;
        ++line_number;
        // Ints reads through c_str, where a zero byte would pass for the end of the value.
        if (raw.find('\0') != std::string::npos) return fail("holds a zero byte");
        const std::string line = Trim(raw);
        if (line.empty()) {
            page_next = true;
            region = nullptr;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (page_next) {
                auto p = std::make_unique<SkelAtlasPage>();
                p->name = line;
                page = atlas->AddPage(std::move(p));
                // The loader runs as soon as the page is named, before its size line is read, and
                // may set the page's size itself.
                if (loader.create != nullptr) loader.create(page, directory + line, loader.context);
                page_next = false;
            } else {
                auto r = std::make_unique<SkelAtlasRegion>();
                r->name = line;
                r->page = page;
                region = atlas->AddRegion(std::move(r));
            }
            continue;
        }
        if (page == nullptr) return fail("a value before the first page");
        const std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
        int32_t v[4] = {};
        // No region since the page name, so the value belongs to the page; keys other than size
        // are skipped.
        if (region == nullptr) {
            if (key == "size") {
                if (!Ints(value, v, 2) || v[0] < 0 || v[1] < 0) return fail("a bad page size");
                // A size already on the page, from the loader or an earlier line, wins over the
                // one in the text.
                if (page->width == 0 && page->height == 0) {
                    page->width = v[0];
                    page->height = v[1];
                }
            }
            continue;
        }
        // Stays true for a key that none of the branches know, so unknown keys are ignored.
        bool ok = true;
        if (key == "rotate") {
            // Other values, "false" and "180" among them, leave the region unrotated.
            region->rotate = value == "true" || value == "90";
        } else if (key == "xy") {
            ok = Ints(value, v, 2) && v[0] >= 0 && v[1] >= 0;
            region->x = v[0], region->y = v[1];
        } else if (key == "size") {
            ok = Ints(value, v, 2) && v[0] >= 0 && v[1] >= 0;
            region->width = v[0], region->height = v[1];
        } else if (key == "bounds") {
            // Values are stored before ok is tested; that does no harm, since a failure discards
            // the whole atlas.
            ok = Ints(value, v, 4) && v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && v[3] >= 0;
            region->x = v[0], region->y = v[1], region->width = v[2], region->height = v[3];
        } else if (key == "orig") {
            ok = Ints(value, v, 2) && v[0] >= 0 && v[1] >= 0;
            region->original_width = v[0], region->original_height = v[1];
        } else if (key == "offset") {
            // Unlike sizes and positions, offsets may be negative.
            ok = Ints(value, v, 2);
            region->offset_x = v[0], region->offset_y = v[1];
        } else if (key == "offsets") {
            ok = Ints(value, v, 4) && v[2] >= 0 && v[3] >= 0;
            region->offset_x = v[0], region->offset_y = v[1];
            region->original_width = v[2], region->original_height = v[3];
        }
        if (!ok) return fail(("a bad value for \"" + key + "\"").c_str());
    }
    for (auto& r : atlas->regions) {
        // A region without an original size counts as untrimmed: 64 x 32 gets the original 64 x
        // 32. This waits until the pass is over because a region's values may come in any order.
        if (r->original_width == 0 && r->original_height == 0) {
            r->original_width = r->width;
            r->original_height = r->height;
        }
        r->UpdateUVs();
    }
    return atlas;
}
