// Bounding boxes, collision masks and the per-pixel tests of a sprite placed
// in the room. A room pixel maps into the frame through the placement's
// position, origin, scale and angle; it is solid when it falls inside the
// frame on a set mask byte (or anywhere inside the frame without masks).
#include <algorithm>
#include <cmath>

#include "engine/core/object/instance_math.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/images/bitmap32.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/vector_sprite.h"

namespace {

// In degrees. The shape tests treat a smaller angle as unrotated, while PreciseCollision compares
// its angles with exactly 0.
constexpr float kNoAngle = 0.0001f;

// A position in the frame's own pixels, kept as floats so that Inside can refuse a value before it
// is converted to an integer index.
struct Mapped {
    float x, y;
};

// The far edges are exclusive. An infinity or NaN from dividing by a zero scale fails these
// comparisons, so it does not reach the integer conversion in Hit.
bool Inside(const CSprite& s, float lx, float ly) {
    return lx >= 0 && ly >= 0 && lx < float(s.width) && ly < float(s.height);
}

// Masks hold one byte per pixel, row after row. There is no range check here, so callers must
// first know that lx and ly are inside the frame.
bool MaskAt(const CSprite& s, const std::vector<uint8_t>& mask, int32_t lx, int32_t ly) {
    return mask[size_t(ly) * size_t(s.width) + size_t(lx)] != 0;
}

// The general mapping of the shape tests: the point taken at the middle of
// its pixel, turned back by the angle and scaled back.
Mapped MapGeneral(const CSprite& s, int32_t x, int32_t y, float xscale, float yscale, float angle, float px,
                  float py) {
    // The half pixel makes mirrored sprites line up: with x 10, origin 0 and scale 1, pixel 10
    // gives 0.5 and column 0; with scale -1, pixel 9 gives -0.5 / -1 = 0.5, also column 0.
    const float dx = px - (float(x) - 0.5f), dy = py - (float(y) - 0.5f);
    // Degrees to radians, negated because the point is turned back into the unrotated frame. The
    // rotation has to be undone before the division by the scales.
    const float a = -angle * kInstancePi / 180.0f;
    const float sn = SinF(a), cs = CosF(a);
    return {std::floor((dy * sn + dx * cs) / xscale + float(s.origin_x)),
            std::floor((dy * cs - dx * sn) / yscale + float(s.origin_y))};
}

// The order matters: Inside guards the unchecked index in MaskAt.
bool Hit(const CSprite& s, const std::vector<uint8_t>& mask, Mapped m) {
    return Inside(s, m.x, m.y) && MaskAt(s, mask, int32_t(m.x), int32_t(m.y));
}

// Callers index bitmaps by every frame below frame_count, so a shorter list counts as having none.
bool HasFrameBitmaps(const CSprite& s) {
    return s.frame_count > 0 && int32_t(s.bitmaps.size()) >= s.frame_count;
}

// The pixel of a frame bitmap, 0 outside it.
uint32_t FramePixel(const CBitmap32& b, int32_t x, int32_t y) {
    // A bitmap may be smaller than the sprite; the missing part reads as fully transparent. Only
    // the upper edges are tested, so x and y must not be negative.
    return x < b.GetWidth() && y < b.GetHeight() ? b.At(x, y) : 0;
}

// One sprite of a sprite-against-sprite test, mapped per its case.
struct Placement {
    const CSprite* sprite;
    // Borrowed from the sprite, so it must not outlive a rebuild of its masks. Null means that the
    // whole frame is solid.
    const std::vector<uint8_t>* mask;
    float x, y, xscale, yscale, inv_x, inv_y, sn, cs;
    // Both flags describe the pair, not this sprite alone: one scaled or rotated partner puts both
    // on the slower mapping.
    bool unit; // all four scales 1 and both angles 0
    bool unrotated;

