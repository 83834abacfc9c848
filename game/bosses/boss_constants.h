// Numbers of the game data that the boss code names besides the actors'
// (game/actors/actor_constants.h): sounds and sprites by index.
#pragma once

namespace boss {

// Sounds.
constexpr int kSoundBossTheme = 3;

// Sprites.
constexpr int kSpriteMote = 41;
constexpr int kSpriteHeart = 57;
constexpr int kSpriteFinalHeart = 58;
constexpr int kSpriteFinalFront = 59;
constexpr int kSpriteFinalSide = 60;

// The boss theme's priority when a fight starts it.
constexpr int kBossThemePriority = 100000;

} // namespace boss
