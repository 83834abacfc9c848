// Legacy drawing actions: sprites, backgrounds, text and primitives in the
// current draw colour, font and alignment, and the draw state they set.
// The relative flag adds the caller's position to every point.
#include <cmath>
#include <string>

#include "engine/actions/action_builtins.h"
#include "engine/actions/action_support.h"
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/text/text_utils.h"
#include "engine/core/value/value_text.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/text/backgrounds/background.h"
#include "engine/text/layout/text_draw.h"

namespace {

// White as the blend colour, with alpha 1, leaves an image's own colours unchanged.
constexpr uint32_t kWhite = 0xFFFFFF;

// The two corners of arguments 0..3, moved when relative.
struct Box {
    // The corners keep the order they were given in; nothing here sorts them, so x1 may be greater
    // than x2.
    float x1, y1, x2, y2;
};
Box BoxArg(CInstance* self, const RValue* args) {
    Box b{QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3)};
    // Both corners move by the same offset, so the box keeps its size: with the caller at (100,
    // 50), the box (0, 0) to (10, 20) becomes (100, 50) to (110, 70).
    Action_Relate(self, &b.x1, &b.y1);
    Action_Relate(self, &b.x2, &b.y2);
    return b;
}

// Argument n's text with "#" read as a line break where the game data
// uses that notation.
std::string TextArg(const RValue* args, int n) {
    // String_HashToNewline rewrites the string in place, so it works on this local copy and the
    // argument keeps its text.
    std::string text = RValue_TextForm(&args[n]);
    String_HashToNewline(text);
    return text;
}

} // namespace

void F_ActionDrawSprite(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 0);
    // The index is checked before the table is read, and a sprite without data is treated like a
    // missing one: reported, with nothing drawn.
    CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    if (sprite == nullptr) {
        Action_Report("Trying to draw a non-existing sprite.");
        return;
    }
    float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    Action_Relate(self, &x, &y);
    float frame = QbGetFloat(args, 3);
    // A negative frame means the instance's current one, cut to a whole frame: with image_index
    // 2.75, argument -1 draws frame 2. A frame of 0 or more is passed on uncut, and without an
    // instance frame 0 is drawn.
    if (frame < 0) {
        CInstance* instance = Action_Instance(self);
        frame = instance != nullptr ? std::trunc(instance->image_index) : 0.0f;
    }
    sprite->Draw(frame, x, y, 1, 1, 0, kWhite, 1);
}

void F_ActionDrawBackground(ZR_BUILTIN_ARGS) {
    CBackground* background = Background_Data(QbGetInt32(args, 0));
    if (background == nullptr) {
        Action_Report("Trying to draw a non-existing background.");
        return;
    }
    float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    Action_Relate(self, &x, &y);
    // Any value above 0 tiles; 0 and negative values draw a single copy.
    if (QbGetFloat(args, 3) > 0) {
        // Tiling covers the running room's size. Without a room the area is 0 by 0, which avoids
        // reading through a null g_RunRoom.
        const float width = g_RunRoom != nullptr ? float(g_RunRoom->width) : 0.0f;
        const float height = g_RunRoom != nullptr ? float(g_RunRoom->height) : 0.0f;
        background->DrawTiled(x, y, 1, 1, true, true, 0, 0, width, height, kWhite, 1);
    } else {
        background->Draw(x, y, 1, 1, 0, kWhite, 1);
    }
}

void F_ActionDrawText(ZR_BUILTIN_ARGS) {
    float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    Action_Relate(self, &x, &y);
    // The temporary string from TextArg lives until the end of this statement, so the pointer is
    // valid for the call but must not be kept beyond it.
    GR_Text_Draw(x, y, TextArg(args, 0).c_str(), -1, -1);
}

void F_ActionDrawTextTransformed(ZR_BUILTIN_ARGS) {
    float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    Action_Relate(self, &x, &y);
    GR_Text_DrawTransformed(x, y, TextArg(args, 0).c_str(), -1, -1, QbGetFloat(args, 3), QbGetFloat(args, 4),
                            QbGetFloat(args, 5));
}

