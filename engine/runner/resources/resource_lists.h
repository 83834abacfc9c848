// The font list and the background list: a small integer index names a slot
// holding a resource and its name. Slots are never reused or compacted:
// deleting empties a slot and new resources are appended. A resource made at
// run time is named "__newfont%d" / "__newbackground%d" with its index.
//
// What a font or background holds (glyphs, bitmaps, textures) belongs to the
// sprite subsystem; the lists reach it through the content hooks below and
// keep it as an opaque record.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_image.h"

struct CFontZR;
struct CBackground;
class CBitmap32;

struct FontInfo {
    std::string face_name;
    float size = 0;
    bool bold = false, italic = false;
    int32_t first = 0, last = 0;
};

struct BackgroundInfo {
    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
};

struct FontContentHooks {
    // Starts the outline-font rasteriser; a non-zero error code is logged.
    int32_t (*init_rasteriser)() = nullptr;
    // The font of a FONT record at that file offset; null with a message in
    // error when the record is damaged.
    CFontZR* (*load_from_chunk)(const DataImage& image, uint32_t record_offset, std::string* error) = nullptr;
    CFontZR* (*create_from_file)(const std::string& file, float size, bool bold, bool italic, int32_t first,
                                 int32_t last) = nullptr;
    // A sprite font; frame i draws the i-th character of the UTF-8 text.
    CFontZR* (*create_from_sprite)(int32_t sprite, const std::string& characters, bool proportional,
                                   int32_t separation) = nullptr;
    void (*destroy)(CFontZR* font) = nullptr;
    void (*release_texture)(CFontZR* font) = nullptr;
    bool (*describe)(const CFontZR* font, FontInfo* info) = nullptr;
};
extern FontContentHooks g_FontContentHooks;

struct BackgroundContentHooks {
    CBackground* (*load_from_chunk)(const DataImage& image, uint32_t record_offset,
                                    std::string* error) = nullptr;
    CBackground* (*create_empty)() = nullptr;
    // Copies the source into the destination.
    bool (*assign)(CBackground* destination, const CBackground* source) = nullptr;
    // Gives a copy a texture of its own.
    void (*own_texture)(CBackground* background) = nullptr;
    void (*destroy)(CBackground* background) = nullptr;
    void (*release_texture)(CBackground* background) = nullptr;
    void (*init_texture)(CBackground* background) = nullptr;
    bool (*load_from_file)(CBackground* background, const std::string& path, bool remove_background,
                           bool smooth, bool preload, bool keep_colour) = nullptr;
    // Starts the download of an address into the slot; the completion posts
    // the image-loaded event. Flags: bit 0 remove background, bit 1 smooth,
    // bit 2 preload.
    void (*request_download)(int32_t index, const std::string& address, uint32_t flags) = nullptr;
    bool (*describe)(const CBackground* background, BackgroundInfo* info) = nullptr;

    // Used by the background builtins.
    // A new background from a file or address (fills a new last slot made
    // with Background_AddEmptySlot); -1 when it fails.
    int32_t (*add)(const std::string& name, bool remove_background, bool smooth, bool preload) = nullptr;
    void (*fill_colour)(CBackground* background, int32_t width, int32_t height, uint32_t colour,
                        bool preload) = nullptr;
    void (*fill_gradient)(CBackground* background, int32_t width, int32_t height, uint32_t colour1,
                          uint32_t colour2, int32_t kind, bool preload) = nullptr;
    void (*set_from_bitmap)(CBackground* background, CBitmap32* bitmap, bool remove_background, bool smooth,
                            bool preload, bool keep_colour) = nullptr;
    void (*set_alpha_from)(CBackground* background, const CBackground* source) = nullptr;
    // Writes the bitmap as a PNG file; false without bitmap data.
    bool (*save_png)(const CBackground* background, const std::string& file) = nullptr;
    // The engine texture of the background (texture-page entry resolved), -1
    // for none.
    int32_t (*texture)(const CBackground* background) = nullptr;
};
extern BackgroundContentHooks g_BackgroundContentHooks;

// Where a game file name lies: the save area first, then the bundle. Filled
// in by the file layer; false when the file is in neither.
struct ResourceFileHooks {
    bool (*save_file_path)(const std::string& name, std::string* path) = nullptr;
    bool (*bundle_file_path)(const std::string& name, std::string* path) = nullptr;
};
extern ResourceFileHooks g_ResourceFileHooks;

// ---- Fonts -------------------------------------------------------------------------------

// Starts the rasteriser (logging "Error while initialising FreeType %d" on
// failure), destroys every font and empties the list.
void Font_Init();
// FONT chunk: a count, then one file offset per font (0: an empty slot).
// False with a message when the chunk is damaged; the list is then empty.
bool Font_Load(const DataImage& image, const Chunk& chunk, std::string* error);
int32_t Font_AddFromFile(const std::string& file, float size, bool bold, bool italic, int32_t first,
                         int32_t last);
// Characters first .. first + frames - 1 of the sprite.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const std::string& characters, bool proportional,
                          int32_t separation);
// False for an index outside the list; an empty slot is filled. The name is
// kept.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const std::string& characters, bool proportional,
                           int32_t separation);
CFontZR* Font_Data(int32_t index);
bool Font_Exists(int32_t index);
bool Font_Describe(int32_t index, FontInfo* info);
bool Font_Delete(int32_t index);
// The first existing slot with exactly this name, -1 when none.
int32_t Font_Find(const std::string& name);
std::string Font_Name(int32_t index); // "<undefined>" when it does not exist
int32_t Font_Number();
int32_t Font_CountLoaded(); // slots that hold a font
// Shut-down: every font releases its texture, then Font_Init.
void Font_FreeAll();

// ---- Backgrounds -------------------------------------------------------------------------

void Background_Init();
bool Background_Load(const DataImage& image, const Chunk& chunk, std::string* error);
int32_t Background_AddEmpty();
void Background_AddEmptySlot();
bool Background_Assign(int32_t destination, int32_t source);
// -1 unless the source exists.
int32_t Background_Duplicate(int32_t index);
bool Background_Delete(int32_t index);
CBackground* Background_Data(int32_t index);
bool Background_Exists(int32_t index);
bool Background_Describe(int32_t index, BackgroundInfo* info);
int32_t Background_Find(const std::string& name);
std::string Background_Name(int32_t index);
int32_t Background_Number();
// Every existing background re-creates its texture (graphics start).
void Background_InitTextures();
// From a file (the save area before the bundle) or, for an "http://" or
// "https://" address, a download that fills the slot later: false at once.
bool Background_Replace(int32_t index, const char* name, bool remove_background, bool smooth, bool preload);
// Shut-down: names freed, textures released, backgrounds destroyed.
void Background_FreeAll();

// Installs the chunk loaders and reset steps of the lists kept here into the
// game data reader: FONT, BGND, and the name lists of SPRT, SOND and ROOM
// (resource_libraries.h), and the shut-down releases of the font and
// background lists. Run once at start-up, before owners of those chunks
// install their own loaders.
void ResourceLists_InstallLoaders();
// The legacy sounds' name reader of SOND, for a sound system that reads the
// chunk itself when the newer system is off.
ChunkResult ResourceNames_LoadSounds(DataImage& image, const Chunk& chunk, std::string* error);
