// The boundary and view pass of the step: outside room (7, 0), intersect
// boundary (7, 1), outside view (7, 40 + v) and boundary view (7, 50 + v)
// for the eight views of the running room. Each part is a list pass with
// the pass-stamp rule of the other step passes.
#pragma once

#include <cstdint>

struct RoomView;

// One view as the pass sees it this step: its corners in room coordinates,
// the edges between them (edge i runs from corner i to corner i + 1), the
// whole-pixel rectangle around them and the angle word (0 for an unrotated
// view, -1 for a camera view, otherwise the view's angle).
struct BoundaryViewShape {
    float cx[4] = {}, cy[4] = {};
    float ex[4] = {}, ey[4] = {};
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    float angle_word = 0;
};

// What the pass needs of the camera manager in version-2 game data.
struct BoundaryCameraHooks {
    // The camera's inverse view-projection matrix (row-major 4 x 4, row-vector
    // convention), with the camera brought up to date first when its view is
    // out of date; false when no camera has this id.
    bool (*inverse_view_projection)(int32_t camera, float matrix[16]) = nullptr;
};
extern BoundaryCameraHooks g_BoundaryCameraHooks;

// The shape of a visible view of the running room.
BoundaryViewShape BoundaryView_Shape(const RoomView& view);

// The finer tests against a rotated or camera view, for positions and boxes
// that the whole-pixel rectangle did not decide. Boxes are inclusive.
bool BoundaryView_PointOutside(const BoundaryViewShape& view, float px, float py);
bool BoundaryView_BoxOutside(const BoundaryViewShape& view, float left, float top, float right, float bottom);
bool BoundaryView_BoxInside(const BoundaryViewShape& view, float left, float top, float right, float bottom);

// The pass (the step's boundary_and_views hook).
void Run_BoundaryAndViews();
