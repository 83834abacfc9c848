// One frame's drawing: the application surface kept at the room's size, the
// pre-draw event on the back buffer, the room drawn once per visible view (or
// once for the whole room) into the application surface, the post-draw
// event, the application surface copied to the window (letterboxed when the
// display keeps the aspect ratio), the GUI events at the GUI size, the
// cursor sprite, and the check that every pushed surface target was popped.
// Also the per-frame view update (following, the views' window mapping, the
// port scale factors) and the GUI transform. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gfx/base/matrix4.h"

struct ApplicationSurfaceState {
    bool enabled = true;
    bool in_use = true; // the copy of `enabled` this frame draws with
    int32_t id;         // kApplicationSurfaceNone while none
    int32_t width = -1, height = -1;
    int32_t kept_width = -1, kept_height = -1; // size kept while disabled
    bool resize_pending = false;
    int32_t resize_width = 0, resize_height = 0;
    bool automatic_draw = true;
    bool being_created = false;
    int32_t created_width = -1, created_height = -1;
    ApplicationSurfaceState();
};
extern ApplicationSurfaceState g_ApplicationSurface;

// GUI state: size -1 = the application surface's (the window's without
// one); offsets kGUINoOffset when none was given.
constexpr float kGUINoOffset = 2147483648.0f;
struct GUIState {
    int32_t width = -1, height = -1;
    bool maximised = false;
    float scale_x = 1, scale_y = 1;
    float offset_x = kGUINoOffset, offset_y = kGUINoOffset;
    bool drawing = false; // during the three GUI events
    Matrix4 inverse;      // window pixels to GUI coordinates
};
extern GUIState g_GUI;

// The view being drawn; 0 outside the view loop.
extern int32_t g_ViewCurrent;

void Draw_All();
// The room's views (or the room) decide the application surface's size.
void Draw_UpdateAppSurfaceSize();
void Draw_UpdateViews();
// Copies the application surface into the rectangle, letterboxed when
// keep_aspect is set.
void Draw_ApplicationSurface(int32_t surface, float x, float y, float w, float h, bool keep_aspect,
                             bool restore_states);
// Software rasterizers build a program for each new combination of drawing
// state, texture and target the first time they draw with it, in the call
// that draws: building one takes tens of milliseconds, loading one built in
// an earlier run a few. A game's first frames meet most of them at once.
// Before the first frame, in a window, this draws once out of sight with
// what frames draw with most: into a surface made as the application
// surface is (its size, its depth buffer), untextured triangles and
// textured quads, plain and as shapes, from a blank stand-in of each kind of
// texture page of the game; then that surface stretched onto the window as
// the application surface is copied there. The surface's id goes back
// unused, the stand-ins are freed and the window is cleared.
void Draw_WarmUp();
// The rectangle a sw x sh picture takes in w x h at (x, y): the whole
// rectangle, or the largest centred one of the picture's aspect ratio.
void Draw_LetterboxRect(float sw, float sh, float x, float y, float w, float h, bool keep_aspect,
                        float* out_x, float* out_y, float* out_w, float* out_h);

struct GUITransform {
    Matrix4 matrix, inverse;
    float scale_x = 1, scale_y = 1, offset_x = 0, offset_y = 0;
};
GUITransform Draw_ComputeGUITransform();
void Draw_UpdateGUIBounds();
void Draw_SetupGUIView();

// Back to the start of a game: application surface enabled and drawn
// automatically, GUI size and transform defaults, port scales 1.
void DrawPipeline_Reset();
