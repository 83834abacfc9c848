#include "engine/layers/drawing/draw_pipeline.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/x86_arith.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/native_shader.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/display.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"
#include "engine/layers/cameras/camera_manager.h"
#include "engine/layers/drawing/draw_hooks.h"
#include "engine/layers/drawing/layer_draw.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "platform/display_state.h"

ApplicationSurfaceState::ApplicationSurfaceState() : id(kApplicationSurfaceNone) {}

ApplicationSurfaceState g_ApplicationSurface;
GUIState g_GUI;
int32_t g_ViewCurrent = 0;

namespace {

constexpr int32_t kViewCount = 8;
// Render states switched off for the copy: cull mode, depth test, 21, fog,
// blending, alpha test, 25.
constexpr int32_t kCopyStates[] = {8, 1, 21, 13, 12, 5, 25};

int32_t WindowWidth() {
    return g_Display.screen_width;
}
int32_t WindowHeight() {
    return g_Display.screen_height;
}
IntRect WindowRect() {
    return {0, 0, WindowWidth(), WindowHeight()};
}

void SetPortScale(float x, float y) {
    platform::View_SetPortScale(x, y);
}

// The window and view state the input side reads.
void PublishAppSurface() {
    platform::DisplayState& d = platform::Display_State();
    d.app_surface_enabled = g_ApplicationSurface.enabled;
    d.app_surface_enabled_frame = g_ApplicationSurface.in_use;
    if (g_ApplicationSurface.width > 0 && g_ApplicationSurface.height > 0) {
        d.app_surface_width = g_ApplicationSurface.width;
        d.app_surface_height = g_ApplicationSurface.height;
    }
}

// The game's base size: the application surface is made (or resized) to it.
void SetGameSize(int32_t width, int32_t height) {
    ApplicationSurfaceState& a = g_ApplicationSurface;
    a.width = width;
    a.height = height;
    if (a.id != kApplicationSurfaceNone && GR_Surface_Exists(a.id) &&
        (GR_Surface_GetWidth(a.id) != width || GR_Surface_GetHeight(a.id) != height)) {
        a.resize_pending = true;
        a.resize_width = width;
        a.resize_height = height;
    }
    PublishAppSurface();
}

void KeepApplicationSurface() {
    ApplicationSurfaceState& a = g_ApplicationSurface;
    if (a.enabled) {
        if (!a.in_use && a.kept_width > 0) {
            a.width = a.kept_width;
            a.height = a.kept_height;
        }
        if (a.width <= 0 || a.height <= 0) {
            a.width = WindowWidth();
            a.height = WindowHeight();
        }
        if (a.id < 0 || !GR_Surface_Exists(a.id)) {
            a.being_created = true;
            a.id = GR_Surface_Create(a.width, a.height, -1);
            // Made again in place once it is the application surface, so the
            // surface table records its size as the application surface's.
            if (a.id >= 0) {
                GR_Surface_SetApplicationSurface(a.id);
                a.id = GR_Surface_Create(a.width, a.height, a.id);
            }
            a.being_created = false;
            a.created_width = a.width;
            a.created_height = a.height;
            a.resize_pending = false;
            GR_Surface_SetApplicationSurface(a.id < 0 ? kApplicationSurfaceNone : a.id);
        }
        if (a.resize_pending) {
            a.resize_pending = false;
            if (GR_Surface_Resize(a.id, a.resize_width, a.resize_height)) {
                a.width = a.resize_width;
                a.height = a.resize_height;
                a.created_width = a.width;
                a.created_height = a.height;
            }
        }
    } else {
        a.width = WindowWidth();
        a.height = WindowHeight();
        if (a.id != kApplicationSurfaceNone && GR_Surface_Exists(a.id)) GR_Surface_Free(a.id, true);
        a.id = kApplicationSurfaceNone;
        GR_Surface_SetApplicationSurface(kApplicationSurfaceNone);
    }
    a.in_use = a.enabled && a.id >= 0;
    PublishAppSurface();
}

// A view following its object without a camera (older data): the camera
// rule with the view's integer borders and speeds.
void FollowWithView(RoomView& v, const CRoom& room) {
    CInstance* i = Camera_FollowedInstance(v.object);
    if (i == nullptr) return;
    if ((i->instance_flags & kInstanceBBoxDirty) != 0) i->ComputeBoundingBox(true);
    v.xview = Camera_FollowAxis(v.xview, v.wview, float(v.hborder), float(v.hspeed), std::floor(i->x),
                                float(room.width), true);
    v.yview = Camera_FollowAxis(v.yview, v.hview, float(v.vborder), float(v.vspeed), std::floor(i->y),
                                float(room.height), true);
}

void DrawViews(CRoom* room) {
    if (room->clear_view_background) GR_Draw_Clear(Draw_WindowColour());
    for (int32_t index = 0; index < kViewCount; ++index) {
        g_ViewCurrent = index;
        RoomView& v = room->views[index];
        if (!v.visible) continue;
        const float sx = platform::View_PortScaleX(), sy = platform::View_PortScaleY();
        bool pushed = false;
        if (v.surface_id != -1 && GR_Surface_Exists(v.surface_id)) {
            GR_Batch_Flush();
            if (g_Version2Mode) CCameraManager::SetActiveCamera(v.camera);
            pushed = GR_Surface_SetTargetExt(0, v.surface_id);
            GR_SetViewport(0, 0, GR_Surface_GetWidth(v.surface_id), GR_Surface_GetHeight(v.surface_id));
        } else {
            GR_SetViewport(int32_t(float(v.xport) * sx), int32_t(float(v.yport) * sy),
                           int32_t(float(v.wport) * sx), int32_t(float(v.hport) * sy));
        }
        if (g_Version2Mode) {
            CCameraManager::SetActiveCamera(v.camera);
            CCamera* camera = CCameraManager::GetActiveCamera();
            if (camera != nullptr && camera->RunBeginScript()) {
                camera->Apply();
            } else {
                // A view whose camera is gone (or destroyed by its own begin
                // script) draws its rectangle through the default camera.
                Draw_SetDefaultCameraView(v.xview, v.yview, v.wview, v.hview, v.angle);
            }
        } else {
            GR_SetView2D(v.xview, v.yview, v.wview, v.hview, v.angle);
        }
        Draw_Room(GR_GetVisibleRect());
        if (pushed) GR_Surface_ResetTarget();
        SetPortScale(sx, sy);
        if (g_Version2Mode) {
            if (CCamera* camera = CCameraManager::GetActiveCamera()) camera->RunEndScript();
            CCameraManager::SetActiveCamera(static_cast<CCamera*>(nullptr));
        }
    }
    GR_Batch_Flush();
}

// Whether the stretched draw of a sw x sh surface into the window rectangle
// (x, y, w, h) would put each surface pixel unchanged on the window pixels a
// plain copy gives them: a whole-pixel rectangle on the back buffer, no
// shader of the game's, every channel written, a transform that maps the
// rectangle onto itself without turning it, and samples that meet texel
// centres (the same size) or are taken without interpolation. The copy
// states (blending, alpha test and the rest) are off for it.
bool CopiesExactly(float x, float y, float w, float h, float sw, float sh) {
    if (GR_Surface_StackDepth() != 0 || NativeShader_Current() != kNativeShaderNone) return false;
    if ((GPUState_GetRenderState(24) & 15) != 15) return false;
    if (x != std::floor(x) || y != std::floor(y) || w != std::floor(w) || h != std::floor(h)) return false;
    if (GR_GetTextureInterpolation() && (w != sw || h != sh)) return false;
    Matrix4 m;
    GR_GetMatrix(kMatrixWorldViewProjection, &m);
    const float z = GR_GetDepth();
    // Row vectors: no turn or shear, and w stays 1.
    if (m.m[1] != 0 || m.m[4] != 0 || m.m[3] != 0 || m.m[7] != 0 || z * m.m[11] + m.m[15] != 1) return false;
    int32_t vx, vy, vw, vh;
    GR_D3D_GetViewport(&vx, &vy, &vw, &vh);
    auto lands_on = [&](float px, float py) {
        const float cx = px * m.m[0] + z * m.m[8] + m.m[12], cy = py * m.m[5] + z * m.m[9] + m.m[13];
        return std::fabs(float(vx) + (cx + 1) * float(vw) / 2 - px) < 1e-3f &&
               std::fabs(float(vy) + (1 - cy) * float(vh) / 2 - py) < 1e-3f;
    };
    return lands_on(x, y) && lands_on(x + w, y + h);
}

void DrawCursor() {
    CSprite* sprite = Sprite_Data(g_CursorSprite);
    if (sprite == nullptr) return;
    Matrix4 view;
    Matrix_Identity(&view);
    view.m[12] = -float(WindowWidth()) / 2.0f;
    view.m[13] = -float(WindowHeight()) / 2.0f;
    view.m[14] = 16000.0f;
    GR_SetMatrix(kMatrixView, view);
    const float mx =
        g_LayerDrawHooks.mouse_window_x != nullptr ? float(g_LayerDrawHooks.mouse_window_x(0)) : 0;
    const float my =
        g_LayerDrawHooks.mouse_window_y != nullptr ? float(g_LayerDrawHooks.mouse_window_y(0)) : 0;
    // Window pixels: the cull bounds are the whole window.
    GR_SetVisibleBounds({-1000000, -1000000, 1000000, 1000000});
    GR_MarkCullBoundsDirty();
    sprite->Draw(float(g_FrameCounter), mx, my, 1, 1, 0, 0xFFFFFF, 1);
}

} // namespace

