/*
 * Implements the script functions that draw backgrounds and that return textures and texture
 * coordinates of backgrounds and fonts. A drawing call resolves argument 0 to a sprite or a
 * background, depending on the data version, then reads its other arguments by position and
 * forwards them to that object. The plain variants share helpers with the extended ones and fill
 * in scale 1, white and the current draw alpha. A missing resource is reported and the call then
 * does nothing more. The table at the end lists the functions for registration.
 */
#include "engine/text/builtins/background_draw_builtins.h"

#include <iterator>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/runner/builtins/resource_builtins_support.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/sprites/builtins/graphic_builtin_support.h"
#include "engine/sprites/builtins/texture_uvs.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/text/backgrounds/background.h"
#include "engine/text/fonts/font.h"

namespace {

constexpr const char* kNoBackground = "Trying to draw non-existing background.";
constexpr const char* kNoBackgroundTexture = "Trying to get texture from non-existing background.";

// What argument 0 names: a sprite in version-2 data, a background before.
// Both null after the report when it does not exist.
struct Image {
    // At most one of the two pointers is set, so code that has tested the image can treat a null
    // sprite as meaning a background.
    CSprite* sprite = nullptr;
    CBackground* background = nullptr;
    explicit operator bool() const { return sprite != nullptr || background != nullptr; }
};

// Reports a missing image itself, so callers only test the result and add no message of their own.
// The returned pointers are borrowed from the resource tables.
Image ImageArg(const RValue* args) {
    const int32_t index = QbGetInt32(args, 0);
    Image image;
    if (g_Version2Mode)
        image.sprite = Sprite_Data(index);
    else
        image.background = Background_Data(index);
    if (!image) Error_ShowWithCallStack(kNoBackground, false);
    return image;
}

// The drawing of part of the image with scales, colour and alpha.
void DrawPart(const Image& image, const RValue* args, float xscale, float yscale, uint32_t colour,
              float alpha) {
    // Arguments 1 to 4 select the piece of the image and 5 and 6 place it. Scales, colour and
    // alpha come in as parameters because only the extended function has script arguments for
    // them.
    const float left = QbGetFloat(args, 1), top = QbGetFloat(args, 2), w = QbGetFloat(args, 3),
                h = QbGetFloat(args, 4);
    const float x = QbGetFloat(args, 5), y = QbGetFloat(args, 6);
    // The caller must have tested the image already, because the other branch uses the background
    // without a check. The leading 0 passed to the sprite picks its first frame, as a background
    // has just one image.
    if (image.sprite != nullptr)
        image.sprite->DrawPart(0, left, top, w, h, x, y, xscale, yscale, colour, alpha);
    else
        image.background->DrawPart(left, top, w, h, x, y, xscale, yscale, colour, alpha);
}

void DrawStretched(const Image& image, const RValue* args, uint32_t colour, float alpha) {
    // Arguments 3 and 4 are the target size in this case, not scales.
    const float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2), w = QbGetFloat(args, 3),
                h = QbGetFloat(args, 4);
    if (image.sprite != nullptr)
        image.sprite->DrawStretched(0, x, y, w, h, colour, alpha);
    else
        image.background->DrawStretched(x, y, w, h, colour, alpha);
}

// Tiled both ways over the room.
void DrawTiled(const Image& image, const RValue* args, float xscale, float yscale, uint32_t colour,
               float alpha) {
    // The room's size bounds the area to fill, starting at 0, 0; arguments 1 and 2 only shift the
    // tile pattern within it.
    int32_t w = 0, h = 0;
    Graphic_RoomArea(&w, &h);
    const float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    if (image.sprite != nullptr)
        image.sprite->DrawTiled(0, x, y, xscale, yscale, true, true, 0, 0, float(w), float(h), colour, alpha);
    else
        image.background->DrawTiled(x, y, xscale, yscale, true, true, 0, 0, float(w), float(h), colour,
                                    alpha);
}

// The background of argument 0 for the texture queries (always the
// background table); null after the report.
const CBackground* TextureBackground(const RValue* args) {
    // In version-2 data the same number can therefore mean two things: index 3 is sprite 3 for the
    // drawing functions but background 3 here.
    const CBackground* background = Background_Data(QbGetInt32(args, 0));
    if (background == nullptr) Error_ShowWithCallStack(kNoBackgroundTexture, false);
    return background;
}

// Combines the page entry and the texture number into the single value scripts receive.
// F_BackgroundGetUvs feeds the same value to TextureValue_Page to get the page back.
int64_t BackgroundTexture(const CBackground& background) {
    return TextureValue_Of(background.page, background.texture);
}

const CFontZR* TextureFont(const RValue* args) {
    const CFontZR* font = Font_Data(QbGetInt32(args, 0));
    if (font == nullptr) Error_ShowWithCallStack("trying to get texture from non-existing font", false);
    return font;
}

int64_t FontTexture(const CFontZR& font) {
    return TextureValue_Of(font.page, font.DrawTexture());
}

// The texture value travels to the script as a pointer-typed value, although it is only a handle
// to pass back to other functions.
void SetTexture(RValue& result, int64_t value) {
    RValue_SetPtr(&result, reinterpret_cast<void*>(intptr_t(value)));
}

} // namespace