    bool Solid(int32_t px, int32_t py) const {
        const CSprite& s = *sprite;
        if (unit) {
            // Whole-number mapping: with x 100 and origin 8, pixel 95 is column 95 - 100 + 8 = 3.
            const int32_t lx = px - int32_t(x) + s.origin_x, ly = py - int32_t(y) + s.origin_y;
            if (lx < 0 || ly < 0 || lx >= s.width || ly >= s.height) return false;
            return mask == nullptr || MaskAt(s, *mask, lx, ly);
        }
        const float dx = float(px) - x, dy = float(py) - y;
        if (unrotated) {
            const int32_t lx = TruncToInt(dx * inv_x + float(s.origin_x));
            const int32_t ly = TruncToInt(dy * inv_y + float(s.origin_y));
            if (lx < 0 || ly < 0 || lx >= s.width || ly >= s.height) return false;
            return mask == nullptr || MaskAt(s, *mask, lx, ly);
        }
        const float lx = (dy * sn + dx * cs) * inv_x + float(s.origin_x);
        const float ly = (dy * cs - dx * sn) * inv_y + float(s.origin_y);
        // Tested on the unrounded position, so a slightly negative one is refused before
        // conversion to a column or row.
        if (!Inside(s, lx, ly)) return false;
        return mask == nullptr || MaskAt(s, *mask, TruncToInt(lx), TruncToInt(ly));
    }
};

// Prepares one side of PreciseCollision. The scales must not be 0, since their inverses are taken
// here, and packed masks must already be expanded, since MaskFor is asked for the mask now.
Placement Place(const CSprite* s, int32_t frame, int32_t x, int32_t y, float xscale, float yscale,
                float angle, bool unit, bool unrotated) {
    Placement p{s,      s->MaskFor(frame), float(x),      float(y), xscale,
                yscale, 1.0f / xscale,     1.0f / yscale, 0,        1,
                unit,   unrotated};
    if (!unit) {
        // Shifts a mirrored sprite by one pixel so that it covers the pixels just before its
        // position: with x 10, origin 0 and scale -1, pixel 9 maps to column 0 and pixel 10 to
        // column -1, which is outside.
        if (xscale < 0) p.x -= 1.0f;
        if (yscale < 0) p.y -= 1.0f;
    }
    const float a = -angle * kInstancePi / 180.0f;
    p.sn = SinF(a);
    p.cs = CosF(a);
    return p;
}

bool Unscaled(float xscale, float yscale, float angle) {
    return xscale == 1 && yscale == 1 && std::fabs(angle) < kNoAngle;
}

// Edges are inclusive. Rectangles that do not meet give right below left (0..9 with 20..29 gives
// 20..9), and the callers' loops then run zero times.
IntRect Intersect(const IntRect& a, const IntRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

} // namespace

// ---- Masks -----------------------------------------------------------------------------

void CSprite::FreeMasks() {
    // Packed masks from the game data are left alone, so clearing masks_built lets the next
    // ExpandPackedMasks unpack them again.
    if (!masks_built) return;
    masks.clear();
    masks_built = false;
}

// Runs on demand from the precise tests and does its work once, until FreeMasks resets
// masks_built.
void CSprite::ExpandPackedMasks() {
    if (masks_built || packed_mask_count == 0 || packed_masks == nullptr) return;
    // One mask per frame means separate masks; any other count does not.
    separate_masks = packed_mask_count == frame_count;
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes, and pixel 9 is bit 6 of the
    // second byte.
    const size_t row_bytes = (size_t(width) + 7) / 8;
    masks.assign(size_t(packed_mask_count), std::vector<uint8_t>(size_t(width) * size_t(height), 0));
    const uint8_t* in = packed_masks;
    for (std::vector<uint8_t>& mask : masks) {
        for (int32_t y = 0; y < height; ++y, in += row_bytes)
            for (int32_t x = 0; x < width; ++x)
                mask[size_t(y) * size_t(width) + size_t(x)] = (in[x / 8] >> (7 - x % 8)) & 1;
    }
    masks_built = true;
}

// Makes one mask per frame from the bitmaps. The old masks are freed before the conditions are
// checked, so a sprite that no longer qualifies, for instance after SetPrecise(false), ends up
// without built masks.
void CSprite::BuildPreciseMasks() {
    if (kind == kSpriteKindVector) return; // its masks come with its data
    FreeMasks();
    if (!precise || !transparent || kind != kSpriteKindBitmap || HasDataPages() || !HasFrameBitmaps(*this))
        return;
    masks.assign(size_t(frame_count), std::vector<uint8_t>(size_t(width) * size_t(height), 0));
    for (int32_t i = 0; i < frame_count; ++i) {
        const CBitmap32& b = *bitmaps[size_t(i)];
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                masks[size_t(i)][size_t(y) * size_t(width) + size_t(x)] = FramePixel(b, x, y) >= 0x01000000u;
    }
    masks_built = true;
}

// Fills target, which must already hold width * height bytes, then adds the solid pixels of base
// if one is given. The shapes other than precise are fitted to bbox, so the box must be settled
// first.
void CSprite::BuildMaskFromBitmap(const std::vector<uint8_t>* base, std::vector<uint8_t>* target,
                                  const CBitmap32& bitmap, int32_t shape, uint32_t tolerance) const {
    std::vector<uint8_t>& mask = *target;
    const size_t w = size_t(width);
    if (shape == kMaskShapePrecise) {
        // Alpha is compared while still in the top byte, so tolerance is on that scale: with
        // 0x7F000000, alpha 0x80 is solid and alpha 0x7F is not.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                mask[size_t(y) * w + size_t(x)] = (FramePixel(bitmap, x, y) & 0xFF000000u) > tolerance;
    } else {
        std::fill(mask.begin(), mask.end(), 0);
        const float cx = float((bbox.left + bbox.right) / 2), cy = float((bbox.top + bbox.bottom) / 2);
        // The extra half pixel keeps edge pixels inside the strict "below 1" tests. For a box of
        // 0..10 the centre is 5 and the radius 5.5, so on the middle row x 0 gives u = -0.91 and
        // is solid; a radius of 5 would give -1 and lose it.
        const float rx = cx - float(bbox.left) + 0.5f, ry = cy - float(bbox.top) + 0.5f;
        for (int32_t y = std::max(bbox.top, 0); y <= std::min(bbox.bottom, height - 1); ++y) {
            for (int32_t x = std::max(bbox.left, 0); x <= std::min(bbox.right, width - 1); ++x) {
                const float u = (float(x) - cx) / rx, v = (float(y) - cy) / ry;
                bool solid = false;
                if (shape == kMaskShapeRectangle) solid = true;
                if (shape == kMaskShapeEllipse) solid = rx > 0 && ry > 0 && u * u + v * v < 1.0f;
                if (shape == kMaskShapeDiamond)
                    solid = rx > 0 && ry > 0 && std::fabs(u) + std::fabs(v) < 1.0f;
                mask[size_t(y) * w + size_t(x)] = solid;
            }
        }
    }
    if (base == nullptr) return;
    for (size_t i = 0; i < mask.size() && i < base->size(); ++i)
        if ((*base)[i] != 0) mask[i] = 1;
}

// Settles the bounding box by mode, then builds a mask for each frame from it. A mode other than
// the three handled keeps the current box. A sprite on data pages or without its bitmaps loses its
// built masks and gets no new ones here.
void CSprite::BuildCollisionMasks(bool separate, int32_t mode, const IntRect& rect, int32_t shape,
                                  uint32_t tolerance) {
    if (kind != kSpriteKindBitmap) return;
    FreeMasks();
    if (HasDataPages() || !HasFrameBitmaps(*this)) return;
    if (mode == kSpriteBboxFull) {
        bbox = {0, 0, width - 1, height - 1};
    } else if (mode == kSpriteBboxManual) {
        bbox = {std::clamp(rect.left, 0, width - 1), std::clamp(rect.top, 0, height - 1),
                std::clamp(rect.right, 0, width - 1), std::clamp(rect.bottom, 0, height - 1)};
    } else if (mode == kSpriteBboxAutomatic) {
        // Starts inside out, so the first pixel above the tolerance sets all four edges: a lone
        // one at (3, 5) gives 3, 5, 3, 5. If none is found, right stays below left and the box
        // becomes empty.
        IntRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t i = 0; i < frame_count; ++i) {
            const CBitmap32& b = *bitmaps[size_t(i)];
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    if ((FramePixel(b, x, y) & 0xFF000000u) <= tolerance) continue;
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                           std::max(box.bottom, y)};
                }
            }
        }
        bbox = box.right < box.left ? IntRect{} : box;
        TrimOwnedPages();
    }
    // All masks are allocated before the loop, so the pointer to masks[0] stays valid while later
    // frames are built.
    masks.assign(size_t(frame_count), std::vector<uint8_t>(size_t(width) * size_t(height), 0));
    for (int32_t i = 0; i < frame_count; ++i) {
        // Frame 0 is built first without a base, and its finished mask is then merged into each
        // later frame unless the masks are separate.
        const std::vector<uint8_t>* base = separate || i == 0 ? nullptr : &masks[0];
        BuildMaskFromBitmap(base, &masks[size_t(i)], *bitmaps[size_t(i)], shape, tolerance);
    }
    masks_built = true;
}

