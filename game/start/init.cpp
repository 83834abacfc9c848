// oInit, the start-up controller of the first room: the text font, the save
// maps, the scratch surfaces, the screen size, the window scale and volume
// from the saved options, the persistent controllers, the default and saved
// progress; one step later it centres the window and goes on to the next
// room.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr int kFontSprite = 4;
constexpr int kFontFirstCharacter = 32;
constexpr int kFontSeparation = 1;

// A restart of the game comes back through this room with the globals of
// the previous start still set: their maps and font are taken again (the
// maps emptied) rather than made anew, which would leak the old ones at
// every restart. The present list is not among them: the restart destroyed
// it, and its id may already name another structure (the new input
// controller's action list takes the lowest free list id).
Value ReuseOrCreateMap(zal::Event& e, int32_t slot) {
    Value held = e.global(slot);
    if (held.is_number() && zal::ds_exists(held, DS_TYPE_MAP)) {
        e.call(kBuiltin_ds_map_clear, held);
        return held;
    }
    return e.call(kBuiltin_ds_map_create);
}

Value Font(zal::Event& e) {
    Value held = e.global(kVar_zevi_font);
    if (held.is_number() && held >= 0 && zal::font_exists(held)) return held;
    return e.call(kBuiltin_font_add_sprite, kFontSprite, kFontFirstCharacter, true, kFontSeparation);
}

Value Create(zal::Event& e, int32_t object) {
    return e.call(kBuiltin_instance_create_depth, 0, 0, 0, object);
}

} // namespace

ZAL_EVENT(zal_Object_oInit_Create_0) {
    e.global(kVar_zevi_font) = Font(e);
    e.global(kVar_game_save_map) = ReuseOrCreateMap(e, kVar_game_save_map);
    e.global(kVar_options_save_map) = ReuseOrCreateMap(e, kVar_options_save_map);
    e.global(kVar_game_save_file) = "save.rodoro";
    e.global(kVar_options_save_file) = "options.rodoro";
    e.script(zal_Script_init_outline);
    e.global(kVar_view_width) = e.bvar(kBuiltinVar_room_width).get();
    e.global(kVar_view_height) = e.bvar(kBuiltinVar_room_height).get();
    e.global(kVar_max_scale) = e.script(zal_Script_compute_max_scale);
    e.global(kVar_scale) = e.global(kVar_max_scale).get();
    e.global(kVar_volume) = 1;
    Create(e, kObject_oInput);
    e.script(zal_Script_load_options);
    e.global(kVar_bgm) = -1;
    e.global(kVar_scale) = zal::min(e.global(kVar_scale), e.global(kVar_max_scale));
    e.script(zal_Script_window_set_scale, e.global(kVar_scale));
    e.call(kBuiltin_audio_set_master_gain, 0, e.global(kVar_volume));
    e.event_user(0);
    e.bvar(kBuiltinVar_alarm, 0) = 1;
}

// The other persistent controllers, a fresh random seed, the new-game
// progress (the middle of the title room's screen), then the saved progress.
ZAL_EVENT(zal_Object_oInit_Other_10) {
    Create(e, kObject_oSolid);
    Create(e, kObject_oTileGrid);
    Create(e, kObject_oCamera);
    Create(e, kObject_oTextboxDrawer);
    e.call(kBuiltin_randomize);
    e.global(kVar_tile_xp) = 0;
    e.global(kVar_tile_yp) = 0;
    e.global(kVar_played_this_frame) = ReuseOrCreateMap(e, kVar_played_this_frame);
    e.global(kVar_present_list) = e.call(kBuiltin_ds_list_create);
    e.global(kVar_char_x) = zal::Div(e.global(kVar_view_width), 2);
    e.global(kVar_char_y) = zal::Div(e.global(kVar_view_height), 2);
    e.global(kVar_char_room) = kRoom_rmTitle;
    e.global(kVar_char_max_hp) = 1;
    for (int32_t flag : {kVar_megapresent, kVar_fast, kVar_hi, kVar_can_duck, kVar_megaslimey,
                         kVar_megawigglis, kVar_megaflowerfluff, kVar_finalboss})
        e.global(flag) = 0;
    e.script(zal_Script_load_game);
}

ZAL_EVENT(zal_Object_oInit_Alarm_0) {
    e.call(kBuiltin_window_center);
    zal::room_goto_next();
}
