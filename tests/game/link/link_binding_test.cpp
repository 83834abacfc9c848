// The engine binds the game's link record on the built data file: every
// variable row, every builtin row and every code row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/object/script.h"
#include "engine/runner/data/game_data.h"
#include "tests/game/support/expected_rows.h"
#include "tests/game/support/game_run.h"

namespace {

using game_test::Rows;

// Variables and code rows are bound by the engine in both runs; the lenient
// run binds builtin rows the engine registers and leaves the others at -1.
class LinkBinding : public game_test::LenientGameRun {};

TEST_F(LinkBinding, TheEngineBindsVariableAndCodeRowsOnTheBuiltDataFile) {
    CompiledGameLink* record = g_GameData.link.get();
    ASSERT_NE(record, nullptr);
    const std::vector<CompiledVarRef*> variables = Rows(record->variables);
    ASSERT_EQ(variables.size(), 243u);
    for (size_t i = 0; i < 183; ++i)
        EXPECT_EQ(variables[i]->id, 100000 + int32_t(i)) << variables[i]->name;
    // The 44 builtin variables bind to their builtin ids; the 16 further
    // names to ids past the game's own.
    for (size_t i = 183; i < variables.size(); ++i) {
        if (game_test::IsFurtherVariableName(variables[i]->name)) {
            EXPECT_GE(variables[i]->id, 100000 + 183) << variables[i]->name;
        } else {
            EXPECT_GE(variables[i]->id, 0) << variables[i]->name;
            EXPECT_LT(variables[i]->id, 10000) << variables[i]->name;
        }
    }
    const std::vector<std::string> expected = game_test::ExpectedCodeRows();
    for (int32_t n = 0; n < 390; ++n) {
        const CompiledCodeEntry* row = Code_NativeRow(n);
        ASSERT_NE(row, nullptr) << n;
        EXPECT_EQ(row->name, expected[size_t(n)]);
    }
}

class StrictLinkBinding : public game_test::GameRun {};

// The engine itself binds the builtin table when it loads the game: every
// row gets the id of the builtin of that name.
TEST_F(StrictLinkBinding, EveryBuiltinRowGetsTheEnginesId) {
    CompiledGameLink* record = g_GameData.link.get();
    ASSERT_NE(record, nullptr);
    const std::vector<CompiledFuncRef*> rows = Rows(record->builtin_refs);
    ASSERT_EQ(rows.size(), 153u);
    for (const CompiledFuncRef* row : rows) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(row->name, &id)) << row->name;
        EXPECT_EQ(row->id, id) << row->name;
    }
}

} // namespace
