// CSprite: a numbered image resource with frames, an origin, a bounding box
// and optional collision masks.
//
// A bitmap sprite either draws its frames from texture-page entries inside
// the loaded game data (pages not owned; the data outlives the sprite), or
// owns its frames: one CBitmap32, one engine texture and one page entry per
// frame (a run-time sprite). Every frame lookup wraps the index into
// 0 .. frame_count - 1, a negative remainder taking frame_count added. A
// vector sprite (kind 1) holds shapes and frames of placed shapes instead
// (vector_sprite.h), and masks decoded from its data.
//
// Masks are width x height bytes (1 solid), row by row: unpacked from the
// game data on a sprite's first precise test, built from the frames' alpha
// for precise run-time sprites, or built on request in a shape. A sprite
// without built masks collides by its bounding box alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/sprite_hooks.h"
#include "engine/gfx/textures/texture_table.h"

class CBitmap32;
class CInstance;
class CSkeletonSprite;
class TBitmap;
struct VectorSprite;

constexpr int32_t kSpriteBboxAutomatic = 0;
constexpr int32_t kSpriteBboxFull = 1;
constexpr int32_t kSpriteBboxManual = 2;

// Shapes of sprite_collision_mask.
constexpr int32_t kMaskShapePrecise = 0;
constexpr int32_t kMaskShapeRectangle = 1;
constexpr int32_t kMaskShapeEllipse = 2;
constexpr int32_t kMaskShapeDiamond = 3;

// A skeleton sprite reports this many frames.
constexpr int32_t kSkeletonFrameCount = 2147483647;

class CSprite {
  public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Releases everything owned and restores the defaults.
    void Free();
    // The frame index wrapped into the frames; 0 without frames.
    int32_t WrapFrame(int32_t frame) const;
    // Largest distance from the origin to a corner of the frame, each
    // distance rounded up.
    void ComputeCullRadius();
    // What the instance core reads (frame count, box, origin, collision kind).
    const SpriteShape* Shape();

    // ---- Masks and precise collision ----
    void FreeMasks();
    void ExpandPackedMasks();
    void BuildPreciseMasks();
    void BuildCollisionMasks(bool separate, int32_t bbox_mode, const IntRect& rect, int32_t shape,
                             uint32_t tolerance);
    void BuildMaskFromBitmap(const std::vector<uint8_t>* base, std::vector<uint8_t>* target,
                             const CBitmap32& bitmap, int32_t shape, uint32_t tolerance) const;
    void ComputeBoundingBox();
    void SetBoundingBox(const IntRect& rect);
    void SetBoundingBoxMode(int32_t mode);
    void SetPrecise(bool precise);