void Draw_LetterboxRect(float sw, float sh, float x, float y, float w, float h, bool keep_aspect,
                        float* out_x, float* out_y, float* out_w, float* out_h) {
    *out_x = x;
    *out_y = y;
    *out_w = w;
    *out_h = h;
    if (!keep_aspect || sw <= 0 || sh <= 0) return;
    const float a = sw / sh;
    if (h > w / a) {
        *out_h = w * sh / sw;
        *out_y = y + (h - *out_h) / 2.0f;
    } else if (w / a > h) {
        *out_w = h * a;
        *out_x = x + (w - *out_w) / 2.0f;
    }
}

void Draw_ApplicationSurface(int32_t surface, float x, float y, float w, float h, bool keep_aspect,
                             bool restore_states) {
    GR_Batch_Flush();
    if (!GR_Surface_Exists(surface)) return;
    const float sw = float(GR_Surface_GetWidth(surface)), sh = float(GR_Surface_GetHeight(surface));
    // The copy is drawn with these states off; the values before it come back afterwards.
    uint32_t saved[std::size(kCopyStates)] = {};
    if (restore_states)
        for (size_t i = 0; i < std::size(kCopyStates); ++i) {
            saved[i] = GPUState_GetRenderState(kCopyStates[i]);
            GPUState_SetRenderState(kCopyStates[i], 0);
        }
    float rx, ry, rw, rh;
    Draw_LetterboxRect(sw, sh, x, y, w, h, keep_aspect, &rx, &ry, &rw, &rh);
    // A copy the device makes without drawing when it gives the same pixels
    // at the same size; scaled, a software rasteriser's copy draws a quad
    // with a shader of its own, dearer than the batch's.
    const bool exact = restore_states && CopiesExactly(rx, ry, rw, rh, sw, sh);
    const bool same_size = exact && rw == sw && rh == sh;
    // Every pixel an exact copy covers is replaced, whether the device copies
    // it or draws it as a quad: a clear of the window it covers whole would
    // never show.
    if (exact && GR_Surface_GetTexture(surface) >= 0)
        GpuDevice_DiscardPendingColourClear(int32_t(rx), int32_t(ry), int32_t(rw), int32_t(rh));
    if (!(same_size && GR_Surface_CopyToTarget(surface, int32_t(rx), int32_t(ry), int32_t(rw), int32_t(rh))))
        GR_Surface_DrawStretched(surface, rx, ry, rw, rh, 0xFFFFFF, 1.0f);
    GR_Batch_Flush();
    if (restore_states) {
        for (size_t i = 0; i < std::size(kCopyStates); ++i)
            GPUState_SetRenderState(kCopyStates[i], saved[i]);
        GPUState_ApplyAll();
    }
}

