// Sound effects played at most once per sound between two end steps, tile
// choices seeded by position, and the Thue-Morse pattern of the final boss.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

// sfx_play(sound[, spread]): starts the sound unless global.played_this_frame
// says it started since the last end step. A spread other than 0 first sets
// the sound's pitch to a random value in [1 - spread, 1 + spread), which
// later plays keep.
ZAL_SCRIPT(zal_Script_sfx_play) {
    Value sound = s.arg(0);
    Value played = s.global(kVar_played_this_frame);
    if (s.call(kBuiltin_ds_map_exists, played, sound)) return;
    if (s.argc() > 1) {
        Value spread = s.arg(1);
        if (!(spread == 0))
            s.call(kBuiltin_audio_sound_pitch, sound, zal::random_range(1 - spread, 1 + spread));
    }
    s.call(kBuiltin_audio_play_sound, sound, 1, false);
    s.call(kBuiltin_ds_map_set, played, sound, 1);
}

// pos_choose(x, y, choices...): one of the choices, the same for the same
// position on every run. It leaves the random generator seeded from the
// position.
ZAL_SCRIPT(zal_Script_pos_choose) {
    Value x = s.arg(0);
    Value y = s.arg(1);
    s.call(kBuiltin_random_set_seed, x * 64109 + y * 46867 + 5);
    Value r = zal::irandom(10000);
    Value k = Value(2) + r % Value(s.argc() - 2);
    return s.ret(s.arg(k.i32()));
}

// thue_morse(n): term n - 1 of the Thue-Morse sequence (0 for n <= 0), kept
// in self's `value` as it is built: the value flips at every i below n whose
// trailing zero bits are even in number, i = 0 excepted.
ZAL_SCRIPT(zal_Script_thue_morse) {
    Value n = s.arg(0);
    s.var(kVar_value) = 0;
    for (Value i = 0; i < n; i += 1) {
        Value g = zal::BitXor(i, i - 1);
        if (!(zal::BitAnd(zal::BitXor(zal::ShiftRight(g, 1), g), 0x55555555) == 0))
            s.var(kVar_value) = 1 - s.var(kVar_value);
    }
    return s.ret(s.var(kVar_value));
}
