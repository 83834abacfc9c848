/*
 * Supplies the three splash hooks that make, draw and release the start-up picture. MakeTexture
 * takes either the embedded image or splash.png and leaves the outcome in s_shown, s_u and s_v,
 * which DrawFrame reads, so it has to run before a frame can show a picture. Release gives back
 * the file's texture.
 */
#include "engine/sprites/images/splash_image.h"

#include <string>

#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/gfx/device/embedded_image_format.h"
#include "engine/gfx/device/embedded_images.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/display.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/frame/splash.h"
#include "engine/sprites/codec/image_codec.h"

namespace {

// The shown image: a texture of "splash.png" (released when the splash
// ends) or the embedded splash, a native texture outside the texture table
// made once and kept for the process (its pixels stay in the program).
int32_t s_fileTexture = -1;
D3DTexture* s_embedded = nullptr;
// Points at s_embedded or at the native texture of the s_fileTexture entry; it owns neither.
D3DTexture* s_shown = nullptr;
float s_u = 1.0f, s_v = 1.0f; // the image's extent in texture coordinates

// The texture is made on the first call and reused later; after a failure the next call tries
// again.
bool MakeEmbedded(float* width, float* height) {
    if (s_embedded == nullptr) s_embedded = Texture_CreateFromEmbedded(kEmbeddedSplash);
    if (s_embedded == nullptr) {
        g_DebugConsole->Output("The embedded splash image could not be made a texture; no splash shown\n");
        return false;
    }
    s_shown = s_embedded;
    s_u = s_v = 1.0f;
    *width = float(s_embedded->width);
    *height = float(s_embedded->height);
    return true;
}

// On success width and height receive the image size in pixels; on failure they are left
// untouched.
bool MakeTexture(bool embedded, float* width, float* height) {
    if (embedded) return MakeEmbedded(width, height);
    std::string file;
    if (!Runner_ReadBundleFile("splash.png", file)) {
        g_DebugConsole->Output("splash.png could not be read; no splash shown\n");
        return false;
    }
    DecodedImage image;
    std::string error;
    if (!ImageCodec_DecodePNG(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &image, &error)) {
        g_DebugConsole->Output("splash.png is not a usable PNG image (%s); no splash shown\n", error.c_str());
        return false;
    }
    s_fileTexture =
        GR_Texture_CreateFromRGBA(image.width, image.height, image.rgba.data(), image.rgba.size());
    // The lookup also serves as the check that the texture was made.
    const GRTexture* t = GR_Texture_Get(s_fileTexture);
    if (t == nullptr) {
        g_DebugConsole->Output("splash.png could not be made a texture; no splash shown\n");
        return false;
    }
    s_shown = t->native;
    // The image may fill only part of its texture, so its extent is size times texel size: width
    // 600 with a texel width of 1/1024 gives s_u of about 0.586.
    s_u = float(t->width) * t->texel_width;
    s_v = float(t->height) * t->texel_height;
    *width = float(image.width);
    *height = float(image.height);
    return true;
}

// Black, then the image fitted into the display, in display pixels.
void DrawFrame(float image_width, float image_height) {
    // Cleared before the test below, so the display turns black even without a picture.
    GR_Clear(0xFF000000, 1.0f, 0, 1);
    if (s_shown == nullptr) return;
    const float w = float(Display_GetScreenWidth()), h = float(Display_GetScreenHeight());
    const SplashRect q = Splash_FitRect(image_width, image_height, w, h);
    GR_Transform_SetIdentity();
    GR_SetView2D(0.0f, 0.0f, w, h, 0.0f);
    const uint32_t white = 0xFFFFFFFF;
    GR_Texture_DrawQuad(s_shown, q.x0, q.y0, q.x1, q.y0, q.x1, q.y1, q.x0, q.y1, 0.0f, 0.0f, s_u, s_v, white,
                        white, white, white);
}

// A pointer to the file's texture is dropped because that texture has just been freed; the
// embedded one stays for reuse. Setting s_fileTexture to -1 makes a second call harmless.
void Release() {
    if (s_fileTexture >= 0) GR_Texture_Free(s_fileTexture);
    s_fileTexture = -1;
    if (s_shown != s_embedded) s_shown = nullptr;
}

} // namespace

void SplashImage_Install() {
    g_DrawHooks.splash_texture = MakeTexture;
    g_DrawHooks.splash_frame = DrawFrame;
    g_DrawHooks.splash_release = Release;
}
