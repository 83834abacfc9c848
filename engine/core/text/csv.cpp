/*
 * Parses comma-separated text in two passes over its lines: a first walk of the opening line only
 * counts cells, then each line, that one included, is walked again to fill a row. Loading puts a
 * file read in front of this and hands the table to a grid maker reached through a function
 * pointer.
 */
#include "engine/core/text/csv.h"

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/os_support.h"

int32_t (*g_CsvMakeGrid)(const CsvTable& table) = nullptr;

namespace {

// The views point into `text`, which must stay alive and unchanged while they are used.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        if (end > i) lines.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    return lines;
}

// Walks one line and hands every cell, in order, to `store`.
template <typename Store> void WalkLine(std::string_view line, Store&& store) {
    bool in_quotes = false;
    bool after_comma = false;
    bool quote_pending = false;
    std::string cell;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ',' && !in_quotes) {
            store(std::move(cell));
            cell.clear();
            after_comma = true;
            continue;
        }
        if (c == '"') {
            // For the line "a""b",c the first quote opens, the second is held back, the third adds
            // one quote, and the fourth closes because a comma follows. The cells are a"b and c.
            bool closes = in_quotes && (i + 1 == line.size() || line[i + 1] == ',');
            if (closes) {
                in_quotes = false;
            } else if (i == 0 || after_comma) {
                in_quotes = true;
            } else if (quote_pending) {
                quote_pending = false;
                cell += '"';
            } else {
                quote_pending = true;
            }
        } else {
            cell += c;
        }
        after_comma = false;
    }
    // The last cell has no comma after it, so it is stored here; the line a, therefore gives two
    // cells, the second empty.
    store(std::move(cell));
}

} // namespace

std::optional<CsvTable> Csv_Parse(std::string_view text) {
    std::vector<std::string_view> lines = SplitLines(text);
    if (lines.empty()) return std::nullopt;
    CsvTable table;
    WalkLine(lines[0], [&](std::string&&) { ++table.columns; });
    table.rows.reserve(lines.size());
    for (std::string_view line : lines) {
        std::vector<std::string>& row = table.rows.emplace_back();
        WalkLine(line, [&](std::string&& cell) {
            if (static_cast<int32_t>(row.size()) < table.columns) row.push_back(std::move(cell));
        });
    }
    return table;
}

int32_t Csv_Load(const std::string& file_name) {
    std::string text;
    if (!Runner_ReadSaveFile(file_name, text) && !Runner_ReadBundleFile(file_name, text)) return -1;
    std::optional<CsvTable> table = Csv_Parse(text);
    if (!table || g_CsvMakeGrid == nullptr) return -1;
    return g_CsvMakeGrid(*table);
}
