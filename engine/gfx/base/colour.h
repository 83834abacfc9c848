// The engine's colour word: red in the low byte, then green, blue, and alpha
// in the top byte. These operations are shared by every drawing routine.
#pragma once

#include <cstdint>

// r + g x 256 + b x 65536, alpha 0.
uint32_t GR_MakeColour(int32_t r, int32_t g, int32_t b);
// (colour & 0xFFFFFF) | alpha << 24.
uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha_byte);
// f clamped to 0..1, times 255, truncated.
uint32_t Colour_FloatToByte(float f);
// alpha x 255 truncated and clamped to 0..255 into the top byte.
uint32_t GR_ColourWithAlpha(uint32_t colour, float alpha);
// As GR_ColourWithAlpha with the alpha byte rounded to nearest.
uint32_t GR_ColourWithAlphaRounded(uint32_t colour, float alpha);
// Red, green and blue of the two colours mixed by `amount` (not clamped),
// each rounded to nearest (halves to even) in single precision and kept to
// its low 8 bits; alpha 0.
uint32_t GR_MergeColour(uint32_t colour1, uint32_t colour2, float amount);
