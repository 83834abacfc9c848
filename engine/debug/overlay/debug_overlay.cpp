/*
 * Draws the diagnostics overlay at the end of a frame and handles the taps that open and work it.
 * DebugOverlay_Draw closes the frame's timing, passes a released click on to DebugOverlay_Tap, and
 * then draws the views chosen in the shared flags word between EnterOverlayState and
 * LeaveOverlayState. All text goes through MeasureOrDraw, which needs the font page loaded by
 * FontTexture. The current depth, the font and the progress of the tap sequences are shared
 * through s_overlay.
 */
#include "engine/debug/overlay/debug_overlay.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/debug/overlay/debug_timing.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/display.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"
#include "engine/input/state/input_state.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"
#include "engine/text/fonts/builtin_fonts.h"
#include "engine/text/fonts/font.h"

namespace {

// Render states kept and switched off while the overlay draws.
constexpr int32_t kStateZTest = 1;
constexpr int32_t kStateCull = 8;
constexpr int32_t kStateFog = 13;
constexpr int32_t kState21 = 21;
// Unlike the states above, blending is switched on for the overlay, and LeaveOverlayState sets it
// to 1 again instead of to a kept value.
constexpr int32_t kStateBlend = 12;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kPanelColour = 0xC0000000;
// Depths are added to the view's offset of 16000 and so fall well inside the projection's range of
// 1 to 32000. The depth test is off while the overlay draws, so the order of drawing decides what
// covers what.
constexpr float kDepthPanel = 0.0f;
constexpr float kDepthBars = 0.5f;
constexpr float kDepthTicks = 0.4f;
constexpr float kDepthText = 0.7f;
// Includes the terminating zero; vsnprintf cuts longer text to fit.
constexpr size_t kTextRoom = 2048;
// Characters outside this range draw nothing but still move the pen if the font has an entry for
// them, as a space does.
constexpr int32_t kFirstGlyph = 33, kLastGlyph = 136;
constexpr float kTabWidth = 64.0f;

// The hidden tap sequences: cells of a 10 x 10 grid over the application
// surface with a tolerance in cells. The panel opens with the four corners
// taken clockwise from the top left and three more round; the menu with the
// top corners taken twice each, twice.
struct TapCell {
    // Column and row run from 0 to 9. With a tolerance of 1 the cell {9, 0} accepts columns 8 and
    // 9 and rows 0 and 1.
    int32_t column, row, tolerance;
};
constexpr TapCell kPanelSequence[] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1},
                                      {0, 0, 1}, {9, 0, 1}, {9, 9, 1}};
constexpr TapCell kMenuSequence[] = {{0, 0, 1}, {0, 0, 1}, {9, 0, 1}, {9, 0, 1},
                                     {0, 0, 1}, {0, 0, 1}, {9, 0, 1}, {9, 0, 1}};

// A font_texture of -1 means that none has been made. The font page describes the glyphs and stays
// zeroed until FontTexture fills it, while depth is what the text and rectangle functions give
// their vertices.
struct OverlayState {
    int32_t font_texture = -1;
    LegacyFontPage font{};
    float previous_rate = 0.0f;
    int32_t tap_step = 0; // shared by both sequences
    float depth = kDepthText;
};
OverlayState s_overlay;

uint32_t& Flags() {
    return g_CommandLine.diagnostics_flags;
}

// Plain shapes use the white texture so that they can share the textured vertex format: the vertex
// colour alone decides what is seen.
D3DTexture* WhiteTexture() {
    return GR_Texture_GetNative(GR_GetWhiteTexture());
}

// Makes the texture on first use, and again when its id is no longer in the texture table. It also
// fills s_overlay.font, so it must run before any text is measured, even if the texture itself is
// not needed.
D3DTexture* FontTexture() {
    OverlayState& o = s_overlay;
    if (o.font_texture < 0 || !GR_Texture_Exists(o.font_texture)) {
        o.font = BuiltinFonts_LegacyPage();
        o.font_texture = Font_TextureFromPng(o.font.png, o.font.png_size);
    }
    return o.font_texture >= 0 ? GR_Texture_GetNative(o.font_texture) : nullptr;
}

// The glyph entry {x, y, advance, height} of a character, or null.
const uint8_t* Glyph(uint8_t c) {
    const LegacyFontPage& f = s_overlay.font;
    // The table starts at the font's first character, so codes below it give a negative index and
    // are refused.
    const int32_t i = int32_t(c) - f.first;
    return f.table != nullptr && i >= 0 && i < f.count ? f.table[i] : nullptr;
}