// Both tests fail after a reported missing image, so nothing is drawn.
void F_DrawBackground(ZR_BUILTIN_ARGS) {
    const Image image = ImageArg(args);
    if (image.sprite != nullptr) image.sprite->DrawSimple(0, QbGetFloat(args, 1), QbGetFloat(args, 2));
    if (image.background != nullptr) image.background->DrawSimple(QbGetFloat(args, 1), QbGetFloat(args, 2));
}

void F_DrawBackgroundExt(ZR_BUILTIN_ARGS) {
    const Image image = ImageArg(args);
    // These arguments are read even when the image is missing; only the colour in argument 6 waits
    // for the tests below.
    const float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2), xscale = QbGetFloat(args, 3),
                yscale = QbGetFloat(args, 4);
    const float angle = QbGetFloat(args, 5), alpha = QbGetFloat(args, 7);
    if (image.sprite != nullptr)
        image.sprite->Draw(0, x, y, xscale, yscale, angle, QbGetUint32(args, 6), alpha);
    if (image.background != nullptr)
        image.background->Draw(x, y, xscale, yscale, angle, QbGetUint32(args, 6), alpha);
}

// Argument layout: 1 to 4 the piece, 5 and 6 the position, 7 and 8 the scales, 9 the angle in
// degrees, 10 to 13 the four colours and 14 the alpha.
void F_DrawBackgroundGeneral(ZR_BUILTIN_ARGS) {
    const Image image = ImageArg(args);
    const float left = QbGetFloat(args, 1), top = QbGetFloat(args, 2), w = QbGetFloat(args, 3),
                h = QbGetFloat(args, 4);
    const float x = QbGetFloat(args, 5), y = QbGetFloat(args, 6), xscale = QbGetFloat(args, 7),
                yscale = QbGetFloat(args, 8);
    const float angle = QbGetFloat(args, 9), alpha = QbGetFloat(args, 14);
    const uint32_t c1 = QbGetUint32(args, 10), c2 = QbGetUint32(args, 11), c3 = QbGetUint32(args, 12),
                   c4 = QbGetUint32(args, 13);
    if (image.sprite != nullptr)
        image.sprite->DrawGeneral(0, left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
    if (image.background != nullptr)
        image.background->DrawGeneral(left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

void F_DrawBackgroundPart(ZR_BUILTIN_ARGS) {
    // The image is tested in the condition because the helper does not check it. The alpha is
    // fetched at the time of the call, so it follows the script's current draw setting.
    if (const Image image = ImageArg(args)) DrawPart(image, args, 1, 1, kGraphicWhite, GR_Draw_GetAlpha());
}

void F_DrawBackgroundPartExt(ZR_BUILTIN_ARGS) {
    // The extra arguments continue after the six the helper reads: scales in 7 and 8, colour in 9,
    // alpha in 10.
    if (const Image image = ImageArg(args))
        DrawPart(image, args, QbGetFloat(args, 7), QbGetFloat(args, 8), QbGetUint32(args, 9),
                 QbGetFloat(args, 10));
}

void F_DrawBackgroundStretched(ZR_BUILTIN_ARGS) {
    if (const Image image = ImageArg(args)) DrawStretched(image, args, kGraphicWhite, GR_Draw_GetAlpha());
}

void F_DrawBackgroundStretchedExt(ZR_BUILTIN_ARGS) {
    if (const Image image = ImageArg(args))
        DrawStretched(image, args, QbGetUint32(args, 5), QbGetFloat(args, 6));
}

void F_DrawBackgroundTiled(ZR_BUILTIN_ARGS) {
    if (const Image image = ImageArg(args)) DrawTiled(image, args, 1, 1, kGraphicWhite, GR_Draw_GetAlpha());
}

void F_DrawBackgroundTiledExt(ZR_BUILTIN_ARGS) {
    // Only the position comes before the scales here, so they sit in arguments 3 and 4.
    if (const Image image = ImageArg(args))
        DrawTiled(image, args, QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetUint32(args, 5),
                  QbGetFloat(args, 6));
}

// When the background does not exist, result is left as the caller set it.
void F_BackgroundGetTexture(ZR_BUILTIN_ARGS) {
    if (const CBackground* background = TextureBackground(args))
        SetTexture(result, BackgroundTexture(*background));
}

// Backgrounds return a row from TextureUVs_Eight, while fonts below use TextureUVs_Four, so the
// two rows are not interchangeable for scripts.
void F_BackgroundGetUvs(ZR_BUILTIN_ARGS) {
    if (const CBackground* background = TextureBackground(args))
        RB_NumberRow(result, TextureUVs_Eight(TextureValue_Page(intptr_t(BackgroundTexture(*background)))));
}

void F_FontGetTexture(ZR_BUILTIN_ARGS) {
    if (const CFontZR* font = TextureFont(args)) SetTexture(result, FontTexture(*font));
}

void F_FontGetUvs(ZR_BUILTIN_ARGS) {
    if (const CFontZR* font = TextureFont(args))
        RB_NumberRow(result, TextureUVs_Four(TextureValue_Page(intptr_t(FontTexture(*font)))));
}

const BuiltinRow kBackgroundDrawBuiltinRows[] = {
#include "engine/text/builtins/background_draw_builtin_table.inc"
};
// Counted here because std::size needs the complete array, whose length is known only where the
// table is included.
const size_t kBackgroundDrawBuiltinRowCount = std::size(kBackgroundDrawBuiltinRows);
