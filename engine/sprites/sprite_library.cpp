/*
 * Gives the rest of the engine two ways into the sprite table: an adapter class reached through
 * g_Sprites, and a set of collision functions reached through g_SpriteHooks. Both receive sprite
 * indices and look the CSprite up afresh on each call, so no sprite pointer is kept here between
 * calls. An index that names no sprite gives false, null or an empty list from the queries written
 * out here, and the setters then do nothing. SpriteLibrary_Install connects both sides.
 */
#include "engine/sprites/sprite_library.h"

#include "engine/core/object/sprite_hooks.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/images/bitmap32.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_runtime.h"
#include "engine/sprites/sprite/sprite_table.h"

namespace {

// Shared by Add and Replace, so both read the same load options alike. The values are positional
// and must keep this order. The last one is derived: remove_background true gives false there, and
// false gives true.
SpriteFileOptions FileOptions(int32_t frames, const SpriteLoadOptions& o) {
    return SpriteFileOptions{frames,    o.precise, o.remove_background, o.smooth,
                             o.preload, o.xorigin, o.yorigin,           !o.remove_background};
}

class Sprites final : public SpriteLibrary {
  public:
    bool Exists(int32_t sprite) const override { return Sprite_Exists(sprite); }
    std::string Name(int32_t sprite) const override { return Sprite_Name(sprite); }
    int32_t Find(const std::string& name) const override { return Sprite_Find(name); }
    int32_t Count() const override { return Sprite_Number(); }

    // A missing sprite returns false before anything is written, so the caller's info keeps its
    // earlier contents and must not be read as a result.
    bool Describe(int32_t sprite, SpriteInfo* info) const override {
        const CSprite* s = Sprite_Data(sprite);
        if (s == nullptr) return false;
        info->kind = s->kind;
        info->frames = s->frame_count;
        info->width = s->width;
        info->height = s->height;
        info->xorigin = s->origin_x;
        info->yorigin = s->origin_y;
        info->bbox_mode = s->bbox_mode;
        info->bbox_left = s->bbox.left;
        info->bbox_right = s->bbox.right;
        info->bbox_top = s->bbox.top;
        info->bbox_bottom = s->bbox.bottom;
        info->transparent = s->transparent;
        info->smooth = s->smooth;
        info->preload = s->preload;
        info->precise = s->precise;
        info->speed = s->speed;
        info->speed_type = s->speed_type;
        // Stored inverted: a sprite whose frames come from the game data's pages reports false
        // here.
        info->has_own_frames = !s->HasDataPages();
        info->has_skeleton = s->skeleton != nullptr;
        return true;
    }

    void SetSpeed(int32_t sprite, float speed, int32_t type) override {
        // The comma operator keeps both assignments under the one condition, where s is in scope;
        // speed and its type change together or not at all.
        if (CSprite* s = Sprite_Data(sprite)) s->speed = speed, s->speed_type = type;
    }
    void SetOffset(int32_t sprite, int32_t x, int32_t y) override {
        CSprite* s = Sprite_Data(sprite);
        if (s == nullptr) return;
        s->origin_x = x;
        s->origin_y = y;
        // Runs after both coordinates are stored, so the recomputation sees the new origin and not
        // a mix of old and new. Code that sets the origin elsewhere has to repeat this call.
        s->ComputeCullRadius();
    }
    void SetBboxMode(int32_t sprite, int32_t mode) override {
        if (CSprite* s = Sprite_Data(sprite)) s->SetBoundingBoxMode(mode);
    }
    void SetBbox(int32_t sprite, int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        if (CSprite* s = Sprite_Data(sprite)) s->SetBoundingBox({left, top, right, bottom});
    }
    void SetPrecise(int32_t sprite, bool precise) override {
        if (CSprite* s = Sprite_Data(sprite)) s->SetPrecise(precise);
    }
    void RebuildMasks(int32_t sprite, bool separate, int32_t bbox_mode, int32_t left, int32_t top,
                      int32_t right, int32_t bottom, int32_t kind, uint32_t tolerance) override {
        CSprite* s = Sprite_Data(sprite);
        if (s == nullptr) return;
        // Rebuilding masks turns precise on whatever it was before, and does so before the build
        // starts. The flag is written directly here, not through SetPrecise.
        s->precise = true;
        s->BuildCollisionMasks(separate, bbox_mode, {left, top, right, bottom}, kind, tolerance);
    }

