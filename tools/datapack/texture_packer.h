// Packs pictures onto texture pages. Each picture is trimmed to the box of
// its pixels with alpha above 0 (a picture with none keeps a strip of its top
// row), then the trimmed pictures are laid out in shelves, tallest first,
// with one transparent pixel between neighbours. A page is as large as what
// it holds, at most the page size a side. The same pictures added in the same
// order always give the same pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datapack/game_description.h"

namespace datapack {

// The box a picture is trimmed to: its pixels with alpha above 0; a picture
// with none keeps blank_width columns (at least 1, at most its width) of its
// top row from the left edge, so a blank glyph of a font still advances.
struct TrimBox {
    int32_t left, top, width, height;
};
TrimBox TexturePacker_Trim(const Picture& picture, int32_t blank_width);

class TexturePacker {
  public:
    explicit TexturePacker(int32_t page_size) : m_pageSize(page_size) {}

    // Adds a picture trimmed (TexturePacker_Trim); gives its index among
    // the added ones.
    size_t Add(const Picture& picture, int32_t blank_width = 0);
    // Adds a picture kept whole (not trimmed); gives its index.
    size_t AddWhole(const Picture& picture);
    // False when a trimmed picture is larger than a page.
    bool Pack(std::string* error);

    const std::vector<Picture>& Pages() const { return m_pages; }
    // The texture-page entry of an added picture; its texture field is the
    // index of its page.
    TexturePage Entry(size_t index) const { return m_entries[index]; }

  private:
    struct Item {
        const Picture* picture;
        int32_t left, top, width, height; // the trimmed box inside the picture
    };
    int32_t m_pageSize;
    std::vector<Item> m_items;
    std::vector<TexturePage> m_entries;
    std::vector<Picture> m_pages;
};

} // namespace datapack