// Measuring and drawing share one loop so that their widths agree. Measuring does not load the
// font: the caller calls FontTexture first, or every glyph is missing and the width is 0.
float MeasureOrDraw(float x, float y, uint32_t colour, const char* text, bool draw) {
    D3DTexture* texture = draw ? FontTexture() : nullptr;
    if (draw && texture == nullptr) return 0.0f;
    const LegacyFontPage& f = s_overlay.font;
    const float page_w = float(f.width), page_h = float(f.height);
    const size_t length = std::strlen(text);
    VertexTextured* v = nullptr;
    int32_t reserved = 0, used = 0;
    if (draw && length > 0) {
        // Room is reserved for the worst case of two triangles per byte; what tabs, spaces and
        // missing glyphs leave over is given back at the end.
        reserved = int32_t(length) * 6;
        v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, texture, reserved);
    }
    // Dropping the fraction starts the glyphs on a whole coordinate. The returned width is counted
    // from this start, not from x.
    const float start = std::trunc(x);
    float pen = start;
    for (size_t i = 0; i < length; ++i) {
        // The cast keeps bytes above 127 from becoming negative where char is signed.
        const uint8_t c = uint8_t(text[i]);
        if (c == '\t') {
            // Moves to the next multiple of 64, counted from the surface's left edge and not from
            // the start of the text. A pen at 70 goes to 128, and one already at 64 also goes to
            // 128, so a tab always advances.
            pen = (std::floor(pen / kTabWidth) + 1.0f) * kTabWidth;
            continue;
        }
        const uint8_t* g = Glyph(c);
        if (g == nullptr) continue;
        const float advance = float(g[2]);
        if (c >= kFirstGlyph && c <= kLastGlyph && v != nullptr) {
            const float height = float(g[3]);
            const float u0 = float(g[0]) / page_w, v0 = float(g[1]) / page_h;
            const float u1 = (float(g[0]) + advance) / page_w, v1 = (float(g[1]) + height) / page_h;
            const float x0 = pen, y0 = y, x1 = pen + advance, y1 = y + height;
            const float z = s_overlay.depth;
            VertexTextured* q = v + used;
            // Two triangles: top left, top right, bottom right, then bottom right, bottom left,
            // top left.
            q[0] = {u0, v0, colour, x0, y0, z};
            q[1] = {u1, v0, colour, x1, y0, z};
            q[2] = {u1, v1, colour, x1, y1, z};
            q[3] = {u1, v1, colour, x1, y1, z};
            q[4] = {u0, v1, colour, x0, y1, z};
            q[5] = {u0, v0, colour, x0, y0, z};
            used += 6;
        }
        pen += advance;
    }
    // For "a b" 18 vertices are reserved and 12 written, so 6 go back. Otherwise unwritten
    // vertices would stay in the batch.
    if (reserved > used) GR_Batch_ReturnVertices(reserved - used);
    return pen - start;
}

void FormatV(char (&text)[kTextRoom], const char* format, va_list args) {
    std::vsnprintf(text, sizeof text, format, args);
}

void DrawLine(float x1, float y1, float x2, float y2, uint32_t colour, float z) {
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimLineList, WhiteTexture(), 2);
    v[0] = {0, 0, colour, x1, y1, z};
    v[1] = {0, 0, colour, x2, y2, z};
}

// Maps microseconds since the start of the frame to the surface width. On a surface 1280 wide, a
// marker starting after 16667 microseconds begins at about 320, which is the first inner tick.
// Each quarter therefore stands for a sixtieth of a second.
void DrawBars(float surface_width) {
    const uint64_t frame_start = DebugTiming_FrameStart();
    s_overlay.depth = kDepthBars;
    for (int32_t i = 0; i < DebugTiming_MarkerCount(); ++i) {
        const DebugTimingMarker& m = DebugTiming_Marker(i);
        // DebugTiming_Begin stores 0 as the end, which lies before the start until the marker is
        // closed.
        if (m.end < m.start) continue; // still open
        const float x1 = float(double(m.start - frame_start)) / kOverlayFullScale * surface_width;
        const float x2 = float(double(m.end - frame_start)) / kOverlayFullScale * surface_width;
        DebugOverlay_DrawRect(x1, 10.0f, x2 - x1, 10.0f, m.colour);
    }
    // Whole-number division: a width of 1366 gives ticks 341 apart, the last one at 1364.
    const int32_t quarter = int32_t(surface_width) / 4;
    for (int32_t i = 0; i <= 4; ++i)
        DrawLine(float(i * quarter), 8.0f, float(i * quarter), 20.0f, kWhite, kDepthTicks);
    // Text drawn later takes its depth from here, so the usual value is put back.
    s_overlay.depth = kDepthText;
}