    int32_t Add(const std::string& file, int32_t frames, const SpriteLoadOptions& o) override {
        return Sprite_Add(file, FileOptions(frames, o));
    }
    bool Replace(int32_t sprite, const std::string& file, int32_t frames,
                 const SpriteLoadOptions& o) override {
        return Sprite_Replace(sprite, file, FileOptions(frames, o));
    }
    int32_t AddEmpty() override { return Sprite_AddEmpty(); }
    void CreateFromBitmap(int32_t sprite, CBitmap32* bitmap, const SpriteLoadOptions& o,
                          bool keep_colour) override {
        CSprite* s = Sprite_Data(sprite);
        // Either one missing leaves the sprite as it was. The caller gets no sign of it, since the
        // method returns nothing.
        if (s == nullptr || bitmap == nullptr) return;
        Sprite_CreateFromBitmap(s, *bitmap, o.precise, o.remove_background, o.smooth, o.preload, o.xorigin,
                                o.yorigin, keep_colour);
    }
    void AddFrameFromBitmap(int32_t sprite, CBitmap32* bitmap, bool remove_background, bool smooth,
                            bool keep_colour) override {
        CSprite* s = Sprite_Data(sprite);
        if (s != nullptr && bitmap != nullptr)
            Sprite_AddFrameFromBitmap(s, *bitmap, remove_background, smooth, keep_colour);
    }
    bool Assign(int32_t destination, int32_t source) override { return Sprite_Assign(destination, source); }
    bool Merge(int32_t destination, int32_t source) override {
        CSprite* d = Sprite_Data(destination);
        const CSprite* s = Sprite_Data(source);
        // Both lookups are checked before the destination is touched, so a false result means
        // nothing was merged. True says only that both sprites existed.
        if (d == nullptr || s == nullptr) return false;
        Sprite_Merge(d, s);
        return true;
    }
    int32_t Duplicate(int32_t sprite) override { return Sprite_Duplicate(sprite); }
    bool Delete(int32_t sprite) override { return Sprite_Delete(sprite); }
    void SetAlphaFromSprite(int32_t sprite, int32_t source) override {
        CSprite* d = Sprite_Data(sprite);
        const CSprite* s = Sprite_Data(source);
        if (d != nullptr && s != nullptr) Sprite_SetAlphaFromSprite(d, s);
    }
    bool SaveFrame(int32_t sprite, int32_t frame, const std::string& file) override {
        CSprite* s = Sprite_Data(sprite);
        // False has two causes that the caller can't tell apart: no such sprite, or a save that
        // failed.
        return s != nullptr && Sprite_SaveFrame(s, frame, file);
    }
    bool SaveStrip(int32_t sprite, const std::string& file) override {
        CSprite* s = Sprite_Data(sprite);
        return s != nullptr && Sprite_SaveStrip(s, file);
    }

