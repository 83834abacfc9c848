// The boss HUD: a black strip 20 pixels tall along the bottom of the first
// view with the captions "NIMSY" and "NEMESIS", one heart per hit point of
// the player (sprite 57) and one per hit point of the boss (the given
// sprite, counting `boss_hp`). Leaves the HUD font and white as the draw
// colour set.
#pragma once

#include "game/link/zal.h"

void Boss_DrawHud(zal::Code& c, int boss_heart, const zal::Value& boss_hp);

// Audio queries read as flags: an undefined answer (no audio) is false.
bool Boss_AudioFlag(const zal::Value& answer);
