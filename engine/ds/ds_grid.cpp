/*
 * Keeps a two-dimensional table of values in one block, row after row, and changes or queries
 * single cells, rectangles and disks of it. Region methods turn their coordinates into a clipped
 * DsGridArea and run a callback over it with VisitArea. Beside the real size the grid tracks a
 * written corner, m_used_width by m_used_height; cells outside it still hold the number 0, so
 * releasing, resizing and copying can skip them. Any code that stores into a cell must therefore
 * widen the corner with NoteWritten. It must also call NoteStored, because m_may_hold_references
 * decides whether the collector's walk looks at the cells at all.
 */
#include "engine/ds/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/console.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/system/random.h"
#include "engine/core/value/value_convert.h"
#include "engine/ds/ds_sort_order.h"
#include "engine/ds/ds_storage.h"

namespace {

// Both bounds are inclusive. Cells come column by column, lowest x first and then lowest y, which
// decides which of several equal cells a search or an extreme picks. The callback returns true to
// stop the walk.
template <typename Fn> void VisitArea(const CDS_Grid& grid, const DsGridArea& area, Fn&& fn) {
    if (area.x0 > area.x1 || area.y0 > area.y1) return; // so a wide grid with no rows costs nothing
    for (int32_t x = area.x0; x <= area.x1; ++x) {
        for (int32_t y = area.y0; y <= area.y1; ++y) {
            if (area.disk) {
                double dx = x - area.xm;
                double dy = y - area.ym;
                // The edge belongs to the disk: with centre 2 and radius 1, cell 3 gives 1 <= 1
                // and is visited. Written as a negated <=, the test also skips a cell when the
                // distance is NaN.
                if (!(dx * dx + dy * dy <= area.r * area.r)) continue;
            }
            if (fn(x, y, grid.Cell(x, y))) return;
        }
    }
}

// Scan bounds [floor(lo), ceil(hi)] cut to 0..n-1; empty for NaN.
void ClampScan(double lo, double hi, int32_t n, int32_t* first, int32_t* last) {
    // Rounding outwards gives only a bounding range; VisitArea does the exact test. For a centre
    // of 2.5 and a radius of 1, 1.5 to 3.5 becomes 1 to 4, which a width of 4 cuts to 1 to 3.
    lo = std::floor(lo);
    hi = std::ceil(hi);
    // The negated comparison also catches NaN. Below, each bound is compared with the size before
    // it is cast, so a huge double never reaches the conversion to int32_t. A range wholly past
    // the end gives first = n and last = n - 1, which is empty.
    if (!(lo <= hi) || n <= 0) {
        *first = 0;
        *last = -1;
        return;
    }
    *first = lo <= 0 ? 0 : (lo >= n ? n : static_cast<int32_t>(lo));
    *last = hi >= n - 1 ? n - 1 : (hi < 0 ? -1 : static_cast<int32_t>(hi));
}

double NumberOf(const RValue& v) {
    return v.Kind() == VALUE_REAL ? v.real : RValue_GetReal(&v);
}

// A cell read the way a builtin reads a number argument.
double CellAsReal(const RValue& v) {
    // QbGetReal takes an argument array and an index, so the cell's address serves as an array of
    // one.
    return QbGetReal(&v, 0);
}

bool IsString(const RValue& v) {
    return v.Kind() == VALUE_STRING;
}

// Values the collector traces: objects, accessors and arrays.
bool IsTraced(const RValue& v) {
    const uint32_t kind = v.Kind();
    return kind == VALUE_OBJECT || kind == VALUE_ACCESSOR || kind == VALUE_ARRAY;
}

} // namespace

CDS_Grid::~CDS_Grid() {
    ReleaseCells();
}

// Only the written corner is walked, as the number 0 outside it holds nothing to release. The
// width and height keep their old values, so a caller that goes on using the grid has to set them,
// as SetSize does.
void CDS_Grid::ReleaseCells() {
    for (int32_t y = 0; y < m_used_height; ++y) {
        for (int32_t x = 0; x < m_used_width; ++x)
            RValue_Free(At(x, y));
    }
    DsSlots_Free(m_cells, 0); // the block alone: its cells are released above
    m_cells = nullptr;
    m_used_width = m_used_height = 0;
}