    // The result has one entry per atlas page, in page order. A sprite without a skeleton gives an
    // empty list.
    std::vector<int32_t> AtlasTextures(int32_t sprite) const override {
        std::vector<int32_t> textures;
        const CSprite* s = Sprite_Data(sprite);
        if (s == nullptr || s->skeleton == nullptr) return textures;
        for (int32_t i = 0; i < s->skeleton->GetAtlasPageCount(); ++i) {
            const int32_t id = s->skeleton->GetAtlasPageTexture(i);
            // A page whose texture no longer exists is kept as -1 so that positions still match
            // page numbers: textures 5, 6, 7 with 6 gone give {5, -1, 7}.
            textures.push_back(GR_Texture_Exists(id) ? id : -1);
        }
        return textures;
    }
    std::vector<int32_t> FrameTextures(int32_t sprite) const override {
        std::vector<int32_t> textures;
        const CSprite* s = Sprite_Data(sprite);
        if (s == nullptr) return textures;
        // Unlike AtlasTextures, null entries are dropped, so a position in the result need not be
        // a frame number: pages {A, null, B} give two textures, B's at position 1. Frames sharing
        // one texture list it once each, as duplicates are not removed.
        for (const TPageEntry* e : s->pages)
            if (e != nullptr) textures.push_back(e->texture);
        return textures;
    }
};

// Has no data members of its own; its static lifetime keeps the pointer in g_Sprites valid while
// the program runs.
Sprites g_SpriteTable;

// ---- The instance core's collision tests ----
// Each mask test is the profiler's PreciseCollision phase.

const SpriteShape* Shape(int32_t sprite) {
    CSprite* s = Sprite_Data(sprite);
    return s != nullptr ? s->Shape() : nullptr;
}

// Sprite a runs the test and b is handed to it. Each side brings its own frame, box, position,
// scale and angle, so two instances of one sprite can be tested in different poses.
bool MaskCollision(const PlacedSprite& a, const PlacedSprite& b) {
    // Declared before the lookup, so the phase covers the whole call and closes at whichever
    // return is taken.
    ProfilerScope scope(ProfilerPhase::PreciseCollision);
    CSprite* sa = Sprite_Data(a.sprite);
    if (sa == nullptr) return false;
    return sa->PreciseCollision(a.frame, a.box, a.x, a.y, a.xscale, a.yscale, a.angle, Sprite_Data(b.sprite),
                                b.frame, b.box, b.x, b.y, b.xscale, b.yscale, b.angle);
}

// The point test is not given p.box, unlike the rectangle, line and ellipse tests, so a change to
// the box has no effect here.
bool MaskPoint(const PlacedSprite& p, int32_t px, int32_t py) {
    ProfilerScope scope(ProfilerPhase::PreciseCollision);
    CSprite* s = Sprite_Data(p.sprite);
    return s != nullptr && s->PrecisePoint(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, px, py);
}

bool MaskRectangle(const PlacedSprite& p, const IntRect& r) {
    ProfilerScope scope(ProfilerPhase::PreciseCollision);
    CSprite* s = Sprite_Data(p.sprite);
    return s != nullptr && s->PreciseRectangle(p.frame, p.box, p.x, p.y, p.xscale, p.yscale, p.angle, r);
}

bool MaskLine(const PlacedSprite& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    ProfilerScope scope(ProfilerPhase::PreciseCollision);
    CSprite* s = Sprite_Data(p.sprite);
    return s != nullptr &&
           s->PreciseLine(p.frame, p.box, p.x, p.y, p.xscale, p.yscale, p.angle, x1, y1, x2, y2);
}

// Takes the same parameters as MaskRectangle; only the method called decides that r describes an
// ellipse.
bool MaskEllipse(const PlacedSprite& p, const IntRect& r) {
    ProfilerScope scope(ProfilerPhase::PreciseCollision);
    CSprite* s = Sprite_Data(p.sprite);
    return s != nullptr && s->PreciseEllipse(p.frame, p.box, p.x, p.y, p.xscale, p.yscale, p.angle, r);
}

} // namespace

// Stores pointers only and needs no sprites loaded, because lookups wait until a hook is called.
// Calling it again writes the same values. mask_rectangle and mask_ellipse accept functions of the
// same signature, so the compiler would not notice the two being swapped.
void SpriteLibrary_Install() {
    g_Sprites = &g_SpriteTable;
    SpriteHooks& h = g_SpriteHooks;
    h.sprite_shape = Shape;
    h.mask_collision = MaskCollision;
    h.mask_point = MaskPoint;
    h.mask_rectangle = MaskRectangle;
    h.mask_line = MaskLine;
    h.mask_ellipse = MaskEllipse;
}
