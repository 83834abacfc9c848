// The graphic family's surface builtins: drawing surfaces, creating,
// targeting, reading back, copying, saving and freeing them. A surface that
// does not exist is reported with "Trying to use non-existing surface." and
// the builtin returns.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/os_support.h"
#include "engine/core/system/qb_error.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/general_header.h"
#include "engine/sprites/builtins/graphic_builtin_support.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/sprites/images/png_write.h"
#include "platform/display_state.h"

namespace {

// Turns script calls into work on the GR_Surface layer: a builtin reads its arguments by position,
// usually checks the id through SurfaceArg, then hands the values on and stores a number in
// result. Drawing variants with fewer arguments fill in white, the current draw alpha or a scale
// of 1 themselves. Pixel reads, copies and saves go from surface id to engine texture to native
// texture before they touch pixels. Copying borrows the target stack and the GPU state stack, so
// each push there must be matched by its pop. Creating, resizing and freeing also leave a log
// entry when LogsSurfaceEvents allows it.
constexpr const char* kNoSurface = "Trying to use non-existing surface.";
// Largest side F_SurfaceResize accepts, inclusive. Creation does not use it; SizeAccepted asks the
// device for its limit instead.
constexpr int32_t kMaxResize = 8192;
constexpr int32_t kRenderStateZEnable = 1;
constexpr int32_t kRenderStateBlendEnable = 12;

// The surface of argument n; false after the report when it does not exist.
bool SurfaceArg(const RValue* args, int n, int32_t* id) {
    *id = QbGetInt32(args, n);
    // The id is stored before this test, so the caller's variable holds the script's number even
    // when the surface is missing; only the return value says whether it may be used.
    if (GR_Surface_Exists(*id)) return true;
    Error_ShowWithCallStack(kNoSurface, false);
    return false;
}

// Callers test this before LogSurfaceEvent, which has no check of its own and would otherwise log
// in any mode.
bool LogsSurfaceEvents() {
    return g_Version2Mode && g_GeneralHeader.debug_flag == 0;
}

// A surface event for the memory log and the remote debugger's event list.
void LogSurfaceEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogSurfaceEvent(const char* format, ...) {
    // Longer text is cut to 511 characters; vsnprintf still ends it with a null. The buffer lives
    // only until this function returns.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it is not taken as a format
    // again.
    MemoryManager::LogEvent("%s", text);
    RunnerHook_Call(g_DebugHooks.debugger_log_event, kDebuggerSurfaceEventKind, text);
}

// surface_create's check: 1 up to the device's largest texture.
bool SizeAccepted(int32_t width, int32_t height) {
    // Negative sizes are refused here as well, with the same message as 0.
    if (width <= 0 || height <= 0) {
        QbError("Can't create a surface with either a width or height of 0");
        return false;
    }
    // Without a device the limit is 0, which switches the upper check off instead of refusing
    // every size.
    const int32_t max = GpuDevice_Exists() ? GpuDevice_MaxTextureSize() : 0;
    // The limit itself is allowed: with a max of 4096, 4096 x 4096 passes and 4097 x 1 does not.
    if (max > 0 && (width > max || height > max)) {
        QbError("Can't create a surface larger than %d x %d", max, max);
        return false;
    }
    return true;
}

// Shared end of the creating builtins. A negative id means that no surface was made: it is still
// handed to the script, but nothing is logged.
void Created(RValue& result, int32_t width, int32_t height, int32_t id) {
    if (id >= 0 && LogsSurfaceEvents()) LogSurfaceEvent("Create %ix%i surface (id %i)", width, height, id);
    QbSetReal(result, id);
}

// One pixel of the surface (red in the low byte); 0 when it cannot be read.
uint32_t SurfacePixel(int32_t id, int32_t x, int32_t y) {
    const std::vector<uint8_t> p =
        GR_D3D_ReadPixels(GR_Texture_GetNative(GR_Surface_GetTexture(id)), x, y, 1, 1);
    if (p.size() < 4) return 0;
    // Bytes 10 20 30 FF (hex) become 0xFF302010. Each byte is widened to unsigned before its
    // shift, because a last byte of 128 or more would not fit a signed int when moved up 24 bits.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies a rectangle of src onto dest at (x, y), replacing what is there.
void CopySurface(int32_t dest, float x, float y, int32_t src, float sx, float sy, float sw, float sh) {
    // Target and state are set and undone in nested order: target, push, copy, pop, reset. No
    // return lies between them, so both stacks end as they began; keep that true when adding an
    // early exit.
    GR_Surface_SetTargetExt(0, dest);
    GPUState_Push();
    // With depth testing and blending off, source pixels overwrite the destination, alpha
    // included, instead of being rejected by depth or mixed in.
    GPUState_SetRenderState(kRenderStateZEnable, 0);
    GPUState_SetRenderState(kRenderStateBlendEnable, 0);
    GR_Surface_Copy(GR_Texture_GetNative(GR_Surface_GetTexture(dest)), x, y,
                    GR_Texture_GetNative(GR_Surface_GetTexture(src)), sx, sy, sw, sh);
    GPUState_Pop();
    GR_Surface_ResetTarget();
}

// The rectangle of a surface, clipped to it, as a PNG in the save area;
// nothing when no pixel is left or it cannot be read.
void SaveSurface(int32_t id, const char* file, int32_t x, int32_t y, int32_t w, int32_t h) {
    // In 64 bits: a script's start and size may be any 32-bit values.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + w, GR_Surface_GetWidth(id));
    const int64_t bottom = std::min<int64_t>(int64_t(y) + h, GR_Surface_GetHeight(id));
    // Catches a rectangle wholly outside the surface and also a zero or negative size: x = 50 with
    // w = -5 gives right 45. No file is written then.
    if (right <= left || bottom <= top) return;
    // Narrowing back to 32 bits loses nothing, since the edges now lie between 0 and the surface's
    // own size.
    x = int32_t(left), y = int32_t(top), w = int32_t(right - left), h = int32_t(bottom - top);
    const std::vector<uint8_t> pixels =
        GR_D3D_ReadPixels(GR_Texture_GetNative(GR_Surface_GetTexture(id)), x, y, w, h);
    // The encoder reads w * h * 4 bytes from the pointer alone, so a short or empty read must stop
    // here.
    if (pixels.size() < size_t(w) * size_t(h) * 4) return;
    std::string png;
    if (PNG_Encode(pixels.data(), w, h, &png)) Runner_WriteSaveFile(file, png);
}

// Tiles from (0, 0) over the area Graphic_RoomArea reports; x and y place the pattern, not the
// area.
void RoomTiled(int32_t id, float x, float y, float xscale, float yscale, uint32_t colour, float alpha) {
    int32_t w = 0, h = 0;
    Graphic_RoomArea(&w, &h);
    GR_Surface_DrawTiled(id, x, y, xscale, yscale, true, true, 0, 0, float(w), float(h), colour, alpha);
}

} // namespace

// ---- Drawing surfaces ------------------------------------------------------------

void F_DrawSurface(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    // The remaining arguments are read only once the surface is known to exist.
    if (SurfaceArg(args, 0, &id)) GR_Surface_Draw(id, QbGetFloat(args, 1), QbGetFloat(args, 2));
}

void F_DrawSurfaceExt(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    if (SurfaceArg(args, 0, &id))
        GR_Surface_DrawExt(id, QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                           QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetUint32(args, 6),
                           QbGetFloat(args, 7));
}

// Takes four separate colours, arguments 10 to 13, where F_DrawSurfaceExt has one; a single alpha
// follows them.
void F_DrawSurfaceGeneral(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    if (SurfaceArg(args, 0, &id))
        GR_Surface_DrawGeneral(id, QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                               QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6),
                               QbGetFloat(args, 7), QbGetFloat(args, 8), QbGetFloat(args, 9),
                               QbGetUint32(args, 10), QbGetUint32(args, 11), QbGetUint32(args, 12),
                               QbGetUint32(args, 13), QbGetFloat(args, 14));
}

