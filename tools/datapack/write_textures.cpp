// Texture pages: the description's own entries and textures, then the
// sprites' frames, the fonts' glyph images and the backgrounds packed onto
// PNG pages (PackTextures); TPAG holds every entry and fills the words that
// point at them, TXTR every texture.
#include <memory>

#include "engine/sprites/codec/image_codec.h"
#include "tools/datapack/chunk_writers.h"
#include "tools/datapack/texture_packer.h"

namespace datapack {

namespace {

constexpr int32_t kPageSize = 2048;

// Adds each item's picture whole (font glyph images, backgrounds); false
// after a message naming `what` when one has no pixels or the wrong size.
template <typename T>
bool AddWhole(WriteContext& c, TexturePacker& packer, const std::vector<T>& items, const char* what,
              std::vector<size_t>* added) {
    for (const T& item : items) {
        const Picture& image = item.image;
        if (image.width < 1 || image.height < 1 ||
            image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
            return c.Fail("%s \"%s\" has no pixels or the wrong size", what, item.name.c_str());
        added->push_back(packer.AddWhole(image));
    }
    return true;
}

} // namespace

// Works in two rounds: every picture is checked and handed to the packer, which returns an index
// for it; after packing, those indices are turned into entries in c.pages. The description's own
// entries and textures are copied in first, so their numbers stay as given and the packed ones
// follow. It must run before the writers that use the page lists.
bool PackTextures(WriteContext& c) {
    c.pages = c.game.texture_pages;
    c.textures = c.game.textures;
    TexturePacker packer(kPageSize);
    std::vector<std::vector<size_t>> added(c.game.sprites.size());
    for (size_t s = 0; s < c.game.sprites.size(); ++s) {
        const Sprite& sprite = c.game.sprites[s];
        // Vector bitmaps go in ahead of the frames, and WriteSprite writes its references in this
        // same order.
        for (const Picture& bitmap : sprite.vector_bitmaps) {
            if (bitmap.width < 1 || bitmap.height < 1 ||
                bitmap.rgba.size() != size_t(bitmap.width) * size_t(bitmap.height) * 4)
                return c.Fail("a vector bitmap of sprite \"%s\" has no pixels or the wrong size",
                              sprite.name.c_str());
            added[s].push_back(packer.AddWhole(bitmap));
        }
        for (size_t f = 0; f < sprite.frames.size(); ++f) {
            const Picture& frame = sprite.frames[f];
            if (frame.width != sprite.width || frame.height != sprite.height || frame.width < 1 ||
                frame.height < 1 || frame.rgba.size() != size_t(frame.width) * size_t(frame.height) * 4) {
                return c.Fail("frame %zu of sprite \"%s\" is not %d x %d pixels", f, sprite.name.c_str(),
                              sprite.width, sprite.height);
            }
            added[s].push_back(packer.Add(frame, sprite.blank_width));
        }
    }
    std::vector<size_t> fonts, backgrounds;
    if (!AddWhole(c, packer, c.game.fonts, "the glyph image of font", &fonts) ||
        !AddWhole(c, packer, c.game.backgrounds, "the image of background", &backgrounds)) {
        return false;
    }
    std::string error;
    if (!packer.Pack(&error)) return c.Fail("%s", error.c_str());

    // Both counts are taken before anything packed is appended, since they are the offsets from
    // the packer's numbering to the final one.
    const size_t first_texture = c.textures.size(), first_page = c.pages.size();
    for (size_t i = 0; i < packer.Pages().size(); ++i) {
        const Picture& page = packer.Pages()[i];
        Texture texture;
        if (!ImageCodec_EncodePNG(page.rgba.data(), page.width, page.height, &texture.data, &error))
            return c.Fail("texture page %zu: %s", i, error.c_str());
        c.textures.push_back(std::move(texture));
    }
    size_t next = 0;
    // Appends the entries of one group and records their final indexes. `next` runs on across all
    // the calls, so it matches the growth of c.pages: with 5 entries of the description's own, the
    // third one taken gets index 7.
    const auto take = [&](const std::vector<size_t>& indices, std::vector<int32_t>* pages) {
        for (size_t index : indices) {
            TexturePage entry = packer.Entry(index);
            // The packer counts its pages from 0; this moves the number past the description's own
            // textures. With 2 of those, packed page 1 becomes texture 3.
            entry.fields[10] = uint16_t(entry.fields[10] + first_texture);
            c.pages.push_back(entry);
            pages->push_back(int32_t(first_page + next++));
        }
    };
    // Every sprite gets a list, an empty one if it has no pictures, so that WriteSprite can look
    // up any index.
    c.sprite_frame_pages.assign(c.game.sprites.size(), {});
    for (size_t s = 0; s < added.size(); ++s)
        take(added[s], &c.sprite_frame_pages[s]);
    take(fonts, &c.font_pages);
    take(backgrounds, &c.background_pages);
    return true;
}

// Must run after every writer that adds to c.page_refs, because only the references noted by then
// are filled in. The entries are written first, each one's position being kept, and then each
// waiting word is pointed at its entry. An index outside the list is an error.
bool WriteTexturePages(WriteContext& c) {
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagTPAG);
    std::vector<Label> entries;
    out.CountedList(c.pages, [&](const TexturePage& page, size_t) {
        entries.push_back(out.Here());
        for (uint16_t field : page.fields)
            out.U16(field);
        out.Align4();
    });
    for (const auto& [at, index] : c.page_refs) {
        if (index < 0 || size_t(index) >= entries.size())
            return c.Fail("a record names texture-page entry %d, but there are %zu", index, entries.size());
        out.RefAt(at, entries[size_t(index)]);
    }
    return true;
}

// Writes the records first, with a zero where the data's place belongs, then the data itself,
// filling in each zero as the position becomes known.
bool WriteTextures(WriteContext& c) {
    DataBuilder& out = c.out;
    const auto& textures = c.textures;
    out.BeginChunk(data_format::kTagTXTR);
    std::vector<Label> data_fields;
    out.CountedList(textures, [&](const Texture& texture, size_t) {
        out.U32(texture.flags);
        if (c.Version2()) out.U32(texture.extra);
        // Noted before the zero goes out, so the label is that of the word to fill.
        data_fields.push_back(out.Here());
        out.U32(0);
    });
    for (size_t i = 0; i < textures.size(); ++i) {
        if (textures[i].data.empty()) return c.Fail("texture %zu has no data", i);
        // This has to come before the bytes are written, while the current position is still the
        // start of this texture's data.
        out.RefAt(data_fields[i], out.Here());
        out.Bytes(textures[i].data.data(), textures[i].data.size());
        out.Align4();
    }
    return true;
}

} // namespace datapack
