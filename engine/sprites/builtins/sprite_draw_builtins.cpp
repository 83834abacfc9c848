// The sprite drawing builtins: each checks the sprite, chooses the frame
// (below 0: the calling instance's image index), fills in the drawing
// defaults (white, the draw alpha, unit scales, the room as tiling area)
// and calls the sprite's draw routine.
#include <cmath>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/builtins/graphic_builtin_support.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_draw.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/sprites/sprite/vector_sprite.h"

namespace {

// The sprite of argument 0 and the frame of argument 1; null after the
// report when the sprite does not exist.
CSprite* SpriteArgs(CInstance* self, const RValue* args, int32_t* frame) {
    // On a missing sprite argument 1 is not read and *frame keeps the caller's value, so callers
    // must test the returned pointer before using the frame.
    CSprite* sprite = Sprite_Data(QbGetInt32(args, 0));
    if (sprite == nullptr) {
        Error_ShowWithCallStack("Trying to draw non-existing sprite.", false);
        return nullptr;
    }
    *frame = Sprite_DefaultFrame(self, QbGetInt32(args, 1));
    return sprite;
}

// Vector and skeleton sprites are refused by the part, general and corner
// forms.
bool BitmapOnly(const CSprite* sprite, const char* builtin) {
    // Dereferences the sprite without a test, so it has to run after the null check; the callers
    // rely on || or an earlier return for that order.
    if (sprite->kind == kSpriteKindBitmap) return true;
    // Every kind other than bitmap and vector gets the skeleton wording, so a further sprite kind
    // would need its own case here.
    const char* what = sprite->kind == kSpriteKindVector ? "not supported for vector sprites"
                                                         : "not supported for skeleton based sprites";
    Error_ShowWithCallStack((std::string(builtin) + ": " + what).c_str(), false);
    return false;
}

} // namespace

void F_DrawSelf(ZR_BUILTIN_ARGS) {
    // Takes no arguments and leaves the result alone; the instance supplies all drawing values.
    Instance_DrawSelf(self);
}

void F_DrawSprite(ZR_BUILTIN_ARGS) {
    // There is no BitmapOnly test here, so vector and skeleton sprites pass through this form as
    // well.
    int32_t frame = 0;
    if (CSprite* s = SpriteArgs(self, args, &frame))
        s->DrawSimple(frame, QbGetFloat(args, 2), QbGetFloat(args, 3));
}

void F_DrawSpriteExt(ZR_BUILTIN_ARGS) {
    int32_t frame = 0;
    CSprite* s = SpriteArgs(self, args, &frame);
    if (s == nullptr) return;
    // Draw takes its frame as a float, but the value is already whole, since SpriteArgs reads it
    // as an integer. Alpha comes from argument 8, and the draw alpha is not consulted here.
    s->Draw(float(frame), QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
            QbGetFloat(args, 6), QbGetUint32(args, 7), QbGetFloat(args, 8));
}

void F_DrawSpriteGeneral(ZR_BUILTIN_ARGS) {
    int32_t frame = 0;
    CSprite* s = SpriteArgs(self, args, &frame);
    // The || order matters: BitmapOnly runs only once the sprite is known to exist. Four colours
    // follow in arguments 11 to 14, with a single alpha in 15 for all of them.
    if (s == nullptr || !BitmapOnly(s, "draw_sprite_general")) return;
    s->DrawGeneral(frame, QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
                   QbGetFloat(args, 6), QbGetFloat(args, 7), QbGetFloat(args, 8), QbGetFloat(args, 9),
                   QbGetFloat(args, 10), QbGetUint32(args, 11), QbGetUint32(args, 12), QbGetUint32(args, 13),
                   QbGetUint32(args, 14), QbGetFloat(args, 15));
}

void F_DrawSpritePart(ZR_BUILTIN_ARGS) {
    int32_t frame = 0;
    CSprite* s = SpriteArgs(self, args, &frame);
    if (s == nullptr || !BitmapOnly(s, "draw_sprite_part")) return;
    // The short form passes scale 1 by 1, white and the current draw alpha, where the extended
    // form below reads arguments 8 to 11.
    s->DrawPart(frame, QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
                QbGetFloat(args, 6), QbGetFloat(args, 7), 1, 1, kGraphicWhite, GR_Draw_GetAlpha());
}

void F_DrawSpritePartExt(ZR_BUILTIN_ARGS) {
    int32_t frame = 0;
    CSprite* s = SpriteArgs(self, args, &frame);
    if (s == nullptr || !BitmapOnly(s, "draw_sprite_part_ext")) return;
    // Alpha is argument 11 alone; the draw alpha is not multiplied in here, so a script that wants
    // both must combine them itself.
    s->DrawPart(frame, QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
                QbGetFloat(args, 6), QbGetFloat(args, 7), QbGetFloat(args, 8), QbGetFloat(args, 9),
                QbGetUint32(args, 10), QbGetFloat(args, 11));
}

