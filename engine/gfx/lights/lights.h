// The eight lights (directional, or points with a range), the ambient colour
// and the lighting switch, as scripts set them. Every setter writes two
// copies: the script-side table below, which draw_light_get reads back and
// which becomes the built-in light uniforms of script shaders, and the
// device lights (g_Lights of the state manager) behind the built-in lit
// program. A light index outside 0..7 reports "Light index out of range -
// must be between 0 and 7 (inclusive)" and changes nothing. Both copies live
// for the whole run. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kLightCount = 8;

struct LightTable {
    // Directional: (-dx, -dy, -dz, 1) of the normalised direction; points: 0.
    float direction[kLightCount][4] = {};
    // Points: (x, y, z, range); directional: 0.
    float position[kLightCount][4] = {};
    // Red, green, blue as byte / 255, alpha 1.
    float colour[kLightCount][4] = {};
    int32_t kind[kLightCount] = {}; // 0 directional, 1 point
    float enabled[kLightCount] = {};
    uint32_t ambient = 0xFFFFFFFF;
    bool lighting = false;
};
const LightTable& Light_Table();

void Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int32_t index, bool enable);
void Light_DefineAmbient(uint32_t colour);
// Render state 21 follows the flag.
void Light_SetLighting(bool enable);
// Both copies back to their start (a new run in the same process).
void Light_Reset();

// The device copy alone; indices 8 and above are ignored.
void GR_Light_DefineDirection(int32_t index, float x, float y, float z, uint32_t colour);
void GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int32_t index, bool enable);
void GR_Light_DefineAmbient(uint32_t colour);

// Registers the light builtins: the d3d_ names outside version-2 data, the
// draw_ names and the getters in it.
void InitLightFunctions();
