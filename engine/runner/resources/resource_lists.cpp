/*
 * Keeps the fonts and backgrounds of the game in two slot lists and leaves their contents to hooks
 * that other code installs. A call here checks the index, picks or appends a slot, and passes the
 * item to a hook to be made, copied, described or destroyed; a hook is tested before it is called,
 * so the lists also work with none installed. Slots hold bare pointers, so an item must be
 * destroyed before its slot is reset or cleared. When textures are released as well, that comes
 * before the items are destroyed.
 */
#include "engine/runner/resources/resource_lists.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/ds/utf8.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists_slots.h"

FontContentHooks g_FontContentHooks;
BackgroundContentHooks g_BackgroundContentHooks;
ResourceFileHooks g_ResourceFileHooks;

namespace {

SlotList<CFontZR> g_Fonts;
SlotList<CBackground> g_Backgrounds;

// Null is accepted, so callers can pass the item of an empty slot without testing it.
void DestroyFont(CFontZR* font) {
    if (font != nullptr && g_FontContentHooks.destroy) g_FontContentHooks.destroy(font);
}
void DestroyBackground(CBackground* background) {
    if (background != nullptr && g_BackgroundContentHooks.destroy)
        g_BackgroundContentHooks.destroy(background);
}

void ClearFonts() {
    for (auto& slot : g_Fonts.slots)
        DestroyFont(slot.item);
    g_Fonts.slots.clear();
}

void ClearBackgrounds() {
    for (auto& slot : g_Backgrounds.slots)
        DestroyBackground(slot.item);
    g_Backgrounds.slots.clear();
}

// Builds the UTF-8 text for consecutive characters: first 65 and count 3 give "ABC". A count of
// zero or less gives an empty text.
std::string CharacterRange(int32_t first, int32_t count) {
    std::string text;
    // Counted on as unsigned numbers: a first character near the top of the
    // integer range wraps instead of overflowing.
    for (int32_t i = 0; i < count; ++i)
        text += Utf8_Encode(uint32_t(first) + uint32_t(i));
    return text;
}

// A sprite that cannot be described counts as having no frames, which makes the character range
// empty. The default sprite library gives this answer for every sprite.
int32_t SpriteFrames(int32_t sprite) {
    SpriteInfo info;
    return g_Sprites->Describe(sprite, &info) ? info.frames : 0;
}

CFontZR* MakeSpriteFont(int32_t sprite, const std::string& characters, bool proportional,
                        int32_t separation) {
    const auto make = g_FontContentHooks.create_from_sprite;
    return make != nullptr ? make(sprite, characters, proportional, separation) : nullptr;
}

// The index must already have passed Valid, since the slot is reached without a check. Marking the
// slot used lets a font be put into one that was free.
bool ReplaceFont(int32_t index, CFontZR* font) {
    auto& slot = g_Fonts.slots[size_t(index)];
    DestroyFont(slot.item);
    slot.item = font;
    slot.used = true;
    return true;
}

CBackground* NewBackground() {
    return g_BackgroundContentHooks.create_empty ? g_BackgroundContentHooks.create_empty() : nullptr;
}

// An empty used slot receives an empty background first.
CBackground* FilledBackground(SlotList<CBackground>::Slot& slot) {
    // A free slot is taken into use first, with its pointer cleared, so that the next step gives
    // it a new background. The result is still null when no create_empty hook is installed or it
    // makes nothing.
    if (!slot.used) {
        slot.used = true;
        slot.item = nullptr;
    }
    if (slot.item == nullptr) slot.item = NewBackground();
    return slot.item;
}

bool StartsWith(const char* text, const char* prefix) {
    // The comparison is case-sensitive, and the text must not be null; Background_Replace tests
    // the name before coming here.
    return std::string_view(text).starts_with(prefix);
}

} // namespace

// ---- Fonts ----------------------------------------------------------------------

void Font_Init() {
    if (g_FontContentHooks.init_rasteriser) {
        const int32_t code = g_FontContentHooks.init_rasteriser();
        // A failure is only logged; the font list is emptied either way.
        if (code != 0) g_DebugConsole->Output("Error while initialising FreeType %d", code);
    }
    ClearFonts();
}

bool Font_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    // The old fonts go first, because the chunk replaces the whole list and their pointers would
    // otherwise be lost without a destroy call.
    ClearFonts();
    if (SlotList_LoadChunk(g_Fonts, image, chunk, error, g_FontContentHooks.load_from_chunk, "font record"))
        return true;
    // Drops the fonts read before the damaged record, so a failed load leaves an empty list and
    // not half of one.
    ClearFonts();
    return false;
}

