// Surfaces: off-screen render-target textures addressed by small ids, the
// application surface among them, and the render-target stack that
// surface_set_target and surface_reset_target push and pop. Setting a target
// saves the viewport, the 2D view, the ortho projection flag and the current
// targets of the four slots; resetting restores them. Slot 0 nests up to 17
// entries over at most 8 different bound levels. Misuse that the game must
// not survive (a missing target, a full stack, an empty pop, resizing a
// target) is a fatal runtime error. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct GRSurface {
    int32_t id = 0;
    int32_t texture = -1;
    int32_t width = 0, height = 0;
};

constexpr int32_t kApplicationSurfaceNone = int32_t(0xFEEEDEAD);
constexpr int32_t kSurfaceStackSize = 17;

// id < 0: a new id (the counter only moves forward); id >= 0: re-creates an
// existing surface in place (-1 when there is none). -1 on failure.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id);
int32_t GR_Surface_CreateExt(int32_t width, int32_t height, int32_t id, int32_t format);
bool GR_Surface_Exists(int32_t id);
int32_t GR_Surface_Count();            // surfaces that exist
std::vector<int32_t> GR_Surface_Ids(); // their ids, ascending
GRSurface* GR_Surface_Get(int32_t id);
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
bool GR_Surface_ReleaseTexture(int32_t id);
// Nothing for the application surface unless forced.
void GR_Surface_Free(int32_t id, bool force);
// Frees a surface the engine made for its own use and gives its id back to
// the next creation when none was made after it: the ids scripts see are
// those they would have seen without it. Not for the application surface.
void GR_Surface_Discard(int32_t id);
void GR_Surface_FreeAll();
// Frees every surface and numbers the next ones from the start, as in a new
// process (the graphics shut-down).
void GR_Surface_FreeAllAndRenumber();
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
bool GR_Surface_IsOnStack(int32_t id);
int32_t GR_Surface_GetTarget();
int32_t GR_Surface_GetTargetExt(int32_t slot);
bool GR_Surface_SetTargetExt(int32_t slot, int32_t id);
bool GR_Surface_ResetTarget();
int32_t GR_Surface_StackDepth();
// A copy of the rectangle (RGBA8, top row first, w x h; outside the surface
// transparent black); empty when nothing could be read.
std::vector<uint8_t> GR_Surface_GrabPixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);

// The application surface (its id is kApplicationSurfaceNone while none).
void GR_Surface_SetApplicationSurface(int32_t id);
int32_t GR_Surface_GetApplicationSurface();

// Drawing a surface through the textured-quad routines (angles in degrees).
void GR_Surface_Draw(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle,
                        uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha);
// The surface's pixels copied into the rectangle (x, y, w, h) of the current
// target, past the batch, shader and render states (nearest sampling); false
// when the surface has no texture to copy.
bool GR_Surface_CopyToTarget(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float left, float top, float width, float height, uint32_t colour, float alpha);
// A missing surface reports "Trying to use non-existing surface." (not
// fatal) and answers false.
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, uint32_t colour, float alpha);
