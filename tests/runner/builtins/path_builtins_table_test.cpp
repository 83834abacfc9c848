// The path builtins over the real path table: arguments reach the right
// operation and results come back from the table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/path_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/motion/motion_commands_game.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_libraries.h"
#include "platform/dialog.h"
#include "tests/runner/support/builtin_call.h"

namespace {

// Runs path builtins by name on the table that Path_Install and Path_Init set up, so a test sees
// both the argument order of each builtin and the state it leaves behind. Consoles, dialogs and
// error state are global, so SetUp swaps them and TearDown puts them back.
class PathBuiltinsOverTable : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Dialog_SetSuppressed(true);
        g_Headless = true;
        // The order matters: TearDown restores slot 0 as the output console and slot 1 as the
        // debug console, so both are read before either is replaced.
        m_saved = {g_OutputConsole, g_DebugConsole};
        g_OutputConsole = &m_quiet;
        g_DebugConsole = &m_quiet;
        InitResourceFunctions();
        Path_Install();
        Path_Init();
    }
    void TearDown() override {
        Path_FreeAll();
        ResourceLibraries_Reset();
        g_PathHooks = {};
        ChunkDispatch_SetLoader(data_format::kTagPATH, nullptr);
        Code_Function_Free();
        g_OutputConsole = m_saved[0];
        g_DebugConsole = m_saved[1];
        g_Headless = false;
        g_ExitCode = 0;
        Error_ClearAborting();
        Error_SetLastMessage("");
        g_ErrorOccurred = false;
        platform::Dialog_SetSuppressed(false);
    }

    // The number is read before the release, since the result must not be touched after
    // RValue_Free.
    static double Number(const char* name, test_support::Args args) {
        RValue r = test_support::CallBuiltin(name, std::move(args));
        const double v = r.real;
        RValue_Free(&r);
        return v;
    }
    // Copies the characters out before the value is freed. A result that is not a string gives an
    // empty string, so a wrong kind shows up as a failed comparison.
    static std::string Text(const char* name, test_support::Args args) {
        RValue r = test_support::CallBuiltin(name, std::move(args));
        std::string s = r.Kind() == VALUE_STRING ? std::string(RValue_GetRefString(&r)) : std::string();
        RValue_Free(&r);
        return s;
    }
    static RValue N(double v) { return RValue::Real(v); }

    DummyConsole m_quiet;
    std::vector<tagIConsole*> m_saved;
};

TEST_F(PathBuiltinsOverTable, EditingAndQueriesReachTheTable) {
    const double p = Number("path_add", {});
    ASSERT_EQ(p, 0);
    EXPECT_EQ(Text("path_get_name", {N(p)}), "__newpath0");
    Number("path_add_point", {N(p), N(0), N(0), N(100)});
    Number("path_add_point", {N(p), N(100), N(100), N(50)});
    // Inserting at index 1 pushes (100, 100) to index 2 and leaves a right angle: (0, 0), (100,
    // 0), (100, 100). Left open, that is two legs of 100, hence the length of 200.
    Number("path_insert_point", {N(p), N(1), N(100), N(0), N(100)});
    Number("path_set_closed", {N(p), N(0)});
    EXPECT_EQ(Number("path_get_number", {N(p)}), 3);
    EXPECT_EQ(Number("path_get_point_x", {N(p), N(1)}), 100);
    EXPECT_EQ(Number("path_get_point_y", {N(p), N(2)}), 100);
    EXPECT_EQ(Number("path_get_point_speed", {N(p), N(2)}), 50);
    EXPECT_FLOAT_EQ(float(Number("path_get_length", {N(p)})), 200.0f);
    EXPECT_FLOAT_EQ(float(Number("path_get_x", {N(p), N(0.25)})), 50.0f);
    // 0.75 of 200 is 150, which is 50 into the second leg, so y is 50. The speed there lies
    // halfway between 100 and 50, which gives 75.
    EXPECT_FLOAT_EQ(float(Number("path_get_y", {N(p), N(0.75)})), 50.0f);
    EXPECT_FLOAT_EQ(float(Number("path_get_speed", {N(p), N(0.75)})), 75.0f);

    Number("path_set_kind", {N(p), N(1)});
    EXPECT_EQ(Number("path_get_kind", {N(p)}), 1);
    // The same three points must measure less than the two straight legs once the kind is 1.
    EXPECT_LT(Number("path_get_length", {N(p)}), 200);
    Number("path_reverse", {N(p)});
    EXPECT_EQ(Number("path_get_point_x", {N(p), N(0)}), 100);
    EXPECT_EQ(Number("path_get_point_y", {N(p), N(0)}), 100);

    const double copy = Number("path_duplicate", {N(p)});
    EXPECT_EQ(copy, 1);
    EXPECT_EQ(Number("path_get_number", {N(copy)}), 3);
    Number("path_delete", {N(p)});
    EXPECT_EQ(Number("path_exists", {N(p)}), 0);
    // Index 0 was just deleted, yet the new path gets 2: indices of deleted paths are not handed
    // out again.
    EXPECT_EQ(Number("path_add", {}), 2);
}

} // namespace
