// A sprite's vector data: what the sprite takes from it (size, bounding box,
// frame count, cull radius, masks).
#include <algorithm>
#include <cmath>

#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/images/bitmap32.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/vector_sprite.h"

namespace {

// The largest distance from the origin to a corner of the box, truncated;
// a box wider than the integer range (its corners may lie 2^32 apart) holds
// it at the largest radius.
int32_t BoxCullRadius(const IntRect& b, int32_t ox, int32_t oy) {
    // A box from (0, 0) to (30, 40) with its origin at (0, 0) gives 50. The differences are taken
    // in double because they could overflow an int32_t.
    double radius = 0;
    for (int32_t x : {b.left, b.right})
        for (int32_t y : {b.top, b.bottom}) {
            const double dx = double(x) - ox, dy = double(y) - oy;
            radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
        }
    return int32_t(std::min(radius, double(INT32_MAX)));
}

} // namespace

// Parsing comes first, so data that does not parse leaves the sprite unchanged. After that the
// bitmaps, textures, masks and skeleton of any earlier kind are dropped. vector_data tells game
// data, whose header settings mostly stand, from a file loaded at run time, which gets defaults.
bool CSprite::LoadVectorData(const uint8_t* data, size_t size, int32_t ox, int32_t oy, std::string* problem) {
    std::unique_ptr<VectorSprite> v = VectorSprite_Parse(data, size, problem);
    if (v == nullptr) return false;
    const bool from_data = vector_data;
    v->pages = std::move(pages);
    pages.clear();
    FreeMasks();
    bitmaps.clear();
    FreeTextures();
    textures.clear();
    skeleton.reset();
    kind = kSpriteKindVector;
    const bool has_masks = !v->masks.empty();
    if (has_masks) {
        width = v->mask_width;
        height = v->mask_height;
        if (!from_data) precise = true;
    } else {
        width = VectorSprite_Truncate(v->bounds[1]);
        height = VectorSprite_Truncate(v->bounds[3]);
        if (!from_data) precise = false;
    }
    // Masks are kept only for a precise sprite. Game data marked as not precise takes its size
    // from them and then discards them.
    if (precise && has_masks) {
        masks = std::move(v->masks);
        masks_built = true;
        separate_masks = masks.size() == v->frames.size();
    }
    v->masks.clear();
    if (!from_data) {
        bbox_mode = kSpriteBboxAutomatic;
        preload = true;
    }
    // Game data that is not precise keeps the box from its header; in the other cases the box
    // comes from the vector bounds.
    if (!from_data || precise) {
        bbox = VectorSprite_Box(v->bounds);
        origin_x = ox;
        origin_y = oy;
    }
    frame_count = int32_t(v->frames.size());
    transparent = true;
    // Needs the final box and origin, so it follows the block above.
    cull_radius = BoxCullRadius(bbox, origin_x, origin_y);
    vector = std::move(v);
    return true;
}

// A file that cannot be read fails silently, while one that does not parse also writes a line to
// the debug console. The sprite is unchanged either way.
bool CSprite::LoadVectorFromFile(const std::string& name, int32_t ox, int32_t oy) {
    std::string bytes;
    if (!Runner_ReadSaveFile(name, bytes) && !Runner_ReadBundleFile(name, bytes)) return false;
    std::string problem;
    if (LoadVectorData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ox, oy, &problem))
        return true;
    g_DebugConsole->Output("Vector sprite %s not loaded: %s\n", name.c_str(), problem.c_str());
    return false;
}

// The sprite must have its vector loaded, since it is dereferenced without a test. Along an axis
// that is not tiled, one copy is drawn at the given position.
void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled,
                              bool vtiled, int32_t left, int32_t top, float area_width, float area_height,
                              uint32_t colour, float alpha) {
    if (xscale == 0 || yscale == 0) return;
    const float tw = std::fabs(xscale) * float(width), th = std::fabs(yscale) * float(height);
    // The first copy's place and the number of copies along one axis.
    const auto axis = [](bool tiled, float at, float area_start, float area_size, float tile, float origin,
                         float* start, int32_t* copies) {
        if (!tiled || !(tile > 0)) {
            *start = at, *copies = 1;
            return;
        }
        // Finds how far the first copy's left or top edge lies before the area, from 0 to just
        // under one tile. With position 10, origin 4, tile 32 and area start 0, r goes from 6 to
        // -26 and the copy's origin lands at -22.
        float r = std::fmod(at - area_start - origin, tile);
        if (r < 0) r += tile;
        if (r > 0) r -= tile;
        *start = origin + area_start + r;
        *copies = int32_t(std::min(double(std::ceil(area_size / tile)) + 1.0, double(INT32_MAX)));
    };
    float ox = float(origin_x) * xscale, oy = float(origin_y) * yscale;
    // A mirrored copy has its origin measured from the opposite edge: width 32, origin 8 and scale
    // -1 give -8 + 32 = 24.
    if (ox < 0) ox += tw;
    if (oy < 0) oy += th;
    float sx = 0, sy = 0;
    int32_t nx = 1, ny = 1;
    axis(htiled, x, float(left), area_width, tw, ox, &sx, &nx);
    axis(vtiled, y, float(top), area_height, th, oy, &sy, &ny);
    for (int32_t j = 0; j < ny; ++j)
        for (int32_t i = 0; i < nx; ++i)
            VectorSprite_DrawFrame(*vector, frame, float(origin_x), float(origin_y), sx + float(i) * tw,
                                   sy + float(j) * th, xscale, yscale, 0, {colour, alpha});
}
