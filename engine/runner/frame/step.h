// The step: the game's work in one frame. Garbage collection, input, then the
// event passes in a fixed order, each followed by the deferred changes and
// abandoned when a room change is pending; then the draw and the scroll.
#pragma once

#include <cstdint>

class CInstance;

// Advances image_index by the instance's image speed and wraps it within
// the frame count, raising the animation-end event (7, 7) on a wrap.
void Run_AnimateInstance(CInstance* instance);

// The motion pass. True when a physics world stepped instead.
bool Run_Motion(bool any_on_path);

// One step.
void Runner_Step();

// Empty deferred lists, activation caches, step clock and frame counter (the
// core start and tests).
void Step_Reset();
