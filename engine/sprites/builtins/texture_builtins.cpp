// The graphic family's texture builtins: texture queries and sampler
// settings, the global texture scale, and the textures and texture
// coordinates of sprite frames and page entries.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/builtins/resource_builtins_support.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/builtins/graphic_builtin_support.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/sprites/builtins/texture_uvs.h"
#include "engine/sprites/images/image_decode.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_draw.h"
#include "engine/sprites/sprite/sprite_table.h"

// Moves texture values between scripts and the engine and works out texture coordinates from page
// entries. A script's value is either a page entry's handle or an engine texture id, both carried
// as a pointer-sized number: TextureValue_Of and FrameTexture produce it, and TextureValue_Page
// tells the two apart again. The coordinate builtins find a page entry and pass it to
// TextureUVs_Eight, which extends TextureUVs_Four. The sampler builtins share SetStages, which
// writes settings in pairs.
std::vector<double> TextureUVs_Four(const TPageEntry* e) {
    const GRTexture* t = e != nullptr ? GR_Texture_Get(e->texture) : nullptr;
    if (t == nullptr) return {0, 0, 1, 1};
    // The texel sizes turn pixels into fractions of the texture: with a texel width of 1/256, an
    // entry at x = 64 that is 32 wide spans 0.25 to 0.375.
    const double u = t->texel_width, v = t->texel_height;
    return {e->x * u, e->y * v, (e->x + e->crop_width) * u, (e->y + e->crop_height) * v};
}

std::vector<double> TextureUVs_Eight(const TPageEntry* e) {
    std::vector<double> uvs = TextureUVs_Four(e);
    // The test is repeated because the first four values do not reveal whether they are defaults.
    // A zero frame size is caught too, before the division; the first four then stay real
    // coordinates.
    if (e == nullptr || GR_Texture_Get(e->texture) == nullptr || e->frame_width == 0 ||
        e->frame_height == 0) {
        uvs.insert(uvs.end(), {0, 0, 1, 1});
        return uvs;
    }
    // The cast keeps the division from being done in integers: 24 kept of 32 gives 0.75, not 0.
    uvs.insert(uvs.end(), {double(e->x_offset), double(e->y_offset), double(e->width) / e->frame_width,
                           double(e->height) / e->frame_height});
    return uvs;
}

int64_t TextureValue_Of(const TPageEntry* entry, int32_t texture) {
    // Searches by address, not by content, so an equal copy of an entry is not found. The cost
    // grows with the number of pages.
    if (entry != nullptr)
        for (int32_t i = 0, n = TPage_Count(); i < n; ++i)
            if (TPage_Get(i) == entry) return TPage_Handle(i);
    return texture;
}

const TPageEntry* TextureValue_Page(intptr_t value) {
    // Keeps a plain texture id from being looked up as a page handle.
    if (value == -1 || value <= GR_Texture_Count()) return nullptr;
    return TPage_FromHandle(value);
}

namespace {

constexpr const char* kNoSpriteTexture = "Trying to get texture from non-existing sprite.";

void SetTexture(RValue& result, int64_t value) {
    RValue_SetPtr(&result, reinterpret_cast<void*>(intptr_t(value)));
}

// The script value of a frame: the game data's page entry as its handle, a
// run-time frame's own texture, or -1.
int64_t FrameTexture(const CSprite& sprite, int32_t frame) {
    const TPageEntry* entry = sprite.FramePage(frame);
    if (entry == nullptr) return -1;
    // Without data pages the frame's entry has no handle to give, so the texture id is used.
    if (!sprite.HasDataPages()) {
        const size_t i = size_t(sprite.WrapFrame(frame));
        // A negative index would become a huge size_t and fail this same test.
        return i < sprite.textures.size() ? sprite.textures[i] : -1;
    }
    return TextureValue_Of(entry, -1);
}

// Writes state and the one after it: 0 and 1 for interpolation, 2 and 3 for repeat.
void SetStages(int32_t stage, int32_t state, uint32_t value) {
    GPUState_SetSamplerState(stage, state, value);
    GPUState_SetSamplerState(stage, state + 1, value);
}

} // namespace

