// Numbers of the game data that the actor code names (sounds and sprites by
// index, the input library's actions) and the actors' fixed figures.
#pragma once

namespace actor {

// Whole pixels `move` goes at most per call.
constexpr double kMaxMovePixels = 12;

// Stars of a burst, their speed in pixels per step.
constexpr int kStarCount = 12;
constexpr double kStarSpeed = 3;
constexpr int kStarDepth = -2000;

// Sounds.
constexpr int kSoundFinalFight = 4;
constexpr int kSoundJump = 6;
constexpr int kSoundBurst = 7;
constexpr int kSoundDuckJump = 10;
constexpr int kSoundHeroineHurt = 13;

// Sprites.
constexpr int kSpriteStar = 29;
constexpr int kSpriteStandingMask = 31;
constexpr int kSpriteDuck = 36;
constexpr int kSpriteBeaten = 42;

// Actions of the input library.
constexpr int kActionDown = 1;
constexpr int kActionLeft = 2;
constexpr int kActionRight = 3;
constexpr int kActionJump = 4;

} // namespace actor
