// oCamera, the game's persistent controller: the flip-screen view, the room
// music check, the restart combination, the call to the final room, the title
// and ending screens, the talk sounds' pitches and the once-per-step sound
// ledger.
#include "engine/runner/base/event_numbering.h"
#include "game/input/input_constants.h"
#include "game/input/save_files.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"
#include "game/world/room_music.h"
#include "game/world/screen_texts.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr double kMusicInterval = 15; // steps between two music checks
constexpr double kTalkSounds[] = {8, 11, 12};
constexpr double kPlaqueSprite = 43;
constexpr double kWhite = 0xFFFFFF;
constexpr double kTextTop = 16;
constexpr double kAll = -3;
constexpr double kMegaPresentsForFinal = 3;

// Ctrl and Shift held and K newly pressed in this step: the progress files
// go, every collected present's flag returns to 0, all sound stops, every
// persistent instance is destroyed and the game starts over in room 0.
bool Restart(zal::Event& e) {
    if (!(zal::keyboard_check(game_input::kVk_control).truth() &&
          zal::keyboard_check(game_input::kVk_shift).truth() &&
          e.call(kBuiltin_keyboard_check_pressed, zal::ord("K")).truth()))
        return false;
    Save_RemoveProgress();
    Value list = e.global(kVar_present_list);
    for (Value i = 0; i < e.call(kBuiltin_ds_list_size, list); i += 1)
        e.call(kBuiltin_variable_global_set, e.call(kBuiltin_ds_list_find_value, list, i), 0);
    e.call(kBuiltin_ds_list_destroy, list);
    e.call(kBuiltin_audio_stop_all);
    for ([[maybe_unused]] CInstance* i : e.with(kAll)) {
        if (e.bvar(kBuiltinVar_persistent).get().truth()) zal::instance_destroy(e);
    }
    e.call(kBuiltin_room_goto, 0);
    return true;
}

// Three mega presents and no open textbox: the player is put at the bottom
// middle of the screen and the final room is called. The call needs a player
// to move, so without one it waits.
bool CallFinalRoom(zal::Event& e) {
    if (!(zal::instance_exists(e, kObject_oChar).truth() &&
          e.global(kVar_megapresent) >= kMegaPresentsForFinal &&
          !zal::instance_exists(e, kObject_oTextbox).truth() && !(e.bvar(kBuiltinVar_room) == kRoom_rmFinal)))
        return false;
    Value vw = e.global(kVar_view_width);
    Value vh = e.global(kVar_view_height);
    for ([[maybe_unused]] CInstance* c : e.with(kObject_oChar)) {
        e.bvar(kBuiltinVar_x) = zal::Div(vw, 2);
        e.bvar(kBuiltinVar_y) = vh - 28;
        e.var(kVar_vv) = 0;
        e.var(kVar_hv) = 0;
    }
    e.call(kBuiltin_room_goto, kRoom_rmFinal);
    return true;
}

// The view shows the whole screen that holds the player's origin; when that
// screen changes (and lies inside the room) the view jumps there, the
// autotilers repaint and the player hears of it. A border x belongs to the
// screen on its right.
void FollowPlayer(zal::Event& e) {
    e.var(kVar_vc) = e.bvar(kBuiltinVar_view_camera, 0).get();
    if (!zal::instance_exists(e, kObject_oChar).truth()) return;
    Value camera = e.bvar(kBuiltinVar_view_camera, 0);
    Value cx = e.call(kBuiltin_camera_get_view_x, camera);
    Value cy = e.call(kBuiltin_camera_get_view_y, camera);
    Value vw = e.global(kVar_view_width);
    Value vh = e.global(kVar_view_height);
    Value nx = e.call(kBuiltin_floor, e.on(kObject_oChar).bvar(kBuiltinVar_x) / vw) * vw;
    Value ny = e.call(kBuiltin_floor, e.on(kObject_oChar).bvar(kBuiltinVar_y) / vh) * vh;
    const bool moved = !(nx == cx) || !(ny == cy);
    if (!(moved && nx >= 0 && nx < e.bvar(kBuiltinVar_room_width) && ny >= 0 &&
          ny < e.bvar(kBuiltinVar_room_height)))
        return;
    e.call(kBuiltin_camera_set_view_pos, e.var(kVar_vc), nx, ny);
    e.global(kVar_tile_xp) = nx;
    e.global(kVar_tile_yp) = ny;
    for ([[maybe_unused]] CInstance* t : e.with(kObject_oTilesetter))
        e.event_user(0);
    for ([[maybe_unused]] CInstance* c : e.with(kObject_oChar))
        e.event_user(0);
}

