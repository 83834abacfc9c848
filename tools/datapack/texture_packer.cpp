/*
 * Add and AddWhole note which box of a picture is wanted. Pack then finds a page and a position
 * for each box, creates the pages at the size they turned out to need, copies the pixels and fills
 * one entry per item. Items hold pointers, not pixels, so the pictures must stay alive and in
 * place until Pack has returned. Pages and Entry read what Pack stored, so they come after it; the
 * index given on adding finds the entry however the boxes were sorted.
 */
#include "tools/datapack/texture_packer.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace datapack {

namespace {

constexpr int32_t kGap = 1;

// Positions in TexturePage::fields, so their order is the order of the values in an entry.
enum Field { kX, kY, kW, kH, kXOffset, kYOffset, kCropW, kCropH, kFrameW, kFrameH, kTexture };

} // namespace

size_t TexturePacker::AddWhole(const Picture& picture) {
    m_items.push_back(Item{&picture, 0, 0, picture.width, picture.height});
    return m_items.size() - 1;
}

TrimBox TexturePacker_Trim(const Picture& picture, int32_t blank_width) {
    // The limits start inverted, so the first visible pixel sets all four, and right stays -1 when
    // there is none.
    int32_t left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            if (picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4 + 3] == 0) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    // The inner max keeps the upper limit at 1 or more, since std::clamp needs its limits in
    // order.
    if (right < 0) return TrimBox{0, 0, std::clamp(blank_width, 1, std::max(picture.width, 1)), 1};
    return TrimBox{left, top, right - left + 1, bottom - top + 1};
}

size_t TexturePacker::Add(const Picture& picture, int32_t blank_width) {
    const TrimBox box = TexturePacker_Trim(picture, blank_width);
    m_items.push_back(Item{&picture, box.left, box.top, box.width, box.height});
    return m_items.size() - 1;
}

bool TexturePacker::Pack(std::string* error) {
    std::vector<size_t> order(m_items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Indices are sorted, not the items, whose positions callers already hold. Being stable, the
    // sort keeps equal sizes in the order added.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Item &p = m_items[a], &q = m_items[b];
        return p.height != q.height ? p.height > q.height : p.width > q.width;
    });

    struct Place {
        int32_t page = 0, x = 0, y = 0;
    };
    std::vector<Place> places(m_items.size());
    std::vector<std::pair<int32_t, int32_t>> extents; // used width and height per page
    int32_t x = 0, y = 0, shelf = 0;
    for (size_t i : order) {
        const Item& item = m_items[i];
        if (item.width > m_pageSize || item.height > m_pageSize) {
            *error = "a picture of " + std::to_string(item.width) + " x " + std::to_string(item.height) +
                     " does not fit on a page of " + std::to_string(m_pageSize);
            return false;
        }
        if (extents.empty()) extents.emplace_back(0, 0);
        // On a page of 64, a 40 x 30 box moves x to 41; a 30 x 20 box would then end at 71, so it
        // opens a new shelf at y 31.
        if (x + item.width > m_pageSize) {
            x = 0;
            y += shelf + kGap;
            shelf = 0;
        }
        if (y + item.height > m_pageSize) {
            extents.emplace_back(0, 0);
            x = y = shelf = 0;
        }
        places[i] = Place{int32_t(extents.size() - 1), x, y};
        extents.back().first = std::max(extents.back().first, x + item.width);
        extents.back().second = std::max(extents.back().second, y + item.height);
        shelf = std::max(shelf, item.height);
        x += item.width + kGap;
    }

    // Failure is no longer possible here, so a failed Pack leaves the earlier pages and entries as
    // they were.
    m_pages.clear();
    for (const auto& [w, h] : extents)
        m_pages.push_back(Picture{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0)});
    m_entries.assign(m_items.size(), TexturePage{});
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        const Place& at = places[i];
        Picture& page = m_pages[size_t(at.page)];
        for (int32_t row = 0; row < item.height; ++row) {
            const uint8_t* in =
                item.picture->rgba.data() +
                ((size_t(item.top + row) * size_t(item.picture->width)) + size_t(item.left)) * 4;
            uint8_t* out = page.rgba.data() + ((size_t(at.y + row) * size_t(page.width)) + size_t(at.x)) * 4;
            std::memcpy(out, in, size_t(item.width) * 4);
        }
        auto& f = m_entries[i].fields;
        f[kX] = uint16_t(at.x);
        f[kY] = uint16_t(at.y);
        f[kW] = f[kCropW] = uint16_t(item.width);
        f[kH] = f[kCropH] = uint16_t(item.height);
        // The offsets place the crop in the full frame: a 16 x 16 picture visible in columns 3 to
        // 10 and rows 2 to 5 gets offsets 3 and 2, crop 8 x 4, frame 16 x 16.
        f[kXOffset] = uint16_t(item.left);
        f[kYOffset] = uint16_t(item.top);
        f[kFrameW] = uint16_t(item.picture->width);
        f[kFrameH] = uint16_t(item.picture->height);
        f[kTexture] = uint16_t(at.page);
    }
    return true;
}

} // namespace datapack