// The corner is one rectangle from (0,0) and only grows here: writes at (5,0) and (0,3) make it 6
// by 4.
void CDS_Grid::NoteWritten(int32_t x, int32_t y) {
    m_used_width = std::max(m_used_width, x + 1);
    m_used_height = std::max(m_used_height, y + 1);
}

void CDS_Grid::NoteWritten(const DsGridArea& area) {
    // An empty area can still have a valid bound on one axis, so it must not widen the corner.
    if (area.x0 <= area.x1 && area.y0 <= area.y1) NoteWritten(area.x1, area.y1);
}

void CDS_Grid::NoteAllWritten() {
    // A grid of 5 by 0 has no cells, and its corner stays empty.
    if (int64_t{m_width} * m_height == 0) return;
    m_used_width = m_width;
    m_used_height = m_height;
}

// Throws away the old contents; Resize is the one that keeps them. The new grid starts with an
// empty written corner and no noted references.
void CDS_Grid::SetSize(int32_t width, int32_t height) {
    ReleaseCells();
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The product is taken in 64 bits: 70000 x 70000 is 4,900,000,000, which does not fit an
    // int32_t.
    int64_t cells = int64_t{width} * height;
    if (cells > DsSlots_Max()) {
        // The grid is left as a consistent 0 by 0 without a block before the error is raised.
        m_width = m_height = 0;
        QbError("ds_grid size %d x %d is too large", width, height);
        return;
    }
    m_width = width;
    m_height = height;
    m_cells = DsSlots_Alloc(cells);
    m_may_hold_references = false;
}

// Only the written corner of the old cells can differ from the number 0:
// its part inside the new size moves bit for bit (onto zero cells, so
// nothing is released there), and the rest of it is released. A large grid
// of which a small corner is used costs that corner, not its whole size.
void CDS_Grid::Resize(int32_t width, int32_t height) {
    RValue* old_cells = m_cells;
    const int32_t old_w = m_width;
    const int32_t used_w = m_used_width;
    const int32_t used_h = m_used_height;
    const bool held = m_may_hold_references;
    // The old block is detached first, so that the ReleaseCells inside SetSize finds an empty grid
    // and leaves the old cells alone.
    m_cells = nullptr;
    m_width = m_height = 0;
    m_used_width = m_used_height = 0;
    SetSize(width, height);
    // With a written corner of 3 by 2 and a new size of 2 by 5, keep_w and keep_h are both 2: two
    // cells of each row move and the third is released. If SetSize refused the size, both are 0
    // and every written cell is released.
    const int32_t keep_w = std::min(used_w, m_width);
    const int32_t keep_h = std::min(used_h, m_height);
    for (int32_t y = 0; y < used_h; ++y) {
        // Rows of the old block are still spaced by the old width, not by the new one.
        RValue* row = &old_cells[static_cast<int64_t>(y) * old_w];
        int32_t moved = 0;
        if (y < keep_h && keep_w > 0) {
            // A bitwise move hands over whatever the cell refers to, so the old cell must not be
            // released as well; the loop below starts after the moved cells.
            std::memcpy(static_cast<void*>(At(0, y)), row, static_cast<size_t>(keep_w) * sizeof(RValue));
            moved = keep_w;
        }
        for (int32_t x = moved; x < used_w; ++x)
            RValue_Free(&row[x]);
    }
    DsSlots_Free(old_cells, 0); // every cell moved or released above
    if (keep_w > 0 && keep_h > 0) NoteWritten(keep_w - 1, keep_h - 1);
    // SetSize cleared the flag. The old value may be too cautious if the traced cells were cut
    // off, but VisitReferences corrects that on its next walk.
    m_may_hold_references = held;
}

