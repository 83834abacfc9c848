// The heroine between rooms: progress saved as soon as one of her abilities
// changes, screen exits into the matching screen of the next room, and the
// checkpoint chosen (and saved) at each room start and each new screen.
#include "game/actors/heroine_rooms.h"
#include "engine/runner/base/event_numbering.h"
#include "game/actors/actor_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using namespace actor;
using zal::Value;

void Heroine_SaveChangedProgress(zal::Event& e) {
    if (!(e.var(kVar_cdprev).get() == e.global(kVar_can_duck).get())) e.script(zal_Script_save_game);
    if (!(e.var(kVar_hiprev).get() == e.global(kVar_hi).get())) e.script(zal_Script_save_game);
    if (!(e.var(kVar_faprev).get() == e.global(kVar_fast).get())) e.script(zal_Script_save_game);
    e.var(kVar_cdprev) = e.global(kVar_can_duck).get();
    e.var(kVar_faprev) = e.global(kVar_fast).get();
    e.var(kVar_hiprev) = e.global(kVar_hi).get();
}

namespace {

// She keeps her offset within the view: the record's screen at the place
// the view showed her.
void PlaceInScreen(zal::Event& e, const Value& record, const Value& vw, const Value& vh) {
    Value camera = e.bvar(kBuiltinVar_view_camera, 0);
    e.bvar(kBuiltinVar_x) =
        record.at(1) * vw + (e.bvar(kBuiltinVar_x) - e.call(kBuiltin_camera_get_view_x, camera));
    e.bvar(kBuiltinVar_y) =
        record.at(2) * vh + (e.bvar(kBuiltinVar_y) - e.call(kBuiltin_camera_get_view_y, camera));
}

void PerformCameraSteps(zal::Event& e) {
    for (CInstance* camera : e.with(kObject_oCamera)) {
        (void)camera;
        e.event_perform(ev_step, ev_step_normal);
    }
}

} // namespace

bool Heroine_TakeScreenExit(zal::Event& e) {
    if (!zal::instance_exists(e, kObject_oExitControl)) return false;
    Value vw = e.global(kVar_view_width);
    Value vh = e.global(kVar_view_height);
    Value room_width = e.bvar(kBuiltinVar_room_width);
    Value room_height = e.bvar(kBuiltinVar_room_height);
    Value column =
        e.call(kBuiltin_clamp, zal::Div(e.bvar(kBuiltinVar_x), vw), 0, zal::Div(room_width, vw) - 1);
    Value row = e.call(kBuiltin_clamp, zal::Div(e.bvar(kBuiltinVar_y), vh), 0, zal::Div(room_height, vh) - 1);
    Value record = e.script(zal_Script_grid_get, e.on(kObject_oExitControl).var(kVar_grid), column, row, -1);
    if (!e.call(kBuiltin_is_array, record)) return false;
    bool moved = false;
    if (record.at(3) == 1) {
        if (e.bvar(kBuiltinVar_y) >= room_height) {
            e.bvar(kBuiltinVar_y) -= vh;
            moved = true;
        } else if (e.bvar(kBuiltinVar_y) < 0) {
            e.bvar(kBuiltinVar_y) += vh;
            moved = true;
        }
    }
    if (record.at(3) == 0) {
        if (e.bvar(kBuiltinVar_x) >= room_width) {
            e.bvar(kBuiltinVar_x) -= vw;
            moved = true;
        } else if (e.bvar(kBuiltinVar_x) < 0) {
            e.bvar(kBuiltinVar_x) += vw;
            moved = true;
        }
    }
    if (!moved) return false;
    PlaceInScreen(e, record, vw, vh);
    if (e.bvar(kBuiltinVar_room).get() == record.at(0))
        e.call(kBuiltin_room_restart);
    else
        e.call(kBuiltin_room_goto, record.at(0));
    return true;
}

// Room start: the checkpoint of the room she left no longer counts; a new
// one is chosen once the camera shows her screen, and on the first room
// start of a game she moves onto it. A room start that finds no checkpoint
// (the hand-over room rmGo, where she is made and sent on) leaves that
// first placement to the next room start: otherwise a new game would start
// where rmGo made her instead of on the title's checkpoint.
ZAL_EVENT(zal_Object_oChar_Other_4) {
    if (e.bvar(kBuiltinVar_room).get() == kRoom_rmFinal) e.var(kVar_pause) = 0;
    if (!zal::instance_exists(e, e.var(kVar_checkpoint))) e.var(kVar_checkpoint) = kTargetNoone;
    if (zal::instance_exists(e, e.var(kVar_checkpoint))) return;
    PerformCameraSteps(e);
    e.event_user(0);
    if (!e.var(kVar_init).get().truth()) return;
    Value checkpoint = e.var(kVar_checkpoint);
    if (!zal::instance_exists(e, checkpoint)) return;
    e.bvar(kBuiltinVar_x) = e.on(checkpoint).bvar(kBuiltinVar_x);
    e.bvar(kBuiltinVar_y) = e.on(checkpoint).bvar(kBuiltinVar_y);
    PerformCameraSteps(e);
    e.var(kVar_init) = 0;
}

// User event 0: the nearest checkpoint in view (the first found of equal
// ones) becomes hers, and the game is saved there. When none is in view the
// saved position stays as it was and nothing is saved: reading the position
// of no checkpoint would stop the game, and saving the previous one again
// could record a room she cannot continue in.
ZAL_EVENT(zal_Object_oChar_Other_10) {
    Value me = e.bvar(kBuiltinVar_id);
    Value best = -1;
    for (CInstance* point : e.with(kObject_oCheckpoint)) {
        (void)point;
        if (e.script(zal_Script_outside_view)) continue;
        Value d = e.call(kBuiltin_point_distance, e.bvar(kBuiltinVar_x), e.bvar(kBuiltinVar_y),
                         e.on(me).bvar(kBuiltinVar_x), e.on(me).bvar(kBuiltinVar_y));
        if (best == -1 || d < best) {
            best = d;
            e.on(me).set_var(kVar_checkpoint, e.bvar(kBuiltinVar_id));
        }
    }
    if (best == -1) return;
    Value checkpoint = e.var(kVar_checkpoint);
    e.global(kVar_char_x) = e.on(checkpoint).bvar(kBuiltinVar_x);
    e.global(kVar_char_y) = e.on(checkpoint).bvar(kBuiltinVar_y);
    e.global(kVar_char_room) = e.bvar(kBuiltinVar_room).get();
    e.script(zal_Script_save_game);
}
