/*
 * Connects the font and background records to the Runner's hook tables. The functions in the
 * unnamed namespace turn a hook call into member calls on a CFontZR or CBackground, and
 * Text_Install stores them, next to functions that already fit, in global tables; installing by
 * itself loads and draws nothing. Background records are made with new and handed to the caller,
 * who gives them back through the destroy hook. Adding a background instead works on an index of
 * the background table, and the slot is taken before its picture is known.
 */
#include "engine/text/text_install.h"

#include <string>

#include "engine/core/system/os_support.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/sprites/codec/image_codec.h"
#include "engine/sprites/images/bitmap.h"
#include "engine/sprites/images/bitmap32.h"
#include "engine/sprites/images/image_download.h"
#include "engine/text/backgrounds/background.h"
#include "engine/text/backgrounds/background_download.h"
#include "engine/text/builtins/text_builtins.h"
#include "engine/text/fonts/font.h"
#include "engine/text/fonts/sprite_font.h"
#include "engine/text/layout/text_draw.h"

namespace {

// ---- Fonts ----

void DestroyFont(CFontZR* font) {
    delete font;
}

// Unlike the delete above, which accepts null, this dereferences the font, so it needs a live
// record; the record itself stays allocated.
void ReleaseFontTexture(CFontZR* font) {
    font->FreeTexture();
}

bool DescribeFont(const CFontZR* font, FontInfo* info) {
    info->face_name = font->display_name;
    info->size = font->size;
    info->bold = font->bold;
    info->italic = font->italic;
    info->first = font->first;
    info->last = font->last;
    return true;
}

// ---- Backgrounds ----

CBackground* LoadBackground(const DataImage& image, uint32_t offset, std::string* error) {
    // The caller receives the record only when the chunk was read. On failure it is deleted here
    // and null is returned, leaving only what the loader put in error.
    auto* background = new CBackground;
    if (background->LoadFromChunk(image, offset, error)) return background;
    delete background;
    return nullptr;
}

CBackground* NewBackground() {
    return new CBackground;
}

bool AssignBackground(CBackground* destination, const CBackground* source) {
    destination->Assign(*source);
    return true;
}

void OwnTexture(CBackground* background) {
    background->ReadBackBitmap();
}

void DestroyBackground(CBackground* background) {
    delete background;
}

void ReleaseBackgroundTexture(CBackground* background) {
    background->FreeTexture();
}

void InitBackgroundTexture(CBackground* background) {
    background->CreateTexture();
    background->MakePageEntry();
}

bool LoadBackgroundFile(CBackground* background, const std::string& name, bool remove, bool smooth,
                        bool preload, bool keep_colour) {
    return background->LoadFromFile(name, remove, smooth, preload, keep_colour);
}

bool DescribeBackground(const CBackground* background, BackgroundInfo* info) {
    info->width = background->width;
    info->height = background->height;
    info->transparent = background->transparent;
    info->smooth = background->smooth;
    info->preload = background->preload;
    return true;
}

// The slot comes first because both paths need an index to work on. An address returns that index
// as soon as the download is requested, so a valid index does not yet mean there is a picture; a
// file is loaded before returning.
int32_t AddBackground(const std::string& name, bool remove, bool smooth, bool preload) {
    const int32_t index = Background_AddEmpty();
    if (ImageDownload_IsAddress(name)) {
        // The three options travel as bits: remove and preload without smooth give 1 | 4 = 5.
        Background_StartDownload(index, name, (remove ? 1u : 0u) | (smooth ? 2u : 0u) | (preload ? 4u : 0u));
        return index;
    }
    CBackground* background = Background_Data(index);
    // The last argument, keep_colour, is the opposite of remove: removing the background passes
    // false.
    if (background != nullptr && background->LoadFromFile(name, remove, smooth, preload, !remove))
        return index;
    // Gives the slot back, so a failed load leaves no empty background in the table; callers see
    // -1.
    Background_Delete(index);
    return -1;
}

void FillColour(CBackground* background, int32_t width, int32_t height, uint32_t colour, bool preload) {
    background->CreateColour(width, height, colour, preload);
}

void FillGradient(CBackground* background, int32_t width, int32_t height, uint32_t colour1, uint32_t colour2,
                  int32_t kind, bool preload) {
    background->CreateGradient(width, height, colour1, colour2, kind, preload);
}

void SetFromBitmap(CBackground* background, CBitmap32* bitmap, bool remove, bool smooth, bool preload,
                   bool keep_colour) {
    // A null bitmap, or one that yields no TBitmap, leaves the background as it was. The converted
    // image lives only until this function returns, while the source bitmap stays the caller's.
    if (bitmap == nullptr) return;
    const std::unique_ptr<TBitmap> image = bitmap->CreateTBitmap();
    if (image != nullptr) background->SetFromBitmap(*image, remove, smooth, preload, keep_colour);
}

void SetAlphaFrom(CBackground* background, const CBackground* source) {
    background->SetAlphaFromBackground(*source);
}

bool SavePng(const CBackground* background, const std::string& file) {
    const CBitmap32* bitmap = background->Bitmap();
    // Nothing is written until there is a valid bitmap and its encoding has succeeded; each
    // earlier failure returns false.
    if (bitmap == nullptr || !bitmap->IsValid()) return false;
    std::vector<uint8_t> png;
    std::string error;
    if (!ImageCodec_EncodePNG(bitmap->Bytes(), bitmap->GetWidth(), bitmap->GetHeight(), &png, &error))
        return false;
    // Built from the iterator range because PNG data contains zero bytes, at which a string made
    // from a plain char pointer would end.
    return Runner_WriteSaveFile(file, std::string(png.begin(), png.end()));
}

int32_t BackgroundTexture(const CBackground* background) {
    return background->DrawTexture();
}

} // namespace

void Text_Install() {
    // A reference, so each assignment below goes straight into the global table; a copy would
    // leave the Runner's hooks unset.
    FontContentHooks& f = g_FontContentHooks;
    f.init_rasteriser = FontFile_InitLibrary;
    f.load_from_chunk = Font_LoadFromChunk;
    f.create_from_file = Font_CreateFromFile;
    f.create_from_sprite = Font_CreateFromSprite;
    f.destroy = DestroyFont;
    f.release_texture = ReleaseFontTexture;
    f.describe = DescribeFont;

    BackgroundContentHooks& b = g_BackgroundContentHooks;
    b.load_from_chunk = LoadBackground;
    b.create_empty = NewBackground;
    b.assign = AssignBackground;
    b.own_texture = OwnTexture;
    b.destroy = DestroyBackground;
    b.release_texture = ReleaseBackgroundTexture;
    b.init_texture = InitBackgroundTexture;
    b.load_from_file = LoadBackgroundFile;
    b.describe = DescribeBackground;
    b.request_download = Background_StartDownload;
    b.add = AddBackground;
    b.fill_colour = FillColour;
    b.fill_gradient = FillGradient;
    b.set_from_bitmap = SetFromBitmap;
    b.set_alpha_from = SetAlphaFrom;
    b.save_png = SavePng;
    b.texture = BackgroundTexture;

    g_DrawHooks.free_text_cache = GR_Text_Shutdown;
    g_DrawHooks.text_reset = GR_Text_ResetState;
    g_BuiltinFamilies.text = InitTextFunctions;
}
