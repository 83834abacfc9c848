// CBackground: a single-image resource. Game-data backgrounds draw from a
// texture-page entry inside the loaded file and own nothing; run-time
// backgrounds (from a file, a colour, a gradient, a grabbed bitmap or
// another background) own a bitmap, an engine texture made from it and a
// page entry covering it. In version-2 data a background is also a tile set
// and carries the tile-set fields. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/data/data_image.h"

class CBitmap32;
class TBitmap;

class CBackground {
  public:
    CBackground();
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Frees the bitmap, an owned page entry and the texture; zeroes the
    // size, the flags and the tile-set geometry (frames, tile count, frame
    // length and frame table are kept).
    void Free();
    // A BGND entry at a file offset; false with a message when it does not
    // lie inside the file. The tile-set fields are read in version-2 data
    // with a tile-set format of 2 or more.
    bool LoadFromChunk(const DataImage& image, uint32_t entry, std::string* error);
    // A copy of the other: its bitmap copied, a page entry it does not own
    // shared; the tile-set fields are not copied.
    void Assign(const CBackground& other);
    void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
    void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                        bool preload);
    // Images larger than the device's largest texture become a solid
    // placeholder of the largest size (with a console message).
    void SetFromBitmap(const TBitmap& image, bool transparent, bool smooth, bool preload, bool keep_alpha);
    // A game file from the save area, else the bundle; JPEG, GIF or PNG by
    // its first bytes. False when not found or not decoded.
    bool LoadFromFile(const std::string& name, bool transparent, bool smooth, bool preload, bool keep_alpha);
    bool DecodeData(const std::string& name, const uint8_t* data, size_t size, bool transparent, bool smooth,
                    bool preload, bool keep_alpha);
    // The same without the console line on failure.
    bool SetFromEncoded(const uint8_t* data, size_t size, bool transparent, bool smooth, bool preload,
                        bool keep_alpha);
    // Alpha from the other's colours; both need bitmaps.
    void SetAlphaFromBackground(const CBackground& other);
    // Gives a background without bitmap one read back from its page.
    bool ReadBackBitmap();
    void CreateTexture();
    void FreeTexture();
    void MakePageEntry();

    const CBitmap32* Bitmap() const { return m_bitmap.get(); }
    bool PageOwned() const { return m_pageOwned; }
    // The engine texture the image lies on: the page entry's, else the own
    // texture; -1 for none.
    int32_t DrawTexture() const;

    // Drawing, always with origin (0, 0); angles in degrees.
    void Draw(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha);
    void DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha);
    void DrawSimple(float x, float y);
    void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                   float top, float width, float height, uint32_t colour, float alpha);

    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t texture = -1;       // the own texture
    TPageEntry* page = nullptr; // in the game data, or owned
    // Tile-set fields (version-2 data).
    int32_t tile_width = 0, tile_height = 0;
    int32_t border_x = 0, border_y = 0;
    int32_t columns = 0;
    int32_t frames_per_tile = 0;
    int32_t tile_count = 0;
    int64_t frame_length = 0;              // microseconds per animation frame
    const uint32_t* frame_table = nullptr; // tile_count x frames_per_tile words in the game data

  private:
    void ReplaceBitmap(std::unique_ptr<CBitmap32> bitmap);

    std::unique_ptr<CBitmap32> m_bitmap;
    bool m_pageOwned = false;
};
