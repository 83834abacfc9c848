// The start-up splash image: "splash.png" from the game's bundle, decoded
// whole before it becomes a texture, so a damaged file is refused with a
// message and the game starts without a splash; or, with the general
// header's option 0x10000, the program's embedded splash image, made a
// texture once and kept for the process. Fills the splash entries of
// DrawHooks.
#pragma once

void SplashImage_Install();
