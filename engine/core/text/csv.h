// Reading comma-separated text into rows of string cells, and the file
// reader behind the `load_csv` builtin.
//
// The rules, byte for byte (the file's encoding is kept as it is):
// - a line ends at CR, LF or any run of them; empty lines take no row, so a
//   final line break adds nothing and a quoted cell cannot span lines;
// - the column count is 1 + the separating commas of the first line; cells
//   beyond it in a longer row are dropped, a shorter row leaves its missing
//   cells absent;
// - a double quote that starts a line or follows a separating comma opens a
//   quoted cell, in which commas are text; a quote inside quotes followed by
//   a comma or the line end closes it; any other quote is held back: of two
//   such quotes the first is dropped and the second gives one quote, so ""
//   inside a quoted cell is one quote and a lone quote elsewhere vanishes;
// - every cell is a string; nothing is converted to a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CsvTable {
    int32_t columns = 0;
    // One entry per row; a row holds at most `columns` cells.
    std::vector<std::vector<std::string>> rows;
};

// The table of the text, or nothing when the text has no non-empty line.
std::optional<CsvTable> Csv_Parse(std::string_view text);

// Turns a parsed table into a new ds_grid of strings and returns its id, or
// -1. Filled in by the data-structure subsystem at start-up.
extern int32_t (*g_CsvMakeGrid)(const CsvTable& table);

// Reads the game file (save area first, then the bundle folder) into a new
// ds_grid. -1 when the file is in neither place, holds no row, or no grid
// maker is installed.
int32_t Csv_Load(const std::string& file_name);
