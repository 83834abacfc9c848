// ds_grid_* builtins: argument reading, lookup and results around CDS_Grid,
// the checked and fast cell accessors, and the direct cell accessors of
// compiled game code. Grids take no lock.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/console.h"
#include "engine/ds/ds_builtins.h"
#include "engine/ds/ds_builtins_internal.h"
#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_value.h"

namespace {

// Both lines take five values in the order id, x, y, width, height. Reading cell (9, 2) of grid 3,
// sized 8 by 4, prints "Grid 3, index out of bounds reading [9,2] - size is [8,4]".
constexpr const char* kReadingOutOfBounds =
    "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n";
constexpr const char* kWritingOutOfBounds =
    "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";

// Three outcomes instead of a bool, because F_DsGridGet leaves its result alone for a missing grid
// but makes it undefined for a cell outside.
enum class CellLookup { kMissingGrid, kOutside, kInside };

// A cell of a live grid, inside its bounds.
struct GridCell {
    // The grid is borrowed, not owned. Value and Store test nothing themselves, so use a GridCell
    // only after CheckedCell gave kInside or FastCell gave true; a default one holds a null grid.
    CDS_Grid* grid = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    const RValue* Value() const { return grid->Cell(x, y); }
    void Store(const RValue& value) const { grid->Set(x, y, value); }
};

// The cell of a checked accessor (args are id, x, y): a missing grid is
// reported, a cell outside it gets the bounds line on the output console.
CellLookup CheckedCell(const RValue* args, const char* bounds_line, GridCell* cell) {
    // All three arguments are converted before the lookup, even when the grid turns out to be
    // missing. Unless the outcome is kInside, the caller's cell stays as it was.
    int32_t id = QbGetInt32(args, 0);
    int32_t x = QbGetInt32(args, 1);
    int32_t y = QbGetInt32(args, 2);
    CDS_Grid* grid = Ds_Find(g_DsGrids, id);
    if (grid == nullptr) return CellLookup::kMissingGrid;
    if (!grid->Contains(x, y)) {
        g_OutputConsole->Output(bounds_line, id, x, y, grid->Width(), grid->Height());
        return CellLookup::kOutside;
    }
    *cell = GridCell{grid, x, y};
    return CellLookup::kInside;
}

// The cell of a fast accessor: no report and no message, but never a cell
// outside a live grid.
bool FastCell(const RValue* args, GridCell* cell) {
    int32_t id = QbGetInt32(args, 0);
    int32_t x = QbGetInt32(args, 1);
    int32_t y = QbGetInt32(args, 2);
    // Asks the table directly, since Ds_Find would report a missing grid. False covers both a
    // missing grid and a cell outside, so callers cannot tell them apart.
    CDS_Grid* grid = g_DsGrids.Get(id);
    if (grid == nullptr || !grid->Contains(x, y)) return false;
    *cell = GridCell{grid, x, y};
    return true;
}

// op picks the operation and args[3] is its operand, handed on unconverted. The coordinates are
// read only once the grid has been found.
void ApplyCell(const RValue* args, int32_t op) {
    int32_t id = QbGetInt32(args, 0);
    CDS_Grid* grid = Ds_Find(g_DsGrids, id);
    if (grid != nullptr) grid->ApplyCell(id, op, QbGetInt32(args, 1), QbGetInt32(args, 2), args[3]);
}

// Four int32 coordinates follow the id, which puts the operand at args[5].
void ApplyRegion(const RValue* args, int32_t op) {
    CDS_Grid* grid = Ds_FindArg(g_DsGrids, args);
    if (grid == nullptr) return;
    grid->ApplyRegion(op, QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3), QbGetInt32(args, 4),
                      args[5]);
}

// The disk is given by three doubles, so fractions reach the grid, and the operand sits at
// args[4], one place earlier than for a rectangle.
void ApplyDisk(const RValue* args, int32_t op) {
    CDS_Grid* grid = Ds_FindArg(g_DsGrids, args);
    if (grid == nullptr) return;
    grid->ApplyDisk(op, QbGetReal(args, 1), QbGetReal(args, 2), QbGetReal(args, 3), args[4]);
}