// ---- Bounding box ------------------------------------------------------------------------

void CSprite::ComputeBoundingBox() {
    ComputeCullRadius();
    if (bbox_mode == kSpriteBboxManual) return;
    // Provisional for an opaque sprite in automatic mode: the frames' opaque bounds replace it
    // below if bitmaps can be had.
    if (!transparent || bbox_mode == kSpriteBboxFull) bbox = {0, 0, width - 1, height - 1};
    if (frame_count <= 0) {
        bbox = IntRect{};
        return;
    }
    // A vector sprite takes its box from its own bounds, even in full mode.
    if (kind == kSpriteKindVector && vector != nullptr) {
        const float* b = vector->bounds;
        bbox = VectorSprite_Box(b);
        return;
    }
    if (kind != kSpriteKindBitmap || bbox_mode != kSpriteBboxAutomatic) return;
    // Frames still living on texture pages are read back first. If that yields nothing, the box
    // stays as it is.
    if (bitmaps.empty()) GrabFramesFromTextures();
    if (bitmaps.empty()) return;
    // Starts inverted and grows to the union over all frames: opaque columns 2..5 in one frame and
    // 4..9 in another give 2..9.
    IntRect box{width - 1, height - 1, 0, 0};
    for (const auto& b : bitmaps) {
        const IntRect o = b->GetOpaqueBounds();
        box = {std::min(box.left, o.left), std::min(box.top, o.top), std::max(box.right, o.right),
               std::max(box.bottom, o.bottom)};
    }
    bbox = box;
}