namespace {

// The texture pages of the game in their kinds as the device sees them:
// for each size, format and mipmap setting, a second texture over the data
// of its first page, made as the page was (at most kKinds: a game's pages
// come in few sizes, full pages and the last ones of smaller groups). Not the
// page itself: a page loads on its first use, and scripts can ask whether it
// has (texture_is_ready); the second texture costs one more decoding of it.
std::vector<D3DTexture*> PageStandIns() {
    constexpr size_t kKinds = 4;
    std::vector<D3DTexture*> made;
    std::vector<const D3DTexture*> kinds;
    for (int32_t id = 0; id < GR_Texture_Count() && kinds.size() < kKinds; ++id) {
        const GRTexture* t = GR_Texture_Get(id);
        const D3DTexture* page = t != nullptr && t->in_use ? t->native : nullptr;
        if (page == nullptr || page->source == nullptr) continue;
        const auto same = [page](const D3DTexture* k) {
            return k->width == page->width && k->height == page->height && k->format == page->format &&
                   k->mip_limit == page->mip_limit && k->flags == page->flags;
        };
        if (std::any_of(kinds.begin(), kinds.end(), same)) continue;
        TextureInfo info;
        D3DTexture* copy = D3DTexture_CreateFromData(page->source, page->source_size, &info,
                                                     (page->flags & kTexFlagNoScale) == 0);
        if (copy == nullptr) continue;
        copy->mip_limit = page->mip_limit;
        copy->flags |= page->flags & kTexFlagMarkedForMips;
        kinds.push_back(page);
        made.push_back(copy);
    }
    return made;
}

// A 4 x 4 quad of the whole texture at the origin, as sprites are drawn.
void WarmUpQuad(D3DTexture* texture) {
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimQuadList, texture, 4);
    const float z = GR_GetDepth();
    v[0] = {0, 0, 0xFFFFFFFF, 0, 0, z};
    v[1] = {1, 0, 0xFFFFFFFF, 4, 0, z};
    v[2] = {1, 1, 0xFFFFFFFF, 4, 4, z};
    v[3] = {0, 1, 0xFFFFFFFF, 0, 4, z};
}

} // namespace

