// Animated GIFs recorded from surfaces. A GIF is open from Gif_Open to
// Gif_Save or Gif_SaveBuffer; giflib encodes it into a grow buffer of the
// buffer table. Every frame covers the whole screen of the GIF, loops for
// ever and carries its own palette: the fixed 3-3-2 palette, or one learnt
// from the frame by the NeuQuant network. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// The 3-3-2 palette index of a colour word (red in the low byte).
int32_t Gif_Index332(uint32_t colour);

// A new GIF's id, or -1 when the encoder cannot start or the size is not
// one the image decoders accept (a non-fatal report).
int32_t Gif_Open(int32_t width, int32_t height, bool has_background, uint32_t background);
// Appends the surface's pixels from (x, y) as a frame shown for `delay`
// hundredths of a second (clamped to 0..65535). Quantisation 0 keeps the 3-3-2 palette; 1, 2 and 3
// learn a palette from every 30th, 10th and every pixel (any other value:
// every 10th). -1 for an unknown GIF or surface, else 0 (also when the
// pixels cannot be read and no frame is added).
int32_t Gif_AddSurface(int32_t gif, int32_t surface, int32_t delay, int32_t x, int32_t y,
                       int32_t quantisation);
// Encodes the GIF, writes it to a file in the save area and frees its
// buffer; 0, or -1 for an unknown GIF or a failed encoding.
int32_t Gif_Save(int32_t gif, const std::string& file);
// Encodes the GIF and hands its buffer over: the buffer's id, or -1.
int32_t Gif_SaveBuffer(int32_t gif);
// Drops every open GIF with its buffer, writing nothing (at game end,
// before the buffer table is emptied).
void Gif_CloseAll();