void DrawScreen(zal::Event& e, const char* text) {
    zal::draw_set_colour(e, kWhite);
    zal::draw_set_font(e, e.global(kVar_zevi_font));
    e.script(zal_Script_draw_text_centered, zal::Div(e.global(kVar_view_width), 2), kTextTop, text);
    zal::draw_sprite(e, kPlaqueSprite, 0, zal::Div(e.global(kVar_view_width), 2),
                     e.global(kVar_view_height) - 10);
}

} // namespace

ZAL_EVENT(zal_Object_oCamera_Create_0) {
    e.var(kVar_vc) = -1;
    e.var(kVar_stepc) = 0;
}

ZAL_EVENT(zal_Object_oCamera_Step_0) {
    e.var(kVar_stepc) += 1;
    if (zal::abs(e.var(kVar_stepc) % kMusicInterval) <= 0.00001) game_world::RoomMusic_Select(e);
    if (Restart(e)) return;
    for (double sound : kTalkSounds)
        e.call(kBuiltin_audio_sound_pitch, sound, zal::random_range(0.5, 1.5));
    if (CallFinalRoom(e)) return;
    FollowPlayer(e);
}

ZAL_EVENT(zal_Object_oCamera_Step_2) {
    e.call(kBuiltin_ds_map_clear, e.global(kVar_played_this_frame));
}

// Room start: the view takes one screen's size and is parked where no screen
// is, so the next run of the step always moves it onto the player's screen
// and raises both user events; the editing layers are hidden.
ZAL_EVENT(zal_Object_oCamera_Other_4) {
    if (!(e.bvar(kBuiltinVar_view_enabled).get().truth() &&
          e.bvar(kBuiltinVar_view_visible, 0).get().truth())) {
        e.var(kVar_vc) = -1;
        return;
    }
    e.var(kVar_vc) = e.bvar(kBuiltinVar_view_camera, 0).get();
    e.call(kBuiltin_camera_set_view_size, e.var(kVar_vc), e.global(kVar_view_width),
           e.global(kVar_view_height));
    e.call(kBuiltin_camera_set_view_pos, e.var(kVar_vc), -1, -1);
    e.call(kBuiltin_layer_set_visible, "Numbers", false);
    e.call(kBuiltin_layer_set_visible, "Grid", false);
}

// Draw end: the ending screen once the final fight is over, the title screen
// in the title room, whose Enter starts the game in the first world.
ZAL_EVENT(zal_Object_oCamera_Draw_73) {
    Value room = e.bvar(kBuiltinVar_room);
    if (room == kRoom_rmFinal && !zal::instance_exists(e, kObject_oPresence).truth() &&
        !zal::instance_exists(e, kObject_oFinalBoss).truth())
        DrawScreen(e, game_world::kEndingText);
    if (!(room == kRoom_rmTitle)) return;
    DrawScreen(e, game_world::kTitleText);
    if (e.call(kBuiltin_keyboard_check_pressed, game_input::kVk_enter).truth()) {
        for ([[maybe_unused]] CInstance* c : e.with(kObject_oChar))
            e.var(kVar_init) = 1;
        e.call(kBuiltin_room_goto, kRoom_rmSnow);
    }
}
