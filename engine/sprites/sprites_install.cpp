/*
 * Connects the sprite code to the hook tables through which loading, drawing, screen saving and
 * instances reach it. Three small adapters fit sprite functions to the form a hook expects, and
 * other functions are stored as they are. The hooks assigned here do their work later, when their
 * owners call them, so Sprites_Install has to run before game data is loaded.
 */
#include "engine/sprites/sprites_install.h"

#include "engine/core/object/instance.h"
#include "engine/gfx/device/embedded_image_format.h"
#include "engine/gfx/device/embedded_images.h"
#include "engine/gfx/device/image_decode_hooks.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/host/screen_save.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/sprites/codec/image_codec.h"
#include "engine/sprites/images/image_decode.h"
#include "engine/sprites/images/png_write.h"
#include "engine/sprites/images/splash_image.h"
#include "engine/sprites/skeleton/skeleton_hooks.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/sprites/sprite_library.h"

namespace {

ChunkResult LoadSprites(DataImage& image, const Chunk& chunk, std::string* error) {
    const bool loaded = Sprite_Load(image, chunk, error);
    // A failed load may already have added sprites, so the table is reset rather than left half
    // filled.
    if (!loaded) Sprite_Reset();
    // The null check lets a caller pass no error string; the result then carries empty text.
    return ChunkResult_From(loaded, error != nullptr ? *error : std::string());
}

// The embedded icon, decoded.
bool ProgramIcon(std::vector<uint8_t>* rgba, int32_t* width, int32_t* height) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    DecodedImage image;
    std::string error;
    // The lookup must come first, since it fills the data and size that the decoder reads. The
    // outputs are written only after both succeed, so on false the caller's values are unchanged.
    if (!EmbeddedImages_Entry(kEmbeddedIcon, &data, &size) ||
        !ImageCodec_DecodePNG(data, size, &image, &error))
        return false;
    *rgba = std::move(image.rgba);
    *width = image.width;
    *height = image.height;
    return true;
}

// An instance's frame count (image_number, the wrap of its animation).
int32_t SpriteFrames(int32_t sprite) {
    // Existence is tested before the pointer is used. A missing sprite gives -1, which stays
    // distinct from a sprite with 0 frames.
    return Sprite_Exists(sprite) ? Sprite_Data(sprite)->frame_count : -1;
}

} // namespace

void Sprites_Install() {
    ChunkDispatch_SetLoader(data_format::kTagSPRT, LoadSprites);
    // The same reset that LoadSprites uses after a failed load.
    g_GameDataHooks.reset_sprites = Sprite_Reset;
    g_DrawHooks.free_sprites = Sprite_Free;
    g_DrawHooks.init_sprite_textures = Sprite_InitTextures;
    g_DrawHooks.program_icon = ProgramIcon;
    SpriteLibrary_Install();
    g_ImageDecodeHooks.read_png = ReadPNG;
    g_ImageDecodeHooks.png_size = ReadPNG_GetSize;
    g_ScreenSaveHooks.encode_png = PNG_Encode;
    g_BuiltinFamilies.graphic = InitGraphicFunctions;
    g_ResourceCountHooks.sprites = Sprite_CountUsed;
    g_InstanceHooks.sprite_frames = SpriteFrames;
    Skeleton_Install();
    SplashImage_Install();
}