// All eight arguments are read before either grid is looked up.
void ApplyGridRegion(const RValue* args, int32_t op) {
    // Slot 0 is the destination id, slot 1 the source id, and slots 2 to 7 are coordinates passed
    // on in script order.
    int32_t coords[8];
    for (int i = 0; i < 8; ++i)
        coords[i] = QbGetInt32(args, i);
    // The destination is tested first and each failed lookup returns at once, so two missing ids
    // give a single report.
    CDS_Grid* destination = Ds_Find(g_DsGrids, coords[0]);
    if (destination == nullptr) return;
    CDS_Grid* source = Ds_Find(g_DsGrids, coords[1]);
    if (source == nullptr) return;
    destination->ApplyGridRegion(op, source, coords[2], coords[3], coords[4], coords[5], coords[6],
                                 coords[7]);
}

using RectQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RectSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue&) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue&) const;

// The member pointer selects the statistic, so lookup and argument reading exist once for sum,
// max, min and mean. A missing grid is reported and the result keeps the value it had on entry.
void QueryRect(RValue& result, const RValue* args, RectQuery query) {
    CDS_Grid* grid = Ds_FindArg(g_DsGrids, args);
    if (grid == nullptr) return;
    (grid->*query)(&result, QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3),
                   QbGetInt32(args, 4));
}

void QueryDisk(RValue& result, const RValue* args, DiskQuery query) {
    CDS_Grid* grid = Ds_FindArg(g_DsGrids, args);
    if (grid == nullptr) return;
    (grid->*query)(&result, QbGetReal(args, 1), QbGetReal(args, 2), QbGetReal(args, 3));
}

// Same argument layout as ApplyRegion, with args[5] as the value to look for instead of an
// operand.
void SearchRect(RValue& result, const RValue* args, RectSearch search) {
    CDS_Grid* grid = Ds_FindArg(g_DsGrids, args);
    if (grid == nullptr) return;
    (grid->*search)(&result, QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3),
                    QbGetInt32(args, 4), args[5]);
}

// The value to look for is args[4] here, because a disk takes three numbers where a rectangle
// takes four.
void SearchDisk(RValue& result, const RValue* args, DiskSearch search) {
    CDS_Grid* grid = Ds_FindArg(g_DsGrids, args);
    if (grid == nullptr) return;
    (grid->*search)(&result, QbGetReal(args, 1), QbGetReal(args, 2), QbGetReal(args, 3), args[4]);
}

} // namespace

void F_DsGridCreate(ZR_BUILTIN_ARGS) {
    // Separate statements fix the reading order, width before height; as arguments of one call
    // their order would be unspecified.
    int32_t width = QbGetInt32(args, 0);
    int32_t height = QbGetInt32(args, 1);
    RValue_SetReal(&result, DsGrid_Create(width, height));
}

void F_DsGridDestroy(ZR_BUILTIN_ARGS) {
    Ds_DestroyOrReport(DsGrid_Destroy, args);
}

void F_DsGridCopy(ZR_BUILTIN_ARGS) {
    // Both ids are read before either lookup, unlike DsKind_Copy, which reads the source id only
    // when the destination exists.
    int32_t destination_id = QbGetInt32(args, 0);
    int32_t source_id = QbGetInt32(args, 1);
    CDS_Grid* destination = Ds_Find(g_DsGrids, destination_id);
    if (destination == nullptr) return;
    CDS_Grid* source = Ds_Find(g_DsGrids, source_id);
    if (source != nullptr) destination->Copy(source);
}

void F_DsGridResize(ZR_BUILTIN_ARGS) {
    // The new size is read only when the grid exists.
    if (CDS_Grid* grid = Ds_FindArg(g_DsGrids, args)) grid->Resize(QbGetInt32(args, 1), QbGetInt32(args, 2));
}

void F_DsGridWidth(ZR_BUILTIN_ARGS) {
    // The 0 is stored first, so a missing grid gives 0 besides the report.
    RValue_SetReal(&result, 0);
    if (CDS_Grid* grid = Ds_FindArg(g_DsGrids, args)) RValue_SetReal(&result, grid->Width());
}

void F_DsGridHeight(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    if (CDS_Grid* grid = Ds_FindArg(g_DsGrids, args)) RValue_SetReal(&result, grid->Height());
}

void F_DsGridClear(ZR_BUILTIN_ARGS) {
    if (CDS_Grid* grid = Ds_FindArg(g_DsGrids, args)) grid->Clear(args[1]);
}

void F_DsGridSet(ZR_BUILTIN_ARGS) {
    GridCell cell;
    // Stores only for kInside; the other two outcomes have already been reported or printed by
    // CheckedCell.
    if (CheckedCell(args, kWritingOutOfBounds, &cell) == CellLookup::kInside) cell.Store(args[3]);
}

