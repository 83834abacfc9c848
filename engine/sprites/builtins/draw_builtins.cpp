// The graphic family's primitive, drawing-state and colour builtins: each
// reads its arguments and calls the drawing primitives, the drawing state or
// the colour conversions.
#include <algorithm>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/subsystem_hooks/runner_state.h"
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
#include "engine/sprites/images/colour.h"
#include "engine/sprites/sprite/draw_switches.h"

// Writes both outputs in either case, giving 0 by 0 when no room is running. The display builtins
// fall back on it when the window layer reports no screen size.
void Graphic_RoomArea(int32_t* width, int32_t* height) {
    *width = g_RunRoom != nullptr ? g_RunRoom->width : 0;
    *height = g_RunRoom != nullptr ? g_RunRoom->height : 0;
}

namespace {

// Outline when the number is above 0.
bool OutlineNumber(const RValue* args, int n) {
    // The test is on the number itself: 0.25 selects the outline, while 0 and -1 do not.
    return QbGetFloat(args, n) > 0.0f;
}

// The back-buffer pixel under a room position of the current view.
uint32_t PixelAtRoomPosition(float x, float y) {
    float vx = 0, vy = 0, vw = 0, vh = 0, angle = 0;
    GR_GetView2D(&vx, &vy, &vw, &vh, &angle);
    int32_t rw = 0, rh = 0;
    GR_GetRenderSize(&rw, &rh);
    // A view without width or height would divide by zero below.
    if (vw == 0 || vh == 0) return 0;
    // Drawing still queued in the batch must reach the buffer first, or the pixel read could
    // predate it.
    GR_Batch_Flush();
    // A position that is not a number, or beyond the integer range, lands
    // at the most negative pixel: outside the buffer.
    const int32_t px = X86_DoubleToInt32((x - vx) * float(rw) / vw);
    // Scales the offset within the view to buffer pixels: with a view at y 100, 200 high, on a
    // buffer 400 high, room y 150 gives (150 - 100) * 400 / 200 = 100.
    const int32_t py = X86_DoubleToInt32((y - vy) * float(rh) / vh);
    // The last valid pixel is rw - 1 by rh - 1. Positions outside answer 0, which a script cannot
    // tell from a pixel whose value is 0.
    if (px < 0 || py < 0 || px >= rw || py >= rh) return 0;
    return GR_GetPixel(px, py);
}

// Shifts of 0, 8 and 16 pick red, green and blue: 0x336699 gives 153, 102 and 51. The mask also
// removes the sign bits that shifting a negative number brings in.
uint32_t ColourByte(const RValue* args, int shift) {
    return uint32_t(QbGetInt32(args, 0) >> shift) & 0xFF;
}

// Converts the whole colour and returns the one field chosen by the member pointer, so the hue,
// saturation and value getters share a single conversion.
float HsvPart(const RValue* args, float HSVTriple::*part) {
    HSVTriple hsv;
    Colour_ToHSV(&hsv, uint32_t(QbGetInt32(args, 0)));
    return hsv.*part;
}

} // namespace

// ---- Primitives ------------------------------------------------------------------

void F_DrawArrow(ZR_BUILTIN_ARGS) {
    GR_Draw_Arrow(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                  QbGetFloat(args, 4));
}

void F_DrawButton(ZR_BUILTIN_ARGS) {
    GR_Draw_Button(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                   QbGetBool(args, 4));
}

void F_DrawCircle(ZR_BUILTIN_ARGS) {
    GR_Draw_Circle(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetBool(args, 3));
}

void F_DrawCircleColour(ZR_BUILTIN_ARGS) {
    GR_Draw_CircleColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetColour(args, 3),
                         QbGetColour(args, 4), QbGetBool(args, 5));
}

void F_DrawEllipse(ZR_BUILTIN_ARGS) {
    GR_Draw_Ellipse(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                    QbGetBool(args, 4));
}

void F_DrawEllipseColour(ZR_BUILTIN_ARGS) {
    GR_Draw_EllipseColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                          QbGetColour(args, 4), QbGetColour(args, 5), QbGetBool(args, 6));
}

void F_DrawLine(ZR_BUILTIN_ARGS) {
    GR_Draw_Line(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3));
}

void F_DrawLineColour(ZR_BUILTIN_ARGS) {
    GR_Draw_LineColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                       QbGetColour(args, 4), QbGetColour(args, 5));
}