void F_TextureExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Texture_Exists(int32_t(QbGetPtrOrInt(args, 0))) ? 1 : 0);
}

void F_TextureGetWidth(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Texture_GetUVWidth(int32_t(QbGetPtrOrInt(args, 0))));
}

void F_TextureGetHeight(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Texture_GetUVHeight(int32_t(QbGetPtrOrInt(args, 0))));
}

void F_TexturePreload(ZR_BUILTIN_ARGS) {
    GR_Texture_Preload(int32_t(QbGetPtrOrInt(args, 0)));
}

void F_TextureSetPriority(ZR_BUILTIN_ARGS) {}

void F_TextureSetBlending(ZR_BUILTIN_ARGS) {
    GR_Batch_Flush();
}

void F_TextureSetInterpolation(ZR_BUILTIN_ARGS) {
    GR_SetTextureInterpolation(QbGetBool(args, 0));
}

void F_TextureSetInterpolationExt(ZR_BUILTIN_ARGS) {
    const uint32_t stage = uint32_t(QbGetInt32(args, 0));
    // As unsigned, a negative stage becomes a huge number (-1 is 4294967295), so one comparison
    // rejects both ends. A stage out of range is ignored silently.
    if (stage < uint32_t(kSamplerStageCount)) SetStages(int32_t(stage), 0, QbGetBool(args, 1) ? 1 : 0);
}

void F_TextureSetRepeat(ZR_BUILTIN_ARGS) {
    // The sampler value is inverted: repeat on is 0, off is 1.
    const uint32_t value = QbGetBool(args, 0) ? 0 : 1;
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage)
        SetStages(stage, 2, value);
}

void F_TextureSetRepeatExt(ZR_BUILTIN_ARGS) {
    const uint32_t stage = uint32_t(QbGetInt32(args, 0));
    if (stage < uint32_t(kSamplerStageCount)) SetStages(int32_t(stage), 2, QbGetBool(args, 1) ? 0 : 1);
}

void F_TextureGlobalScale(ZR_BUILTIN_ARGS) {
    const int32_t scale = QbGetInt32(args, 0);
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. The
    // sign test comes first because 0 would pass the bit test.
    if (scale <= 0 || (scale & (scale - 1)) != 0)
        return QbError(
            "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    Image_SetGlobalScale(scale);
}

void F_TextureGetUvs(ZR_BUILTIN_ARGS) {
    // A value that is only an engine texture id has no page entry and yields the default eight
    // numbers.
    RB_NumberRow(result, TextureUVs_Eight(TextureValue_Page(QbGetPtrOrInt(args, 0))));
}

void F_SpriteGetTexture(ZR_BUILTIN_ARGS) {
    const CSprite* sprite = Sprite_Data(QbGetInt32(args, 0));
    if (sprite == nullptr) return Error_ShowWithCallStack(kNoSpriteTexture, false);
    if (sprite->kind != kSpriteKindBitmap) {
        // Set before the report so that the script still gets the "no texture" value.
        QbSetReal(result, -1);
        return Error_ShowWithCallStack(sprite->kind == kSpriteKindVector
                                           ? "sprite_get_texture: not supported for vector sprites"
                                           : "sprite_get_texture: not supported for skeleton based sprites",
                                       false);
    }
    SetTexture(result, FrameTexture(*sprite, Sprite_DefaultFrame(self, QbGetInt32(args, 1))));
}

void F_SpriteGetUvs(ZR_BUILTIN_ARGS) {
    const CSprite* sprite = Sprite_Data(QbGetInt32(args, 0));
    if (sprite == nullptr) return Error_ShowWithCallStack(kNoSpriteTexture, false);
    if (sprite->kind != kSpriteKindBitmap)
        return Error_ShowWithCallStack("sprite_get_uvs: not supported for vector sprites", false);
    // A frame without a page entry gives the defaults, not an error.
    RB_NumberRow(result, TextureUVs_Eight(sprite->FramePage(QbGetInt32(args, 1))));
}
