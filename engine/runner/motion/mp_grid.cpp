/*
 * Keeps a grid of cells over part of a room and finds a way across it with a breadth-first search.
 * The rectangle and instance functions turn pixel areas into cell ranges through CellRange and
 * write free or blocked values. FindPath maps both ends to cells, lets Search number the cells
 * outwards from the start, follows the falling numbers back from the goal with TraceBack, and then
 * has ClearMarks wipe them. Obstacles and search marks share one cell array, so the marks must be
 * gone before the grid is used again.
 */
#include "engine/runner/motion/mp_grid.h"

#include <algorithm>

#include "engine/core/object/instance.h"
#include "engine/core/object/sprite_hooks.h"

namespace {

// Largest number of cells one grid may hold (4096 x 4096); beyond it the
// cell array alone would take more memory than any room needs.
constexpr int64_t kMaxGridCells = int64_t(1) << 24;

// Integer division of a pixel offset, truncated towards zero, clamped into
// the int32 range (offsets are formed in 64 bits so that no sum overflows).
int32_t Quotient(int64_t offset, int32_t size) {
    const int64_t q = offset / size;
    return int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// The breadth-first queue of cell indices, kept between searches.
std::vector<int64_t>& SearchQueue() {
    // One queue serves every grid, so searches have to run one at a time. Clearing it keeps its
    // memory for the next search.
    static std::vector<int64_t> queue;
    return queue;
}

} // namespace

bool MotionGrid_ValidSize(int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight) {
    if (cellwidth < 1 || cellheight < 1 || hcells < 0 || vcells < 0) return false;
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit. A count
    // of 0 is accepted and makes a grid without cells.
    return int64_t(hcells) * vcells <= kMaxGridCells;
}

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight)
    : m_left(left), m_top(top), m_hcells(hcells), m_vcells(vcells), m_cellwidth(cellwidth),
      m_cellheight(cellheight), m_cells(size_t(int64_t(hcells) * vcells), kGridCellFree) {}

void CGrid::ClearAll() {
    std::fill(m_cells.begin(), m_cells.end(), kGridCellFree);
}

// Takes the corners in either order and counts both edges. With left 10 and cells 16 wide, x from
// 20 to 60 gives offsets 10 and 50, so columns 0 to 3. When clipping leaves the first index above
// the last, as in a grid with no columns, the result is false.
bool CGrid::CellRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* h0, int32_t* v0, int32_t* h1,
                      int32_t* v1) const {
    *h0 = std::max(0, Quotient(int64_t(std::min(x1, x2)) - m_left, m_cellwidth));
    *h1 = std::min(m_hcells - 1, Quotient(int64_t(std::max(x1, x2)) - m_left, m_cellwidth));
    *v0 = std::max(0, Quotient(int64_t(std::min(y1, y2)) - m_top, m_cellheight));
    *v1 = std::min(m_vcells - 1, Quotient(int64_t(std::max(y1, y2)) - m_top, m_cellheight));
    return *h0 <= *h1 && *v0 <= *v1;
}

void CGrid::FillRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    int32_t h0, v0, h1, v1;
    if (!CellRange(x1, y1, x2, y2, &h0, &v0, &h1, &v1)) return;
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v)
            SetCell(h, v, value);
}

void CGrid::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    FillRange(x1, y1, x2, y2, kGridCellBlocked);
}

void CGrid::ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    FillRange(x1, y1, x2, y2, kGridCellFree);
}

void CGrid::AddInstance(CInstance* instance, bool precise) {
    // The box fields are out of date while the dirty flag is set, so they are refreshed before
    // CellRange reads them.
    if ((instance->instance_flags & kInstanceBBoxDirty) != 0) instance->ComputeBoundingBox(true);
    if (!precise && instance->mask_index < 0 && g_SpriteHooks.sprite_shape != nullptr) {
        const SpriteShape* shape = g_SpriteHooks.sprite_shape(instance->sprite_index);
        precise = shape != nullptr && shape->collision_kind == kSpriteCollisionRotatedRectangle;
    }
    int32_t h0, v0, h1, v1;
    if (!CellRange(instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom, &h0,
                   &v0, &h1, &v1))
        return;
    for (int32_t h = h0; h <= h1; ++h) {
        for (int32_t v = v0; v <= v1; ++v) {
            if (!precise) {
                SetCell(h, v, kGridCellBlocked);
                continue;
            }
            if (Cell(h, v) == kGridCellBlocked) continue;
            const float x1 = float(int64_t(m_left) + int64_t(h) * m_cellwidth);
            const float y1 = float(int64_t(m_top) + int64_t(v) * m_cellheight);
            // The far edge is the cell's last pixel: with left 0 and width 16, column 1 spans 16
            // to 31, so neighbouring cells do not overlap.
            const float x2 = float(int64_t(m_left) + int64_t(h + 1) * m_cellwidth - 1);
            const float y2 = float(int64_t(m_top) + int64_t(v + 1) * m_cellheight - 1);
            if (instance->CollisionRectangle(x1, y1, x2, y2, true)) SetCell(h, v, kGridCellBlocked);
        }
    }
}

