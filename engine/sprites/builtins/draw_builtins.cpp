// The graphic family's primitive, drawing-state and colour builtins: each
// reads its arguments and calls the drawing primitives, the drawing state or
// the colour conversions.
#include <algorithm>

#include "engine/core/seams/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/x86_arith.h"
#include "engine/gfx/base/colour.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/builtins/graphic_builtin_support.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/sprites/sprite/draw_switches.h"
#include "engine/sprites/images/colour.h"


void Graphic_RoomArea(int32_t* width, int32_t* height) {
    *width = g_RunRoom != nullptr ? g_RunRoom->width : 0;
    *height = g_RunRoom != nullptr ? g_RunRoom->height : 0;
}

namespace {

uint32_t C(const RValue* args, int n) {
    return uint32_t(QbGetInt32(args, n));
}

// Outline when the number is above 0.
bool OutlineNumber(const RValue* args, int n) {
    return QbGetFloat(args, n) > 0.0f;
}

// The back-buffer pixel under a room position of the current view.
uint32_t PixelAtRoomPosition(float x, float y) {
    float vx = 0, vy = 0, vw = 0, vh = 0, angle = 0;
    GR_GetView2D(&vx, &vy, &vw, &vh, &angle);
    int32_t rw = 0, rh = 0;
    GR_GetRenderSize(&rw, &rh);
    if (vw == 0 || vh == 0) return 0;
    GR_Batch_Flush();
    // A position that is not a number, or beyond the integer range, lands
    // at the most negative pixel: outside the buffer.
    const int32_t px = X86_DoubleToInt32((x - vx) * float(rw) / vw);
    const int32_t py = X86_DoubleToInt32((y - vy) * float(rh) / vh);
    if (px < 0 || py < 0 || px >= rw || py >= rh) return 0;
    return GR_GetPixel(px, py);
}

uint32_t ColourByte(const RValue* args, int shift) {
    return uint32_t(QbGetInt32(args, 0) >> shift) & 0xFF;
}

float HsvPart(const RValue* args, float HSVTriple::*part) {
    HSVTriple hsv;
    Colour_ToHSV(&hsv, uint32_t(QbGetInt32(args, 0)));
    return hsv.*part;
}

} // namespace

// ---- Primitives ------------------------------------------------------------------

void F_DrawArrow(ZR_BUILTIN_ARGS) {
    GR_Draw_Arrow(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4));
}

void F_DrawButton(ZR_BUILTIN_ARGS) {
    GR_Draw_Button(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), QbGetBool(args, 4));
}

void F_DrawCircle(ZR_BUILTIN_ARGS) {
    GR_Draw_Circle(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), QbGetBool(args, 3));
}

void F_DrawCircleColour(ZR_BUILTIN_ARGS) {
    GR_Draw_CircleColour(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), C(args, 3), C(args, 4), QbGetBool(args, 5));
}

void F_DrawEllipse(ZR_BUILTIN_ARGS) {
    GR_Draw_Ellipse(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), QbGetBool(args, 4));
}

void F_DrawEllipseColour(ZR_BUILTIN_ARGS) {
    GR_Draw_EllipseColour(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), C(args, 4), C(args, 5),
                          QbGetBool(args, 6));
}

void F_DrawLine(ZR_BUILTIN_ARGS) {
    GR_Draw_Line(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3));
}

void F_DrawLineColour(ZR_BUILTIN_ARGS) {
    GR_Draw_LineColour(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), C(args, 4), C(args, 5));
}

void F_DrawLineWidth(ZR_BUILTIN_ARGS) {
    GR_Draw_LineWidth(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4));
}

void F_DrawLineWidthColour(ZR_BUILTIN_ARGS) {
    GR_Draw_LineWidthColour(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), C(args, 5),
                            C(args, 6));
}

void F_DrawPoint(ZR_BUILTIN_ARGS) {
    GR_Draw_Point(ArgF(args, 0), ArgF(args, 1));
}

void F_DrawPointColour(ZR_BUILTIN_ARGS) {
    GR_Draw_PointColour(ArgF(args, 0), ArgF(args, 1), C(args, 2));
}

void F_DrawRectangle(ZR_BUILTIN_ARGS) {
    GR_Draw_Rectangle(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), QbGetBool(args, 4));
}

void F_DrawRectangleColour(ZR_BUILTIN_ARGS) {
    GR_Draw_RectangleColour(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), C(args, 4), C(args, 5),
                            C(args, 6), C(args, 7), QbGetBool(args, 8));
}