void DrawVersionPanel(float surface_width) {
    s_overlay.depth = kDepthPanel;
    DebugOverlay_DrawRect(0.0f, 0.0f, surface_width, 100.0f, kPanelColour);
    s_overlay.depth = kDepthText;
    // The lines are passed as arguments to "%s", so a percent sign in the game's name is printed
    // as it is.
    DebugOverlay_DrawTextCentred(40.0f, surface_width, kWhite, "%s", DebugOverlay_RunnerLine().c_str());
    const std::string game = DebugOverlay_GameLine();
    if (!game.empty()) DebugOverlay_DrawTextCentred(54.0f, surface_width, kWhite, "%s", game.c_str());
    // The positions of this text and of the two menu lines are repeated as tap areas in
    // DebugOverlay_Tap; move them together.
    DebugOverlay_DrawText(surface_width - 80.0f, 80.0f, kWhite, "CLOSE");
    const uint32_t flags = Flags();
    if ((flags & kOverlayPanelMenu) != 0) {
        DebugOverlay_DrawText(10.0f, 10.0f, kWhite, "FPS : %s",
                              (flags & kOverlayTimingBar) != 0 ? "ON" : "OFF");
        DebugOverlay_DrawText(10.0f, 30.0f, kWhite, "AUDIO : %s",
                              (flags & kOverlayAudio) != 0 ? "ON" : "OFF");
    }
}

// Falls back to the screen size while the application surface has no width.
float SurfaceWidth() {
    return g_ApplicationSurface.width > 0 ? float(g_ApplicationSurface.width)
                                          : float(Display_GetScreenWidth());
}
float SurfaceHeight() {
    return g_ApplicationSurface.height > 0 ? float(g_ApplicationSurface.height)
                                           : float(Display_GetScreenHeight());
}

// True when the tap completes the sequence.
template <size_t N> bool AdvanceSequence(const TapCell (&cells)[N], float x, float y, float w, float h) {
    // Scales the point to the 10 x 10 grid: x 640 on a width of 1280 gives column 5.
    const int32_t column = int32_t(x / w * 10.0f), row = int32_t(y / h * 10.0f);
    // The sign of x and y is tested separately because the conversion rounds towards zero: a point
    // just left of the surface would otherwise count as column 0. A tap outside the grid leaves
    // the progress as it was.
    if (x < 0 || y < 0 || column < 0 || column > 9 || row < 0 || row > 9) return false;
    int32_t& step = s_overlay.tap_step;
    // The step is shared by sequences of 7 and 8 cells, so one left at 7 by the longer would index
    // past the end of the shorter.
    if (step >= int32_t(N)) step = 0;
    const TapCell& expected = cells[step];
    if (std::abs(column - expected.column) > expected.tolerance ||
        std::abs(row - expected.row) > expected.tolerance) {
        // A wrong tap starts the sequence over and is not itself counted as a first step.
        step = 0;
        return false;
    }
    if (++step < int32_t(N)) return false;
    step = 0;
    return true;
}

// Converts the mouse position from window to room coordinates, or to those of the first view's
// port when views are enabled and that view is visible. In a window 1920 wide showing a room 640
// wide, x 960 becomes 320. An empty window is refused first because its size is the divisor.
void WatchTaps() {
    if (!IO_MouseCheckButtonReleased(1, 0)) return;
    const float window_w = float(Display_GetScreenWidth()), window_h = float(Display_GetScreenHeight());
    if (window_w <= 0 || window_h <= 0) return;
    float room_w = window_w, room_h = window_h;
    if (g_RunRoom != nullptr) {
        room_w = float(g_RunRoom->width);
        room_h = float(g_RunRoom->height);
        if (g_RunRoom->views_enabled != 0 && g_RunRoom->views[0].visible != 0) {
            room_w = float(g_RunRoom->views[0].wport);
            room_h = float(g_RunRoom->views[0].hport);
        }
    }
    const float x = float(IO_GetMouseWindowX(0)) * room_w / window_w;
    const float y = float(IO_GetMouseWindowY(0)) * room_h / window_h;
    DebugOverlay_Tap(x, y, SurfaceWidth(), SurfaceHeight());
}

