// Moving pixels between native textures and memory, and between textures.
// Images are RGBA8, rows from the top, packed; an empty vector means no
// image. Every routine submits the vertex batch first, so pending drawing
// reaches the texture before it is read. Rectangles are clipped to the
// texture: the parts of a read that lie outside are transparent black.
#pragma once

#include <cstdint>
#include <vector>

struct D3DTexture;

// Empty when nothing of the rectangle lies on the texture, and for a
// rectangle wider or taller than kTextureDimensionLimit (reported).
std::vector<uint8_t> GR_D3D_ReadPixels(D3DTexture* texture, int32_t x, int32_t y, int32_t width,
                                       int32_t height);
// A rectangle of the screen (the screen render texture, or the back buffer
// when frames draw into it).
std::vector<uint8_t> GR_Screen_ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height);
// Writes an image of width x height into the texture at (x, y), clipped;
// only the covered pixels change.
void GR_D3D_WritePixels(const uint8_t* image, D3DTexture* texture, int32_t x, int32_t y, int32_t width,
                        int32_t height);
// Draws the source's rectangle 1:1 at (x, y) of the current target, with the
// destination's size as the view. The caller makes the destination the
// target and saves the GPU state around the call.
void GR_Surface_Copy(D3DTexture* destination, float x, float y, D3DTexture* source, float source_x,
                     float source_y, float width, float height);