void F_DrawSpritePos(ZR_BUILTIN_ARGS) {
    // Looks the sprite up directly and not through SpriteArgs, so argument 1 reaches DrawPos as
    // given, without the image index being put in for a negative frame.
    CSprite* s = Sprite_Data(QbGetInt32(args, 0));
    if (s == nullptr) return Error_ShowWithCallStack("Trying to draw non-existing sprite.", false);
    if (!BitmapOnly(s, "draw_sprite_pos")) return;
    // Eight floats, arguments 2 to 9, place the four corners. The colour is fixed with all bits
    // set, and alpha is argument 10.
    s->DrawPos(QbGetInt32(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4),
               QbGetFloat(args, 5), QbGetFloat(args, 6), QbGetFloat(args, 7), QbGetFloat(args, 8),
               QbGetFloat(args, 9), 0xFFFFFFFF, QbGetFloat(args, 10));
}

void F_DrawSpriteStretched(ZR_BUILTIN_ARGS) {
    // Open to all sprite kinds. White and the draw alpha are filled in, so only the position and
    // size come from the script.
    int32_t frame = 0;
    if (CSprite* s = SpriteArgs(self, args, &frame))
        s->DrawStretched(frame, QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4),
                         QbGetFloat(args, 5), kGraphicWhite, GR_Draw_GetAlpha());
}

void F_DrawSpriteStretchedExt(ZR_BUILTIN_ARGS) {
    // Same call as the short form, with colour and alpha taken from arguments 6 and 7.
    int32_t frame = 0;
    if (CSprite* s = SpriteArgs(self, args, &frame))
        s->DrawStretched(frame, QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4),
                         QbGetFloat(args, 5), QbGetUint32(args, 6), QbGetFloat(args, 7));
}

void F_DrawSpriteTiled(ZR_BUILTIN_ARGS) {
    int32_t frame = 0, w = 0, h = 0;
    CSprite* s = SpriteArgs(self, args, &frame);
    if (s == nullptr) return;
    // The tiling area starts at 0, 0 and takes the room's size: a 640 by 360 room passes 0, 0,
    // 640, 360. Without a room all four are 0.
    Graphic_RoomArea(&w, &h);
    s->DrawTiled(frame, QbGetFloat(args, 2), QbGetFloat(args, 3), 1, 1, true, true, 0, 0, float(w), float(h),
                 kGraphicWhite, GR_Draw_GetAlpha());
}

void F_DrawSpriteTiledExt(ZR_BUILTIN_ARGS) {
    int32_t frame = 0, w = 0, h = 0;
    CSprite* s = SpriteArgs(self, args, &frame);
    if (s == nullptr) return;
    // The area is still the room; only scales, colour and alpha become arguments, so scaling the
    // tiles does not change the area they cover.
    Graphic_RoomArea(&w, &h);
    s->DrawTiled(frame, QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
                 true, true, 0, 0, float(w), float(h), QbGetUint32(args, 6), QbGetFloat(args, 7));
}

// Vector shapes by id: drawn as placed shapes (with the script's clip
// stack), and the point test against their filled triangles. Other sprites
// have no shapes: nothing is drawn.
void F_DrawShape(ZR_BUILTIN_ARGS) {
    const CSprite* s = Sprite_Data(QbGetInt32(args, 0));
    if (s == nullptr) return Error_ShowWithCallStack("Trying to draw non-existing sprite.", false);
    // Tests the shape data itself, not the sprite's kind, because the call below dereferences it.
    // A sprite without shapes is no error, so nothing is reported.
    if (s->vector == nullptr) return;
    VectorSprite_DrawShape(*s->vector, QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3),
                           QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6), QbGetFloat(args, 7),
                           QbGetFloat(args, 8), QbGetUint32(args, 9), QbGetUint32(args, 10),
                           QbGetFloat(args, 11));
}

void F_DrawShapeString(ZR_BUILTIN_ARGS) {
    for (int i = 0; i < argc; ++i) {
        if (i == 2)
            QbGetString(args, i);
        else
            QbGetFloat(args, i);
    }
}

void F_CollisionShape(ZR_BUILTIN_ARGS) {
    const CSprite* s = Sprite_Data(QbGetInt32(args, 0));
    if (s == nullptr) return Error_ShowWithCallStack("Trying to draw non-existing sprite.", false);
    // The && keeps the shape data from being dereferenced when there is none, so a bitmap or
    // skeleton sprite answers false, the same as a point outside the shape.
    RValue_SetBool(&result, s->vector != nullptr &&
                                VectorSprite_PointInShape(
                                    *s->vector, QbGetInt32(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                                    QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6),
                                    QbGetFloat(args, 7), QbGetFloat(args, 8)));
}
