#include "engine/sprites/images/splash_image.h"

#include <string>

#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/display.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/frame/splash.h"
#include "engine/sprites/codec/image_codec.h"

namespace {

int32_t s_texture = -1;

// The program carries no embedded image table, so only the bundle's file
// can be shown.
bool MakeTexture(bool embedded, float* width, float* height) {
    if (embedded) return false;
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
    s_texture = GR_Texture_CreateFromRGBA(image.width, image.height, image.rgba.data(), image.rgba.size());
    if (s_texture < 0) {
        g_DebugConsole->Output("splash.png could not be made a texture; no splash shown\n");
        return false;
    }
    *width = float(image.width);
    *height = float(image.height);
    return true;
}

// Black, then the image fitted into the display, in display pixels.
void DrawFrame(float image_width, float image_height) {
    GRTexture* t = GR_Texture_Get(s_texture);
    GR_Clear(0xFF000000, 1.0f, 0, 1);
    if (t == nullptr) return;
    const float w = float(Display_GetScreenWidth()), h = float(Display_GetScreenHeight());
    const SplashRect q = Splash_FitRect(image_width, image_height, w, h);
    GR_Transform_SetIdentity();
    GR_SetView2D(0.0f, 0.0f, w, h, 0.0f);
    const uint32_t white = 0xFFFFFFFF;
    GR_Texture_DrawQuad(t->native, q.x0, q.y0, q.x1, q.y0, q.x1, q.y1, q.x0, q.y1, 0.0f, 0.0f,
                        float(t->width) * t->texel_width,
                        float(t->height) * t->texel_height, white, white, white, white);
}

void Release() {
    if (s_texture >= 0) GR_Texture_Free(s_texture);
    s_texture = -1;
}

} // namespace

void SplashImage_Install() {
    g_DrawHooks.splash_texture = MakeTexture;
    g_DrawHooks.splash_frame = DrawFrame;
    g_DrawHooks.splash_release = Release;
}
