// Drawing switches the graphic builtins set and the sprite drawers read:
// vector-sprite antialiasing and its level (0..1), and blend modes of
// skeleton sprites. Main thread only.
#pragma once

struct DrawSwitches {
    bool vector_antialias = false;
    float vector_antialias_level = 1.0f;
    bool skeleton_blend_modes = false;
};
extern DrawSwitches g_DrawSwitches;