// Ignored outside manual mode, so SetBoundingBoxMode must be called first. Switching to manual
// keeps the last computed box until this replaces it.
void CSprite::SetBoundingBox(const IntRect& rect) {
    if (bbox_mode == kSpriteBboxManual) bbox = rect;
}

void CSprite::SetBoundingBoxMode(int32_t mode) {
    if (mode >= 3 || mode == bbox_mode) return;
    bbox_mode = mode;
    ComputeBoundingBox();
}

// Turning precision off also goes through BuildPreciseMasks, which then only frees the masks.
void CSprite::SetPrecise(bool on) {
    if (on == precise) return;
    precise = on;
    if (kind == kSpriteKindBitmap) BuildPreciseMasks();
}

// ---- Precise tests ------------------------------------------------------------------------

const std::vector<uint8_t>* CSprite::ShapeMask(int32_t frame, bool* answer) {
    ExpandPackedMasks();
    const std::vector<uint8_t>* mask = MaskFor(frame);
    *answer = mask == nullptr; // without masks the boxes decide
    return frame_count < 1 ? nullptr : mask;
}

// Looks for one room pixel inside both boxes that is solid in both sprites and stops at the first.
// The boxes limit the search, so a solid pixel outside them is not found.
bool CSprite::PreciseCollision(int32_t frame, const IntRect& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, CSprite* other, int32_t other_frame,
                               const IntRect& other_box, int32_t ox, int32_t oy, float other_xscale,
                               float other_yscale, float other_angle) {
    if (other == nullptr || frame_count < 1 || other->frame_count < 1) return false;
    // Place divides by the scales; a sprite scaled to nothing cannot be hit.
    if (xscale == 0 || yscale == 0 || other_xscale == 0 || other_yscale == 0) return false;
    // Both must be expanded before Place fetches the mask pointers.
    ExpandPackedMasks();
    other->ExpandPackedMasks();
    const bool unrotated = angle == 0 && other_angle == 0;
    const bool unit = unrotated && xscale == 1 && yscale == 1 && other_xscale == 1 && other_yscale == 1;
    const Placement a = Place(this, frame, x, y, xscale, yscale, angle, unit, unrotated);
    const Placement b =
        Place(other, other_frame, ox, oy, other_xscale, other_yscale, other_angle, unit, unrotated);
    const IntRect r = Intersect(box, other_box);
    // 64-bit counters let the inclusive loops end even when an edge is the largest 32-bit value.
    for (int64_t px = r.left; px <= r.right; ++px)
        for (int64_t py = r.top; py <= r.bottom; ++py)
            if (a.Solid(int32_t(px), int32_t(py)) && b.Solid(int32_t(px), int32_t(py))) return true;
    return false;
}

bool CSprite::PrecisePoint(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle,
                           int32_t px, int32_t py) {
    bool answer = false;
    const std::vector<uint8_t>* mask = ShapeMask(frame, &answer);
    if (mask == nullptr) return answer;
    // The same mapping as MapGeneral with the rotation left out.
    if (std::fabs(angle) < kNoAngle) {
        const float dx = float(px) - (float(x) - 0.5f), dy = float(py) - (float(y) - 0.5f);
        return Hit(*this, *mask,
                   {std::floor(dx / xscale + float(origin_x)), std::floor(dy / yscale + float(origin_y))});
    }
    return Hit(*this, *mask, MapGeneral(*this, x, y, xscale, yscale, angle, float(px), float(py)));
}