void Draw_WarmUp() {
    if (!GpuDevice_HasWindow()) return;
    const ApplicationSurfaceState& a = g_ApplicationSurface;
    const int32_t w = a.width > 0 ? a.width : WindowWidth(), h = a.height > 0 ? a.height : WindowHeight();
    const int32_t surface = GR_Surface_Create(w, h, -1);
    if (surface < 0) return;
    const std::vector<D3DTexture*> pages = PageStandIns();
    if (GR_Surface_SetTargetExt(0, surface)) {
        GR_SetViewport(0, 0, w, h);
        GR_SetView2D(0, 0, float(w), float(h), 0);
        GR_Draw_Rectangle(0, 0, 4, 4, false);
        for (bool shapes : {false, true}) {
            GR_Batch_SetShapes(shapes);
            for (D3DTexture* page : pages)
                WarmUpQuad(page);
        }
        GR_Batch_SetShapes(false);
        GR_Batch_Flush();
        GR_Surface_ResetTarget();
    }
    // The application surface's copy to the window, stretched (a copy at
    // its own size is no drawing).
    const int32_t ww = WindowWidth(), wh = WindowHeight();
    GR_SetViewport(0, 0, ww, wh);
    GR_SetView2D(0, 0, float(ww), float(wh), 0);
    Draw_ApplicationSurface(surface, 0, 0, float(2 * w), float(2 * h), false, true);
    GR_Clear(0, 1.0f, 0, 7);
    GR_Batch_Flush();
    GR_Surface_Discard(surface);
    for (D3DTexture* page : pages)
        D3DTexture_Free(page);
}

GUITransform Draw_ComputeGUITransform() {
    const ApplicationSurfaceState& a = g_ApplicationSurface;
    const float ww = float(WindowWidth()), wh = float(WindowHeight());
    const bool has_surface = a.in_use && a.width > 0 && a.height > 0;
    const float gw = g_GUI.width >= 0 ? float(g_GUI.width) : (has_surface ? float(a.width) : ww);
    const float gh = g_GUI.height >= 0 ? float(g_GUI.height) : (has_surface ? float(a.height) : wh);
    float rx, ry, rw, rh;
    if (has_surface)
        Draw_LetterboxRect(float(a.width), float(a.height), 0, 0, ww, wh,
                           platform::Display_State().keep_aspect, &rx, &ry, &rw, &rh);
    else
        rx = ry = 0, rw = ww, rh = wh;
    GUITransform t;
    if (g_GUI.maximised) {
        t.offset_x = -std::floor(ww * 0.5f) + (g_GUI.offset_x != kGUINoOffset ? g_GUI.offset_x : 0);
        t.offset_y = -std::floor(wh * 0.5f) + (g_GUI.offset_y != kGUINoOffset ? g_GUI.offset_y : 0);
        t.scale_x = g_GUI.scale_x;
        t.scale_y = g_GUI.scale_y;
    } else {
        // A zero GUI size draws at scale 1 instead of dividing by zero.
        t.scale_x = gw > 0 ? rw / gw : 1;
        t.scale_y = gh > 0 ? rh / gh : 1;
        t.offset_x = -std::floor(rw * 0.5f);
        t.offset_y = -std::floor(rh * 0.5f);
    }
    Matrix_Identity(&t.matrix);
    t.matrix.m[0] = t.scale_x;
    t.matrix.m[5] = t.scale_y;
    t.matrix.m[12] = t.offset_x;
    t.matrix.m[13] = t.offset_y;
    t.matrix.m[14] = 16000.0f;
    Matrix_Identity(&t.inverse);
    t.inverse.m[0] = 1.0f / t.scale_x;
    t.inverse.m[5] = 1.0f / t.scale_y;
    t.inverse.m[12] = -(ww * 0.5f + t.offset_x) / t.scale_x;
    t.inverse.m[13] = -(wh * 0.5f + t.offset_y) / t.scale_y;
    t.inverse.m[14] = -1.0f;
    return t;
}

