// The motion grid table and the command functions behind the mp_grid_*
// builtins. A grid id is an index into the table; a destroyed grid leaves
// an empty slot that the next created grid takes. Every function given an
// id that names no grid does nothing and answers its "nothing" value.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/runner/motion/mp_grid.h"

class CInstance;
struct CPath;

// What drawing a grid needs of the drawing subsystem: a rectangle with a
// colour per corner (colours as 0xBBGGRR words).
struct MotionGridDrawHooks {
    void (*rectangle_colour)(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline) = nullptr;
};
extern MotionGridDrawHooks g_MotionGridDrawHooks;

constexpr uint32_t kGridDrawBlockedColour = 0x0000FF; // red 255
constexpr uint32_t kGridDrawFreeColour = 0x008000;    // green 128

// The new grid's id; -1, with a non-fatal error report, when the sizes are
// unusable (a cell size below 1, a negative count, or too many cells).
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth,
                          int32_t cellheight);
void MotionGrid_Destroy(int32_t id);
// The grid, or null when the id names none.
CGrid* MotionGrid_Get(int32_t id);

void MotionGrid_ClearAll(int32_t id);
void MotionGrid_ClearCell(int32_t id, int32_t h, int32_t v);
void MotionGrid_AddCell(int32_t id, int32_t h, int32_t v);
// The cell's value; -1 for a missing grid or a cell out of range.
int32_t MotionGrid_GetCell(int32_t id, int32_t h, int32_t v);
void MotionGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Blocks the cells of every live, active instance the target names (as
// `with` names them, -1 and -2 through self and other).
void MotionGrid_AddInstances(int32_t id, int32_t target, bool precise, CInstance* self, CInstance* other);
// Searches the grid for a way from (xs, ys) to (xg, yg) and, when found,
// makes the path a straight open one through it (speed 100 at every point).
// False, with the path untouched, for a missing grid or path or no way.
bool MotionGrid_Path(int32_t id, CPath* path, float xs, float ys, float xg, float yg, bool diagonal);
// Every cell as a filled rectangle: red when blocked, green when free.
void MotionGrid_Draw(int32_t id);
// Copies the cells into the ds_grid of the same size; non-fatal error
// reports for a missing grid or ds_grid and for a size mismatch.
void MotionGrid_ToDSGrid(int32_t id, int32_t ds_grid);

// Grids alive (for the resource-count report).
int32_t MotionGrid_Count();
// Deletes every grid and empties the table (shut-down).
void MotionGrid_FreeAll();