void F_DsGridSetFast(ZR_BUILTIN_ARGS) {
    GridCell cell;
    // A missing grid or a cell outside makes this a silent no-op.
    if (FastCell(args, &cell)) cell.Store(args[3]);
}

// The _pre and _post forms are always checked, also in release mode.
void F_DsGridSetPre(ZR_BUILTIN_ARGS) {
    GridCell cell;
    if (CheckedCell(args, kWritingOutOfBounds, &cell) != CellLookup::kInside) return;
    cell.Store(args[3]);
    // Gives the newly stored value: with 5 in the cell and 7 passed, the result is 7.
    result = args[3];
}

void F_DsGridSetPost(ZR_BUILTIN_ARGS) {
    GridCell cell;
    if (CheckedCell(args, kWritingOutOfBounds, &cell) != CellLookup::kInside) return;
    // The old value must be copied out before Store overwrites it: with 5 in the cell and 7
    // passed, the result is 5 and the cell then holds 7.
    result = *cell.Value();
    cell.Store(args[3]);
}

// A missing grid leaves the result as it is; a cell outside gives undefined.
void F_DsGridGet(ZR_BUILTIN_ARGS) {
    GridCell cell;
    switch (CheckedCell(args, kReadingOutOfBounds, &cell)) {
    case CellLookup::kMissingGrid:
        return;
    case CellLookup::kOutside:
        RValue_SetUndefined(&result);
        return;
    case CellLookup::kInside:
        result = *cell.Value();
        return;
    }
}

void F_DsGridGetFast(ZR_BUILTIN_ARGS) {
    GridCell cell;
    // Undefined for a missing grid as well as for a cell outside, whereas the checked form leaves
    // the result alone when the grid is missing.
    Ds_ResultCopy(result, FastCell(args, &cell) ? cell.Value() : nullptr);
}

void F_DsGridAdd(ZR_BUILTIN_ARGS) {
    // The cell, region, disk and grid-region builtins differ only in the operation code they pass;
    // a new operation needs a code that the CDS_Grid methods understand.
    ApplyCell(args, DS_GRID_ADD);
}
void F_DsGridMultiply(ZR_BUILTIN_ARGS) {
    ApplyCell(args, DS_GRID_MULTIPLY);
}

void F_DsGridSetRegion(ZR_BUILTIN_ARGS) {
    ApplyRegion(args, DS_GRID_SET);
}
void F_DsGridAddRegion(ZR_BUILTIN_ARGS) {
    ApplyRegion(args, DS_GRID_ADD);
}
void F_DsGridMultiplyRegion(ZR_BUILTIN_ARGS) {
    ApplyRegion(args, DS_GRID_MULTIPLY);
}

void F_DsGridSetDisk(ZR_BUILTIN_ARGS) {
    ApplyDisk(args, DS_GRID_SET);
}
void F_DsGridAddDisk(ZR_BUILTIN_ARGS) {
    ApplyDisk(args, DS_GRID_ADD);
}
void F_DsGridMultiplyDisk(ZR_BUILTIN_ARGS) {
    ApplyDisk(args, DS_GRID_MULTIPLY);
}

void F_DsGridSetGridRegion(ZR_BUILTIN_ARGS) {
    ApplyGridRegion(args, DS_GRID_SET);
}
void F_DsGridAddGridRegion(ZR_BUILTIN_ARGS) {
    ApplyGridRegion(args, DS_GRID_ADD);
}
void F_DsGridMultiplyGridRegion(ZR_BUILTIN_ARGS) {
    ApplyGridRegion(args, DS_GRID_MULTIPLY);
}

void F_DsGridGetSum(ZR_BUILTIN_ARGS) {
    // The pointed-to methods are const and must match RectQuery exactly; the disk statistics use
    // DiskQuery, which takes doubles.
    QueryRect(result, args, &CDS_Grid::GetSum);
}
void F_DsGridGetMax(ZR_BUILTIN_ARGS) {
    QueryRect(result, args, &CDS_Grid::GetMax);
}
void F_DsGridGetMin(ZR_BUILTIN_ARGS) {
    QueryRect(result, args, &CDS_Grid::GetMin);
}
void F_DsGridGetMean(ZR_BUILTIN_ARGS) {
    QueryRect(result, args, &CDS_Grid::GetMean);
}

