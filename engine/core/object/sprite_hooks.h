// What the instance core needs of sprites: the collision shape of a sprite
// and the per-pixel and skeleton collision tests. The sprite subsystem fills
// g_SpriteHooks in at start-up; until then no sprite exists, so instances have
// point boxes and never collide.
#pragma once

#include <cstdint>

class CInstance;

// Collision kinds of a sprite.
constexpr int32_t kSpriteCollisionRectangle = 0;
constexpr int32_t kSpriteCollisionPrecise = 1; // per-pixel masks
constexpr int32_t kSpriteCollisionRotatedRectangle = 2;

// Inclusive integer rectangle.
struct IntRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const IntRect&) const = default;
};

// The parts of a sprite that boxes and collision tests read.
struct SpriteShape {
    int32_t frame_count = 0;
    IntRect bbox; // in sprite pixels, inclusive
    int32_t origin_x = 0, origin_y = 0;
    int32_t collision_kind = kSpriteCollisionRectangle;
};

// One sprite frame placed in the room, as the mask tests receive it: the
// frame is image_index truncated toward zero, the box the instance's box and
// the position already rounded to whole pixels.
struct PlacedSprite {
    int32_t sprite = -1;
    int32_t frame = 0;
    IntRect box;
    int32_t x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0; // degrees
};

// Each test answers true when a set mask pixel (or the skeleton's shape)
// meets the query. Skeleton hooks receive the instance: they read its
// skeleton instance, image_index, x, y, scales and angle, and register it as
// the skeleton's current instance for the duration of the call.
struct SpriteHooks {
    // Null when no sprite has this index.
    const SpriteShape* (*sprite_shape)(int32_t sprite) = nullptr;

    bool (*mask_collision)(const PlacedSprite& a, const PlacedSprite& b) = nullptr;
    bool (*mask_point)(const PlacedSprite& s, int32_t px, int32_t py) = nullptr;
    bool (*mask_rectangle)(const PlacedSprite& s, const IntRect& r) = nullptr;
    bool (*mask_line)(const PlacedSprite& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = nullptr;
    bool (*mask_ellipse)(const PlacedSprite& s, const IntRect& r) = nullptr;

    // Computes the instance's box from its skeleton; false when it cannot.
    bool (*skeleton_bounding_box)(CInstance* instance, IntRect* box) = nullptr;
    bool (*skeleton_sprite_collision)(CInstance* skeleton, const PlacedSprite& other) = nullptr;
    bool (*skeleton_skeleton_collision)(CInstance* a, CInstance* b) = nullptr;
    bool (*skeleton_point)(CInstance* instance, float px, float py) = nullptr;
    bool (*skeleton_rectangle)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
    bool (*skeleton_line)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
    bool (*skeleton_ellipse)(CInstance* instance, const IntRect& r) = nullptr;
};
extern SpriteHooks g_SpriteHooks;

inline const SpriteShape* Sprite_Shape(int32_t sprite) {
    return g_SpriteHooks.sprite_shape != nullptr ? g_SpriteHooks.sprite_shape(sprite) : nullptr;
}
