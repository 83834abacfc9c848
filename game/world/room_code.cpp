// The rooms' creation code: rmGo resumes the saved progress; the title, the
// sandbox, the three worlds and the final room choose their music.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/world/room_music.h"

using namespace game_manifest;
using zal::Value;

// Full gain on the first six sounds (an earlier fade may have left any of
// them silent), the player created at the saved position, and the game sent
// on to the saved room; the player is persistent, so it arrives there.
ZAL_EVENT(zal_Room_rmGo_Create) {
    for (double sound : {0, 2, 1, 3, 4, 5})
        e.call(kBuiltin_audio_sound_gain, sound, 1, 0);
    Value saved = e.array(e.global(kVar_char_x), e.global(kVar_char_y), e.global(kVar_char_room));
    e.call(kBuiltin_instance_create_depth, saved.at(0), saved.at(1), 0, kObject_oChar);
    e.call(kBuiltin_room_goto, saved.at(2));
}

ZAL_EVENT(zal_Room_rmTemplate_Create) {
    game_world::RoomMusic_Select(e);
}

ZAL_EVENT(zal_Room_rmSnow_Create) {
    game_world::RoomMusic_Select(e);
}

ZAL_EVENT(zal_Room_rmPink_Create) {
    game_world::RoomMusic_Select(e);
}

ZAL_EVENT(zal_Room_rmPurple_Create) {
    game_world::RoomMusic_Select(e);
}

ZAL_EVENT(zal_Room_rmFinal_Create) {
    game_world::RoomMusic_Select(e);
}

ZAL_EVENT(zal_Room_rmTitle_Create) {
    game_world::RoomMusic_Select(e);
}