void CDS_Grid::Copy(const CDS_Grid* source) {
    // Copying a grid onto itself has to stop here, because SetSize would release the very cells to
    // be read.
    if (source == nullptr || source == this) return;
    SetSize(source->m_width, source->m_height);
    if (m_cells == nullptr) return;
    // Outside the source's written corner both grids hold zero cells.
    for (int32_t y = 0; y < source->m_used_height; ++y) {
        for (int32_t x = 0; x < source->m_used_width; ++x)
            *At(x, y) = *source->At(x, y);
    }
    m_used_width = source->m_used_width;
    m_used_height = source->m_used_height;
    m_may_hold_references = source->m_may_hold_references;
}

void CDS_Grid::Clear(const RValue& value) {
    // The copy is taken first because the value may be one of this grid's own cells, which the
    // loops overwrite.
    RValue copy(value);
    int64_t n = int64_t{m_width} * m_height;
    // Kind, v64 and flags must all match, since the cells count as unwritten afterwards and later
    // releases and copies pass over them.
    if (copy.kind == VALUE_REAL && copy.v64 == 0 && copy.flags == 0) {
        // The number 0 as a new grid holds it: only the written corner
        // changes.
        for (int32_t y = 0; y < m_used_height; ++y) {
            for (int32_t x = 0; x < m_used_width; ++x)
                *At(x, y) = copy;
        }
        m_used_width = m_used_height = 0;
    } else {
        // Any other value has to reach every cell, so the whole grid becomes the written corner.
        for (int64_t i = 0; i < n; ++i)
            m_cells[i] = copy;
        NoteAllWritten();
    }
    m_may_hold_references = n > 0 && IsTraced(copy);
    RValue_Free(&copy);
}

// The corner and the reference flag describe the block, so they have to travel with it.
void CDS_Grid::Swap(CDS_Grid& other) {
    std::swap(m_cells, other.m_cells);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    std::swap(m_used_width, other.m_used_width);
    std::swap(m_used_height, other.m_used_height);
    std::swap(m_may_hold_references, other.m_may_hold_references);
}

// Add joins two strings in full; a string and a non-string make the cell a
// copy of the value; numbers (and values that convert) add.
void CDS_Grid::ApplyOp(int32_t op, RValue* cell, const RValue& value) {
    // An operation code outside the three cases leaves the cell as it is.
    switch (op) {
    case DS_GRID_SET:
        *cell = value;
        break;
    case DS_GRID_ADD:
        if (IsString(*cell) && IsString(value)) {
            // The joined text is built apart from the cell, because the cell's own string is one
            // of its inputs and is replaced only at the end.
            std::string joined = RValue_TextOrEmpty(*cell);
            joined += RValue_TextOrEmpty(value);
            RValue_SetString(cell, joined.c_str());
        } else if (IsString(*cell) || IsString(value)) {
            *cell = value;
        } else {
            double sum = NumberOf(*cell) + NumberOf(value);
            RValue_SetReal(cell, sum);
        }
        break;
    case DS_GRID_MULTIPLY:
        // If either side is a string, multiplying changes nothing.
        if (!IsString(*cell) && !IsString(value)) {
            double product = NumberOf(*cell) * NumberOf(value);
            RValue_SetReal(cell, product);
        }
        break;
    default:
        break;
    }
}

void CDS_Grid::ApplyCell(int32_t grid_id, int32_t op, int32_t x, int32_t y, const RValue& value) {
    // The grid id is used only for this message. A position outside leaves the cells, the corner
    // and the flag unchanged.
    if (!Contains(x, y)) {
        g_OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", grid_id,
                                x, y, m_width, m_height);
        return;
    }
    ApplyOp(op, At(x, y), value);
    NoteWritten(x, y);
    // The cell is checked after the operation, because what ends up stored can differ from the
    // value passed in, as with a sum.
    NoteStored(*At(x, y));
}

