// The text state, the four text routines and measuring.
#include "engine/text/layout/text_draw.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/text/fonts/builtin_fonts.h"
#include "engine/text/fonts/font.h"
#include "engine/text/layout/text_lines.h"

namespace {

// Shared by drawing and measuring. The font index can outlive the font it names, so
// GR_Text_FontInUse checks it at each use. The default font is owned here and made when first
// needed.
struct TextState {
    int32_t font = -1;
    int32_t halign = 0;
    int32_t valign = 0;
    std::unique_ptr<CFontZR> default_font;
};
TextState s_text;

int32_t Align(int32_t a) {
    return a == 1 || a == 2 ? a : 0;
}

// The destructor ends the timing bar however the routine is left. m_on records that the bar was
// begun, so an end is not sent without a begin.
struct ProfilerScope {
    explicit ProfilerScope(bool on) : m_on(on && g_DebugHooks.timing_bar_begin != nullptr) {
        if (m_on) g_DebugHooks.timing_bar_begin(0xFFFF00, "Text");
    }
    ~ProfilerScope() {
        if (m_on && g_DebugHooks.timing_bar_end != nullptr) g_DebugHooks.timing_bar_end();
    }
    bool m_on;
};

// Offset of a line of width w for the horizontal alignment.
int32_t HOffset(int32_t w) {
    if (s_text.halign == 1) return -(w / 2);
    if (s_text.halign == 2) return -w;
    return 0;
}

// Keeps fractions, unlike HOffset: width 15 at scale 1 gives -7.5. The width already holds the
// font's own scale, so only the caller's scale belongs here.
float HOffsetScaled(int32_t w, float xscale) {
    if (s_text.halign == 1) return -(float(w) * xscale * 0.5f);
    if (s_text.halign == 2) return -(float(w) * xscale);
    return 0.0f;
}

// Plain and gradient routines: the first line's y after vertical alignment.
float AlignedTop(float y, int32_t lines, int32_t separation) {
    // The product is halved, not the separation: 3 lines at 15 make 45, and the block moves up by
    // 22.
    if (s_text.valign == 1) return y - float((lines * separation) / 2);
    if (s_text.valign == 2) return y - float(lines * separation);
    return y;
}

struct Layout {
    CFontZR* font = nullptr;
    TStringList lines;
    int32_t separation = 0;
};

// Picks the font first, because wrapping measures with it. False means there is no font, and the
// callers then draw nothing or measure 0. A separation of 0 is kept and puts the lines on top of
// each other.
bool Prepare(Layout* l, const char* text, int32_t separation, int32_t width) {
    l->font = GR_Text_FontInUse();
    if (l->font == nullptr) return false;
    GR_Text_SplitLines(text, width, l->font, &l->lines);
    l->separation = separation < 0 ? l->font->GetLineHeight() : separation;
    return true;
}

template <typename DrawLine>
void DrawFlat(float x, float y, const char* text, int32_t separation, int32_t width, DrawLine draw) {
    Layout l;
    if (!Prepare(&l, text, separation, width)) return;
    const int32_t count = l.lines.Count();
    y = AlignedTop(y, count, l.separation);
    // y moves on in the loop header, so an empty line skipped by `continue` still takes up its
    // height.
    for (int32_t i = 0; i < count; ++i, y += float(l.separation)) {
        const uint32_t* line = l.lines.Line(i);
        if (line == nullptr || *line == 0) continue;
        // Each line is aligned by its own width, not by that of the widest line.
        draw(l.font, x + float(HOffset(l.font->TextWidth(line))), y, line);
    }
}

template <typename DrawLine>
void DrawRotated(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                 float yscale, float angle, DrawLine draw) {
    Layout l;
    if (!Prepare(&l, text, separation, width)) return;
    const int32_t count = l.lines.Count();
    const float a = angle * 3.14159265f / 180.0f;
    const float s = std::sin(a), c = std::cos(a);
    // The step from one line to the next, at right angles to the text. With separation 20 and
    // yscale 1 it is (0, 20) at 0 degrees and (20, 0) at 90.
    const float dx = s * yscale * float(l.separation), dy = c * yscale * float(l.separation);
    // Vertical alignment goes back along that same step, so the block turns about (x, y): three
    // centred lines start 1.5 steps back.
    if (s_text.valign == 1)
        x -= float(count) * dx * 0.5f, y -= float(count) * dy * 0.5f;
    else if (s_text.valign == 2)
        x -= float(count) * dx, y -= float(count) * dy;
    // The font's own scale is joined in here, once for the whole block, and the line drawers rely
    // on that.
    const float sx = xscale * l.font->x_scale, sy = yscale * l.font->y_scale;
    for (int32_t i = 0; i < count; ++i, x += dx, y += dy) {
        const uint32_t* line = l.lines.Line(i);
        if (line == nullptr || *line == 0) continue;
        const float h = HOffsetScaled(l.font->TextWidth(line), xscale);
        // The alignment offset is laid along the turned baseline, hence the cosine and sine.
        draw(l.font, x + h * c, y - h * s, line, sx, sy);
    }
}

} // namespace

