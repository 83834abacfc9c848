// The literal values of the dialogue code: the no-instance id and the
// assets of the game data it names by index.
#pragma once

namespace dialogue {

// No instance, in instance-valued variables.
constexpr double kNoone = -4;

// The sprite a defeated enemy shows.
constexpr double kSprite_Poof = 42;
// The two tall-hatted mini-bosses: their bubble's pointer ends 12 pixels
// above their box.
constexpr double kSprite_MegaSlimey = 52;
constexpr double kSprite_MegaWigglis = 54;
constexpr double kTallHatRaise = 12;
// The sound a character plays when a conversation starts.
constexpr double kSound_Talk = 8;

} // namespace dialogue