// The corners may come in any order. On a 4 by 4 grid, (5,1) and (-2,3) give x 0 to 3 and y 1 to
// 3. A rectangle wholly outside, such as x 6 to 8, comes out as 6 to 3, which VisitArea takes as
// empty.
DsGridArea CDS_Grid::Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    DsGridArea a{};
    a.x0 = std::max(std::min(x1, x2), 0);
    a.x1 = std::min(std::max(x1, x2), m_width - 1);
    a.y0 = std::max(std::min(y1, y2), 0);
    a.y1 = std::min(std::max(y1, y2), m_height - 1);
    return a;
}

DsGridArea CDS_Grid::Disk(double xm, double ym, double r) const {
    DsGridArea a{};
    a.disk = true;
    a.xm = xm;
    a.ym = ym;
    a.r = r;
    // Clips the bounding square to the grid; the centre and radius are stored above for the test
    // of each cell.
    ClampScan(xm - r, xm + r, m_width, &a.x0, &a.x1);
    ClampScan(ym - r, ym + r, m_height, &a.y0, &a.y1);
    return a;
}

void CDS_Grid::ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) {
    // The value may itself be a cell inside the region. Without the copy, adding would use a
    // changed operand once that cell had been visited.
    RValue copy(value);
    const DsGridArea area = Rect(x1, y1, x2, y2);
    NoteWritten(area);
    VisitArea(*this, area, [&](int32_t x, int32_t y, const RValue*) {
        ApplyOp(op, At(x, y), copy);
        return false;
    });
    // This is cautious: a traced value sets the flag even when the area was empty or the operation
    // stored something else.
    NoteStored(copy);
    RValue_Free(&copy);
}

void CDS_Grid::ApplyDisk(int32_t op, double xm, double ym, double r, const RValue& value) {
    RValue copy(value);
    const DsGridArea area = Disk(xm, ym, r);
    // The corner is widened to the disk's bounding range, which may include cells that the disk
    // test then skips.
    NoteWritten(area);
    VisitArea(*this, area, [&](int32_t x, int32_t y, const RValue*) {
        ApplyOp(op, At(x, y), copy);
        return false;
    });
    NoteStored(copy);
    RValue_Free(&copy);
}

// The traversal runs against the direction of the move (x descending when the
// region moves right, y descending when it moves down), so that with source
// and destination the same grid every source cell is read before it is
// overwritten.
void CDS_Grid::ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, int32_t xpos, int32_t ypos) {
    DsGridArea src = source->Rect(x1, y1, x2, y2);
    // 64-bit arithmetic keeps the negation of a very low xpos and the sums below from overflowing.
    int64_t x0 = src.x0, y0 = src.y0, xp = xpos, yp = ypos;
    // The part that would land left of the grid is cut from the source: with x0 = 1 and xpos = -2,
    // the copy starts at source column 3 and destination column 0. Rows are treated alike.
    if (xp < 0) {
        x0 -= xp;
        xp = 0;
    }
    if (yp < 0) {
        y0 -= yp;
        yp = 0;
    }
    int64_t xa = x0, xb = src.x1, xs = 1;
    int64_t ya = y0, yb = src.y1, ys = 1;
    // The shift above can push the start past the end. This must be tested before the loops, which
    // stop only on reaching xb and yb exactly.
    if (x0 > src.x1 || y0 > src.y1) return;
    // For columns 0 to 2 moving to 1 to 3, the order is 2 to 3, 1 to 2, 0 to 1, so column 1 is
    // read before it is overwritten.
    if (x0 < xp) std::swap(xa, xb), xs = -1;
    if (y0 < yp) std::swap(ya, yb), ys = -1;
    for (int64_t x = xa;; x += xs) {
        for (int64_t y = ya;; y += ys) {
            int64_t dx = xp + x - x0;
            int64_t dy = yp + y - y0;
            // The destination cannot be negative here, since xp and yp are at least 0 and x and y
            // never fall below x0 and y0; only the upper limits need a test.
            if (dx < m_width && dy < m_height &&
                source->Contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) {
                const RValue* from = source->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y));
                RValue* to = At(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
                // Setting a cell to itself is skipped, but adding or multiplying a cell by itself
                // is real work.
                if (from != to || op != DS_GRID_SET) {
                    // A separate copy keeps the operand intact when source and destination are the
                    // same cell.
                    RValue value(*from);
                    ApplyOp(op, to, value);
                    NoteWritten(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
                    NoteStored(*to);
                    RValue_Free(&value);
                }
            }
            if (y == yb) break;
        }
        if (x == xb) break;
    }
}

