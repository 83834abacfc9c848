// oHazard, the root of everything that meets the player body to body, and
// oEnemy, the base of everything the player can stomp.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"
#include "game/util/grid_cell.h"

using namespace game_manifest;
using zal::Value;

namespace {} // namespace

// Harmful to touch. A placement stretched over several cells becomes one
// instance per cell (a fractional scale counts up to the next whole copy, a
// scale of 0 or below leaves none) and goes; an unstretched one records its
// object in the tile grid at its start cell.
ZAL_EVENT(zal_Object_oHazard_Create_0) {
    e.var(kVar_hurtful) = 1;
    Value xs = e.bvar(kBuiltinVar_image_xscale);
    Value ys = e.bvar(kBuiltinVar_image_yscale);
    if (!(xs == 1) || !(ys == 1)) {
        Value x = e.bvar(kBuiltinVar_x);
        Value y = e.bvar(kBuiltinVar_y);
        Value depth = e.bvar(kBuiltinVar_depth);
        Value object = e.bvar(kBuiltinVar_object_index);
        for (Value i = 0; i < xs; i += 1) {
            for (Value j = 0; j < ys; j += 1)
                e.call(kBuiltin_instance_create_depth, x + i * kGridCell, y + j * kGridCell, depth, object);
        }
        zal::instance_destroy(e);
        return;
    }
    e.script(zal_Script_grid_set, e.global(kVar_tile_grid), zal::Div(e.bvar(kBuiltinVar_x), kGridCell),
             zal::Div(e.bvar(kBuiltinVar_y), kGridCell), e.bvar(kBuiltinVar_object_index));
}

// Harmful, alive, and with one of nine festive phrases to say when killed
// (the second word is drawn first).
ZAL_EVENT(zal_Object_oEnemy_Create_0) {
    e.event_inherited();
    e.var(kVar_hurtful) = 1;
    e.var(kVar_dead) = 0;
    Value second = zal::choose("Christmas", "Frostvale", "New Year");
    Value first = zal::choose("Merry", "Happy", "Rodoro");
    e.var(kVar_die_script) = first + " " + second;
}