bool CSprite::PreciseRectangle(int32_t frame, const IntRect& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const IntRect& rect) {
    bool answer = false;
    const std::vector<uint8_t>* mask = ShapeMask(frame, &answer);
    if (mask == nullptr) return answer;
    const bool plain = Unscaled(xscale, yscale, angle);
    // Only pixels shared by the sprite's box and the rectangle are visited, and the first solid
    // one ends the search.
    const IntRect r = Intersect(box, rect);
    for (int64_t px = r.left; px <= r.right; ++px) {
        for (int64_t py = r.top; py <= r.bottom; ++py) {
            Mapped m;
            if (plain) {
                const float dx = float(px) - (float(x) - 0.5f), dy = float(py) - (float(y) - 0.5f);
                m = {float(TruncToInt(dx + float(origin_x))), float(TruncToInt(dy + float(origin_y)))};
            } else {
                m = MapGeneral(*this, x, y, xscale, yscale, angle, float(px), float(py));
            }
            if (Hit(*this, *mask, m)) return true;
        }
    }
    return false;
}

bool CSprite::PreciseEllipse(int32_t frame, const IntRect& box, int32_t x, int32_t y, float xscale,
                             float yscale, float angle, const IntRect& rect) {
    bool answer = false;
    const std::vector<uint8_t>* mask = ShapeMask(frame, &answer);
    if (mask == nullptr) return answer;
    const bool plain = Unscaled(xscale, yscale, angle);
    // Summed in 64 bits so that large coordinates cannot overflow. Edges 0 and 10 give centre 5
    // and radius 5.
    const int64_t cx = (int64_t(rect.left) + rect.right) / 2, rx = (int64_t(rect.right) - rect.left) / 2;
    const int64_t cy = (int64_t(rect.top) + rect.bottom) / 2, ry = (int64_t(rect.bottom) - rect.top) / 2;
    const IntRect r = Intersect(box, rect);
    for (int64_t px = r.left; px <= r.right; ++px) {
        for (int64_t py = r.top; py <= r.bottom; ++py) {
            const float u = float(px - cx) / float(rx), v = float(py - cy) / float(ry);
            // Written as a negation so that NaN is skipped too: a rectangle less than 2 wide or
            // high has radius 0, and each of its pixels then divides to NaN or infinity.
            if (!(u * u + v * v <= 1.0f)) continue;
            const Mapped m = plain ? Mapped{float(px - x + origin_x), float(py - y + origin_y)}
                                   : MapGeneral(*this, x, y, xscale, yscale, angle, float(px), float(py));
            if (Hit(*this, *mask, m)) return true;
        }
    }
    return false;
}

bool CSprite::PreciseLine(int32_t frame, const IntRect& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // A level or upright line, or a single point, is a rectangle one pixel thick. Its corners are
    // sorted because PreciseRectangle needs left and top to be the smaller ones.
    if (x1 == x2 || y1 == y2) {
        return PreciseRectangle(frame, box, x, y, xscale, yscale, angle,
                                {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
    }
    bool answer = false;
    const std::vector<uint8_t>* mask = ShapeMask(frame, &answer);
    if (mask == nullptr) return answer;
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    // Steps along the longer axis, so neighbouring samples are at most one pixel apart on the
    // other axis and the line has no gaps.
    if (std::llabs(dy) <= std::llabs(dx)) {
        // The ends are swapped as pairs, which keeps the same line while the loop runs upward.
        if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
        for (int64_t px = std::max(x1, box.left); px <= std::min(x2, box.right); ++px) {
            // The other coordinate stays fractional: from (0, 0) to (4, 2), px 3 gives 3 * 2 / 4 =
            // 1.5.
            const float py = float(px - x1) * float(y2 - y1) / float(x2 - x1) + float(y1);
            if (Hit(*this, *mask, MapGeneral(*this, x, y, xscale, yscale, angle, float(px), py))) return true;
        }
        return false;
    }
    // The steep case, with the roles of x and y exchanged.
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    for (int64_t py = std::max(y1, box.top); py <= std::min(y2, box.bottom); ++py) {
        const float px = float(py - y1) * float(x2 - x1) / float(y2 - y1) + float(x1);
        if (Hit(*this, *mask, MapGeneral(*this, x, y, xscale, yscale, angle, px, float(py)))) return true;
    }
    return false;
}