// The wanted sign is 1 for a maximum and -1 for a minimum. For a maximum with best 3 and cell 5,
// the comparison gives -1, which equals -wanted, so 5 takes over. Any other outcome, equality
// included, keeps the earlier cell.
void CDS_Grid::Extreme(RValue* result, const DsGridArea& area, int32_t wanted, const char* warning) const {
    const RValue* best = nullptr;
    bool mixed = false;
    VisitArea(*this, area, [&](int32_t, int32_t, const RValue* c) {
        if (best == nullptr) {
            best = c;
            return false;
        }
        // The mix is looked for only while runtime checks are on, and it leads to one warning
        // after the walk, not one for each cell.
        if (g_RuntimeChecks != 0 && IsString(*best) != IsString(*c)) mixed = true;
        if (Value_Compare(*best, *c, g_DsEpsilon, false) == -wanted) best = c;
        return false;
    });
    // An empty area leaves the caller's result untouched.
    if (best == nullptr) return;
    if (mixed) g_OutputConsole->Output("%s", warning);
    *result = *best;
}

void CDS_Grid::GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Extreme(result, Rect(x1, y1, x2, y2), 1,
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Extreme(result, Rect(x1, y1, x2, y2), -1,
            "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetDiskMax(RValue* result, double xm, double ym, double r) const {
    Extreme(result, Disk(xm, ym, r), 1,
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetDiskMin(RValue* result, double xm, double ym, double r) const {
    Extreme(result, Disk(xm, ym, r), -1,
            "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // This makes the result a real number, so that the last line needs to fill in only its real
    // field. An empty area gives 0.
    RValue_SetReal(result, 0.0);
    double sum = 0.0;
    VisitArea(*this, Rect(x1, y1, x2, y2), [&](int32_t, int32_t, const RValue* c) {
        // Every cell goes through the argument conversion here, while PlainMean skips cells that
        // are not plain reals.
        sum += CellAsReal(*c);
        return false;
    });
    result->real = sum;
}

// Serves the rectangle mean, the disk sum and the disk mean. For cells 2, "a" and 4 the string is
// skipped: the sum is 6, n is 2 and the mean is 3.
void CDS_Grid::PlainMean(RValue* result, const DsGridArea& area, bool mean) const {
    RValue_SetReal(result, 0.0);
    double sum = 0.0;
    int64_t n = 0;
    VisitArea(*this, area, [&](int32_t, int32_t, const RValue* c) {
        if (c->Kind() == VALUE_REAL) {
            sum += c->real;
            ++n;
        }
        return false;
    });
    if (!mean) {
        result->real = sum;
    } else if (n > 0) {
        result->real = sum / static_cast<double>(n);
    }
}

void CDS_Grid::GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    PlainMean(result, Rect(x1, y1, x2, y2), true);
}

void CDS_Grid::GetDiskSum(RValue* result, double xm, double ym, double r) const {
    PlainMean(result, Disk(xm, ym, r), false);
}

void CDS_Grid::GetDiskMean(RValue* result, double xm, double ym, double r) const {
    PlainMean(result, Disk(xm, ym, r), true);
}

// The outputs are written only on a hit, so callers may read them only after true. If (0,3) and
// (1,0) both match, (0,3) is found, as columns are walked from the left.
bool CDS_Grid::Search(const DsGridArea& area, const RValue& value, int32_t* fx, int32_t* fy) const {
    bool found = false;
    VisitArea(*this, area, [&](int32_t x, int32_t y, const RValue* c) {
        if (Value_Compare(*c, value, g_DsEpsilon, false) != 0) return false;
        *fx = x;
        *fy = y;
        found = true;
        return true;
    });
    return found;
}

void CDS_Grid::ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const RValue& value) const {
    int32_t x, y;
    RValue_SetReal(result, Search(Rect(x1, y1, x2, y2), value, &x, &y) ? 1.0 : 0.0);
}

void CDS_Grid::ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const RValue& value) const {
    int32_t x, y;
    // No column is negative, so -1 clearly means not found. ValueX and ValueY run the same search
    // and so name the same cell for the same arguments, as long as the grid has not changed in
    // between.
    RValue_SetReal(result, Search(Rect(x1, y1, x2, y2), value, &x, &y) ? x : -1.0);
}

void CDS_Grid::ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const RValue& value) const {
    int32_t x, y;
    RValue_SetReal(result, Search(Rect(x1, y1, x2, y2), value, &x, &y) ? y : -1.0);
}

