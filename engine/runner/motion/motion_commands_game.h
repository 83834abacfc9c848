// Command functions of the game family that serve the legacy actions: an
// instance's sprite.
#pragma once

#include <cstdint>

class CInstance;

// Sets the instance's sprite when it exists; otherwise the non-fatal report
// "Setting instance to non-existing sprite: " with the number.
void Command_SetSprite(CInstance* instance, int32_t sprite);