void Draw_UpdateGUIBounds() {
    const GUITransform t = Draw_ComputeGUITransform();
    g_GUI.inverse = t.inverse;
    GR_SetMatrix(kMatrixView, t.matrix);
    const float ww = float(WindowWidth()), wh = float(WindowHeight());
    // A GUI scale of 0, or one far from 1, gives bounds outside the integers:
    // they convert as the processor converts them.
    GR_SetVisibleBounds({X86_DoubleToInt32(std::floor((-ww / 2 - t.offset_x) / t.scale_x)),
                         X86_DoubleToInt32(std::floor((-wh / 2 - t.offset_y) / t.scale_y)),
                         X86_DoubleToInt32(std::ceil((ww / 2 - t.offset_x) / t.scale_x)),
                         X86_DoubleToInt32(std::ceil((wh / 2 - t.offset_y) / t.scale_y))});
    GR_MarkCullBoundsDirty();
}

void Draw_SetupGUIView() {
    GR_SetViewport(0, 0, WindowWidth(), WindowHeight());
    Matrix4 projection;
    Matrix_BuildOrtho(&projection, float(WindowWidth()), -float(WindowHeight()), 1.0f, 32000.0f);
    GR_SetMatrix(kMatrixProjection, projection);
    Draw_UpdateGUIBounds();
}

void Draw_UpdateAppSurfaceSize() {
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    int32_t w = 0, h = 0;
    if (room->views_enabled) {
        for (const RoomView& v : room->views) {
            if (!v.visible) continue;
            w = std::max(w, v.xport + v.wport);
            h = std::max(h, v.yport + v.hport);
        }
        w = std::max(w, 8);
        h = std::max(h, 8);
    } else {
        w = room->width;
        h = room->height;
    }
    const int32_t dw = Display_GetScreenWidth(), dh = Display_GetScreenHeight();
    if (dw > 0) w = std::min(w, dw);
    if (dh > 0) h = std::min(h, dh);
    if (w != g_ApplicationSurface.created_width || h != g_ApplicationSurface.created_height)
        SetGameSize(w, h);
}

void Draw_UpdateViews() {
    CRoom* room = g_RunRoom;
    if (room == nullptr || !room->views_enabled) {
        for (int32_t i = 0; i < kViewCount; ++i)
            platform::View_ClearVisible(i);
        return;
    }
    for (int32_t index = 0; index < kViewCount; ++index) {
        RoomView& v = room->views[index];
        if (!v.visible) continue;
        if (g_Version2Mode) {
            CCamera* camera = v.camera != -1 ? CCameraManager::GetCamera(v.camera) : nullptr;
            if (camera != nullptr) {
                g_ViewCurrent = index;
                camera->Update();
                g_ViewCurrent = 0;
            }
        } else {
            FollowWithView(v, *room);
        }
    }
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int32_t index = 0; index < kViewCount; ++index) {
        const RoomView& v = room->views[index];
        platform::View_ClearVisible(index);
        if (!v.visible) continue;
        platform::View_SetVisible(index, float(v.xport), float(v.yport), float(v.wport), float(v.hport),
                                  v.xview, v.yview, v.wview, v.hview, v.angle, v.surface_id, v.camera);
        left = std::min(left, float(v.xport));
        top = std::min(top, float(v.yport));
        right = std::max(right, float(v.xport + v.wport));
        bottom = std::max(bottom, float(v.yport + v.hport));
    }
    // No visible view, or ports of no extent: scale 1.
    const float ew = right - left, eh = bottom - top;
    SetPortScale(ew > 0 ? float(g_ApplicationSurface.width) / ew : 1.0f,
                 eh > 0 ? float(g_ApplicationSurface.height) / eh : 1.0f);
}

