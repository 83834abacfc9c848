/*
 * Registers the data-structure builtins from included tables, and supplies the result and argument
 * helpers that their implementations share. Start-up runs InitDSFunctions, which also connects CSV
 * loading to grids. Later, DS_SetRuntimeChecks changes the global flag and rebinds the two grid
 * accessors, so script calls and direct calls switch together.
 */
#include "engine/ds/ds_builtins.h"

#include <iterator>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/text/csv.h"
#include "engine/ds/ds_builtins_internal.h"
#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_value.h"

const BuiltinRow kDsBuiltinRows[] = {
#include "engine/ds/ds_builtin_table.inc"
};
const size_t kDsBuiltinRowCount = std::size(kDsBuiltinRows);

namespace {

// A grid of the table's columns x rows whose present cells are strings;
// cells missing from a short row keep their initial number 0.
int32_t MakeCsvGrid(const CsvTable& table) {
    int32_t id = DsGrid_Create(table.columns, static_cast<int32_t>(table.rows.size()));
    CDS_Grid* grid = g_DsGrids.Get(id);
    // An id that yields no grid is given back, and the caller gets -1.
    if (grid == nullptr) {
        DsGrid_Destroy(id);
        return -1;
    }
    // One value is reused for all cells and freed once after the loops.
    RValue cell;
    for (size_t y = 0; y < table.rows.size(); ++y) {
        const std::vector<std::string>& row = table.rows[y];
        for (size_t x = 0; x < row.size(); ++x) {
            if (!grid->Contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) continue;
            RValue_SetString(&cell, row[x].c_str());
            DSGrid_SetCell(grid, static_cast<int32_t>(x), static_cast<int32_t>(y), cell);
        }
    }
    RValue_Free(&cell);
    return id;
}

void F_LoadCsv(ZR_BUILTIN_ARGS) {
    // Set first, so that the error return below also yields -1.
    RValue_SetReal(&result, -1);
    if (args[0].Kind() != VALUE_STRING) {
        Error_ShowWithCallStack("load_csv - parameter should be a filename", false);
        return;
    }
    RValue_SetReal(&result, Csv_Load(RValue_TextOrEmpty(args[0])));
}

const BuiltinRow kCsvBuiltinRows[] = {
#include "engine/ds/csv_builtin_table.inc"
};

} // namespace

void InitDSFunctions() {
    Builtins_RegisterRows(kDsBuiltinRows);
    // The grid maker is in place before load_csv can be called.
    g_CsvMakeGrid = MakeCsvGrid;
    Builtins_RegisterRows(kCsvBuiltinRows);
}

void DsGrid_SelectAccessors(bool checks) {
    Function_Replace("ds_grid_set", checks ? F_DsGridSet : F_DsGridSetFast);
    Function_Replace("ds_grid_get", checks ? F_DsGridGet : F_DsGridGetFast);
}

void DS_SetRuntimeChecks(bool checks) {
    g_RuntimeChecks = checks ? 1 : 0;
    DsGrid_SelectAccessors(checks);
}

bool Ds_HasArgs(int argc, int min) {
    if (argc >= min) return true;
    const char* name = Builtin_CurrentName();
    QbError("%s() - wrong number of arguments (%d given, %d expected)", name != nullptr ? name : "<unknown>",
            argc, min);
    return false;
}

bool Ds_LegacyFlag(int argc, const RValue* args) {
    // Exactly three arguments are needed; with four the flag is false.
    return argc == 3 && QbGetInt32(args, 2) > 0;
}

void Ds_ResultCopy(RValue& result, const RValue* value) {
    if (value == nullptr) {
        RValue_SetUndefined(&result);
    } else {
        result = *value;
    }
}

void Ds_ResultCopyUnmarked(RValue& result, const RValue* value) {
    Ds_ResultCopy(result, value);
    // Only the copy loses its marks; the kind word of the stored value is unchanged.
    result.kind &= KIND_MASK;
}

void F_DsSetPrecision(ZR_BUILTIN_ARGS) {
    DS_SetPrecision(QbGetReal(args, 0));
}

void F_DsExists(ZR_BUILTIN_ARGS) {
    int32_t id = QbGetInt32(args, 0);
    int32_t type = QbGetInt32(args, 1);
    RValue_SetReal(&result, DS_Exists(id, type) ? 1 : 0);
}