// The four states are kept in the order of the names array in EnterOverlayState, and
// LeaveOverlayState reads them back by index, so a change of order must be made in both.
struct KeptDrawingState {
    uint32_t states[4];
    Matrix4 view, projection;
};

// Pushes the GPU state, which LeaveOverlayState pops, so each call needs its counterpart.
KeptDrawingState EnterOverlayState() {
    KeptDrawingState kept;
    GPUState_Push();
    const int32_t names[4] = {kStateZTest, kStateCull, kStateFog, kState21};
    for (int32_t i = 0; i < 4; ++i)
        kept.states[i] = GPUState_GetRenderState(names[i]);
    GR_GetMatrix(kMatrixView, &kept.view);
    GR_GetMatrix(kMatrixProjection, &kept.projection);
    const int32_t w = Display_GetScreenWidth(), h = Display_GetScreenHeight();
    Matrix4 projection, view;
    // The negative height makes y grow downwards. Together with the shift by half the screen size
    // below, this puts the origin in the top left corner: at 1280 x 720, point (0, 0) moves to
    // about (-640, -360).
    Matrix_BuildOrtho(&projection, float(w), -float(h), 1.0f, 32000.0f);
    Matrix_Identity(&view);
    view.m[12] = -float(w / 2) - 1.0f / float(w);
    view.m[13] = -float(h / 2) + 1.0f / float(h);
    view.m[14] = 16000.0f;
    GR_SetMatrix(kMatrixProjection, projection);
    GR_SetMatrix(kMatrixView, view);
    for (int32_t name : names)
        GPUState_SetRenderState(name, 0);
    GPUState_SetRenderState(kStateBlend, 1);
    return kept;
}

void LeaveOverlayState(const KeptDrawingState& kept) {
    // The overlay's vertices have to go out before anything is restored, or they would be drawn
    // with the game's matrices and render states.
    GR_Batch_Flush();
    D3DTexture_SetStage(0, nullptr);
    GPUState_SetRenderState(kStateCull, kept.states[1]);
    GPUState_SetRenderState(kStateZTest, kept.states[0]);
    GPUState_SetRenderState(kState21, kept.states[3]);
    GPUState_SetRenderState(kStateFog, kept.states[2]);
    GPUState_SetRenderState(kStateBlend, 1);
    GR_SetMatrix(kMatrixView, kept.view);
    GR_SetMatrix(kMatrixProjection, kept.projection);
    GPUState_Pop();
}

} // namespace

void DebugOverlay_Release() {
    // Only the id is dropped and nothing is freed here; the next FontTexture call makes a new
    // texture.
    s_overlay.font_texture = -1;
}

void DebugOverlay_Show(bool on) {
    if (on)
        Flags() |= kOverlayTimingBar;
    else
        Flags() &= ~kOverlayTimingBar;
}

float DebugOverlay_ShownRate() {
    return s_overlay.previous_rate;
}

std::string DebugOverlay_RunnerLine() {
    char line[64];
    std::snprintf(line, sizeof line, "Quenby Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908",
                  g_ObjectLoaderMarker ? '*' : ' ');
    return line;
}

std::string DebugOverlay_GameLine() {
    const GeneralHeader& h = g_GeneralHeader;
    if (h.offset == 0) return std::string();
    return "Game : " + h.game_name + " v" + std::to_string(h.major_version) + "." +
           std::to_string(h.minor_version);
}

// The timing is closed first so that the total marker has its end, and the frame's markers are
// given up only after the bars have been drawn from them.
void DebugOverlay_Draw() {
    DebugTiming_CloseFrame();
    const DebugTimingMarker& total = DebugTiming_Marker(0);
    const uint64_t busy = total.end >= total.start ? total.end - total.start : 0;
    // The rate comes from the time spent between the start and end of the total marker: 4000
    // microseconds give 250. It is 0 when that marker has no usable end.
    const float rate = busy > 0 ? 1000000.0f / float(busy) : 0.0f;
    WatchTaps();

    // Read after WatchTaps, so a tap that opens or closes a view takes effect in this same frame.
    const uint32_t flags = Flags();
    const uint32_t views = kOverlayTimingBar | kOverlayVersionPanel | kOverlayAudio | kOverlayAudioSyncGroup;
    // Without the font no view is drawn at all, and the drawing state is left untouched.
    if ((flags & views) != 0 && FontTexture() != nullptr) {
        const KeptDrawingState kept = EnterOverlayState();
        const float surface_width = SurfaceWidth();
        if ((flags & kOverlayTimingBar) != 0) {
            DrawBars(surface_width);
            DebugOverlay_DrawTextOutlined(
                0.0f, 0.0f, kBlack, kWhite, "%dfps\t\t(%d)(%d)", int32_t(s_overlay.previous_rate),
                int32_t(DebugTiming_TextureChanges()), int32_t(DebugTiming_BatchFlushes()));
        }
        if ((flags & kOverlayVersionPanel) != 0) DrawVersionPanel(surface_width);
        if ((flags & kOverlayAudio) != 0) RunnerHook_Call(g_AudioHooks.draw_source_debug);
        if ((flags & kOverlayAudioSyncGroup) != 0) RunnerHook_Call(g_AudioHooks.draw_sync_group_debug);
        LeaveOverlayState(kept);
    }
    // Stored after drawing, which is why the text shows the rate of the frame before.
    s_overlay.previous_rate = rate;
    DebugTiming_EndFrameBegun();
}