void CDS_Grid::ValueDiskExists(RValue* result, double xm, double ym, double r, const RValue& value) const {
    int32_t x, y;
    RValue_SetReal(result, Search(Disk(xm, ym, r), value, &x, &y) ? 1.0 : 0.0);
}

void CDS_Grid::ValueDiskX(RValue* result, double xm, double ym, double r, const RValue& value) const {
    int32_t x, y;
    RValue_SetReal(result, Search(Disk(xm, ym, r), value, &x, &y) ? x : -1.0);
}

void CDS_Grid::ValueDiskY(RValue* result, double xm, double ym, double r, const RValue& value) const {
    int32_t x, y;
    RValue_SetReal(result, Search(Disk(xm, ym, r), value, &x, &y) ? y : -1.0);
}

// A bottom-up merge sort of row numbers. Every index it touches is bounded
// by the loops themselves, so even a comparison that is not a strict weak
// order cannot send it outside the rows.
void CDS_Grid::SortByColumn(int32_t column, int32_t direction) {
    // Fewer than two rows are already in order, and a column outside the grid leaves the rows
    // alone.
    if (column < 0 || column >= m_width || m_height < 2) return;
    std::vector<int32_t> order(m_height);
    std::vector<int32_t> scratch(m_height);
    for (int32_t r = 0; r < m_height; ++r)
        order[r] = r;
    // A direction of 1 sorts ascending and -1 descending, because it flips the sign of the
    // comparison.
    auto after = [&](int32_t ra, int32_t rb) {
        return direction * DsSort_Compare(*Cell(column, ra), *Cell(column, rb), g_DsEpsilon) > 0;
    };
    for (int64_t width = 1; width < m_height; width *= 2) {
        for (int64_t lo = 0; lo < m_height; lo += 2 * width) {
            // Runs are cut at the last row. With 5 rows and width 1, lo = 4 gives mid = hi = 5, so
            // the right run is empty and row 4 is carried over alone.
            int64_t mid = std::min<int64_t>(lo + width, m_height);
            int64_t hi = std::min<int64_t>(lo + 2 * width, m_height);
            int64_t i = lo, j = mid, k = lo;
            // On a tie the left run goes first, so rows with equal keys keep their order in both
            // directions.
            while (i < mid && j < hi)
                scratch[k++] = after(order[i], order[j]) ? order[j++] : order[i++];
            while (i < mid)
                scratch[k++] = order[i++];
            while (j < hi)
                scratch[k++] = order[j++];
        }
        order.swap(scratch);
    }
    // The cells' bits move out and back in permuted: no reference changes.
    const size_t cells = static_cast<size_t>(m_width) * m_height;
    const auto rows = std::make_unique<RValue[]>(cells);
    std::memcpy(static_cast<void*>(rows.get()), m_cells, cells * sizeof(RValue));
    for (int32_t r = 0; r < m_height; ++r) {
        // Row r receives the old row order[r], read from the saved bits, since its original place
        // may have been overwritten already.
        std::memcpy(static_cast<void*>(At(0, r)), &rows[static_cast<size_t>(order[r]) * m_width],
                    static_cast<size_t>(m_width) * sizeof(RValue));
    }
    // Rows move as a whole, so the used width still holds and only the height has to grow.
    if (m_used_height > 0) m_used_height = m_height; // a written row may have moved anywhere
}