void F_DrawRoundrect(ZR_BUILTIN_ARGS) {
    GR_Draw_Roundrect(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), 10, 10, QbGetBool(args, 4));
}

void F_DrawRoundrectExt(ZR_BUILTIN_ARGS) {
    GR_Draw_Roundrect(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), ArgF(args, 5),
                      OutlineNumber(args, 6));
}

void F_DrawRoundrectColour(ZR_BUILTIN_ARGS) {
    GR_Draw_RoundrectColour(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), 10, 10, C(args, 4),
                            C(args, 5), QbGetBool(args, 6));
}

void F_DrawRoundrectColourExt(ZR_BUILTIN_ARGS) {
    GR_Draw_RoundrectColour(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4),
                            ArgF(args, 5), C(args, 6), C(args, 7), QbGetBool(args, 8));
}

void F_DrawTriangle(ZR_BUILTIN_ARGS) {
    GR_Draw_Triangle(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), ArgF(args, 5),
                     OutlineNumber(args, 6));
}

void F_DrawTriangleColour(ZR_BUILTIN_ARGS) {
    GR_Draw_TriangleColour(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), ArgF(args, 5),
                           C(args, 6), C(args, 7), C(args, 8), QbGetBool(args, 9));
}

void F_DrawHealthbar(ZR_BUILTIN_ARGS) {
    const uint32_t cmin = C(args, 6), cmax = C(args, 7);
    GR_Draw_Healthbar(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), C(args, 5), cmin,
                      GR_MergeColour(cmin, cmax, 0.5f), cmax, QbGetInt32(args, 8), QbGetBool(args, 9),
                      QbGetBool(args, 10));
}

void F_DrawPath(ZR_BUILTIN_ARGS) {
    const CPath* path = Path_Data(QbGetInt32(args, 0));
    if (path == nullptr) return Error_ShowWithCallStack("Trying to drawn non-existing path.", false);
    path->Draw(ArgF(args, 1), ArgF(args, 2), QbGetBool(args, 3));
}

void F_DrawClear(ZR_BUILTIN_ARGS) {
    GR_Draw_Clear(C(args, 0) | 0xFF000000u);
}

void F_DrawClearAlpha(ZR_BUILTIN_ARGS) {
    GR_Draw_ClearAlpha(C(args, 0), ArgF(args, 1));
}

void F_DrawPrimitiveBegin(ZR_BUILTIN_ARGS) {
    GR_Draw_PrimitiveBegin(QbGetInt32(args, 0), -1);
}

void F_DrawPrimitiveBeginTexture(ZR_BUILTIN_ARGS) {
    GR_Draw_PrimitiveBegin(QbGetInt32(args, 0), int64_t(QbGetPtrOrInt(args, 1)));
}

void F_DrawPrimitiveEnd(ZR_BUILTIN_ARGS) {
    GR_Primitive_End();
}

void F_DrawVertex(ZR_BUILTIN_ARGS) {
    GR_Primitive_AddVertex(ArgF(args, 0), ArgF(args, 1));
}

void F_DrawVertexColour(ZR_BUILTIN_ARGS) {
    GR_Primitive_AddVertexColour(ArgF(args, 0), ArgF(args, 1), C(args, 2), ArgF(args, 3));
}

void F_DrawVertexTexture(ZR_BUILTIN_ARGS) {
    GR_Primitive_AddVertexTexture(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3));
}

void F_DrawVertexTextureColour(ZR_BUILTIN_ARGS) {
    GR_Primitive_AddVertexTextureColour(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), C(args, 4),
                                        ArgF(args, 5));
}

// ---- Drawing state ---------------------------------------------------------------

void F_DrawSetAlpha(ZR_BUILTIN_ARGS) {
    GR_Draw_SetAlpha(ArgF(args, 0));
}

void F_DrawGetAlpha(ZR_BUILTIN_ARGS) {
    SetNumber(result, GR_Draw_GetAlpha());
}

void F_DrawSetColour(ZR_BUILTIN_ARGS) {
    GR_Draw_SetColour(C(args, 0));
}

void F_DrawGetColour(ZR_BUILTIN_ARGS) {
    SetNumber(result, GR_Draw_GetColour() & 0xFFFFFFu);
}

void F_DrawSetAlphaTest(ZR_BUILTIN_ARGS) {
    GR_SetAlphaTestEnable(QbGetBool(args, 0));
}

void F_DrawGetAlphaTest(ZR_BUILTIN_ARGS) {
    SetNumber(result, GR_GetAlphaTestEnable() ? 1 : 0);
}