void F_DrawLineWidth(ZR_BUILTIN_ARGS) {
    GR_Draw_LineWidth(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                      QbGetFloat(args, 4));
}

void F_DrawLineWidthColour(ZR_BUILTIN_ARGS) {
    GR_Draw_LineWidthColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                            QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetColour(args, 5),
                            QbGetColour(args, 6));
}

void F_DrawPoint(ZR_BUILTIN_ARGS) {
    GR_Draw_Point(QbGetFloat(args, 0), QbGetFloat(args, 1));
}

void F_DrawPointColour(ZR_BUILTIN_ARGS) {
    GR_Draw_PointColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetColour(args, 2));
}

void F_DrawRectangle(ZR_BUILTIN_ARGS) {
    GR_Draw_Rectangle(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                      QbGetBool(args, 4));
}

void F_DrawRectangleColour(ZR_BUILTIN_ARGS) {
    GR_Draw_RectangleColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                            QbGetFloat(args, 3), QbGetColour(args, 4), QbGetColour(args, 5),
                            QbGetColour(args, 6), QbGetColour(args, 7), QbGetBool(args, 8));
}

// The corner size is fixed at 10 by 10 here; F_DrawRoundrectExt takes it from arguments 4 and 5,
// which moves its outline argument to 6.
void F_DrawRoundrect(ZR_BUILTIN_ARGS) {
    GR_Draw_Roundrect(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3), 10,
                      10, QbGetBool(args, 4));
}

void F_DrawRoundrectExt(ZR_BUILTIN_ARGS) {
    // The outline goes through OutlineNumber here and in F_DrawTriangle, whereas the coloured
    // variants of both read their last argument with QbGetBool.
    GR_Draw_Roundrect(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                      QbGetFloat(args, 4), QbGetFloat(args, 5), OutlineNumber(args, 6));
}

void F_DrawRoundrectColour(ZR_BUILTIN_ARGS) {
    // With the corner size fixed, the colours are arguments 4 and 5. In F_DrawRoundrectColourExt
    // the two sizes push them to 6 and 7, and the flag to 8.
    GR_Draw_RoundrectColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                            QbGetFloat(args, 3), 10, 10, QbGetColour(args, 4), QbGetColour(args, 5),
                            QbGetBool(args, 6));
}

void F_DrawRoundrectColourExt(ZR_BUILTIN_ARGS) {
    GR_Draw_RoundrectColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                            QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
                            QbGetColour(args, 6), QbGetColour(args, 7), QbGetBool(args, 8));
}

void F_DrawTriangle(ZR_BUILTIN_ARGS) {
    GR_Draw_Triangle(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                     QbGetFloat(args, 4), QbGetFloat(args, 5), OutlineNumber(args, 6));
}

void F_DrawTriangleColour(ZR_BUILTIN_ARGS) {
    // Three corners as x and y pairs come first, then one colour for each corner in the same
    // order.
    GR_Draw_TriangleColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                           QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetColour(args, 6),
                           QbGetColour(args, 7), QbGetColour(args, 8), QbGetBool(args, 9));
}

void F_DrawHealthbar(ZR_BUILTIN_ARGS) {
    // Both end colours are kept because each is used twice: passed on as it is, and blended half
    // and half into the middle colour that goes between them. The back colour, argument 5, takes
    // no part in the blend.
    const uint32_t cmin = QbGetColour(args, 6), cmax = QbGetColour(args, 7);
    GR_Draw_Healthbar(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                      QbGetFloat(args, 4), QbGetColour(args, 5), cmin, GR_MergeColour(cmin, cmax, 0.5f), cmax,
                      QbGetInt32(args, 8), QbGetBool(args, 9), QbGetBool(args, 10));
}

void F_DrawPath(ZR_BUILTIN_ARGS) {
    const CPath* path = Path_Data(QbGetInt32(args, 0));
    // An index without a path is reported and nothing is drawn; the return also keeps the null
    // pointer from being used below.
    if (path == nullptr) return Error_ShowWithCallStack("Trying to drawn non-existing path.", false);
    path->Draw(QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetBool(args, 3));
}

void F_DrawClear(ZR_BUILTIN_ARGS) {
    // Forces the top byte to 255, so the clear is opaque whatever the script put there: 0x0000FF
    // becomes 0xFF0000FF. F_DrawClearAlpha passes the alpha separately instead.
    GR_Draw_Clear(QbGetColour(args, 0) | 0xFF000000u);
}

