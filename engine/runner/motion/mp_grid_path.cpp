// Filling a path with the way a motion grid finds.
#include <vector>

#include "engine/runner/motion/mp_grid_table.h"
#include "engine/runner/paths/path.h"

bool MotionGrid_Path(int32_t id, CPath* path, float xs, float ys, float xg, float yg, bool diagonal) {
    CGrid* grid = MotionGrid_Get(id);
    if (grid == nullptr || path == nullptr) return false;
    std::vector<GridWaypoint> way;
    // Searching into a local list first means a failure returns before Clear, so the path's points
    // survive. Start and goal in the same cell still give a path of two points.
    if (!grid->FindPath(xs, ys, xg, yg, diagonal, &way)) return false;
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    for (const GridWaypoint& point : way)
        path->AddPoint(point.x, point.y, 100.0f);
    return true;
}
