/*
 * Resets a sprite and answers its frame, mask, cull radius and collision shape queries.
 * Constructor and destructor share one reset routine. Frame and mask lookups both wrap the index,
 * but by separate counts. The shape handed out is a member refilled from the live fields on each
 * request, so ask again after changing them.
 */
#include "engine/sprites/sprite/sprite.h"

#include <algorithm>

#include "engine/core/object/instance_math.h"
#include "engine/sprites/images/bitmap32.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/vector_sprite.h"

CSprite::CSprite() {
    Free();
}

CSprite::~CSprite() {
    Free();
}

void CSprite::Free() {
    vector.reset();
    skeleton.reset();
    FreeOwnedPages();
    bitmaps.clear();
    FreeTextures();
    textures.clear();
    frame_count = 0;
    bbox = IntRect{};
    width = height = 1;
    transparent = true;
    smooth = false;
    preload = true;
    bbox_mode = kSpriteBboxAutomatic;
    precise = true;
    origin_x = origin_y = 0;
    pages.clear();
    FreeMasks();
    name = nullptr;
    index = 0;
    kind = 0;
}

int32_t CSprite::WrapFrame(int32_t frame) const {
    if (frame_count <= 0) return 0;
    // The remainder keeps the sign of the index: with 4 frames, -1 stays -1 and becomes 3.
    const int32_t wrapped = X86_Mod32(frame, frame_count);
    return wrapped < 0 ? wrapped + frame_count : wrapped;
}

void CSprite::ComputeCullRadius() {
    const auto corner = [](int64_t dx, int64_t dy) {
        const float sum = float(dx * dx) + float(dy * dy);
        return X86_DoubleToInt32(std::ceil(SqrtF(sum)));
    };
    // 64-bit values keep the subtractions and squares from overflowing.
    const int64_t w = width, h = height, ox = origin_x, oy = origin_y;
    cull_radius = std::max({corner(ox, oy), corner(w - ox, oy), corner(ox, h - oy), corner(w - ox, h - oy)});
}

const SpriteShape* CSprite::Shape() {
    m_shape.frame_count = frame_count;
    m_shape.bbox = bbox;
    m_shape.origin_x = origin_x;
    m_shape.origin_y = origin_y;
    // Precise wins over the rotated rectangle when both flags are set.
    m_shape.collision_kind = precise           ? kSpriteCollisionPrecise
                             : collision_kind2 ? kSpriteCollisionRotatedRectangle
                                               : kSpriteCollisionRectangle;
    return &m_shape;
}

const std::vector<uint8_t>* CSprite::MaskFor(int32_t frame) const {
    if (!masks_built || masks.empty()) return nullptr;
    const int32_t count = int32_t(masks.size());
    // Wraps by the mask count, so one mask can serve every frame.
    int32_t i = X86_Mod32(frame, count);
    if (i < 0) i += count;
    return &masks[size_t(i)];
}