void F_DrawSetAlphaTestRefValue(ZR_BUILTIN_ARGS) {
    GR_SetAlphaTestRef(C(args, 0));
}

void F_DrawGetAlphaTestRefValue(ZR_BUILTIN_ARGS) {
    SetNumber(result, GR_GetAlphaTestRef());
}

void F_DrawSetBlendMode(ZR_BUILTIN_ARGS) {
    GR_SetBlendMode(QbGetInt32(args, 0));
}

void F_DrawSetBlendModeExt(ZR_BUILTIN_ARGS) {
    GR_SetBlendModeExt(C(args, 0), C(args, 1));
}

void F_DrawSetColourWriteEnable(ZR_BUILTIN_ARGS) {
    GR_SetColourWriteEnable(QbGetBool(args, 0), QbGetBool(args, 1), QbGetBool(args, 2), QbGetBool(args, 3));
}

void F_DrawSetCirclePrecision(ZR_BUILTIN_ARGS) {
    GR_Draw_SetCirclePrecision(QbGetInt32(args, 0));
}

void F_DrawGetCirclePrecision(ZR_BUILTIN_ARGS) {
    SetNumber(result, GR_Draw_GetCirclePrecision());
}

void F_DrawEnableDrawEvent(ZR_BUILTIN_ARGS) {
    g_DrawingEnabled = QbGetBool(args, 0);
}

void F_ShaderEnableCornerId(ZR_BUILTIN_ARGS) {
    GR_SetCornerIds(QbGetBool(args, 0));
}

void F_DrawEnableSwfAa(ZR_BUILTIN_ARGS) {
    g_DrawSwitches.vector_antialias = QbGetBool(args, 0);
}

void F_DrawSetSwfAaLevel(ZR_BUILTIN_ARGS) {
    g_DrawSwitches.vector_antialias_level = std::clamp(ArgF(args, 0), 0.0f, 1.0f);
}

void F_DrawGetSwfAaLevel(ZR_BUILTIN_ARGS) {
    SetNumber(result, g_DrawSwitches.vector_antialias_level);
}

void F_DrawEnableSkeletonBlendModes(ZR_BUILTIN_ARGS) {
    SetNumber(result, -1);
    g_DrawSwitches.skeleton_blend_modes = QbGetBool(args, 0);
}

void F_DrawGetEnableSkeletonBlendModes(ZR_BUILTIN_ARGS) {
    SetNumber(result, g_DrawSwitches.skeleton_blend_modes ? 1 : 0);
}

void F_DrawGetPixelExt(ZR_BUILTIN_ARGS) {
    SetNumber(result, PixelAtRoomPosition(ArgF(args, 0), ArgF(args, 1)));
}

void F_DrawGetPixel(ZR_BUILTIN_ARGS) {
    SetNumber(result, PixelAtRoomPosition(ArgF(args, 0), ArgF(args, 1)) & 0xFFFFFFu);
}

// ---- Colours ---------------------------------------------------------------------

void F_ColourGetRed(ZR_BUILTIN_ARGS) {
    SetNumber(result, ColourByte(args, 0));
}

void F_ColourGetGreen(ZR_BUILTIN_ARGS) {
    SetNumber(result, ColourByte(args, 8));
}

void F_ColourGetBlue(ZR_BUILTIN_ARGS) {
    SetNumber(result, ColourByte(args, 16));
}

void F_ColourGetHue(ZR_BUILTIN_ARGS) {
    SetNumber(result, HsvPart(args, &HSVTriple::hue));
}

void F_ColourGetSaturation(ZR_BUILTIN_ARGS) {
    SetNumber(result, HsvPart(args, &HSVTriple::saturation));
}

void F_ColourGetValue(ZR_BUILTIN_ARGS) {
    SetNumber(result, HsvPart(args, &HSVTriple::value));
}

void F_MakeColourRgb(ZR_BUILTIN_ARGS) {
    SetNumber(result, C(args, 0) + C(args, 1) * 256u + C(args, 2) * 65536u);
}

void F_MakeColourHsv(ZR_BUILTIN_ARGS) {
    HSVTriple hsv;
    HSV_Set(&hsv, ArgF(args, 0), ArgF(args, 1), ArgF(args, 2));
    SetNumber(result, HSV_ToColour(hsv));
}

void F_MergeColour(ZR_BUILTIN_ARGS) {
    SetNumber(result, GR_MergeColour(C(args, 0), C(args, 1), ArgF(args, 2)));
}