void GR_Text_SetFont(int32_t font) {
    if (Font_Exists(font)) {
        s_text.font = font;
        return;
    }
    // The default font is made already at this point, so the first draw after it need not wait for
    // it.
    if (s_text.default_font == nullptr) s_text.default_font.reset(GR_Text_CreateDefaultFont());
    s_text.font = -1;
}

int32_t GR_Text_GetFont() {
    return s_text.font;
}

void GR_Text_SetHAlign(int32_t align) {
    s_text.halign = Align(align);
}

void GR_Text_SetVAlign(int32_t align) {
    s_text.valign = Align(align);
}

int32_t GR_Text_GetHAlign() {
    return s_text.halign;
}

int32_t GR_Text_GetVAlign() {
    return s_text.valign;
}

void GR_Text_ResetState() {
    s_text.font = -1;
    s_text.halign = 0;
    s_text.valign = 0;
    GR_Draw_SetColour(0);
    GR_Draw_SetAlpha(1.0f);
}

void GR_Text_Shutdown() {
    // The pointer is null after this, so a later GR_Text_FontInUse would make a new default font.
    s_text.default_font.reset();
    GR_Text_ResetState();
}

CFontZR* GR_Text_CreateDefaultFont() {
    // The mode is read when the font is made; changing it later does not replace a default font
    // that already exists.
    return g_Version2Mode ? BuiltinFonts_CreateDefault() : BuiltinFonts_CreateLegacy();
}

CFontZR* GR_Text_FontInUse() {
    // The stored index is left as it is when its font is missing, so a font that later exists at
    // that index is used again. The default font stays owned by the text state: callers must not
    // delete it or keep it past GR_Text_Shutdown.
    if (CFontZR* font = Font_Exists(s_text.font) ? Font_Data(s_text.font) : nullptr; font != nullptr)
        return font;
    if (s_text.default_font == nullptr) s_text.default_font.reset(GR_Text_CreateDefaultFont());
    return s_text.default_font.get();
}

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
    ProfilerScope scope(true);
    // Colour and alpha are read once, so every line of the text gets the same values.
    const uint32_t colour = GR_Draw_GetColour();
    const float alpha = GR_Draw_GetAlpha();
    DrawFlat(x, y, text, separation, width, [&](CFontZR* f, float lx, float ly, const uint32_t* line) {
        Font_DrawLine(f, lx, ly, line, colour, alpha);
    });
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    // The gradient starts afresh on each line and spans that line's own width.
    DrawFlat(x, y, text, separation, width, [&](CFontZR* f, float lx, float ly, const uint32_t* line) {
        Font_DrawLineColour(f, lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width,
                             float xscale, float yscale, float angle) {
    ProfilerScope scope(true);
    const uint32_t colour = GR_Draw_GetColour();
    const float alpha = GR_Draw_GetAlpha();
    DrawRotated(x, y, text, separation, width, xscale, yscale, angle,
                [&](CFontZR* f, float lx, float ly, const uint32_t* line, float sx, float sy) {
                    Font_DrawLineTransformed(f, lx, ly, line, sx, sy, angle, colour, alpha);
                });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                   uint32_t c3, uint32_t c4, float alpha) {
    DrawRotated(x, y, text, separation, width, xscale, yscale, angle,
                [&](CFontZR* f, float lx, float ly, const uint32_t* line, float sx, float sy) {
                    Font_DrawLineTransformedColour(f, lx, ly, line, sx, sy, angle, c1, c2, c3, c4, alpha);
                });
}

int32_t GR_Text_Width(const char* text, int32_t separation, int32_t width) {
    Layout l;
    if (!Prepare(&l, text, separation, width)) return 0;
    int32_t widest = 0;
    for (int32_t i = 0; i < l.lines.Count(); ++i)
        widest = std::max(widest, l.font->TextWidth(l.lines.Line(i)));
    return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width) {
    Layout l;
    if (!Prepare(&l, text, separation, width)) return 0;
    const int32_t count = l.lines.Count();
    if (count == 0) return 0;
    // The last line counts with its full height instead of the separation: 3 lines with separation
    // 20 and line height 16 give 56, and for a single line the separation plays no part.
    return (count - 1) * l.separation + l.font->GetLineHeight();
}