void F_DrawClearAlpha(ZR_BUILTIN_ARGS) {
    GR_Draw_ClearAlpha(QbGetColour(args, 0), QbGetFloat(args, 1));
}

// Begins a primitive that the vertex builtins then add to and F_DrawPrimitiveEnd ends, so scripts
// must call them in that order. The -1 fills the place where the textured variant passes its
// texture.
void F_DrawPrimitiveBegin(ZR_BUILTIN_ARGS) {
    GR_Draw_PrimitiveBegin(QbGetInt32(args, 0), -1);
}

void F_DrawPrimitiveBeginTexture(ZR_BUILTIN_ARGS) {
    // The texture argument may be a pointer or a plain number; 64 bits hold either without cutting
    // a pointer short.
    GR_Draw_PrimitiveBegin(QbGetInt32(args, 0), int64_t(QbGetPtrOrInt(args, 1)));
}

void F_DrawPrimitiveEnd(ZR_BUILTIN_ARGS) {
    GR_Primitive_End();
}

void F_DrawVertex(ZR_BUILTIN_ARGS) {
    // Passes a position only; the colour variants also hand over a colour and an alpha for the
    // vertex.
    GR_Primitive_AddVertex(QbGetFloat(args, 0), QbGetFloat(args, 1));
}

void F_DrawVertexColour(ZR_BUILTIN_ARGS) {
    GR_Primitive_AddVertexColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetColour(args, 2),
                                 QbGetFloat(args, 3));
}

void F_DrawVertexTexture(ZR_BUILTIN_ARGS) {
    GR_Primitive_AddVertexTexture(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                  QbGetFloat(args, 3));
}

void F_DrawVertexTextureColour(ZR_BUILTIN_ARGS) {
    // The texture coordinates take arguments 2 and 3, so colour and alpha move to 4 and 5, from 2
    // and 3 in F_DrawVertexColour.
    GR_Primitive_AddVertexTextureColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                        QbGetFloat(args, 3), QbGetColour(args, 4), QbGetFloat(args, 5));
}

// ---- Drawing state ---------------------------------------------------------------

void F_DrawSetAlpha(ZR_BUILTIN_ARGS) {
    GR_Draw_SetAlpha(QbGetFloat(args, 0));
}

void F_DrawGetAlpha(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Draw_GetAlpha());
}

void F_DrawSetColour(ZR_BUILTIN_ARGS) {
    GR_Draw_SetColour(QbGetColour(args, 0));
}

void F_DrawGetColour(ZR_BUILTIN_ARGS) {
    // Drops the top byte so that scripts get a plain 24-bit colour: a stored 0xFF0000FF reads back
    // as 255.
    QbSetReal(result, GR_Draw_GetColour() & 0xFFFFFFu);
}

void F_DrawSetAlphaTest(ZR_BUILTIN_ARGS) {
    GR_SetAlphaTestEnable(QbGetBool(args, 0));
}

void F_DrawGetAlphaTest(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_GetAlphaTestEnable() ? 1 : 0);
}

void F_DrawSetAlphaTestRefValue(ZR_BUILTIN_ARGS) {
    // Not a colour: the getter is used for its unsigned 32-bit value, and no range is applied
    // here. F_DrawSetBlendModeExt reads its two factors in the same way.
    GR_SetAlphaTestRef(QbGetColour(args, 0));
}

void F_DrawGetAlphaTestRefValue(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_GetAlphaTestRef());
}

void F_DrawSetBlendMode(ZR_BUILTIN_ARGS) {
    GR_SetBlendMode(QbGetInt32(args, 0));
}

void F_DrawSetBlendModeExt(ZR_BUILTIN_ARGS) {
    GR_SetBlendModeExt(QbGetColour(args, 0), QbGetColour(args, 1));
}

void F_DrawSetColourWriteEnable(ZR_BUILTIN_ARGS) {
    GR_SetColourWriteEnable(QbGetBool(args, 0), QbGetBool(args, 1), QbGetBool(args, 2), QbGetBool(args, 3));
}

void F_DrawSetCirclePrecision(ZR_BUILTIN_ARGS) {
    GR_Draw_SetCirclePrecision(QbGetInt32(args, 0));
}