int32_t Font_AddFromFile(const std::string& file, float size, bool bold, bool italic, int32_t first,
                         int32_t last) {
    const auto make = g_FontContentHooks.create_from_file;
    // The append happens whether or not a font was made, so an index alone does not prove there is
    // a font; Font_Data tells.
    return g_Fonts.Append(make != nullptr ? make(file, size, bold, italic, first, last) : nullptr,
                          "__newfont");
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    // One character is mapped to each frame in order: a sprite of three frames with first 48
    // covers "0", "1" and "2".
    return Font_AddSpriteExt(sprite, CharacterRange(first, SpriteFrames(sprite)), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const std::string& characters, bool proportional,
                          int32_t separation) {
    return g_Fonts.Append(MakeSpriteFont(sprite, characters, proportional, separation), "__newfont");
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    // Checked here so that no text is built for a bad index, and again in the call below because
    // that one can be used directly.
    if (!g_Fonts.Valid(index)) return false;
    return Font_ReplaceSpriteExt(index, sprite, CharacterRange(first, SpriteFrames(sprite)), proportional,
                                 separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const std::string& characters, bool proportional,
                           int32_t separation) {
    if (!g_Fonts.Valid(index)) return false;
    return ReplaceFont(index, MakeSpriteFont(sprite, characters, proportional, separation));
}

// Null covers two cases: Get finds no slot for the index, or the slot holds no font.
CFontZR* Font_Data(int32_t index) {
    auto* slot = g_Fonts.Get(index);
    return slot != nullptr ? slot->item : nullptr;
}

bool Font_Exists(int32_t index) {
    return g_Fonts.Exists(index);
}

// The hook sees only a real font. On false for a missing font or hook, the info has not been
// filled in.
bool Font_Describe(int32_t index, FontInfo* info) {
    const CFontZR* font = Font_Data(index);
    return font != nullptr && g_FontContentHooks.describe && g_FontContentHooks.describe(font, info);
}

bool Font_Delete(int32_t index) {
    auto* slot = g_Fonts.Get(index);
    if (slot == nullptr) return false;
    // The reset that follows forgets the pointer, so the font has to be destroyed first. The slot
    // itself stays in the list, and later fonts keep their indices.
    DestroyFont(slot->item);
    *slot = {};
    return true;
}

int32_t Font_Find(const std::string& name) {
    return g_Fonts.Find(name);
}

std::string Font_Name(int32_t index) {
    return g_Fonts.Name(index);
}

int32_t Font_Number() {
    return g_Fonts.Count();
}

// Counts only the slots that Exists accepts, while Font_Number gives the length of the whole list.
int32_t Font_CountLoaded() {
    int32_t loaded = 0;
    for (int32_t i = 0; i < g_Fonts.Count(); ++i)
        loaded += g_Fonts.Exists(i) ? 1 : 0;
    return loaded;
}

void Font_FreeAll() {
    for (auto& slot : g_Fonts.slots)
        if (slot.item != nullptr && g_FontContentHooks.release_texture)
            g_FontContentHooks.release_texture(slot.item);
    // Destroys the fonts whose textures were just released, and runs the rasteriser hook again so
    // that new fonts can be made afterwards.
    Font_Init();
}

// ---- Backgrounds -------------------------------------------------------------------

void Background_Init() {
    ClearBackgrounds();
}

bool Background_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    ClearBackgrounds();
    if (SlotList_LoadChunk(g_Backgrounds, image, chunk, error, g_BackgroundContentHooks.load_from_chunk,
                           "background record"))
        return true;
    // As with fonts, a failed load must not leave the records that were read before the failure.
    ClearBackgrounds();
    return false;
}

int32_t Background_AddEmpty() {
    return g_Backgrounds.Append(NewBackground(), "__newbackground");
}

void Background_AddEmptySlot() {
    Background_AddEmpty();
}

bool Background_Assign(int32_t destination, int32_t source) {
    // The destination only needs a valid index, as a free slot is filled below, but the source
    // must exist.
    if (!g_Backgrounds.Valid(destination) || !g_Backgrounds.Exists(source)) return false;
    CBackground* target = FilledBackground(g_Backgrounds.slots[size_t(destination)]);
    const CBackground* from = g_Backgrounds.slots[size_t(source)].item;
    // With an item or the hook missing there is nothing to copy, and the call still counts as
    // done. The destination slot has been taken into use by then.
    if (target == nullptr || from == nullptr || g_BackgroundContentHooks.assign == nullptr) return true;
    return g_BackgroundContentHooks.assign(target, from);
}

int32_t Background_Duplicate(int32_t index) {
    if (!g_Backgrounds.Exists(index)) return -1;
    // The item pointer is taken, not a reference to the slot: the append can move the slots in
    // memory, but the background they point to stays where it is.
    const CBackground* source = g_Backgrounds.slots[size_t(index)].item;
    const int32_t copy_index = g_Backgrounds.Append(NewBackground(), "__newbackground");
    CBackground* copy = g_Backgrounds.slots[size_t(copy_index)].item;
    if (copy != nullptr && source != nullptr && g_BackgroundContentHooks.assign) {
        g_BackgroundContentHooks.assign(copy, source);
        // Runs after the copy, because it acts on the texture state that the copy has just
        // received.
        if (g_BackgroundContentHooks.own_texture) g_BackgroundContentHooks.own_texture(copy);
    }
    return copy_index;
}

// Works like Font_Delete: the slot is emptied in place, so other backgrounds keep their indices.
bool Background_Delete(int32_t index) {
    auto* slot = g_Backgrounds.Get(index);
    if (slot == nullptr) return false;
    DestroyBackground(slot->item);
    *slot = {};
    return true;
}

CBackground* Background_Data(int32_t index) {
    auto* slot = g_Backgrounds.Get(index);
    return slot != nullptr ? slot->item : nullptr;
}

bool Background_Exists(int32_t index) {
    return g_Backgrounds.Exists(index);
}

bool Background_Describe(int32_t index, BackgroundInfo* info) {
    const CBackground* background = Background_Data(index);
    return background != nullptr && g_BackgroundContentHooks.describe &&
           g_BackgroundContentHooks.describe(background, info);
}

int32_t Background_Find(const std::string& name) {
    return g_Backgrounds.Find(name);
}

std::string Background_Name(int32_t index) {
    return g_Backgrounds.Name(index);
}

int32_t Background_Number() {
    return g_Backgrounds.Count();
}

void Background_InitTextures() {
    if (g_BackgroundContentHooks.init_texture == nullptr) return;
    // Ignored
    for (auto& slot : g_Backgrounds.slots)
        if (slot.used && slot.item != nullptr) g_BackgroundContentHooks.init_texture(slot.item);
}

// A name that starts with a web prefix is requested as a download; any other name is loaded from a
// file at once. Only the file case can return true, since a download has not delivered anything
// when this returns.
bool Background_Replace(int32_t index, const char* name, bool remove_background, bool smooth, bool preload) {
    if (!g_Backgrounds.Valid(index) || name == nullptr) return false;
    auto& slot = g_Backgrounds.slots[size_t(index)];
    if (!StartsWith(name, "http://") && !StartsWith(name, "https://")) {
        std::string path;
        const ResourceFileHooks& files = g_ResourceFileHooks;
        // The save area is asked first and the bundle only when that finds nothing, so a saved
        // file takes the place of a bundled one with the same name.
        const bool found = (files.save_file_path && files.save_file_path(name, &path)) ||
                           (files.bundle_file_path && files.bundle_file_path(name, &path));
        // Leaves before the slot is touched, so a missing file keeps the old background.
        if (!found) return false;
        CBackground* background = FilledBackground(slot);
        const auto load = g_BackgroundContentHooks.load_from_file;
        return background != nullptr && load != nullptr &&
               load(background, path, remove_background, smooth, preload, !remove_background);
    }
    // Gives the slot a background if it has none, so the index is in use while the download is
    // pending.
    FilledBackground(slot);
    // Each option has its own bit: removing the background and preloading without smoothing gives
    // 1 + 4 = 5.
    const uint32_t flags = (remove_background ? 1u : 0u) | (smooth ? 2u : 0u) | (preload ? 4u : 0u);
    if (g_BackgroundContentHooks.request_download)
        g_BackgroundContentHooks.request_download(index, name, flags);
    return false;
}

void Background_FreeAll() {
    for (auto& slot : g_Backgrounds.slots) {
        if (slot.item == nullptr) continue;
        // The texture is released while the background still exists, since ClearBackgrounds
        // destroys it afterwards.
        if (g_BackgroundContentHooks.release_texture) g_BackgroundContentHooks.release_texture(slot.item);
    }
    ClearBackgrounds();
}
