// Font builtins over the font list (resource_lists.h), and the settings of
// fonts added at run time.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/runner/builtins/resource_builtin_table.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"

// Script functions that unpack their arguments, call the font list and write the answer into
// result. The queries that read a description test Font_Exists first, so a missing font gives a
// fixed answer instead of the defaults Describe would hand back. Functions that build or replace a
// font from a sprite test g_Sprites before passing the sprite on. The two globals hold settings
// that scripts write and read back through the setters and getters near the end.
bool g_FontAddAntialias = true;
int32_t g_FontDynamicTextureSize = 1024;

namespace {

// The font's description, or the defaults when it does not exist.
FontInfo Describe(const RValue* args) {
    // A returned FontInfo carries no sign of failure, so a caller that must tell a missing font
    // from one with default values has to test Font_Exists itself.
    FontInfo info;
    Font_Describe(QbGetInt32(args, 0), &info);
    return info;
}

} // namespace

void F_FontExists(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Font_Exists(QbGetInt32(args, 0)));
}
void F_FontName(ZR_BUILTIN_ARGS) {
    QbSetText(result, Font_Name(QbGetInt32(args, 0)));
}
void F_FontGetFontName(ZR_BUILTIN_ARGS) {
    // Leaves early so that the default face name is not given out as the name of a font that does
    // not exist.
    if (!Font_Exists(QbGetInt32(args, 0))) return RValue_SetString(&result, nullptr);
    QbSetText(result, Describe(args).face_name);
}
void F_FontGetSize(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Font_Exists(QbGetInt32(args, 0)) ? Describe(args).size : 0.0f);
}
void F_FontGetBold(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Font_Exists(QbGetInt32(args, 0)) && Describe(args).bold);
}
void F_FontGetItalic(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Font_Exists(QbGetInt32(args, 0)) && Describe(args).italic);
}
void F_FontGetFirst(ZR_BUILTIN_ARGS) {
    // A missing font answers -1 for either end of the character range, while its size answers 0.
    QbSetReal(result, Font_Exists(QbGetInt32(args, 0)) ? Describe(args).first : -1);
}
void F_FontGetLast(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Font_Exists(QbGetInt32(args, 0)) ? Describe(args).last : -1);
}

void F_FontAdd(ZR_BUILTIN_ARGS) {
    const std::string file = QbGetString(args, 0);
    const float size = QbGetFloat(args, 1);
    const bool bold = QbGetBool(args, 2), italic = QbGetBool(args, 3);
    QbSetReal(result, Font_AddFromFile(file, size, bold, italic, QbGetInt32(args, 4), QbGetInt32(args, 5)));
}

void F_FontAddSprite(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    // Nothing is written to result on this path, unlike the replace forms, which write 0 when the
    // sprite is missing.
    if (!g_Sprites->Exists(sprite)) return RB_Report("Trying to create font from non-existing sprite.");
    QbSetReal(result, Font_AddSprite(sprite, QbGetInt32(args, 1), QbGetBool(args, 2), QbGetInt32(args, 3)));
}

void F_FontAddSpriteExt(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    const std::string characters = QbGetString(args, 1);
    if (!g_Sprites->Exists(sprite)) return RB_Report("Trying to create font from non-existing sprite.");
    QbSetReal(result, Font_AddSpriteExt(sprite, characters, QbGetBool(args, 2), QbGetInt32(args, 3)));
}

// The checks shared by both replace forms: a missing font is reported and
// the replacement still tried; a missing sprite ends it with 0.
static bool ReplaceAllowed(RValue& result, int32_t font, int32_t sprite) {
    if (!Font_Exists(font)) RB_Report("Trying to replace non-existing font.");
    if (g_Sprites->Exists(sprite)) return true;
    RB_Report("Trying to replace font from non-existing sprite.");
    // Writing the 0 here lets both callers simply return on false. With font and sprite both
    // missing, two messages are reported before this 0.
    QbSetReal(result, 0);
    return false;
}

void F_FontReplaceSprite(ZR_BUILTIN_ARGS) {
    const int32_t font = QbGetInt32(args, 0), sprite = QbGetInt32(args, 1);
    if (!ReplaceAllowed(result, font, sprite)) return;
    // The font takes slot 0, so each remaining argument sits one slot later than in
    // F_FontAddSprite: the sprite is 1, not 0.
    QbSetTruth(result, Font_ReplaceSprite(font, sprite, QbGetInt32(args, 2), QbGetBool(args, 3),
                                          QbGetInt32(args, 4)));
}

void F_FontReplaceSpriteExt(ZR_BUILTIN_ARGS) {
    const int32_t font = QbGetInt32(args, 0), sprite = QbGetInt32(args, 1);
    const std::string characters = QbGetString(args, 2);
    if (!ReplaceAllowed(result, font, sprite)) return;
    QbSetTruth(result,
               Font_ReplaceSpriteExt(font, sprite, characters, QbGetBool(args, 3), QbGetInt32(args, 4)));
}

void F_FontDelete(ZR_BUILTIN_ARGS) {
    const int32_t font = QbGetInt32(args, 0);
    // The report does not end the call: Font_Delete still runs and its return value decides the
    // result.
    if (!Font_Exists(font)) RB_Report("Trying to delete non-existing font.");
    QbSetTruth(result, Font_Delete(font));
}

void F_FontAddEnableAa(ZR_BUILTIN_ARGS) {
    g_FontAddAntialias = QbGetBool(args, 0);
}
void F_FontAddGetEnableAa(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, g_FontAddAntialias);
}
void F_FontSetDynamicTextureSize(ZR_BUILTIN_ARGS) {
    g_FontDynamicTextureSize = QbGetInt32(args, 0);
}
void F_FontGetDynamicTextureSize(ZR_BUILTIN_ARGS) {
    QbSetReal(result, g_FontDynamicTextureSize);
}
void F_FontSetCacheSize(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}