// Plain form of F_DrawSurfacePartExt: scale 1, white, current draw alpha. Both pass the id
// straight to GR_Surface_DrawPart without calling SurfaceArg.
void F_DrawSurfacePart(ZR_BUILTIN_ARGS) {
    GR_Surface_DrawPart(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                        QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6), 1, 1, kGraphicWhite,
                        GR_Draw_GetAlpha());
}

void F_DrawSurfacePartExt(ZR_BUILTIN_ARGS) {
    GR_Surface_DrawPart(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                        QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6), QbGetFloat(args, 7),
                        QbGetFloat(args, 8), QbGetUint32(args, 9), QbGetFloat(args, 10));
}

void F_DrawSurfaceStretched(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    if (SurfaceArg(args, 0, &id))
        GR_Surface_DrawStretched(id, QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                                 QbGetFloat(args, 4), kGraphicWhite, GR_Draw_GetAlpha());
}

void F_DrawSurfaceStretchedExt(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    if (SurfaceArg(args, 0, &id))
        GR_Surface_DrawStretched(id, QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                                 QbGetFloat(args, 4), QbGetUint32(args, 5), QbGetFloat(args, 6));
}

// Same tiling as F_DrawSurfaceTiledExt with scale 1, white and the current draw alpha.
void F_DrawSurfaceTiled(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    if (SurfaceArg(args, 0, &id))
        RoomTiled(id, QbGetFloat(args, 1), QbGetFloat(args, 2), 1, 1, kGraphicWhite, GR_Draw_GetAlpha());
}

