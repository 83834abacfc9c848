/*
 * Owns the motion grids and hands them out by number. Creation checks the sizes and stores the
 * grid in the first empty slot or a new one. The other functions that take an id look it up
 * through MotionGrid_Get, which answers null for a bad id or an emptied slot, and then work on the
 * CGrid it returns. Drawing and copying to a ds_grid read the cells one by one from here.
 */
#include "engine/runner/motion/mp_grid_table.h"

#include <memory>
#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/system/error_report.h"
#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_handles.h"
#include "engine/runner/objects/object_instance_iterator.h"

MotionGridDrawHooks g_MotionGridDrawHooks;

namespace {

// Each slot holds its grid by pointer, so growing the table does not move the grids. A pointer
// from MotionGrid_Get lasts until that grid is destroyed or all are freed.
std::vector<std::unique_ptr<CGrid>>& Grids() {
    static auto* grids = new std::vector<std::unique_ptr<CGrid>>(); // outlives static destruction
    return *grids;
}

} // namespace

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth,
                          int32_t cellheight) {
    if (!MotionGrid_ValidSize(hcells, vcells, cellwidth, cellheight)) {
        const std::string message = "mp_grid_create: unusable grid size (" + std::to_string(hcells) + " x " +
                                    std::to_string(vcells) + " cells of " + std::to_string(cellwidth) +
                                    " x " + std::to_string(cellheight) + ")";
        Error_ShowWithCallStack(message.c_str(), false);
        return -1;
    }
    auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellwidth, cellheight);
    std::vector<std::unique_ptr<CGrid>>& grids = Grids();
    // The lowest empty slot is reused: with ids 0 to 2 and 1 destroyed, the next grid becomes 1,
    // so an old copy of that id then names the new grid.
    for (size_t i = 0; i < grids.size(); ++i) {
        if (grids[i] == nullptr) {
            grids[i] = std::move(grid);
            return int32_t(i);
        }
    }
    grids.push_back(std::move(grid));
    return int32_t(grids.size() - 1);
}

CGrid* MotionGrid_Get(int32_t id) {
    std::vector<std::unique_ptr<CGrid>>& grids = Grids();
    return id >= 0 && size_t(id) < grids.size() ? grids[size_t(id)].get() : nullptr;
}

void MotionGrid_Destroy(int32_t id) {
    // Emptying the slot instead of erasing it keeps the higher ids on their own grids.
    if (MotionGrid_Get(id) != nullptr) Grids()[size_t(id)].reset();
}

void MotionGrid_ClearAll(int32_t id) {
    if (CGrid* grid = MotionGrid_Get(id)) grid->ClearAll();
}

void MotionGrid_ClearCell(int32_t id, int32_t h, int32_t v) {
    CGrid* grid = MotionGrid_Get(id);
    // SetCell does no range check: in a grid of 4 columns and 3 rows, cell (0, 3) would land on
    // index 3, which belongs to (1, 0).
    if (grid != nullptr && grid->Contains(h, v)) grid->SetCell(h, v, kGridCellFree);
}

void MotionGrid_AddCell(int32_t id, int32_t h, int32_t v) {
    CGrid* grid = MotionGrid_Get(id);
    if (grid != nullptr && grid->Contains(h, v)) grid->SetCell(h, v, kGridCellBlocked);
}

int32_t MotionGrid_GetCell(int32_t id, int32_t h, int32_t v) {
    CGrid* grid = MotionGrid_Get(id);
    // -1 is also the blocked value, so a caller cannot tell a blocked cell from a missing one.
    return grid != nullptr && grid->Contains(h, v) ? grid->Cell(h, v) : -1;
}

void MotionGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = MotionGrid_Get(id)) grid->ClearRectangle(x1, y1, x2, y2);
}

void MotionGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = MotionGrid_Get(id)) grid->AddRectangle(x1, y1, x2, y2);
}

void MotionGrid_AddInstances(int32_t id, int32_t target, bool precise, CInstance* self, CInstance* other) {
    CGrid* grid = MotionGrid_Get(id);
    if (grid == nullptr) return;
    for (CInstanceIterator it(target, self, other); it.Current() != nullptr; it.Next()) {
        CInstance* instance = it.Current();
        if (instance->IsEligible()) grid->AddInstance(instance, precise);
    }
}

void MotionGrid_Draw(int32_t id) {
    CGrid* grid = MotionGrid_Get(id);
    if (grid == nullptr || g_MotionGridDrawHooks.rectangle_colour == nullptr) return;
    // Held in 64 bits so that the products and sums below are formed in 64 bits before they become
    // float.
    const int64_t w = grid->CellWidth(), hgt = grid->CellHeight();
    for (int32_t h = 0; h < grid->HCells(); ++h) {
        for (int32_t v = 0; v < grid->VCells(); ++v) {
            const float x1 = float(grid->Left() + h * w), y1 = float(grid->Top() + v * hgt);
            const float x2 = float(grid->Left() + (h + 1) * w), y2 = float(grid->Top() + (v + 1) * hgt);
            const uint32_t c =
                grid->Cell(h, v) == kGridCellBlocked ? kGridDrawBlockedColour : kGridDrawFreeColour;
            g_MotionGridDrawHooks.rectangle_colour(x1, y1, x2, y2, c, c, c, c, false);
        }
    }
}

void MotionGrid_ToDSGrid(int32_t id, int32_t ds_grid) {
    CGrid* grid = MotionGrid_Get(id);
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    CDS_Grid* target = ds_grid >= 0 && ds_grid < count && table != nullptr ? table[ds_grid] : nullptr;
    if (grid == nullptr || target == nullptr) {
        Error_ShowWithCallStack("Invalid source or destination grid", false);
        return;
    }
    // The loop copies index for index, columns along the width and rows along the height, so both
    // counts have to match.
    if (target->Width() != grid->HCells() || target->Height() != grid->VCells()) {
        Error_ShowWithCallStack("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    for (int32_t h = 0; h < grid->HCells(); ++h)
        for (int32_t v = 0; v < grid->VCells(); ++v)
            DSGrid_SetCell(target, h, v, RValue(double(grid->Cell(h, v))));
}

int32_t MotionGrid_Count() {
    int32_t count = 0;
    for (const std::unique_ptr<CGrid>& grid : Grids())
        if (grid != nullptr) ++count;
    return count;
}

void MotionGrid_FreeAll() {
    std::vector<std::unique_ptr<CGrid>>& grids = Grids();
    // Destroys the grids as well, so pointers and ids handed out earlier are void and numbering
    // restarts at 0.
    grids.clear();
    grids.shrink_to_fit();
}
