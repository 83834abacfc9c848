// The start-up splash image: "splash.png" from the game's bundle, decoded
// whole before it becomes a texture, so a damaged file is refused with a
// message and the game starts without a splash. Fills the splash entries of
// DrawHooks.
#pragma once

void SplashImage_Install();
