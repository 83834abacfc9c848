// The textured-quad routines behind every sprite frame, background, surface,
// font page and particle: a texture (an engine texture id, or a texture-page
// entry whose crop and offsets place its trimmed image in its untrimmed
// frame) plus position, origin, scale, rotation, colour and alpha become
// textured vertices in the vertex batch. Angles are radians; z is the
// drawing depth. Corners rotate about the pivot (px, py) as (px + cos a dx +
// sin a dy, py - sin a dx + cos a dy). Each returns true when something was
// queued (or, where stated, nothing had to be), false when the texture is not
// valid (id not in use, null entry, or an entry whose texture is not in use).
// Six vertices form two triangles in the order top-left, top-right,
// bottom-right, bottom-right, bottom-left, top-left unless said otherwise.
#pragma once

#include <cstdint>

#include "engine/gfx/textures/texture_table.h"

bool GR_Texture_Draw(int32_t id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawTPE(TPageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha);
// The part is given in untrimmed-frame pixels and clipped to the image.
bool GR_Texture_DrawPartTPE(TPageEntry* entry, float left, float top, float width, float height, float x,
                            float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
bool GR_Texture_DrawGeneralTPE(TPageEntry* entry, float left, float top, float width, float height, float x,
                               float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                               uint32_t c3, uint32_t c4, float alpha);
// The shape of the entry's image, unrotated, at each of `count` positions
// (each as GR_Texture_DrawTPE places it): every texel of alpha 255 in
// `colour` at full alpha, the others leave the target as it is. That is the
// picture that drawing the image's silhouette (white where it is opaque,
// transparent elsewhere) at each position into a cleared surface, and then
// that surface in `colour`, gives in the normal blend mode, and it is drawn
// only where the pixels are provably the same: whole scales, positions and
// origin that land on whole pixels of the target at a whole number of pixels
// a unit, an image whose texels are all of alpha 0 or 255 and sampled one
// to one, full alpha, point sampling without a mip chain, and the plain
// render state (the normal blend, all channels written, no alpha test, fog,
// depth or stencil test, culling, wireframe, script shader, corner ids or
// multisampling). Otherwise nothing is drawn and the answer is false.
bool GR_Texture_DrawTPEShapes(TPageEntry* entry, float xorigin, float yorigin, const float (*positions)[2],
                              int32_t count, float xscale, float yscale, uint32_t colour, float alpha);
// The entry's image on four corners (top-left, top-right, bottom-right,
// bottom-left).
bool GR_Texture_DrawTPEPos(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                           float x4, float y4, uint32_t colour, float alpha);
// Unscaled, white at the draw alpha.
bool GR_Texture_DrawSimple(int32_t id, float x, float y);
bool GR_Texture_DrawSimpleTPE(TPageEntry* entry, float x, float y);
// Repeated over the view rectangle, one fan per tile.
bool GR_Texture_DrawTiled(int32_t id, float xorigin, float yorigin, float x, float y, float xscale,
                          float yscale, bool htiled, bool vtiled, float view_x, float view_y, float view_w,
                          float view_h, uint32_t colour, float alpha);
// Repeated with its frame as period over the current visible rectangle.
bool GR_Texture_DrawTiledTPE(TPageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                             float yscale, bool htiled, bool vtiled, float view_x, float view_y, float view_w,
                             float view_h, uint32_t colour, float alpha);
// A native texture's UV rectangle (A top-left, B bottom-right) on four
// corners.
void GR_Texture_DrawQuad(D3DTexture* native, float x1, float y1, float x2, float y2, float x3, float y3,
                         float x4, float y4, float ua, float va, float ub, float vb, uint32_t c1, uint32_t c2,
                         uint32_t c3, uint32_t c4);
