// A small game-data image holding a TPAG chunk and a TXTR chunk, built byte
// by byte the way the data-file tool lays them out, and loaded through the
// Runner's texture hand-over with the graphics subsystem's hooks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/data/data_image.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/texture_handover.h"

// Builds a game-data image in memory and feeds it to the texture loaders. A test gives the page
// entries and the texture data blocks; the constructor lays out both chunks, writing zeros where
// an offset or length is not known yet and patching them once it is. Load then points g_GameData
// at these bytes, so the PageImage has to stay alive while the game data is in use, and the
// destructor withdraws that pointer.
struct PageEntryFields {
    int16_t x, y, width, height, x_offset, y_offset, crop_width, crop_height, frame_width, frame_height, page;
};

class PageImage {
  public:
    // `pages`: the data block of each TXTR entry (a "RAW " block or a PNG).
    PageImage(const std::vector<PageEntryFields>& entries, const std::vector<std::vector<uint8_t>>& pages) {
        U32(0x4D524F46); // "FORM"
        U32(0);
        const size_t tpag = Begin("TPAG");
        U32(uint32_t(entries.size()));
        const size_t table = bytes.size();
        for (size_t i = 0; i < entries.size(); ++i)
            U32(0);
        for (size_t i = 0; i < entries.size(); ++i) {
            // Offsets count from the start of the image, not of the chunk: with three entries the
            // table starts at 20 and the first entry lands at 32.
            Put(table + 4 * i, uint32_t(bytes.size()));
            const PageEntryFields& e = entries[i];
            for (int16_t f : {e.x, e.y, e.width, e.height, e.x_offset, e.y_offset, e.crop_width,
                              e.crop_height, e.frame_width, e.frame_height, e.page}) {
                U16(uint16_t(f));
            }
            // The eleven 16-bit fields take 22 bytes, so two zeros follow to bring the next entry
            // to a multiple of 4.
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
        }
        tpag_chunk = End(tpag);
        const size_t txtr = Begin("TXTR");
        U32(uint32_t(pages.size()));
        const size_t records = bytes.size();
        for (size_t i = 0; i < pages.size(); ++i)
            U32(0);
        std::vector<size_t> data_fields;
        for (size_t i = 0; i < pages.size(); ++i) {
            Put(records + 4 * i, uint32_t(bytes.size()));
            U32(0); // flags
            // Kept as an offset, not a pointer, because later inserts may move the vector's
            // storage.
            data_fields.push_back(bytes.size());
            U32(0);
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            Put(data_fields[i], uint32_t(bytes.size()));
            bytes.insert(bytes.end(), pages[i].begin(), pages[i].end());
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
        }
        txtr_chunk = End(txtr);
        // Has to come last, when the size is final; the 8 bytes left out are the FORM tag and this
        // length.
        Put(4, uint32_t(bytes.size() - 8));
    }

    // Loads both chunks as the chunk reader does; the image becomes the
    // game data the page entries are read from.
    bool Load(std::string* error) {
        g_GameData.image = DataImage{bytes.data(), bytes.size()};
        TextureHandover_Clear();
        // If the page entries fail to load, the textures are not tried.
        return TexturePages_Load(g_GameData.image, tpag_chunk, error) &&
               Texture_LoadChunk(g_GameData.image, txtr_chunk, error);
    }

    ~PageImage() {
        // Another image may have become the game data since; its pointer must stay.
        if (g_GameData.image.data == bytes.data()) g_GameData.image = DataImage{};
        TextureHandover_Clear();
    }

    // The stated size is not checked against the pixel count. A 16 x 16 page with 256 pixels gives
    // 16 + 1024 = 1040 bytes.
    static std::vector<uint8_t> Raw(int32_t width, int32_t height, const std::vector<uint32_t>& pixels,
                                    uint32_t format = 0) {
        std::vector<uint8_t> out(16 + pixels.size() * 4);
        const uint32_t header[4] = {0x20574152, uint32_t(width), uint32_t(height), format};
        std::memcpy(out.data(), header, 16);
        std::memcpy(out.data() + 16, pixels.data(), pixels.size() * 4);
        return out;
    }

    std::vector<uint8_t> bytes;
    Chunk tpag_chunk, txtr_chunk;

  private:
    void U32(uint32_t v) {
        bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    void U16(uint16_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    // Overwrites four bytes already in the image and never grows it, so the place must be reserved
    // first.
    void Put(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
    size_t Begin(const char* tag) {
        const size_t at = bytes.size();
        bytes.insert(bytes.end(), tag, tag + 4);
        U32(0);
        return at;
    }
    // The length leaves out the tag and the length field, and the chunk's offset is that of the
    // first byte after them.
    Chunk End(size_t at) {
        const uint32_t length = uint32_t(bytes.size() - at - 8);
        Put(at + 4, length);
        Chunk c;
        std::memcpy(&c.tag, bytes.data() + at, 4);
        c.offset = uint32_t(at + 8);
        c.length = length;
        return c;
    }
};
