#include "engine/text/builtins/text_builtins.h"
#include "engine/text/builtins/background_draw_builtins.h"

#include <iterator>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/value/value_text.h"
#include "engine/text/layout/text_draw.h"

namespace {

float F(RValue* args, int n) {
    return QbGetFloat(args, n);
}
int32_t I(RValue* args, int n) {
    return QbGetInt32(args, n);
}
uint32_t C(RValue* args, int n) {
    return uint32_t(QbGetInt32(args, n));
}
std::string Text(RValue* args, int n) {
    return RValue_TextForm(&args[n]);
}
void Number(RValue& result, double d) {
    RValue_SetReal(&result, d);
}

void F_DrawSetFont(ZR_BUILTIN_ARGS) {
    GR_Text_SetFont(I(args, 0));
}
void F_DrawGetFont(ZR_BUILTIN_ARGS) {
    Number(result, GR_Text_GetFont());
}
void F_DrawSetHAlign(ZR_BUILTIN_ARGS) {
    GR_Text_SetHAlign(I(args, 0));
}
void F_DrawGetHAlign(ZR_BUILTIN_ARGS) {
    Number(result, GR_Text_GetHAlign());
}
void F_DrawSetVAlign(ZR_BUILTIN_ARGS) {
    GR_Text_SetVAlign(I(args, 0));
}
void F_DrawGetVAlign(ZR_BUILTIN_ARGS) {
    Number(result, GR_Text_GetVAlign());
}

void F_DrawText(ZR_BUILTIN_ARGS) {
    GR_Text_Draw(F(args, 0), F(args, 1), Text(args, 2).c_str(), -1, -1);
}
void F_DrawTextExt(ZR_BUILTIN_ARGS) {
    GR_Text_Draw(F(args, 0), F(args, 1), Text(args, 2).c_str(), I(args, 3), I(args, 4));
}
void F_DrawTextColour(ZR_BUILTIN_ARGS) {
    GR_Text_DrawColour(F(args, 0), F(args, 1), Text(args, 2).c_str(), -1, -1, C(args, 3), C(args, 4), C(args, 5),
                       C(args, 6), F(args, 7));
}
void F_DrawTextExtColour(ZR_BUILTIN_ARGS) {
    GR_Text_DrawColour(F(args, 0), F(args, 1), Text(args, 2).c_str(), I(args, 3), I(args, 4), C(args, 5), C(args, 6),
                       C(args, 7), C(args, 8), F(args, 9));
}
void F_DrawTextTransformed(ZR_BUILTIN_ARGS) {
    GR_Text_DrawTransformed(F(args, 0), F(args, 1), Text(args, 2).c_str(), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}
void F_DrawTextExtTransformed(ZR_BUILTIN_ARGS) {
    GR_Text_DrawTransformed(F(args, 0), F(args, 1), Text(args, 2).c_str(), I(args, 3), I(args, 4), F(args, 5),
                            F(args, 6), F(args, 7));
}
void F_DrawTextTransformedColour(ZR_BUILTIN_ARGS) {
    GR_Text_DrawTransformedColour(F(args, 0), F(args, 1), Text(args, 2).c_str(), -1, -1, F(args, 3), F(args, 4),
                                  F(args, 5), C(args, 6), C(args, 7), C(args, 8), C(args, 9), F(args, 10));
}
void F_DrawTextExtTransformedColour(ZR_BUILTIN_ARGS) {
    GR_Text_DrawTransformedColour(F(args, 0), F(args, 1), Text(args, 2).c_str(), I(args, 3), I(args, 4), F(args, 5),
                                  F(args, 6), F(args, 7), C(args, 8), C(args, 9), C(args, 10), C(args, 11),
                                  F(args, 12));
}

void F_StringWidth(ZR_BUILTIN_ARGS) {
    Number(result, GR_Text_Width(QbGetString(args, 0), -1, -1));
}
void F_StringWidthExt(ZR_BUILTIN_ARGS) {
    Number(result, GR_Text_Width(QbGetString(args, 0), I(args, 1), I(args, 2)));
}
void F_StringHeight(ZR_BUILTIN_ARGS) {
    Number(result, GR_Text_Height(QbGetString(args, 0), -1, -1));
}
void F_StringHeightExt(ZR_BUILTIN_ARGS) {
    Number(result, GR_Text_Height(QbGetString(args, 0), I(args, 1), I(args, 2)));
}

} // namespace

const BuiltinRow kTextBuiltinRows[] = {
#include "engine/text/builtins/text_builtin_table.inc"
};
const size_t kTextBuiltinRowCount = std::size(kTextBuiltinRows);

void InitTextFunctions() {
    Builtins_RegisterRows(kTextBuiltinRows);
    Builtins_RegisterRows(kBackgroundDrawBuiltinRows, kBackgroundDrawBuiltinRowCount);
}