void F_ActionDrawVariable(ZR_BUILTIN_ARGS) {
    float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    Action_Relate(self, &x, &y);
    // Uses the plain text form instead of TextArg, so a "#" in the value reaches the text drawing
    // unchanged.
    GR_Text_Draw(x, y, RValue_TextForm(&args[0]).c_str(), -1, -1);
}

void F_ActionDrawRectangle(ZR_BUILTIN_ARGS) {
    const Box b = BoxArg(self, args);
    // Argument 4 counts as set only above 0, so -1 passes false.
    GR_Draw_Rectangle(b.x1, b.y1, b.x2, b.y2, QbGetFloat(args, 4) > 0);
}

void F_ActionDrawEllipse(ZR_BUILTIN_ARGS) {
    const Box b = BoxArg(self, args);
    GR_Draw_Ellipse(b.x1, b.y1, b.x2, b.y2, QbGetBool(args, 4));
}

void F_ActionDrawGradientHor(ZR_BUILTIN_ARGS) {
    const Box b = BoxArg(self, args);
    const uint32_t left = QbGetUint32(args, 4), right = QbGetUint32(args, 5);
    // The colours go round the corners from the top left: top left, top right, bottom right,
    // bottom left. Left and right therefore alternate as left, right, right, left.
    GR_Draw_RectangleColour(b.x1, b.y1, b.x2, b.y2, left, right, right, left, false);
}

void F_ActionDrawGradientVert(ZR_BUILTIN_ARGS) {
    const Box b = BoxArg(self, args);
    const uint32_t top = QbGetUint32(args, 4), bottom = QbGetUint32(args, 5);
    // In the same corner order, a vertical gradient gives the first two corners the top colour and
    // the last two the bottom one.
    GR_Draw_RectangleColour(b.x1, b.y1, b.x2, b.y2, top, top, bottom, bottom, false);
}

void F_ActionDrawEllipseGradient(ZR_BUILTIN_ARGS) {
    const Box b = BoxArg(self, args);
    // The last flag is fixed at false, as in the other gradient actions, because argument 4 holds
    // a colour here, not a flag as in F_ActionDrawEllipse.
    GR_Draw_EllipseColour(b.x1, b.y1, b.x2, b.y2, QbGetUint32(args, 4), QbGetUint32(args, 5), false);
}

void F_ActionDrawLine(ZR_BUILTIN_ARGS) {
    const Box b = BoxArg(self, args);
    GR_Draw_Line(b.x1, b.y1, b.x2, b.y2);
}

void F_ActionDrawArrow(ZR_BUILTIN_ARGS) {
    const Box b = BoxArg(self, args);
    // Argument 4 is passed on as given; the relative flag moves only the two end points.
    GR_Draw_Arrow(b.x1, b.y1, b.x2, b.y2, QbGetFloat(args, 4));
}

void F_ActionColor(ZR_BUILTIN_ARGS) {
    GR_Draw_SetColour(QbGetUint32(args, 0));
}

void F_ActionFont(ZR_BUILTIN_ARGS) {
    // Font and alignment are draw state, so they also hold for text drawn by later actions.
    GR_Text_SetFont(QbGetInt32(args, 0));
    GR_Text_SetHAlign(QbGetInt32(args, 1));
}

void F_ActionEffect(ZR_BUILTIN_ARGS) {
    float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    // The point is moved before the call, so the effect builtin receives the final position and
    // needs no knowledge of the relative flag.
    Action_Relate(self, &x, &y);
    const char* builtin = QbGetBool(args, 5) ? "effect_create_below" : "effect_create_above";
    // The builtin is called by name with arguments 0 to 4 in their original order. Argument 5 only
    // picks the name and is not passed on.
    Action_CallBuiltin(builtin, self, other,
                       {Action_Number(QbGetInt32(args, 0)), Action_Number(x), Action_Number(y),
                        Action_Number(QbGetInt32(args, 3)), Action_Number(QbGetUint32(args, 4))});
}
