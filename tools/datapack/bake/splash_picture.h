// The program's own pictures in its embedded image table: the start-up
// splash (320 x 180: the game's title over a snowy night) and the icon
// (32 x 32), drawn from code in the game's palette.
#pragma once

#include "tools/datapack/game_description.h"

datapack::Picture SplashPicture();
datapack::Picture IconPicture();
