// What the game's link tables must hold, written out independently of the
// manifest they are generated from.
#pragma once

#include <string>
#include <vector>

namespace game_test {

// The 390 code-row names: the scripts in script-index order, every object's
// events in table order, then the room code.
std::vector<std::string> ExpectedCodeRows();

// The names of the variable table's rows past the game's own that name no
// builtin variable.
bool IsFurtherVariableName(const std::string& name);

// A link table's rows up to its null end.
template <typename Row> std::vector<Row*> Rows(Row** table) {
    std::vector<Row*> rows;
    while (*table != nullptr)
        rows.push_back(*table++);
    return rows;
}

} // namespace game_test
