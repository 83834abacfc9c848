// Text state and drawing: the current font and alignments, measuring, and
// the four text routines (plain, four-colour gradient, transformed,
// transformed with gradient). A font index that does not exist draws and
// measures with the default font, made once on first need. A separation
// below 0 means the font's line height; a width below 0 means no wrapping.
// Colours are words with red in the low byte; alphas run from 0 to 1.
#pragma once

#include <cstdint>

struct CFontZR;

void GR_Text_SetFont(int32_t font);
int32_t GR_Text_GetFont();
// 0 left / top, 1 centre / middle, 2 right / bottom; anything else 0.
void GR_Text_SetHAlign(int32_t align);
void GR_Text_SetVAlign(int32_t align);
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();
// Game restart: font -1, alignments 0, draw colour black at full alpha.
void GR_Text_ResetState();
// Shut-down: the default font is deleted, then the state reset.
void GR_Text_Shutdown();

// The font text is drawn and measured with now: the current font, or the
// default font (made when still missing).
CFontZR* GR_Text_FontInUse();
// The default font: the built-in one for version-2 data, else the legacy one.
CFontZR* GR_Text_CreateDefaultFont();

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width,
                             float xscale, float yscale, float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                   uint32_t c3, uint32_t c4, float alpha);

// The widest line; the separation is not used.
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t width);
// (lines - 1) x separation + line height; 0 without lines.
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width);

// Line drawers: one line of 32-bit codes, zero-terminated, pen at (x, y).
void Font_DrawLine(CFontZR* font, float x, float y, const uint32_t* line, uint32_t colour, float alpha);
void Font_DrawLineColour(CFontZR* font, float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2,
                         uint32_t c3, uint32_t c4, float alpha);
void Font_DrawLineTransformed(CFontZR* font, float x, float y, const uint32_t* line, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha);
void Font_DrawLineTransformedColour(CFontZR* font, float x, float y, const uint32_t* line, float xscale,
                                    float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                    uint32_t c4, float alpha);