void CDS_Grid::Shuffle() {
    const int64_t steps = int64_t{8} * m_width * m_height;
    // The cells a step exchanges depend only on the generator, so they are
    // drawn a few steps ahead of the exchange and fetched into the cache
    // meanwhile: a large grid is otherwise two cache misses a step. The
    // exchanges still happen one by one in the order drawn; step k waits in
    // slot k % kAhead.
    constexpr int64_t kAhead = 16;
    struct Pending {
        RValue* a;
        RValue* b;
    };
    Pending pending[kAhead];
    const auto draw = [this](Pending& p) {
        // The four draws are separate statements to fix their order; changing it would give
        // another shuffle from the same generator state.
        const auto x1 = static_cast<int32_t>(Random_Int(m_width));
        const auto x2 = static_cast<int32_t>(Random_Int(m_width));
        const auto y1 = static_cast<int32_t>(Random_Int(m_height));
        const auto y2 = static_cast<int32_t>(Random_Int(m_height));
        p = {At(x1, y1), At(x2, y2)};
        __builtin_prefetch(p.a, 1);
        __builtin_prefetch(p.b, 1);
    };
    const auto exchange = [](const Pending& p) {
        if (p.a != p.b) DsSlot_Swap(p.a, p.b);
    };
    // With 3 cells there are 24 steps: 16 are drawn here, steps 16 to 23 each perform the exchange
    // waiting in slots 0 to 7 before refilling it, and the last loop performs steps 8 to 23. A
    // grid without cells has no steps and draws nothing.
    for (int64_t k = 0; k < std::min(steps, kAhead); ++k)
        draw(pending[k]);
    for (int64_t k = kAhead; k < steps; ++k) {
        Pending& p = pending[k % kAhead];
        // The waiting exchange must happen before the slot is drawn again, or that step would be
        // lost.
        exchange(p);
        draw(p);
    }
    for (int64_t k = std::max<int64_t>(0, steps - kAhead); k < steps; ++k)
        exchange(pending[k % kAhead]);
    // A written cell may now be anywhere. If nothing was ever written, all cells are 0 and the
    // corner can stay empty.
    if (m_used_width > 0 && m_used_height > 0) NoteAllWritten();
}

// The position must lie inside the grid; unlike ApplyCell, there is no Contains test here.
void CDS_Grid::Set(int32_t x, int32_t y, const RValue& value) {
    *At(x, y) = value;
    NoteWritten(x, y);
    NoteStored(value);
}

void CDS_Grid::NoteStored(const RValue& value) {
    // The flag is only raised here. SetSize, Clear and a walk that finds nothing traced lower it
    // again.
    if (IsTraced(value)) m_may_hold_references = true;
}

// Hands each traced cell of the written corner to the visitor.
void CDS_Grid::VisitReferences(DsValueVisitor visit, void* state) const {
    if (!m_may_hold_references) return;
    bool found = false;
    for (int32_t y = 0; y < m_used_height; ++y) {
        for (int32_t x = 0; x < m_used_width; ++x) {
            const RValue& cell = *At(x, y);
            if (!IsTraced(cell)) continue;
            found = true;
            visit(cell, state);
        }
    }
    // If the walk found nothing traced, later walks return at once until a traced value is stored
    // again. This is why a const method updates the flag.
    m_may_hold_references = found;
}

void CDS_Grid::PushGCRefs(DsValueVisitor gather, void* gray_list) const {
    VisitReferences(gather, gray_list);
}

void CDS_Grid::MarkRefs(DsValueVisitor mark, void* mark_state) const {
    VisitReferences(mark, mark_state);
}

void DSGrid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const RValue& value) {
    grid->Set(x, y, value);
}
