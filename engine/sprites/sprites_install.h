// Installs the sprite subsystem into the seams of the subsystems below it:
// the SPRT loader and reset, the sprite library and collision hooks, the
// decoders of texture pages, the PNG encoder of the snapshot command, the
// graphic builtin family and the shut-down release.
#pragma once

void Sprites_Install();