void F_DrawSurfaceTiledExt(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    if (SurfaceArg(args, 0, &id))
        RoomTiled(id, QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4),
                  QbGetUint32(args, 5), QbGetFloat(args, 6));
}

// ---- Surfaces --------------------------------------------------------------------

void F_SurfaceCreate(ZR_BUILTIN_ARGS) {
    const int32_t w = QbGetInt32(args, 0), h = QbGetInt32(args, 1);
    // Set first, so a refused size leaves the script with -1; Created overwrites it otherwise.
    QbSetReal(result, -1);
    if (SizeAccepted(w, h)) Created(result, w, h, GR_Surface_Create(w, h, -1));
}

void F_SurfaceCreateSpecial(ZR_BUILTIN_ARGS) {
    const int32_t w = QbGetInt32(args, 0), h = QbGetInt32(args, 1);
    QbSetReal(result, -1);
    if (SizeAccepted(w, h)) Created(result, w, h, GR_Surface_CreateExt(w, h, -1, QbGetInt32(args, 2)));
}

// Does no work beyond the report; the script gets -1, the same value as for a refused
// surface_create.
void F_SurfaceCreateExt(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    Error_ShowWithCallStack("surface_create_ext() not supported", false);
}

void F_SurfaceExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Surface_Exists(QbGetInt32(args, 0)) ? 1 : 0);
}

void F_SurfaceFree(ZR_BUILTIN_ARGS) {
    const int32_t id = QbGetInt32(args, 0);
    // Negative ids, such as the -1 of a failed creation, are ignored without a message.
    if (id < 0) return;
    // Freeing a surface that is still a target would leave the stack naming a surface that is
    // gone, so the script must reset the target first.
    if (GR_Surface_IsOnStack(id)) {
        Error_Show(
            "Surface in use via surface_set_target(). It can not be freed until it has been removed from "
            "the surface stack.",
            false);
        return;
    }
    // Logged before the free, while the existence test can still succeed.
    if (GR_Surface_Exists(id) && LogsSurfaceEvents()) LogSurfaceEvent("Free surface (id %i)", id);
    GR_Surface_Free(id, false);
}

void F_SurfaceResize(ZR_BUILTIN_ARGS) {
    const int32_t id = QbGetInt32(args, 0), w = QbGetInt32(args, 1), h = QbGetInt32(args, 2);
    // Sides from 1 to 8192 pass. On this and the other failing paths the builtin leaves result as
    // it was.
    if (w < 1 || h < 1 || w > kMaxResize || h > kMaxResize)
        return Error_ShowWithCallStack("Invalid surface dimensions", false);
    // The application surface is not resized here: the size is noted in the display state and
    // marked as pending. The 1 therefore means that the request was taken, and the surface can
    // still have its old size right after the call.
    if (id == GR_Surface_GetApplicationSurface()) {
        platform::DisplayState& d = platform::Display_State();
        d.app_surface_requested_width = w;
        d.app_surface_requested_height = h;
        d.app_surface_resize_pending = true;
        return QbSetReal(result, 1);
    }
    if (!GR_Surface_Exists(id)) return Error_ShowWithCallStack("Surface does not exist", false);
    // A failed resize is neither logged nor answered with 1.
    if (!GR_Surface_Resize(id, w, h)) return;
    if (LogsSurfaceEvents()) LogSurfaceEvent("Resize surface to %ix%i (id %i)", w, h, id);
    QbSetReal(result, 1);
}

