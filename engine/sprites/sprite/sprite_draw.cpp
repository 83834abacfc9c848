// Sprite drawing: the frame chosen, culled against the visible area by the
// sprite's cull radius, and drawn through the textured-quad routines with
// its page entry (or, lacking one, its run-time texture).
#include <algorithm>
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_math.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/gfx/view/active_camera.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/draw_switches.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_draw.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/sprites/sprite/vector_sprite.h"

DrawSwitches g_DrawSwitches;

namespace {

constexpr float kDrawPi = 3.1415927f;

float Radians(float degrees) {
    return degrees * kDrawPi / 180.0f;
}

// Inside the cull bounds, or drawn anyway through a camera that is not
// simple 2D.
bool Visible(float x, float y, float extent) {
    // Tests a square of half-side extent around the point, and touching an edge counts as visible.
    // With bounds 0..640 across, x = -20 passes for extent 20 and fails for 19. The camera is
    // asked only after the box test has failed.
    const IntRect b = GR_UpdateCullBounds();
    if (y + extent >= float(b.top) && y - extent <= float(b.bottom) && x + extent >= float(b.left) &&
        x - extent <= float(b.right))
        return true;
    return GR_DrawingThroughCameraNotSimple2D();
}

void ReportFailure(const CSprite& s) {
    // A null name is replaced by an empty string, since %s must not be given a null pointer.
    g_DebugConsole->Output("Error attempting to draw sprite %s\n", s.name != nullptr ? s.name : "");
}

int32_t TextureOf(const CSprite& s, int32_t frame) {
    // The cast turns a negative frame into a huge number, so one comparison rejects both ends of
    // the range. The result is then -1, the same id a freed texture slot holds.
    return size_t(frame) < s.textures.size() ? s.textures[size_t(frame)] : -1;
}

} // namespace

