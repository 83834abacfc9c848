// The scratch-surface cache and silhouettes. global.scratch_surface holds 12
// size classes (2^k pixels square, 1 to 2048) by 4 slots of surfaces, made
// on first use and reused while they exist. A silhouette is the calling
// instance's current frame as a white shape that keeps the frame's
// transparency, made on the GPU by one sprite draw and one rectangle under
// a multiplying blend.
#include "game/effects/effects_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;
using namespace effects;

// init_outline(): every cell -1, the wrapped outlines' alpha 1. A restart
// runs the start-up again with the previous start's cache in the global: its
// surfaces are freed first, so that every new game starts with none.
ZAL_SCRIPT(zal_Script_init_outline) {
    Value held = s.global(kVar_scratch_surface);
    if (held.is_array()) {
        for (int32_t k = 0; k < kSizeClasses; ++k)
            for (int32_t slot = 0; slot < kSlots; ++slot) {
                Value surface = held.at(k, slot);
                if (s.call(kBuiltin_surface_exists, surface).truth()) zal::surface_free(surface);
            }
    }
    Value cache;
    for (int32_t k = kSizeClasses - 1; k >= 0; --k)
        for (int32_t slot = kSlots - 1; slot >= 0; --slot)
            cache.set_at(k, slot, -1);
    s.global(kVar_scratch_surface) = cache;
    s.global(kVar_outline_alpha) = 1;
}

// get_scratch_surface(size[, slot]): the surface of class ceil(log2(size))
// and the slot (0 by default), made with edge `size` when it does not exist.
// A class or slot outside the cache is the runtime's array error.
ZAL_SCRIPT(zal_Script_get_scratch_surface) {
    Value size = s.arg(0);
    const int32_t k = s.call(kBuiltin_ceil, s.call(kBuiltin_log2, size)).i32();
    const int32_t slot = s.argc() >= 2 ? s.arg(1).i32() : 0;
    Value cache = s.global(kVar_scratch_surface);
    Value surface = cache.at(k, slot);
    if (!s.call(kBuiltin_surface_exists, surface).truth()) {
        surface = s.call(kBuiltin_surface_create, size, size);
        cache.set_at(k, slot, surface);
        s.global(kVar_scratch_surface) = cache;
    }
    return s.ret(surface);
}

// get_silhouette_surface(): self's frame as a white shape on a transparent
// slot-0 surface, the sprite's origin at (|xoffset|, |yoffset|).
ZAL_SCRIPT(zal_Script_get_silhouette_surface) {
    Value w = s.script(zal_Script_npow2, zal::abs(s.bvar(kBuiltinVar_sprite_width)));
    Value h = s.script(zal_Script_npow2, zal::abs(s.bvar(kBuiltinVar_sprite_height)));
    Value size = w > h ? w : h;
    Value surface = s.script(zal_Script_get_scratch_surface, size);
    zal::surface_set_target(s, surface);
    s.call(kBuiltin_draw_clear_alpha, 0, 0);
    zal::draw_sprite_ext(s, s.bvar(kBuiltinVar_sprite_index), s.bvar(kBuiltinVar_image_index),
                         zal::abs(s.bvar(kBuiltinVar_sprite_xoffset)),
                         zal::abs(s.bvar(kBuiltinVar_sprite_yoffset)), s.bvar(kBuiltinVar_image_xscale),
                         s.bvar(kBuiltinVar_image_yscale), s.bvar(kBuiltinVar_image_angle), kWhite, 1);
    // Every pixel becomes white times the alpha the frame left there.
    s.call(kBuiltin_gpu_set_blendmode_ext, kBlendDestAlpha, kBlendZero);
    zal::draw_set_colour(s, kWhite);
    zal::draw_rectangle(s, 0, 0, size, size, false);
    s.call(kBuiltin_gpu_set_blendmode, kBlendModeNormal);
    zal::surface_reset_target(s);
    return s.ret(surface);
}

// draw_silhouette(x, y): the silhouette in image_blend at image_alpha, the
// sprite's origin on (x, y).
ZAL_SCRIPT(zal_Script_draw_silhouette) {
    Value x = s.arg(0) - zal::abs(s.bvar(kBuiltinVar_sprite_xoffset));
    Value y = s.arg(1) - zal::abs(s.bvar(kBuiltinVar_sprite_yoffset));
    Value surface = s.script(zal_Script_get_silhouette_surface);
    s.call(kBuiltin_draw_surface_ext, surface, x, y, 1, 1, 0, s.bvar(kBuiltinVar_image_blend),
           s.bvar(kBuiltinVar_image_alpha));
}