float DebugOverlay_DrawText(float x, float y, uint32_t colour, const char* format, ...) {
    char text[kTextRoom];
    va_list args;
    va_start(args, format);
    FormatV(text, format, args);
    va_end(args);
    return MeasureOrDraw(x, y, colour, text, true);
}

float DebugOverlay_DrawTextCentred(float y, float width, uint32_t colour, const char* format, ...) {
    char text[kTextRoom];
    va_list args;
    va_start(args, format);
    FormatV(text, format, args);
    va_end(args);
    // Called for its side effect: the measuring below needs the font page to be loaded.
    FontTexture();
    const float measured = MeasureOrDraw(0.0f, y, colour, text, false);
    // A text 100 wide in a width of 1280 gets x 590.5, which MeasureOrDraw cuts to 590.
    return MeasureOrDraw((width + 1.0f - measured) / 2.0f, y, colour, text, true);
}

float DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format,
                                    ...) {
    char text[kTextRoom];
    va_list args;
    va_start(args, format);
    FormatV(text, format, args);
    va_end(args);
    // Four copies, each shifted by one unit diagonally, form the outline. The text itself comes
    // last so that it covers them, and the 2 added to the result accounts for the outline on both
    // sides.
    MeasureOrDraw(x - 1.0f, y - 1.0f, outline, text, true);
    MeasureOrDraw(x + 1.0f, y - 1.0f, outline, text, true);
    MeasureOrDraw(x - 1.0f, y + 1.0f, outline, text, true);
    MeasureOrDraw(x + 1.0f, y + 1.0f, outline, text, true);
    return MeasureOrDraw(x, y, colour, text, true) + 2.0f;
}

// The corners go in strip order, top left, top right, bottom left, bottom right, at the depth
// currently set in s_overlay.
void DebugOverlay_DrawRect(float x, float y, float w, float h, uint32_t colour) {
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleStrip, WhiteTexture(), 4);
    const float z = s_overlay.depth;
    v[0] = {0, 0, colour, x, y, z};
    v[1] = {0, 0, colour, x + w, y, z};
    v[2] = {0, 0, colour, x, y + h, z};
    v[3] = {0, 0, colour, x + w, y + h, z};
}

float DebugOverlay_TextWidth(const char* text) {
    FontTexture();
    return MeasureOrDraw(0.0f, 0.0f, 0, text, false);
}

void DebugOverlay_Tap(float x, float y, float surface_width, float surface_height) {
    uint32_t& flags = Flags();
    if ((flags & kOverlayVersionPanel) != 0) {
        // On a surface 1280 wide this is x between 1200 and 1264 and y from 81 up to 96, over the
        // "CLOSE" text.
        if (surface_width - 80.0f < x && x < surface_width - 16.0f && 81.0f <= y && y < 96.0f)
            flags &= ~(kOverlayVersionPanel | kOverlayPanelMenu);
        if ((flags & kOverlayPanelMenu) == 0) {
            if (AdvanceSequence(kMenuSequence, x, y, surface_width, surface_height))
                flags |= kOverlayPanelMenu;
        } else {
            // A tap at (40, 15) flips the timing bar and one at (40, 35) the audio view. The two
            // areas do not overlap, so one tap changes at most one switch.
            if (11.0f <= x && x < 74.0f && 11.0f <= y && y < 26.0f) flags ^= kOverlayTimingBar;
            if (10.0f < x && x < 74.0f && 30.0f < y && y < 46.0f) flags ^= kOverlayAudio;
        }
    } else if (AdvanceSequence(kPanelSequence, x, y, surface_width, surface_height)) {
        flags |= kOverlayVersionPanel;
    }
}
