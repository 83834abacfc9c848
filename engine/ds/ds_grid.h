// ds_grid storage: a fixed-size two-dimensional array of values, cell (x, y)
// at cells[y * width + x], with bulk operations over rectangles, disks and
// regions of another grid, aggregates, searches, row sorting and shuffling.
// Every rectangle and disk is visited with x in the outer loop and y in the
// inner loop, both ascending, so "first" means smallest x, then smallest y.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_value.h"

// Cell operations by number; any other number changes nothing.
enum DsGridOp : int32_t {
    DS_GRID_SET = 1,
    DS_GRID_ADD = 2,
    DS_GRID_MULTIPLY = 3,
};

// An area of a grid: a rectangle (corners in either order, clipped to the
// grid) or a disk of whole cell coordinates.
struct DsGridArea {
    int32_t x0, x1, y0, y1; // inclusive scan bounds, already clipped
    bool disk;
    double xm, ym, r;
};

class CDS_Grid {
  public:
    CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    // Cell (x, y) to read; the caller has checked the bounds. Every write
    // goes through Set or the bulk operations, which keep track of whether
    // the grid may hold values the collector has to trace.
    const RValue* Cell(int32_t x, int32_t y) const { return At(x, y); }
    // Cell (x, y) becomes a copy of value; the caller has checked the bounds.
    void Set(int32_t x, int32_t y, const RValue& value);

    // Releases every cell; the new size has every cell the number 0.
    // Negative sizes count as 0; a size beyond the limit of one structure is
    // a runtime error and leaves the grid 0 x 0.
    void SetSize(int32_t width, int32_t height);
    // New size keeping the overlapping cells.
    void Resize(int32_t width, int32_t height);
    void Copy(const CDS_Grid* source);
    // Every cell becomes a copy of value.
    void Clear(const RValue& value);

    static void ApplyOp(int32_t op, RValue* cell, const RValue& value);
    // The operation on one cell after a bounds check; outside the grid the
    // output console gets "Grid %d, index out of bounds writing ..." (grid_id
    // names the grid in it).
    void ApplyCell(int32_t grid_id, int32_t op, int32_t x, int32_t y, const RValue& value);
    void ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value);
    void ApplyDisk(int32_t op, double xm, double ym, double r, const RValue& value);
    // Each cell of the source rectangle applied to the cell at the same
    // offset from (xpos, ypos); safe when source is this grid.
    void ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t xpos, int32_t ypos);

    void GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskMax(RValue* result, double xm, double ym, double r) const;
    void GetDiskMin(RValue* result, double xm, double ym, double r) const;
    void GetDiskSum(RValue* result, double xm, double ym, double r) const;
    void GetDiskMean(RValue* result, double xm, double ym, double r) const;

    void ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     const RValue& value) const;
    void ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;
    void ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;
    void ValueDiskExists(RValue* result, double xm, double ym, double r, const RValue& value) const;
    void ValueDiskX(RValue* result, double xm, double ym, double r, const RValue& value) const;
    void ValueDiskY(RValue* result, double xm, double ym, double r, const RValue& value) const;

    // Reorders whole rows by the cells of column (direction 1 ascending,
    // -1 descending); a column outside the grid changes nothing.
    void SortByColumn(int32_t column, int32_t direction);
    void Shuffle();

    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    // Collector hooks: every cell, y in the outer loop, x in the inner loop.
    // A grid that holds no object or array value costs nothing: nothing is
    // walked until one is stored, and a walk that finds none forgets it.
    void PushGCRefs(DsValueVisitor gather, void* gray_list) const;
    void MarkRefs(DsValueVisitor mark, void* mark_state) const;

    // Swaps whole contents with other.
    void Swap(CDS_Grid& other);

    DsGridArea Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    DsGridArea Disk(double xm, double ym, double r) const;

    // Whether a cell may hold an object or array value (a clear answer is exact).
    bool MayHoldReferences() const { return m_may_hold_references; }

  private:
    RValue* At(int32_t x, int32_t y) const { return &m_cells[static_cast<int64_t>(y) * m_width + x]; }
    void NoteStored(const RValue& value);
    // The written corner grows to take in cell (x, y), the corner of an
    // area, or the whole grid.
    void NoteWritten(int32_t x, int32_t y);
    void NoteWritten(const DsGridArea& area);
    void NoteAllWritten();
    // Releases the written corner's cells and frees the block.
    void ReleaseCells();
    // One walk of the cells for the collector; clears the flag when it
    // finds nothing to trace.
    void VisitReferences(DsValueVisitor visit, void* state) const;
    void Extreme(RValue* result, const DsGridArea& area, int32_t wanted, const char* warning) const;
    void PlainMean(RValue* result, const DsGridArea& area, bool mean) const;
    // The first cell equal to value: its (x, y), or false.
    bool Search(const DsGridArea& area, const RValue& value, int32_t* fx, int32_t* fy) const;

    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    // The written corner: every cell (x, y) with x >= m_used_width or
    // y >= m_used_height is the number 0 as a new size leaves it (zero bits),
    // so releasing, moving, clearing and tracing the cells can stop at it.
    // Every write widens it.
    int32_t m_used_width = 0;
    int32_t m_used_height = 0;
    // Set by every store of an object or array value; cleared by a walk
    // that finds none, by a new size and by clearing to a plain value.
    mutable bool m_may_hold_references = false;
};

// Cell (x, y) becomes a copy of value; no bounds check (callers check).
void DSGrid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const RValue& value);