bool CGrid::CellAt(float x, float y, int32_t* h, int32_t* v) const {
    // The far edges are excluded: 4 columns of 16 from 0 end at 64, so 63.5 is in column 3 and 64
    // is outside. An empty grid holds no position.
    const double right = double(m_left) + double(m_hcells) * m_cellwidth;
    const double bottom = double(m_top) + double(m_vcells) * m_cellheight;
    // Written so that NaN lies outside.
    if (!(x >= m_left && x < right && y >= m_top && y < bottom)) return false;
    *h = int32_t(int64_t(double(x) - m_left) / m_cellwidth);
    *v = int32_t(int64_t(double(y) - m_top) / m_cellheight);
    // A position a rounding step below the far edge still names the last cell.
    *h = std::min(*h, m_hcells - 1);
    *v = std::min(*v, m_vcells - 1);
    return true;
}

bool CGrid::Search(int32_t hs, int32_t vs, int32_t hg, int32_t vg, bool diagonal) {
    std::vector<int64_t>& queue = SearchQueue();
    queue.clear();
    size_t head = 0;
    // Marks begin at 1 since 0 means free; a start left at 0 would be entered again from its
    // neighbours.
    SetCell(hs, vs, 1);
    queue.push_back(Index(hs, vs));
    // A marked cell is no longer open, so each cell enters the queue at most once and the search
    // ends.
    auto open = [this](int32_t h, int32_t v) { return Contains(h, v) && Cell(h, v) == kGridCellFree; };
    while (head < queue.size()) {
        const int64_t index = queue[head++];
        // Undoes Index. m_vcells cannot be 0 here, since CellAt finds no cell in an empty grid.
        const int32_t h = int32_t(index / m_vcells), v = int32_t(index % m_vcells);
        if (h == hg && v == vg) return true;
        const int32_t n = m_cells[index] + 1;
        // Which neighbours are open is decided before any of them is marked.
        const bool left = open(h - 1, v), right = open(h + 1, v), up = open(h, v - 1), down = open(h, v + 1);
        const bool down_left = diagonal && left && down && open(h - 1, v + 1);
        const bool up_left = diagonal && left && up && open(h - 1, v - 1);
        const bool down_right = diagonal && right && down && open(h + 1, v + 1);
        const bool up_right = diagonal && right && up && open(h + 1, v - 1);
        auto visit = [&](bool take, int32_t nh, int32_t nv) {
            if (!take) return;
            SetCell(nh, nv, n);
            queue.push_back(Index(nh, nv));
        };
        visit(left, h - 1, v);
        visit(right, h + 1, v);
        visit(up, h, v - 1);
        visit(down, h, v + 1);
        visit(down_left, h - 1, v + 1);
        visit(up_left, h - 1, v - 1);
        visit(down_right, h + 1, v + 1);
        visit(up_right, h + 1, v - 1);
    }
    return false;
}

void CGrid::TraceBack(int32_t hg, int32_t vg, int32_t hs, int32_t vs, bool diagonal,
                      std::vector<GridWaypoint>* way) {
    static constexpr int32_t kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1},  {0, 1},
                                             {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    const int32_t step_count = diagonal ? 8 : 4;
    int32_t h = hg, v = vg;
    // Each step lowers the mark by one, so the walk ends at the start cell.
    while (!(h == hs && v == vs)) {
        // With the goal marked 3, a neighbour marked 2 is taken and its centre stored, then the
        // start, marked 1, ends the walk. The centres of the goal and start cells are left out
        // because FindPath adds the exact positions itself.
        const int32_t wanted = Cell(h, v) - 1;
        bool stepped = false;
        for (int32_t s = 0; s < step_count && !stepped; ++s) {
            const int32_t nh = h + kSteps[s][0], nv = v + kSteps[s][1];
            if (!Contains(nh, nv) || Cell(nh, nv) != wanted) continue;
            h = nh;
            v = nv;
            stepped = true;
        }
        if (!stepped) break; // cannot happen with marks made by Search
        if (h == hs && v == vs) break;
        way->push_back({float(int64_t(m_left) + int64_t(h) * m_cellwidth + m_cellwidth / 2),
                        float(int64_t(m_top) + int64_t(v) * m_cellheight + m_cellheight / 2)});
    }
}

void CGrid::ClearMarks() {
    for (int32_t& cell : m_cells)
        if (cell > 0) cell = kGridCellFree;
}

bool CGrid::FindPath(float xs, float ys, float xg, float yg, bool diagonal, std::vector<GridWaypoint>* way) {
    int32_t hs, vs, hg, vg;
    if (!CellAt(xs, ys, &hs, &vs) || Cell(hs, vs) == kGridCellBlocked) return false;
    if (!CellAt(xg, yg, &hg, &vg) || Cell(hg, vg) == kGridCellBlocked) return false;
    const bool found = Search(hs, vs, hg, vg, diagonal);
    if (found) {
        // Built from the goal backwards, then turned round.
        way->clear();
        way->push_back({xg, yg});
        TraceBack(hg, vg, hs, vs, diagonal, way);
        way->push_back({xs, ys});
        std::reverse(way->begin(), way->end());
    }
    // Runs whether or not a way was found, and after TraceBack, which still reads the marks.
    // Leftover marks would look closed to the next search.
    ClearMarks();
    return found;
}