void Draw_All() {
    KeepApplicationSurface();
    ApplicationSurfaceState& a = g_ApplicationSurface;
    CRoom* room = g_RunRoom;
    const int32_t ww = WindowWidth(), wh = WindowHeight();
    const IntRect window = WindowRect();

    bool three_d = GR_Get3DMode();
    if (g_Version2Mode) GR_Set3DMode(false);
    GR_SetViewport(0, 0, ww, wh);
    if (g_Version2Mode)
        Draw_SetDefaultCameraView(0, 0, float(ww), float(wh), 0);
    else
        GR_SetView2D(0, 0, float(ww), float(wh), 0);
    SetPortScale(1, 1);

    const bool clear_first = room != nullptr && room->clear_display_buffer && a.in_use;
    const bool clear_later = clear_first && !Draw_RunPreDrawEvent(window, ev_draw, ev_draw_pre, clear_first);
    GR_Set3DMode(three_d);

    bool pushed_app_surface = false;
    if (a.in_use) pushed_app_surface = GR_Surface_SetTargetExt(0, a.id);
    Draw_UpdateViews();
    if (room != nullptr && room->layers.count == 0) room->SortTiles();

    if (room != nullptr && room->views_enabled) {
        DrawViews(room);
    } else {
        g_ViewCurrent = 0;
        GR_Batch_Flush();
        GR_SetViewport(0, 0, a.in_use ? a.width : ww, a.in_use ? a.height : wh);
        const float rw = room != nullptr ? float(room->width) : float(ww);
        const float rh = room != nullptr ? float(room->height) : float(wh);
        if (g_Version2Mode)
            Draw_SetDefaultCameraView(0, 0, rw, rh, 0);
        else
            GR_SetView2D(0, 0, rw, rh, 0);
        Draw_Room(GR_GetVisibleRect());
    }
    g_ViewCurrent = 0;
    if (pushed_app_surface) {
        // Popping the application surface waits on its drawing.
        const int64_t start = Timing_Time();
        GR_Surface_ResetTarget();
        Draw_AddDrawWait(start);
    }

    three_d = GR_Get3DMode();
    GR_Set3DMode(false);
    GR_SetViewport(0, 0, ww, wh);
    GR_SetView2D(0, 0, float(ww), float(wh), 0);
    const float sx = platform::View_PortScaleX(), sy = platform::View_PortScaleY();
    SetPortScale(1, 1);
    if (clear_later) GR_Draw_Clear(Draw_WindowColour());

    Draw_RunDrawEvent(window, ev_draw, ev_draw_post);

    if (GR_Surface_StackDepth() != 0) {
        Error_Show("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        GR_Set3DMode(three_d);
        return;
    }
    SetPortScale(sx, sy);
    if (g_Version2Mode) GR_SetDepth(0);
    if (a.in_use && a.automatic_draw)
        Draw_ApplicationSurface(a.id, 0, 0, float(ww), float(wh), platform::Display_State().keep_aspect,
                                true);
    const bool perspective = GR_GetOrthoProjectionFlag();
    GR_Set3DMode(false);
    if (!g_Version2Mode) GR_SetDepth(0);

    g_GUI.drawing = true;
    Draw_SetupGUIView();
    const IntRect gui = GR_GetVisibleRect();
    Draw_RunDrawEvent(gui, ev_draw, ev_gui_begin);
    Draw_RunDrawEvent(gui, ev_draw, ev_gui);
    Draw_RunDrawEvent(gui, ev_draw, ev_gui_end);
    g_GUI.drawing = false;

    DrawCursor();
    GR_Batch_Flush();
    GR_Set3DMode(three_d);
    g_ViewCurrent = 0;
    GR_SetOrthoProjectionFlag(perspective);
}

void DrawPipeline_Reset() {
    const int32_t id = g_ApplicationSurface.id;
    g_ApplicationSurface = ApplicationSurfaceState();
    g_ApplicationSurface.id = id;
    g_GUI = GUIState();
    Matrix_Identity(&g_GUI.inverse);
    g_ViewCurrent = 0;
    SetPortScale(1, 1);
}