    bool PreciseCollision(int32_t frame, const IntRect& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, CSprite* other, int32_t other_frame, const IntRect& other_box,
                          int32_t ox, int32_t oy, float other_xscale, float other_yscale, float other_angle);
    bool PreciseRectangle(int32_t frame, const IntRect& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const IntRect& rect);
    bool PreciseEllipse(int32_t frame, const IntRect& box, int32_t x, int32_t y, float xscale, float yscale,
                        float angle, const IntRect& rect);
    bool PreciseLine(int32_t frame, const IntRect& box, int32_t x, int32_t y, float xscale, float yscale,
                     float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool PrecisePoint(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle,
                      int32_t px, int32_t py);

    // ---- Vector sprites ----
    // Reads vector data (see vector_sprite.h): size, bounding box, frame
    // count, cull radius and masks follow from it. False with the problem,
    // the sprite unchanged, when the data is damaged.
    bool LoadVectorData(const uint8_t* data, size_t size, int32_t origin_x, int32_t origin_y,
                        std::string* problem);
    // A vector file (save area first, then the bundle).
    bool LoadVectorFromFile(const std::string& name, int32_t origin_x, int32_t origin_y);

    // ---- Frames, textures and page entries ----
    // Frames drawn from the game data's page entries.
    bool HasDataPages() const { return !pages.empty() && !pages_owned; }
    // Frees each run-time texture (id >= 0) and stores -1 in its slot.
    void FreeTextures();
    // One engine texture a frame bitmap, uploaded at once when preloading;
    // nothing for a sprite drawing from the game data's pages.
    void CreateTextures();
    // One owned page entry a frame bitmap covering its whole texture;
    // nothing for a sprite drawing from the game data's pages.
    void CreatePageEntries();
    void FreeOwnedPages();
    // Reads a bitmap sprite's frames back from its texture pages into frame
    // bitmaps of the untrimmed size (divided by the page's reduction); false
    // when a read fails, keeping the frames read so far.
    bool GrabFramesFromTextures();
    // Trims each owned page entry to its frame's pixels with alpha above 0.
    void TrimOwnedPages();
    // The frame's page entry, or null (run-time frames have one too).
    TPageEntry* FramePage(int32_t frame) const;
    // The frame's trimmed area in frame pixels (a vector frame's bounds); all
    // zero out of range.
    IntRect GetFrameBounds(int32_t frame) const;
    // A 32-bit copy of a frame bitmap; null without frame bitmaps.
    std::unique_ptr<TBitmap> CreateFrameBitmap(int32_t frame) const;
    // The mask used for a frame, or null when masks are not built.
    const std::vector<uint8_t>* MaskFor(int32_t frame) const;

    std::vector<std::vector<uint8_t>> masks;
    std::unique_ptr<VectorSprite> vector; // kind 1 only
    std::vector<std::unique_ptr<CBitmap32>> bitmaps;
    std::vector<int32_t> textures;  // one engine texture id a run-time frame; -1 once freed
    std::vector<TPageEntry*> pages; // one a frame; null for none
    std::vector<TPageEntry> owned_pages;
    // The skeleton data of a skeleton sprite; null for other kinds and for a
    // skeleton that did not load.
    std::unique_ptr<CSkeletonSprite> skeleton;
    const uint8_t* packed_masks = nullptr; // inside the loaded game data
    const char* name = nullptr;            // belongs to the sprite table
    int32_t bbox_mode = kSpriteBboxAutomatic;
    IntRect bbox;
    int32_t frame_count = 0;
    int32_t width = 1, height = 1;
    int32_t origin_x = 0, origin_y = 0;
    int32_t cull_radius = 0;
    int32_t index = 0;
    int32_t packed_mask_count = 0;
    float speed = 30.0f;
    int32_t speed_type = 0;
    int32_t kind = 0; // kSpriteKind* of the resource libraries: bitmap, vector, skeleton
    bool vector_data = false;
    bool precise = true;
    bool collision_kind2 = false; // rotated-rectangle collision
    bool masks_built = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool separate_masks = true;
    bool pages_owned = false;

    // ---- Drawing ----
    // Angles in degrees, colours 24-bit (red low), alpha 0..1. Each does
    // nothing without frames; a frame whose texture is gone writes "Error
    // attempting to draw sprite %s" to the debug console. Vector frames are
    // drawn by Draw, DrawSimple, DrawStretched and DrawTiled; the part,
    // general and corner forms draw bitmap frames only.
    void Draw(float index, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha);
    void DrawInstance(CInstance* instance);
    void DrawSkeletonFrame(float index, float x, float y, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha);
    void DrawSimple(int32_t index, float x, float y);
    void DrawInstanceSimple(CInstance* instance);
    void DrawGeneral(int32_t index, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4, float alpha);
    void DrawPart(int32_t index, float left, float top, float width, float height, float x, float y,
                  float xscale, float yscale, uint32_t colour, float alpha);
    void DrawPos(int32_t index, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                 float y4, uint32_t colour, float alpha);
    void DrawStretched(int32_t index, float x, float y, float width, float height, uint32_t colour,
                       float alpha);
    void DrawTiled(int32_t index, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                   int32_t left, int32_t top, float width, float height, uint32_t colour, float alpha);

  private:
    void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled,
                         bool vtiled, int32_t left, int32_t top, float width, float height, uint32_t colour,
                         float alpha);
    // The mask of a shape test, or null with its answer decided: true
    // without masks (the boxes decide), false without frames.
    const std::vector<uint8_t>* ShapeMask(int32_t frame, bool* answer);

    SpriteShape m_shape;
};