void F_DsGridGetDiskSum(ZR_BUILTIN_ARGS) {
    QueryDisk(result, args, &CDS_Grid::GetDiskSum);
}
void F_DsGridGetDiskMax(ZR_BUILTIN_ARGS) {
    QueryDisk(result, args, &CDS_Grid::GetDiskMax);
}
void F_DsGridGetDiskMin(ZR_BUILTIN_ARGS) {
    QueryDisk(result, args, &CDS_Grid::GetDiskMin);
}
void F_DsGridGetDiskMean(ZR_BUILTIN_ARGS) {
    QueryDisk(result, args, &CDS_Grid::GetDiskMean);
}

void F_DsGridValueExists(ZR_BUILTIN_ARGS) {
    SearchRect(result, args, &CDS_Grid::ValueExists);
}
void F_DsGridValueX(ZR_BUILTIN_ARGS) {
    SearchRect(result, args, &CDS_Grid::ValueX);
}
void F_DsGridValueY(ZR_BUILTIN_ARGS) {
    SearchRect(result, args, &CDS_Grid::ValueY);
}

void F_DsGridValueDiskExists(ZR_BUILTIN_ARGS) {
    SearchDisk(result, args, &CDS_Grid::ValueDiskExists);
}
void F_DsGridValueDiskX(ZR_BUILTIN_ARGS) {
    SearchDisk(result, args, &CDS_Grid::ValueDiskX);
}
void F_DsGridValueDiskY(ZR_BUILTIN_ARGS) {
    SearchDisk(result, args, &CDS_Grid::ValueDiskY);
}

void F_DsGridShuffle(ZR_BUILTIN_ARGS) {
    if (CDS_Grid* grid = Ds_FindArg(g_DsGrids, args)) grid->Shuffle();
}

void F_DsGridWrite(ZR_BUILTIN_ARGS) {
    if (CDS_Grid* grid = Ds_FindArg(g_DsGrids, args)) RValue_SetString(&result, grid->WriteText().c_str());
}

void F_DsGridRead(ZR_BUILTIN_ARGS) {
    // The count is tested before args[1] is touched, since a builtin registered for any number can
    // be called with too few arguments.
    if (!Ds_HasArgs(argc, 2)) return;
    CDS_Grid* grid = Ds_FindArg(g_DsGrids, args);
    if (grid == nullptr) return;
    const char* text = QbGetString(args, 1);
    // The optional third argument is looked at only after the grid was found and the text read.
    grid->ReadText(text, Ds_LegacyFlag(argc, args));
}

void F_DsGridSort(ZR_BUILTIN_ARGS) {
    CDS_Grid* grid = Ds_FindArg(g_DsGrids, args);
    if (grid == nullptr) return;
    // Read in its own statement so that the column is converted before the direction flag, which
    // becomes 1 for true and -1 for false.
    int32_t column = QbGetInt32(args, 1);
    grid->SortByColumn(column, QbGetBool(args, 2) ? 1 : -1);
}

RValue* DsGrid_Get(RValue* result, int32_t grid_id, int32_t x, int32_t y) {
    CDS_Grid* grid = g_DsGrids.Get(grid_id);
    // The bounds test runs whatever g_RuntimeChecks says; the flag below only decides whether a
    // failure produces a message.
    if (grid != nullptr && grid->Contains(x, y)) {
        *result = *grid->Cell(x, y);
        return result;
    }
    if (g_RuntimeChecks != 0) {
        if (grid == nullptr) {
            DS_ReportMissing();
        } else {
            g_OutputConsole->Output(kReadingOutOfBounds, grid_id, x, y, grid->Width(), grid->Height());
        }
    }
    // Reached on every failure, so compiled code gets undefined even for a missing grid, where
    // F_DsGridGet would keep the old result.
    RValue_SetUndefined(result);
    return result;
}

void DsGrid_Set(int32_t grid_id, int32_t x, int32_t y, const RValue* value) {
    CDS_Grid* grid = g_DsGrids.Get(grid_id);
    if (grid != nullptr && grid->Contains(x, y)) {
        // value is dereferenced without a null test, so callers must pass a real value. It is not
        // touched when the cell does not exist.
        grid->Set(x, y, *value);
        return;
    }
    // With checks off, a failed write ends here without a trace.
    if (g_RuntimeChecks == 0) return;
    if (grid == nullptr) {
        DS_ReportMissing();
    } else {
        g_OutputConsole->Output(kWritingOutOfBounds, grid_id, x, y, grid->Width(), grid->Height());
    }
}