void CSprite::Draw(float index, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) {
    ProfilerScope scope(ProfilerPhase::SpriteDraw);
    if (frame_count <= 0) return;
    // Skeletons leave before the index is made whole, because their poses use the fraction between
    // frames. They also skip the culling below.
    if (kind == kSpriteKindSkeleton) {
        DrawSkeletonFrame(index, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    // Rounds down, then wraps: with 4 frames, 2.9 draws frame 2 and -0.5 becomes -1, which draws
    // frame 3.
    const int32_t frame = WrapFrame(X86_DoubleToInt32(std::floor(double(index))));
    const bool cull = !GR_Get3DMode() && !GR_GetOrthoProjectionFlag() && kind != kSpriteKindSkeleton;
    const float r = float(cull_radius);
    // The radius reaches the farthest corner from the origin, so the test holds at any angle.
    // Absolute values are needed because mirrored sprites have negative scales: radius 50 at
    // scales -2 and 1 gives an extent of 100.
    if (cull && !Visible(x, y, std::max(std::fabs(r * xscale), std::fabs(r * yscale)))) return;
    // Vector frames take the angle in degrees as it came; the quad routines further down get
    // radians.
    if (kind == kSpriteKindVector && vector != nullptr)
        return VectorSprite_DrawFrame(*vector, frame, float(origin_x), float(origin_y), x, y, xscale, yscale,
                                      angle, {colour, alpha});
    if (kind != kSpriteKindBitmap) return;
    const float radians = Radians(angle);
    // Page entries are preferred whenever the sprite has them, and the wrapped frame indexes them
    // directly, so the list must hold one entry a frame. The run-time texture is the fallback for
    // an empty list.
    const bool drawn = !pages.empty()
                           ? GR_Texture_DrawTPE(pages[size_t(frame)], float(origin_x), float(origin_y), x, y,
                                                xscale, yscale, radians, colour, alpha)
                           : GR_Texture_Draw(TextureOf(*this, frame), float(origin_x), float(origin_y), x, y,
                                             xscale, yscale, radians, colour, alpha);
    if (!drawn) ReportFailure(*this);
}

// The float frame of a skeleton draw: the index wrapped into the current
// skeleton instance's animation when one is set.
void CSprite::DrawSkeletonFrame(float index, float x, float y, float xscale, float yscale, float angle,
                                uint32_t colour, float alpha) {
    // A skeleton that failed to load leaves this pointer null, and the sprite then draws nothing
    // and reports nothing.
    if (skeleton == nullptr) return;
    float f = index;
    if (g_CurrentSkeletonInstance != nullptr) {
        const CSkeletonInstance* si = g_CurrentSkeletonInstance->GetSkeletonInstance();
        const int32_t n = si != nullptr ? si->GetAnimationFrames(this, 0) : 0;
        // Keeps the fraction of the frame while wrapping. With 30 frames, 37.5 gives 1.25, whose
        // fractional part 0.25 becomes frame 7.5; -3 gives 0.9 and so frame 27. Without a positive
        // frame count the index goes on unwrapped, which also avoids dividing by zero.
        if (n > 0) f = (index / float(n) - std::floor(index / float(n))) * float(n);
    }
    skeleton->Draw(f, x, y, xscale, yscale, angle, colour, alpha);
}

void CSprite::DrawInstance(CInstance* i) {
    if (kind == kSpriteKindSkeleton) {
        // The scope object lives until the return and so spans the draw call, which looks up the
        // current skeleton instance to wrap the index.
        CurrentSkeletonInstanceScope current(i);
        DrawSkeletonFrame(i->GetImageIndex(), i->x, i->y, i->image_xscale, i->image_yscale, i->image_angle,
                          i->image_blend, i->image_alpha);
        return;
    }
    // Truncating first changes negative fractions: -0.5 becomes zero and draws frame 0, where the
    // rounding down in Draw alone would pick the last frame.
    Draw(std::trunc(i->GetImageIndex()), i->x, i->y, i->image_xscale, i->image_yscale, i->image_angle,
         i->image_blend, i->image_alpha);
}

void CSprite::DrawSimple(int32_t index, float x, float y) {
    ProfilerScope scope(ProfilerPhase::SpriteDrawSimple);
    if (frame_count <= 0) return;
    const int32_t frame = WrapFrame(index);
    const bool cull = !GR_GetOrthoProjectionFlag() && kind != kSpriteKindSkeleton;
    // This form has no scale or rotation, so the cull radius serves as the extent unchanged.
    if (cull && !Visible(x, y, float(cull_radius))) return;
    if (kind == kSpriteKindSkeleton) {
        DrawSkeletonFrame(float(frame), x, y, 1, 1, 0, 0xFFFFFF, 1);
        return;
    }
    if (kind == kSpriteKindVector && vector != nullptr)
        return VectorSprite_DrawFrame(*vector, frame, float(origin_x), float(origin_y), x, y, 1, 1, 0,
                                      {0xFFFFFF, 1.0f});
    if (kind != kSpriteKindBitmap) return;
    // The simple quad routines take no origin, so it is subtracted here to get the frame's top
    // left corner.
    const float left = x - float(origin_x), top = y - float(origin_y);
    const bool drawn = !pages.empty() ? GR_Texture_DrawSimpleTPE(pages[size_t(frame)], left, top)
                                      : GR_Texture_DrawSimple(TextureOf(*this, frame), left, top);
    if (!drawn) ReportFailure(*this);
}

void CSprite::DrawInstanceSimple(CInstance* i) {
    // A skeleton keeps its pose in the instance, which the plain simple draw
    // would not see.
    if (kind == kSpriteKindSkeleton) {
        DrawInstance(i);
        return;
    }
    // Only the position and the truncated image index are used; the instance's scale, angle, blend
    // and alpha have no effect on this path.
    DrawSimple(TruncToInt(i->GetImageIndex()), i->x, i->y);
}

void CSprite::DrawGeneral(int32_t index, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha) {
    if (kind != kSpriteKindBitmap || frame_count <= 0) return;
    const int32_t frame = WrapFrame(index);
    const float a = Radians(angle);
    // Culls by a circle around the middle of the drawn part, since the position given is the
    // part's corner and not its centre. A 100 x 50 part at angle 0 and scale 1 has its centre at x
    // + 50, y + 25; at 90 degrees it is x + 25, y - 50, as y grows downwards. The radius is half
    // the diagonal, about 55.9.
    if (!GR_GetOrthoProjectionFlag()) {
        const float s = std::max(xscale, yscale), m = std::max(std::fabs(xscale), std::fabs(yscale));
        const float cx = x + (std::cos(a) * width / 2 + std::sin(a) * height / 2) * s;
        const float cy = y - (std::sin(a) * width / 2 - std::cos(a) * height / 2) * s;
        if (!Visible(cx, cy, std::sqrt(width * width + height * height) * m * 0.5f)) return;
    }
    const bool drawn = !pages.empty()
                           ? GR_Texture_DrawGeneralTPE(pages[size_t(frame)], left, top, width, height, x, y,
                                                       xscale, yscale, a, c1, c2, c3, c4, alpha)
                           : GR_Texture_DrawGeneral(TextureOf(*this, frame), left, top, width, height, x, y,
                                                    xscale, yscale, a, c1, c2, c3, c4, alpha);
    if (!drawn) ReportFailure(*this);
}

void CSprite::DrawPart(int32_t index, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha) {
    if (kind != kSpriteKindBitmap || frame_count <= 0) return;
    const int32_t frame = WrapFrame(index);
    // Neither the sprite's origin nor a rotation takes part here, and no culling is done before
    // the quad is handed over.
    const bool drawn = !pages.empty() ? GR_Texture_DrawPartTPE(pages[size_t(frame)], left, top, width, height,
                                                               x, y, xscale, yscale, 0, colour, alpha)
                                      : GR_Texture_DrawPart(TextureOf(*this, frame), left, top, width, height,
                                                            x, y, xscale, yscale, 0, colour, alpha);
    if (!drawn) ReportFailure(*this);
}

void CSprite::DrawPos(int32_t index, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, uint32_t colour, float alpha) {
    // The four-corner form works from a page entry alone. There is no texture fallback, so a
    // sprite without entries returns silently instead of reporting a failure.
    if (frame_count <= 0 || pages.empty()) return;
    if (!GR_Texture_DrawTPEPos(pages[size_t(WrapFrame(index))], x1, y1, x2, y2, x3, y3, x4, y4, colour,
                               alpha))
        ReportFailure(*this);
}

void CSprite::DrawStretched(int32_t index, float x, float y, float w, float h, uint32_t colour, float alpha) {
    // Written as a negated comparison so that a NaN size is rejected along with zero and negative
    // ones. The sprite's own size is checked because it is the divisor below.
    if (frame_count <= 0 || !(w > 0.0f) || !(h > 0.0f) || width <= 0 || height <= 0) return;
    const int32_t frame = WrapFrame(index);
    // The target size becomes a scale: 200 wide from a 50 pixel sprite gives 4. The draws below
    // pass an origin of 0, so x and y are the top left corner of the result.
    const float xscale = w / float(width), yscale = h / float(height);
    if (kind == kSpriteKindVector && vector != nullptr)
        return VectorSprite_DrawFrame(*vector, frame, 0, 0, x, y, xscale, yscale, 0, {colour, alpha});
    if (kind != kSpriteKindBitmap) return;
    const bool drawn =
        !pages.empty()
            ? GR_Texture_DrawTPE(pages[size_t(frame)], 0, 0, x, y, xscale, yscale, 0, colour, alpha)
            : GR_Texture_Draw(TextureOf(*this, frame), 0, 0, x, y, xscale, yscale, 0, colour, alpha);
    if (!drawn) ReportFailure(*this);
}

void CSprite::DrawTiled(int32_t index, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        int32_t left, int32_t top, float w, float h, uint32_t colour, float alpha) {
    // Vector sprites have their own tiling routine and must branch off before the bitmap test,
    // which would drop them.
    if (kind == kSpriteKindVector && vector != nullptr && frame_count > 0)
        return DrawVectorTiled(WrapFrame(index), x, y, xscale, yscale, htiled, vtiled, left, top, w, h,
                               colour, alpha);
    if (kind != kSpriteKindBitmap || frame_count <= 0) return;
    const int32_t frame = WrapFrame(index);
    const float ox = float(origin_x), oy = float(origin_y);
    const bool drawn =
        !pages.empty() ? GR_Texture_DrawTiledTPE(pages[size_t(frame)], ox, oy, x, y, xscale, yscale, htiled,
                                                 vtiled, float(left), float(top), w, h, colour, alpha)
                       : GR_Texture_DrawTiled(TextureOf(*this, frame), ox, oy, x, y, xscale, yscale, htiled,
                                              vtiled, float(left), float(top), w, h, colour, alpha);
    if (!drawn) ReportFailure(*this);
}

// ---- Instances --------------------------------------------------------------------------

namespace {

// The two roundings differ for negative fractions only: -0.5 gives -1 rounded down and 0 rounded
// toward zero.
enum class Whole { kDown, kTowardZero };

// Self's image index made whole when the frame argument is below 0; frame 0
// when self is not an instance.
int32_t ImageIndexFrame(CInstance* self, int32_t frame, Whole whole) {
    // An explicit frame is returned before self is looked at. A negative one, such as -1, stands
    // for the instance's image index: 2.7 yields 2 either way. The result can still be negative
    // when the image index is, so callers have to wrap it.
    if (frame >= 0) return frame;
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return 0;
    const double index = instance->GetImageIndex();
    return X86_DoubleToInt32(whole == Whole::kDown ? std::floor(index) : std::trunc(index));
}

} // namespace

int32_t Sprite_DefaultFrame(CInstance* self, int32_t frame) {
    return ImageIndexFrame(self, frame, Whole::kDown);
}

void Instance_DrawSelf(CInstance* self) {
    CInstance* instance = Instance_From(self);
    CSprite* sprite = instance != nullptr ? Sprite_Data(instance->sprite_index) : nullptr;
    // A self that is not an instance and a sprite that does not exist both end in this same error.
    if (sprite == nullptr) return Error_ShowWithCallStack("Trying to draw non-existing sprite.", false);
    // The image index goes in with its fraction, so Draw rounds it down for bitmap and vector
    // sprites and a skeleton keeps it.
    sprite->Draw(instance->GetImageIndex(), instance->x, instance->y, instance->image_xscale,
                 instance->image_yscale, instance->image_angle, instance->image_blend, instance->image_alpha);
}

void Instance_DrawDefault(CInstance* instance) {
    CSprite* sprite = Sprite_Data(instance->sprite_index);
    // Having no sprite is normal for a default draw, so this returns quietly where
    // Instance_DrawSelf raises an error.
    if (sprite == nullptr) return;
    // Flagged instances take the cheaper path that ignores scale, angle, blend and alpha;
    // skeletons are sent back to the full draw from there.
    if (instance->instance_flags & kInstanceUntransformed)
        sprite->DrawInstanceSimple(instance);
    else
        sprite->DrawInstance(instance);
}

void Sprite_DrawSimple(CInstance* instance, int32_t sprite, int32_t frame, float x, float y) {
    CSprite* s = Sprite_Data(sprite);
    if (s == nullptr) return QbError("Unable to render sprite %d\n", sprite);
    // The chosen frame may be out of range or negative; DrawSimple wraps it.
    s->DrawSimple(ImageIndexFrame(instance, frame, Whole::kTowardZero), x, y);
}

void Sprite_DrawExt(CInstance* instance, int32_t sprite, int32_t frame, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha) {
    CSprite* s = Sprite_Data(sprite);
    if (s == nullptr) return QbError("Unable to render sprite %d\n", sprite);
    // The frame is already whole, so the rounding in Draw leaves it alone. The mask drops the top
    // byte of the colour, as opacity travels separately in alpha: 0xFF0000FF is drawn as 0x0000FF,
    // red.
    s->Draw(float(ImageIndexFrame(instance, frame, Whole::kTowardZero)), x, y, xscale, yscale, angle,
            colour & 0xFFFFFF, alpha);
}

bool Sprite_DrawShapes(CInstance* instance, int32_t sprite, int32_t frame, const float (*positions)[2],
                       int32_t count, float xscale, float yscale, uint32_t colour, float alpha) {
    CSprite* s = Sprite_Data(sprite);
    // False tells the caller that nothing was drawn, and no error is shown here. Page entries are
    // required, as there is no texture fallback.
    if (s == nullptr || s->kind != kSpriteKindBitmap || s->frame_count <= 0 || s->pages.empty()) return false;
    // Takes the image index rounded down, unlike the two draws above, and wraps it before it
    // indexes the page list.
    const int32_t index = s->WrapFrame(Sprite_DefaultFrame(instance, frame));
    return GR_Texture_DrawTPEShapes(s->pages[size_t(index)], float(s->origin_x), float(s->origin_y),
                                    positions, count, xscale, yscale, colour & 0xFFFFFF, alpha);
}
