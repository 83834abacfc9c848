// SPRT: vector sprites (extended, their data as given) and bitmap sprites,
// plain or extended, their frames as offsets of the
// page entries PackTextures made, and their masks packed one bit a pixel.
// Written only when the description has sprites.
#include "engine/core/object/sprite_hooks.h"
#include "engine/sprites/codec/image_codec.h"
#include "engine/sprites/skeleton/skeleton_format.h"
#include "engine/sprites/sprite/sprite_format.h"
#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace {

constexpr int32_t kKindBitmap = 0;
constexpr int32_t kKindVector = 1;
constexpr int32_t kKindSkeleton = 2;

// The skeleton block: the texts scrambled, the pages as PNG files.
bool WriteSkeleton(WriteContext& c, const Sprite& s) {
    DataBuilder& out = c.out;
    std::vector<std::vector<uint8_t>> pngs;
    for (const Picture& page : s.skeleton_pages) {
        std::string error;
        pngs.emplace_back();
        if (!ImageCodec_EncodePNG(page.rgba.data(), page.width, page.height, &pngs.back(), &error))
            return c.Fail("skeleton sprite \"%s\": a page does not encode: %s", s.name.c_str(),
                          error.c_str());
    }
    if (pngs.empty()) return c.Fail("skeleton sprite \"%s\" has no atlas page", s.name.c_str());
    const bool single = pngs.size() == 1;
    out.I32(single ? skeleton_block::kFormatSingleTexture : skeleton_block::kFormatTextureList);
    out.U32(uint32_t(s.skeleton_json.size()));
    out.U32(uint32_t(s.skeleton_atlas.size()));
    // With one page its size, width and height stand here in the header. With several, only their
    // count does, and each page brings its own three words further down, in the order width,
    // height, size.
    if (single) {
        out.U32(uint32_t(pngs[0].size()));
        out.I32(s.skeleton_pages[0].width);
        out.I32(s.skeleton_pages[0].height);
    } else {
        out.U32(uint32_t(pngs.size()));
    }
    for (const std::string* text : {&s.skeleton_json, &s.skeleton_atlas}) {
        // Scrambling works in place, so it runs on a copy and the description stays as given. The
        // length does not change, which keeps the two text sizes written above true.
        std::string scrambled = *text;
        skeleton_block::Scramble(reinterpret_cast<uint8_t*>(scrambled.data()), scrambled.size());
        out.Bytes(scrambled.data(), scrambled.size());
    }
    // The PNGs follow each other without padding; only the end of the whole block is aligned.
    for (size_t i = 0; i < pngs.size(); ++i) {
        if (!single) {
            out.I32(s.skeleton_pages[i].width);
            out.I32(s.skeleton_pages[i].height);
            out.U32(uint32_t(pngs[i].size()));
        }
        out.Bytes(pngs[i].data(), pngs[i].size());
    }
    out.Align4();
    return true;
}

// Takes one byte a pixel, where anything but 0 counts as set, and gives one bit a pixel with the
// leftmost pixel in the high bit. Each row starts on a new byte: at width 10 a row takes (10 + 7)
// / 8 = 2 bytes, and pixel x = 9 sets bit 0x80 >> 1 = 0x40 of the row's second byte. The caller
// must have checked that the mask holds width * height bytes.
std::vector<uint8_t> PackMask(const std::vector<uint8_t>& mask, int32_t width, int32_t height) {
    const size_t row_bytes = (size_t(width) + 7) / 8;
    std::vector<uint8_t> packed(sprt::PackedMaskSize(width, height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (mask[size_t(y) * size_t(width) + size_t(x)] != 0)
                packed[size_t(y) * row_bytes + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    return packed;
}

// Writes the common header, then one of three bodies: vector data wins over a skeleton, and a
// skeleton over bitmap frames. `index` also selects the sprite's list in c.sprite_frame_pages, so
// PackTextures must have run before this.
bool WriteSprite(WriteContext& c, size_t index) {
    const Sprite& s = c.game.sprites[index];
    DataBuilder& out = c.out;
    if (s.name.empty()) return c.Fail("sprite %zu has no name", index);
    if (s.extended && !c.Version2() && !s.frames.empty())
        return c.Fail("sprite \"%s\": an extended sprite holds frames only in version-2 data",
                      s.name.c_str());
    out.StringRef(s.name);
    for (int32_t word : {s.width, s.height, s.bbox_left, s.bbox_right, s.bbox_bottom, s.bbox_top})
        out.I32(word);
    out.U32(s.transparent ? 1 : 0);
    out.U32(s.smooth ? 1 : 0);
    out.U32(s.preload ? 1 : 0);
    for (int32_t word : {s.bbox_mode, s.collision_kind, s.origin_x, s.origin_y})
        out.I32(word);
    // The extended form's kind, and in version-2 data the speed.
    const auto extended = [&](int32_t kind) {
        out.I32(sprt::kExtendedMarker);
        out.U32(sprt::kEntryVersion);
        out.I32(kind);
        if (c.Version2()) {
            out.F32(s.speed);
            out.I32(s.speed_type);
        }
    };
    if (!s.vector_data.empty()) {
        extended(kKindVector);
        out.I32(s.vector_format);
        if (s.vector_format >= 8) {
            out.U32(uint32_t(c.sprite_frame_pages[index].size()));
            for (int32_t page : c.sprite_frame_pages[index]) {
                // The position is noted before the zero is written, so that it names the
                // placeholder itself. WriteTexturePages later fills that word with the place of
                // the entry.
                c.page_refs.emplace_back(out.Here(), page);
                out.U32(0);
            }
        }
        out.Bytes(s.vector_data.data(), s.vector_data.size());
        out.Align4();
        return true;
    }
    if (s.skeleton) {
        extended(kKindSkeleton);
        return WriteSkeleton(c, s);
    }
    if (s.extended) {
        extended(kKindBitmap);
        // Without version 2 no count is written here; the check at the top has already turned away
        // extended sprites with frames in that case.
        if (c.Version2()) out.U32(uint32_t(s.frames.size()));
    } else {
        out.U32(uint32_t(s.frames.size()));
        if (c.Version2() && s.frames.empty()) out.U32(0);
    }
    for (int32_t page : c.sprite_frame_pages[index]) {
        c.page_refs.emplace_back(out.Here(), page);
        out.U32(0);
    }
    out.U32(uint32_t(s.masks.size()));
    for (const std::vector<uint8_t>& mask : s.masks) {
        // The size is checked before packing because PackMask reads width * height bytes without
        // looking at the vector's length.
        if (mask.size() != size_t(s.width) * size_t(s.height))
            return c.Fail("a mask of sprite \"%s\" is not %d x %d bytes", s.name.c_str(), s.width, s.height);
        const std::vector<uint8_t> packed = PackMask(mask, s.width, s.height);
        out.Bytes(packed.data(), packed.size());
    }
    // The masks are packed back to back, so the padding comes once, after the last of them.
    out.Align4();
    return true;
}

} // namespace

bool WriteSprites(WriteContext& c) {
    if (c.game.sprites.empty()) return true;
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagSPRT);
    return out.CountedList(c.game.sprites, [&c](const Sprite&, size_t i) { return WriteSprite(c, i); });
}

} // namespace datapack
