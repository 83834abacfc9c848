/*
 * Takes light settings from scripts and keeps them in two places: s_table here and g_Lights of the
 * state manager. A builtin reads its arguments and calls a Light_ function, which writes s_table
 * and then calls the GR_Light_ function that writes g_Lights and marks it dirty. The getters read
 * s_table alone. Defining a light does not switch it on; enabling is a separate call, and the two
 * may come in either order because neither touches what the other wrote. The lighting switch goes
 * to a render state instead of g_Lights.
 */
#include "engine/gfx/lights/lights.h"

#include <cmath>
#include <cstring>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/value_array.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/state_manager.h"

namespace {

LightTable s_table;

bool CheckIndex(int32_t index) {
    // The cast lets one test cover both ends: -1 becomes 4294967295 and fails.
    if (uint32_t(index) < uint32_t(kLightCount)) return true;
    Error_ShowWithCallStack("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return false;
}

void ColourToFloats(uint32_t colour, float out[4]) {
    // The low byte is red and the factor is 1 / 255, so 0x80FF gives red 1, green about 0.502 and
    // blue 0. The colour's own top byte is ignored.
    out[0] = float(colour & 0xFF) * 0.003921569f;
    out[1] = float((colour >> 8) & 0xFF) * 0.003921569f;
    out[2] = float((colour >> 16) & 0xFF) * 0.003921569f;
    out[3] = 1.0f;
}

void Set4(float out[4], float a, float b, float c, float d) {
    out[0] = a, out[1] = b, out[2] = c, out[3] = d;
}

void F_LightDefineDirection(ZR_BUILTIN_ARGS) {
    Light_DefineDirection(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                          uint32_t(QbGetInt32(args, 4)));
}

void F_LightDefinePoint(ZR_BUILTIN_ARGS) {
    Light_DefinePoint(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                      QbGetFloat(args, 4), uint32_t(QbGetInt32(args, 5)));
}

void F_LightEnable(ZR_BUILTIN_ARGS) {
    Light_Enable(QbGetInt32(args, 0), QbGetBool(args, 1));
}

void F_LightDefineAmbient(ZR_BUILTIN_ARGS) {
    Light_DefineAmbient(uint32_t(QbGetInt32(args, 0)));
}

void F_SetLighting(ZR_BUILTIN_ARGS) {
    Light_SetLighting(QbGetBool(args, 0));
}

void F_GetLighting(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, s_table.lighting ? 1.0 : 0.0);
}

void F_LightGetAmbient(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, double(s_table.ambient));
}

void F_LightGet(ZR_BUILTIN_ARGS) {
    if (argc != 1)
        return Error_ShowWithCallStack(
            "draw_light_get() - wrong number of arguments - should take light index", false);
    const int32_t index = QbGetInt32(args, 0);
    if (uint32_t(index) >= uint32_t(kLightCount))
        return Error_ShowWithCallStack("draw_light_get() - light index out of range", false);
    // A light that was never defined has kind 0 and reads back as a direction of zeros.
    const float* slot = s_table.kind[index] == 0 ? s_table.direction[index] : s_table.position[index];
    const float* c = s_table.colour[index];
    // Packed from alpha down to red, so red ends in the low byte: (1, 0, 0, 1) gives 0xFF0000FF,
    // answered as 4278190335.
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i)
        word = word << 8 | (uint32_t(c[i] * 255.0f) & 0xFF);
    const double values[7] = {double(s_table.enabled[index]),
                              double(s_table.kind[index]),
                              double(slot[0]),
                              double(slot[1]),
                              double(slot[2]),
                              double(slot[3]),
                              double(word)};
    RValue_SetUndefined(&result);
    // Element 6 is asked for first, so the lower ones then lie within the array.
    for (int i = 6; i >= 0; --i)
        RValue_SetReal(Array_GetWritableElement(&result, i), values[i]);
}

const BuiltinRow kLightBuiltinRows[] = {
#include "engine/gfx/lights/light_builtin_table.inc"
};

} // namespace

const LightTable& Light_Table() {
    return s_table;
}

void Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    if (!CheckIndex(index)) return;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    dx /= length, dy /= length, dz /= length;
    // The two copies differ in sign and in the fourth number. (1, 2, 2) has length 3, so the table
    // gets about (-0.33, -0.67, -0.67, 1) and the device (0.33, 0.67, 0.67, 0).
    Set4(s_table.direction[index], -dx, -dy, -dz, 1.0f);
    Set4(s_table.position[index], 0.0f, 0.0f, 0.0f, 0.0f);
    ColourToFloats(colour, s_table.colour[index]);
    s_table.kind[index] = 0;
    GR_Light_DefineDirection(index, dx, dy, dz, colour | 0xFF000000u);
}

void Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (!CheckIndex(index)) return;
    // Cleared so that a slot which was directional before does not keep its old vector.
    Set4(s_table.direction[index], 0.0f, 0.0f, 0.0f, 0.0f);
    Set4(s_table.position[index], x, y, z, range);
    ColourToFloats(colour, s_table.colour[index]);
    s_table.kind[index] = 1;
    GR_Light_DefinePoint(index, x, y, z, range, colour | 0xFF000000u);
}

void Light_Enable(int32_t index, bool enable) {
    if (!CheckIndex(index)) return;
    s_table.enabled[index] = enable ? 1.0f : 0.0f;
    GR_Light_Enable(index, enable);
}

void Light_DefineAmbient(uint32_t colour) {
    // The table keeps the word as given, so the getter answers it unchanged, while the device copy
    // has its top byte forced to 255.
    s_table.ambient = colour;
    GR_Light_DefineAmbient(colour);
}

void Light_SetLighting(bool enable) {
    s_table.lighting = enable;
    GPUState_SetRenderState(21, enable ? 1 : 0);
}

void Light_Reset() {
    s_table = LightTable{};
    // Assigned directly rather than through the setters, so the dirty mark has to be set here as
    // well.
    g_Lights = GpuLights{};
    StateManager_MarkDirty(kDirtyLights);
}

void GR_Light_DefineDirection(int32_t index, float x, float y, float z, uint32_t colour) {
    // No report here: calls that come through the Light_ functions have had their index checked
    // and reported already.
    if (uint32_t(index) >= uint32_t(kLightCount)) return;
    ColourToFloats(colour, g_Lights.colour[index]);
    g_Lights.kind[index] = 0;
    // Only the array that belongs to the kind is written and the other keeps what it held, so
    // g_Lights has to be read by kind.
    Set4(g_Lights.direction[index], x, y, z, 0.0f);
    StateManager_MarkDirty(kDirtyLights);
}

void GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (uint32_t(index) >= uint32_t(kLightCount)) return;
    ColourToFloats(colour, g_Lights.colour[index]);
    g_Lights.kind[index] = 1;
    Set4(g_Lights.position[index], x, y, z, range);
    StateManager_MarkDirty(kDirtyLights);
}

void GR_Light_Enable(int32_t index, bool enable) {
    if (uint32_t(index) >= uint32_t(kLightCount)) return;
    g_Lights.enabled[index] = enable;
    StateManager_MarkDirty(kDirtyLights);
}

void GR_Light_DefineAmbient(uint32_t colour) {
    g_Lights.ambient = colour | 0xFF000000u;
    StateManager_MarkDirty(kDirtyLights);
}

void InitLightFunctions() {
    Builtins_RegisterRows(kLightBuiltinRows);
}
