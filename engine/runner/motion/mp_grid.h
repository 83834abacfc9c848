// A motion-planning grid: a rectangle of the room cut into equal cells, each
// free (0) or blocked (-1), with a breadth-first search for a way between
// two positions. During a search visited cells hold their distance from the
// start plus 1; every such mark is cleared again before the search returns.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

constexpr int32_t kGridCellFree = 0;
constexpr int32_t kGridCellBlocked = -1;

// A position a grid search passes through.
struct GridWaypoint {
    float x = 0, y = 0;
};

class CGrid {
  public:
    // Callers check the sizes first (MotionGrid_ValidSize): cell sizes of at
    // least 1 and counts of at least 0 whose product fits an int32.
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight);

    int32_t Left() const { return m_left; }
    int32_t Top() const { return m_top; }
    int32_t HCells() const { return m_hcells; }
    int32_t VCells() const { return m_vcells; }
    int32_t CellWidth() const { return m_cellwidth; }
    int32_t CellHeight() const { return m_cellheight; }

    bool Contains(int32_t h, int32_t v) const { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; }
    // The cell's value; no range check (callers check with Contains).
    int32_t Cell(int32_t h, int32_t v) const { return m_cells[Index(h, v)]; }
    void SetCell(int32_t h, int32_t v, int32_t value) { m_cells[Index(h, v)] = value; }

    void ClearAll();
    // Every cell that a pixel rectangle touches becomes blocked (free).
    void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Blocks the cells the instance's bounding box covers; with a precise
    // test (asked for, or implied by a rotated-rectangle sprite) only those
    // cells whose rectangle the instance really meets.
    void AddInstance(CInstance* instance, bool precise);

    // Searches a way from (xs, ys) to (xg, yg); on success fills `way` with
    // the start position, the centres of the cells between and the goal
    // position, in that order. Diagonal steps are taken only where both
    // orthogonal cells beside them are free. False (way untouched) when
    // either position is outside the grid or blocked, or no way exists.
    bool FindPath(float xs, float ys, float xg, float yg, bool diagonal, std::vector<GridWaypoint>* way);

  private:
    int64_t Index(int32_t h, int32_t v) const { return int64_t(h) * m_vcells + v; }
    // The cell holding the position; false when it lies outside the grid.
    bool CellAt(float x, float y, int32_t* h, int32_t* v) const;
    // The columns and rows a pixel rectangle touches, clipped to the grid;
    // false when none.
    bool CellRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* h0, int32_t* v0, int32_t* h1,
                   int32_t* v1) const;
    void FillRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    bool Search(int32_t hs, int32_t vs, int32_t hg, int32_t vg, bool diagonal);
    void TraceBack(int32_t hg, int32_t vg, int32_t hs, int32_t vs, bool diagonal,
                   std::vector<GridWaypoint>* way);
    void ClearMarks();

    int32_t m_left, m_top, m_hcells, m_vcells, m_cellwidth, m_cellheight;
    std::vector<int32_t> m_cells; // cell (h, v) at h * vcells + v
};

// True when a grid of these sizes can be made (see CGrid's constructor).
bool MotionGrid_ValidSize(int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight);
