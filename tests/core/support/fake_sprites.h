// A stand-in for the sprite subsystem in collision tests and benchmarks:
// sprites with a box, an origin, a collision kind and one pixel mask (the
// same for every frame), and per-pixel tests that map each room pixel back
// into the placed sprite (pixel centres, inverse rotation and scale). The
// hooks count their calls and keep the last placement they were given.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/core/object/instance_bbox.h"
#include "engine/core/object/sprite_hooks.h"

namespace fake {

struct Sprite {
    SpriteShape shape;
    std::vector<std::string> mask; // rows of the sprite, '#' for a set pixel
};

class Sprites {
  public:
    Sprites() {
        m_saved = g_SpriteHooks;
        s_current = this;
        SpriteHooks& h = g_SpriteHooks;
        h.sprite_shape = [](int32_t index) -> const SpriteShape* {
            auto it = s_current->sprites.find(index);
            return it == s_current->sprites.end() ? nullptr : &it->second.shape;
        };
        h.mask_collision = [](const PlacedSprite& a, const PlacedSprite& b) {
            s_current->Note(a);
            const IntRect r = Intersect(a.box, b.box);
            for (int32_t j = r.top; j <= r.bottom; ++j)
                for (int32_t i = r.left; i <= r.right; ++i)
                    if (s_current->Set(a, i, j) && s_current->Set(b, i, j)) return true;
            return false;
        };
        h.mask_point = [](const PlacedSprite& s, int32_t px, int32_t py) {
            s_current->Note(s);
            return s_current->Set(s, px, py);
        };
        h.mask_rectangle = [](const PlacedSprite& s, const IntRect& q) {
            s_current->Note(s);
            return s_current->AnyIn(s, Intersect(s.box, q), nullptr);
        };
        h.mask_line = [](const PlacedSprite& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            s_current->Note(s);
            const int32_t steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
            for (int32_t k = 0; k <= steps; ++k) {
                const double t = steps == 0 ? 0.0 : double(k) / steps;
                const int32_t px = int32_t(std::lround(x1 + (x2 - x1) * t));
                const int32_t py = int32_t(std::lround(y1 + (y2 - y1) * t));
                if (s_current->Set(s, px, py)) return true;
            }
            return false;
        };
        h.mask_ellipse = [](const PlacedSprite& s, const IntRect& q) {
            s_current->Note(s);
            return s_current->AnyIn(s, Intersect(s.box, q), &q);
        };
    }
    ~Sprites() {
        g_SpriteHooks = m_saved;
        s_current = nullptr;
    }
    Sprites(const Sprites&) = delete;
    Sprites& operator=(const Sprites&) = delete;

    // A sprite of the mask's size, its box the whole image.
    int32_t Add(int32_t index, std::vector<std::string> mask, int32_t kind, int32_t origin_x = 0,
                int32_t origin_y = 0, int32_t frames = 1) {
        Sprite s;
        s.mask = std::move(mask);
        s.shape.frame_count = frames;
        s.shape.bbox = {0, 0, int32_t(s.mask[0].size()) - 1, int32_t(s.mask.size()) - 1};
        s.shape.origin_x = origin_x;
        s.shape.origin_y = origin_y;
        s.shape.collision_kind = kind;
        sprites[index] = s;
        return index;
    }

    // A solid square of side n.
    int32_t AddSquare(int32_t index, int32_t n, int32_t kind, int32_t origin = 0) {
        return Add(index, std::vector<std::string>(size_t(n), std::string(size_t(n), '#')), kind, origin,
                   origin);
    }

    std::map<int32_t, Sprite> sprites;
    int mask_calls = 0;
    PlacedSprite last;

  private:
    void Note(const PlacedSprite& s) {
        ++mask_calls;
        last = s;
    }

    static IntRect Intersect(const IntRect& a, const IntRect& b) {
        return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    }

    // Whether room pixel (i, j) falls on a set mask pixel of the placed sprite.
    bool Set(const PlacedSprite& s, int32_t i, int32_t j) const {
        auto it = sprites.find(s.sprite);
        if (it == sprites.end()) return false;
        const Sprite& sp = it->second;
        const double a = double(s.angle) * 3.14159265358979 / 180.0;
        const double dx = i + 0.5 - s.x, dy = j + 0.5 - s.y;
        const double u = (std::cos(a) * dx - std::sin(a) * dy) / s.xscale + sp.shape.origin_x;
        const double v = (std::sin(a) * dx + std::cos(a) * dy) / s.yscale + sp.shape.origin_y;
        const double fu = std::floor(u), fv = std::floor(v);
        if (!(fu >= 0 && fv >= 0 && fv < double(sp.mask.size()) && fu < double(sp.mask[0].size())))
            return false;
        return sp.mask[size_t(fv)][size_t(fu)] == '#';
    }

    bool AnyIn(const PlacedSprite& s, const IntRect& r, const IntRect* ellipse) const {
        for (int32_t j = r.top; j <= r.bottom; ++j)
            for (int32_t i = r.left; i <= r.right; ++i)
                if ((ellipse == nullptr || Ellipse_ContainsPoint(*ellipse, i, j)) && Set(s, i, j))
                    return true;
        return false;
    }

    static inline Sprites* s_current = nullptr;
    SpriteHooks m_saved;
};

} // namespace fake