void F_DrawGetCirclePrecision(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Draw_GetCirclePrecision());
}

void F_DrawEnableDrawEvent(ZR_BUILTIN_ARGS) {
    // Written straight to a shared flag, so the setting lasts beyond this call until something
    // writes it again.
    g_DrawingEnabled = QbGetBool(args, 0);
}

void F_ShaderEnableCornerId(ZR_BUILTIN_ARGS) {
    GR_SetCornerIds(QbGetBool(args, 0));
}

void F_DrawEnableSwfAa(ZR_BUILTIN_ARGS) {
    g_DrawSwitches.vector_antialias = QbGetBool(args, 0);
}

void F_DrawSetSwfAaLevel(ZR_BUILTIN_ARGS) {
    // Clamped before it is stored, so F_DrawGetSwfAaLevel may return another number than was set:
    // 1.5 reads back as 1 and -0.2 as 0.
    g_DrawSwitches.vector_antialias_level = std::clamp(QbGetFloat(args, 0), 0.0f, 1.0f);
}

void F_DrawGetSwfAaLevel(ZR_BUILTIN_ARGS) {
    QbSetReal(result, g_DrawSwitches.vector_antialias_level);
}

void F_DrawEnableSkeletonBlendModes(ZR_BUILTIN_ARGS) {
    // The setter answers -1 whichever way the switch is set; the state itself comes from
    // F_DrawGetEnableSkeletonBlendModes.
    QbSetReal(result, -1);
    g_DrawSwitches.skeleton_blend_modes = QbGetBool(args, 0);
}

void F_DrawGetEnableSkeletonBlendModes(ZR_BUILTIN_ARGS) {
    QbSetReal(result, g_DrawSwitches.skeleton_blend_modes ? 1 : 0);
}

void F_DrawGetPixelExt(ZR_BUILTIN_ARGS) {
    // Keeps all 32 bits, the top byte included; a double holds every such value exactly.
    QbSetReal(result, PixelAtRoomPosition(QbGetFloat(args, 0), QbGetFloat(args, 1)));
}

void F_DrawGetPixel(ZR_BUILTIN_ARGS) {
    // Same lookup as F_DrawGetPixelExt, with the top byte masked off to leave a 24-bit colour.
    QbSetReal(result, PixelAtRoomPosition(QbGetFloat(args, 0), QbGetFloat(args, 1)) & 0xFFFFFFu);
}

// ---- Colours ---------------------------------------------------------------------

void F_ColourGetRed(ZR_BUILTIN_ARGS) {
    // Red is the lowest byte, so no shift is needed; F_MakeColourRgb packs the parts in this same
    // order.
    QbSetReal(result, ColourByte(args, 0));
}

void F_ColourGetGreen(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ColourByte(args, 8));
}

void F_ColourGetBlue(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ColourByte(args, 16));
}

void F_ColourGetHue(ZR_BUILTIN_ARGS) {
    QbSetReal(result, HsvPart(args, &HSVTriple::hue));
}

void F_ColourGetSaturation(ZR_BUILTIN_ARGS) {
    QbSetReal(result, HsvPart(args, &HSVTriple::saturation));
}

void F_ColourGetValue(ZR_BUILTIN_ARGS) {
    QbSetReal(result, HsvPart(args, &HSVTriple::value));
}

void F_MakeColourRgb(ZR_BUILTIN_ARGS) {
    // Parts from 0 to 255 each fill their own byte: 10, 20 and 30 give 10 + 5120 + 1966080 =
    // 1971210. Nothing is masked here, so a larger part carries into the next byte.
    QbSetReal(result, QbGetColour(args, 0) + QbGetColour(args, 1) * 256u + QbGetColour(args, 2) * 65536u);
}

void F_MakeColourHsv(ZR_BUILTIN_ARGS) {
    HSVTriple hsv;
    // Goes the opposite way to the hue, saturation and value getters: the three parts fill a
    // triple, which is then converted to one packed colour.
    HSV_Set(&hsv, QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
    QbSetReal(result, HSV_ToColour(hsv));
}

void F_MergeColour(ZR_BUILTIN_ARGS) {
    // The third argument is the blend amount, passed on without a clamp here; F_DrawHealthbar
    // calls the same function with a fixed 0.5.
    QbSetReal(result, GR_MergeColour(QbGetColour(args, 0), QbGetColour(args, 1), QbGetFloat(args, 2)));
}