void F_SurfaceGetWidth(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Surface_GetWidth(QbGetInt32(args, 0)));
}

void F_SurfaceGetHeight(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Surface_GetHeight(QbGetInt32(args, 0)));
}

void F_SurfaceGetTexture(ZR_BUILTIN_ARGS) {
    // The texture id itself is stored as the pointer's value. It points at nothing and must not be
    // dereferenced; the texture builtins turn it back into a number.
    RValue_SetPtr(&result, reinterpret_cast<void*>(intptr_t(GR_Surface_GetTexture(QbGetInt32(args, 0)))));
}

// Shorthand for F_SurfaceSetTargetExt with slot 0.
void F_SurfaceSetTarget(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Surface_SetTargetExt(0, QbGetInt32(args, 0)) ? 1 : 0);
}

void F_SurfaceSetTargetExt(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Surface_SetTargetExt(QbGetInt32(args, 0), QbGetInt32(args, 1)) ? 1 : 0);
}

void F_SurfaceResetTarget(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Surface_ResetTarget() ? 1 : 0);
}

void F_SurfaceGetTarget(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Surface_GetTarget());
}

void F_SurfaceGetTargetExt(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Surface_GetTargetExt(QbGetInt32(args, 0)));
}

void F_SurfaceGetPixelExt(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    // A missing surface reads as 0, the same value as an unreadable pixel.
    QbSetReal(result, 0);
    if (SurfaceArg(args, 0, &id))
        QbSetReal(result, SurfacePixel(id, QbGetInt32(args, 1), QbGetInt32(args, 2)));
}

void F_SurfaceGetPixel(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    QbSetReal(result, 0);
    // The mask drops the top byte, alpha: 0xFF302010 becomes 0x302010. F_SurfaceGetPixelExt
    // returns all four bytes.
    if (SurfaceArg(args, 0, &id))
        QbSetReal(result, SurfacePixel(id, QbGetInt32(args, 1), QbGetInt32(args, 2)) & 0xFFFFFFu);
}

void F_SurfaceCopy(ZR_BUILTIN_ARGS) {
    int32_t dest = 0, src = 0;
    // The destination is checked first, so when both are missing only the destination is reported.
    if (!SurfaceArg(args, 0, &dest) || !SurfaceArg(args, 3, &src)) return;
    // Positions are read as integers, so a copy starts on whole pixels; the source rectangle is
    // the whole of src.
    CopySurface(dest, float(QbGetInt32(args, 1)), float(QbGetInt32(args, 2)), src, 0, 0,
                float(GR_Surface_GetWidth(src)), float(GR_Surface_GetHeight(src)));
}

void F_SurfaceCopyPart(ZR_BUILTIN_ARGS) {
    int32_t dest = 0, src = 0;
    if (!SurfaceArg(args, 0, &dest) || !SurfaceArg(args, 3, &src)) return;
    // Arguments 4 to 7 are the source rectangle, passed on without clipping here.
    CopySurface(dest, float(QbGetInt32(args, 1)), float(QbGetInt32(args, 2)), src, float(QbGetInt32(args, 4)),
                float(QbGetInt32(args, 5)), float(QbGetInt32(args, 6)), float(QbGetInt32(args, 7)));
}

void F_SurfaceSave(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    if (!SurfaceArg(args, 0, &id)) return;
    SaveSurface(id, QbGetString(args, 1), 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}

// Start and size may reach past the surface; SaveSurface clips them.
void F_SurfaceSavePart(ZR_BUILTIN_ARGS) {
    int32_t id = 0;
    if (!SurfaceArg(args, 0, &id)) return;
    SaveSurface(id, QbGetString(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3), QbGetInt32(args, 4),
                QbGetInt32(args, 5));
}

void F_SurfaceDepthDisable(ZR_BUILTIN_ARGS) {
    // The script says whether depth is disabled while the texture layer keeps whether it is
    // enabled, hence the negation here and the swapped 0 and 1 in F_SurfaceGetDepthDisable.
    GR_Texture_SetSurfaceDepth(!QbGetBool(args, 0));
}

void F_SurfaceGetDepthDisable(ZR_BUILTIN_ARGS) {
    QbSetReal(result, GR_Texture_GetSurfaceDepth() ? 0 : 1);
}
