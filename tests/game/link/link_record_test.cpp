// The link record: its nine fields and tables as the game hands them over,
// and the code rows in the documented order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/runtime_services.h"
#include "engine/core/system/stack_trace.h"
#include "game/link/game_link.h"
#include "tests/game/support/expected_rows.h"

namespace {

// Takes the link record straight from the game and checks it against fixed counts and the expected
// row list. No game is started here, and the ids are checked at their unbound values. Position
// matters as much as name, since variables and code rows are compared by index.
TEST(LinkRecord, HandsOverEveryFieldAndTheCodeRowsInTheirOrder) {
    CompiledGameLink record{};
    Game_GetLinkRecord(&record);
    EXPECT_EQ(record.embedded_data, nullptr);
    EXPECT_EQ(record.embedded_length, 0u);
    EXPECT_EQ(record.global_count, 183);
    EXPECT_EQ(record.instance_count, 183);
    EXPECT_EQ(record.function_count, 393);
    EXPECT_EQ(record.stack_trace_head, &g_StackTraceHead);

    const std::vector<CompiledVarRef*> variables = game_test::Rows(record.variables);
    ASSERT_EQ(variables.size(), 243u);
    EXPECT_STREQ(variables[0]->name, "a");
    EXPECT_STREQ(variables[182]->name, "yp");
    EXPECT_STREQ(variables[183]->name, "id");
    EXPECT_STREQ(variables[242]->name, "view_visible");
    // The first 183 rows are numbered by position, so "yp" at 182 has id 182; the other 60, from
    // "id" on, hold -1 until the engine binds them.
    for (size_t i = 0; i < variables.size(); ++i)
        EXPECT_EQ(variables[i]->id, i < 183 ? int32_t(i) : -1) << variables[i]->name;

    const std::vector<CompiledFuncRef*> builtins = game_test::Rows(record.builtin_refs);
    ASSERT_EQ(builtins.size(), 153u);
    EXPECT_STREQ(builtins[0]->name, "ds_map_set");
    EXPECT_STREQ(builtins[40]->name, "@@NewZALArray@@");
    EXPECT_STREQ(builtins[152]->name, "show_message");
    for (const CompiledFuncRef* row : builtins)
        EXPECT_EQ(row->id, 0) << row->name;

    const std::vector<std::string> expected = game_test::ExpectedCodeRows();
    ASSERT_EQ(expected.size(), 393u);
    for (size_t n = 0; n < expected.size(); ++n) {
        const CompiledCodeEntry& row = record.code_table[n];
        // Stops at a null name, because comparing a null character pointer with a std::string is
        // undefined.
        ASSERT_NE(row.name, nullptr) << "row " << n;
        EXPECT_EQ(row.name, expected[n]) << "row " << n;
        // Rows 0 to 88 are scripts and 89 to 392 events; each row sets exactly one of the two
        // pointers.
        const bool script = n < 89;
        EXPECT_EQ(row.script != nullptr, script) << row.name;
        EXPECT_EQ(row.event != nullptr, !script) << row.name;
    }
    // The row just past the 393 counted ones is all null and marks the end of the table.
    EXPECT_EQ(record.code_table[393].name, nullptr);
    EXPECT_EQ(record.code_table[393].script, nullptr);
    EXPECT_EQ(record.code_table[393].event, nullptr);
}

} // namespace
