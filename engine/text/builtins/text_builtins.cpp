/*
 * Binds script calls to the text renderer. The font and alignment bindings only pass numbers to
 * and from the GR_Text functions, which hold that state; nothing is kept here. The draw bindings
 * come in pairs that end in the same renderer call: the plain one passes -1, -1 where the ext one
 * reads arguments 3 and 4, so later arguments sit two places further on in the ext form. Scripts
 * can reach these functions once InitTextFunctions has registered the row tables.
 */
#include "engine/text/builtins/text_builtins.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/text/builtins/background_draw_builtins.h"

#include <iterator>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/value/value_text.h"
#include "engine/text/layout/text_draw.h"

namespace {

void F_DrawSetFont(ZR_BUILTIN_ARGS) {
    GR_Text_SetFont(QbGetInt32(args, 0));
}
void F_DrawGetFont(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Text_GetFont());
}
void F_DrawSetHAlign(ZR_BUILTIN_ARGS) {
    GR_Text_SetHAlign(QbGetInt32(args, 0));
}
void F_DrawGetHAlign(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Text_GetHAlign());
}
void F_DrawSetVAlign(ZR_BUILTIN_ARGS) {
    GR_Text_SetVAlign(QbGetInt32(args, 0));
}
void F_DrawGetVAlign(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Text_GetVAlign());
}

void F_DrawText(ZR_BUILTIN_ARGS) {
    // RValue_TextForm gives a temporary string that lives until the end of this statement, so the
    // pointer is good for the duration of the draw call and no longer. The other draw bindings
    // rely on the same rule.
    GR_Text_Draw(QbGetFloat(args, 0), QbGetFloat(args, 1), RValue_TextForm(&args[2]).c_str(), -1, -1);
}
void F_DrawTextExt(ZR_BUILTIN_ARGS) {
    GR_Text_Draw(QbGetFloat(args, 0), QbGetFloat(args, 1), RValue_TextForm(&args[2]).c_str(),
                 QbGetInt32(args, 3), QbGetInt32(args, 4));
}
// Four colours start at argument 3 and the alpha follows at 7; in the ext form below they start at
// 5 and the alpha is argument 9.
void F_DrawTextColour(ZR_BUILTIN_ARGS) {
    GR_Text_DrawColour(QbGetFloat(args, 0), QbGetFloat(args, 1), RValue_TextForm(&args[2]).c_str(), -1, -1,
                       QbGetColour(args, 3), QbGetColour(args, 4), QbGetColour(args, 5), QbGetColour(args, 6),
                       QbGetFloat(args, 7));
}
void F_DrawTextExtColour(ZR_BUILTIN_ARGS) {
    GR_Text_DrawColour(QbGetFloat(args, 0), QbGetFloat(args, 1), RValue_TextForm(&args[2]).c_str(),
                       QbGetInt32(args, 3), QbGetInt32(args, 4), QbGetColour(args, 5), QbGetColour(args, 6),
                       QbGetColour(args, 7), QbGetColour(args, 8), QbGetFloat(args, 9));
}
void F_DrawTextTransformed(ZR_BUILTIN_ARGS) {
    GR_Text_DrawTransformed(QbGetFloat(args, 0), QbGetFloat(args, 1), RValue_TextForm(&args[2]).c_str(), -1,
                            -1, QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5));
}
void F_DrawTextExtTransformed(ZR_BUILTIN_ARGS) {
    GR_Text_DrawTransformed(QbGetFloat(args, 0), QbGetFloat(args, 1), RValue_TextForm(&args[2]).c_str(),
                            QbGetInt32(args, 3), QbGetInt32(args, 4), QbGetFloat(args, 5),
                            QbGetFloat(args, 6), QbGetFloat(args, 7));
}
void F_DrawTextTransformedColour(ZR_BUILTIN_ARGS) {
    GR_Text_DrawTransformedColour(QbGetFloat(args, 0), QbGetFloat(args, 1), RValue_TextForm(&args[2]).c_str(),
                                  -1, -1, QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
                                  QbGetColour(args, 6), QbGetColour(args, 7), QbGetColour(args, 8),
                                  QbGetColour(args, 9), QbGetFloat(args, 10));
}
// The longest form: position, text, the two ext values, three transform values at 5 to 7, colours
// at 8 to 11 and alpha at 12.
void F_DrawTextExtTransformedColour(ZR_BUILTIN_ARGS) {
    GR_Text_DrawTransformedColour(QbGetFloat(args, 0), QbGetFloat(args, 1), RValue_TextForm(&args[2]).c_str(),
                                  QbGetInt32(args, 3), QbGetInt32(args, 4), QbGetFloat(args, 5),
                                  QbGetFloat(args, 6), QbGetFloat(args, 7), QbGetColour(args, 8),
                                  QbGetColour(args, 9), QbGetColour(args, 10), QbGetColour(args, 11),
                                  QbGetFloat(args, 12));
}

void F_StringWidth(ZR_BUILTIN_ARGS) {
    // Measuring reads its argument with QbGetString, not with the RValue_TextForm used for
    // drawing.
    QbSetReal(result, GR_Text_Width(QbGetString(args, 0), -1, -1));
}
void F_StringWidthExt(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Text_Width(QbGetString(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2)));
}
void F_StringHeight(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Text_Height(QbGetString(args, 0), -1, -1));
}
void F_StringHeightExt(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Text_Height(QbGetString(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2)));
}

} // namespace

const BuiltinRow kTextBuiltinRows[] = {
#include "engine/text/builtins/text_builtin_table.inc"
};
// The header declares the array without a bound, so other files cannot take its size and need this
// count.
const size_t kTextBuiltinRowCount = std::size(kTextBuiltinRows);

void InitTextFunctions() {
    Builtins_RegisterRows(kTextBuiltinRows);
    // The bound of this table is unknown here, so its count is passed along; the call above can
    // deduce its own.
    Builtins_RegisterRows(kBackgroundDrawBuiltinRows, kBackgroundDrawBuiltinRowCount);
}
