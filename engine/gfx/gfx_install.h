// Installs the graphics subsystem into the Runner's seams: the drawing hooks
// of the start-up, frame and shut-down, the texture pages of the game data,
// the screen read-back of the snapshot command and the 3D builtin family.
#pragma once

void Gfx_Install();
