// The room music: the track of a room is the sound named "bgm" followed by
// the room's name from its third character. The rooms' creation code runs the
// selection when a room begins, and the camera runs it again every 15 of its
// steps, so a one-shot track is started again when it has ended.
#pragma once

#include "game/link/zal.h"

namespace game_world {

// Finds the running room's track, stops global.bgm when the new track must
// start, makes global.bgm the new track (-1 when the room has none) and
// starts it unless it already sounds: looping, except in the final room,
// where it plays once and only while the final boss stands.
void RoomMusic_Select(zal::Code& c);

} // namespace game_world
