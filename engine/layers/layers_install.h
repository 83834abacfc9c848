// The layer subsystem's one install function: fills the Runner's layer,
// room-switch, game-data, boundary, drawing and builtin-family seams with
// the layers, tilemaps, cameras and the draw pipeline, and the shared
// display state's camera matrices.
#pragma once

void Layers_Install();
