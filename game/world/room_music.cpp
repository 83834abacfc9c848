#include "game/world/room_music.h"

#include "game/link/link_rows.h"

using namespace game_manifest;
using zal::Value;

namespace game_world {

namespace {

constexpr double kMusicPriority = 1000;

// The audio queries answer undefined while the engine runs without sound; an
// undefined answer counts as false, so the game goes on silently instead of
// stopping at its first truth test.
bool Answer(const Value& v) {
    return !v.is_undefined() && v.truth();
}

bool Exists(zal::Code& c, const Value& sound) {
    return Answer(c.call(kBuiltin_audio_exists, sound));
}

bool Playing(zal::Code& c, const Value& sound) {
    return Answer(c.call(kBuiltin_audio_is_playing, sound));
}

} // namespace

void RoomMusic_Select(zal::Code& c) {
    Value name = c.call(kBuiltin_room_get_name, c.bvar(kBuiltinVar_room));
    Value music =
        c.call(kBuiltin_asset_get_index, Value("bgm") + c.script(zal_Script_string_extract, name, 3,
                                                                 c.call(kBuiltin_string_length, name)));
    if (Exists(c, c.global(kVar_bgm)) && Exists(c, music) && !Playing(c, music))
        c.call(kBuiltin_audio_stop_sound, c.global(kVar_bgm));
    c.global(kVar_bgm) = music;
    Value bgm = c.global(kVar_bgm);
    if (!Exists(c, bgm) || Playing(c, bgm)) return;
    if (c.bvar(kBuiltinVar_room) == kRoom_rmFinal) {
        if (!c.global(kVar_finalboss).get().truth())
            c.call(kBuiltin_audio_play_sound, bgm, kMusicPriority, false);
    } else {
        c.call(kBuiltin_audio_play_sound, bgm, kMusicPriority, true);
    }
}

} // namespace game_world
