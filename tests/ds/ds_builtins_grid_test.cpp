/*
 * Runs the grid builtins by name, the direct cell accessors and the CSV loader, and compares whole
 * grids as lists of text. Grids are mostly filled with x + 10 y, so a cell that is moved, missed
 * or wrongly touched shows up by its value. NewOutput() and MissingReports() give only what is new
 * since they were last asked, so each check also clears the way for the next. The runtime check
 * switch and the runner hooks are shared global state that some tests change.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/text/csv.h"
#include "engine/ds/ds_grid.h"
#include "tests/ds/ds_builtins_test_support.h"

namespace {

using GridBuiltinTest = DsBuiltinTest;

// A width x height grid whose cell (x, y) holds x + 10 y, filled through ds_grid_set.
Val MakeGrid(int32_t width, int32_t height) {
    // Cell (3, 2) holds 23. The values are distinct as long as the width is at most 10.
    Val g(DsBuiltinTest::Number("ds_grid_create", {Val(width), Val(height)}));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            DsBuiltinTest::Call("ds_grid_set", {g, Val(x), Val(y), Val(x + 10.0 * y)});
    return g;
}

// Goes row by row with x running fastest, the order in which the expected lists are written.
// Strings appear in quotes, so the text '10' differs from the number 10. The grid must exist.
std::vector<std::string> Cells(const Val& g) {
    const CDS_Grid* grid = g_DsGrids.Get(static_cast<int32_t>(g.v.real));
    std::vector<std::string> out;
    for (int32_t y = 0; y < grid->Height(); ++y)
        for (int32_t x = 0; x < grid->Width(); ++x)
            out.push_back(Show(*grid->Cell(x, y)));
    return out;
}

// The game's use: a new grid of zeros, clear, read, resize keeping cells,
// destroy and reuse of the id.
TEST_F(GridBuiltinTest, CreateClearGetResizeAndDestroy) {
    Val g(Number("ds_grid_create", {Val(3.0), Val(2.0)}));
    EXPECT_EQ(g.v.real, 0);
    EXPECT_EQ(Number("ds_grid_width", {g}), 3);
    EXPECT_EQ(Number("ds_grid_height", {g}), 2);
    EXPECT_EQ(Cells(g), std::vector<std::string>(6, Show(*Val(0.0))));
    Call("ds_grid_clear", {g, Val(7.0)});
    EXPECT_EQ(Cells(g), std::vector<std::string>(6, Show(*Val(7.0))));

    // Rows are 0, 1, 2 and 10, 11, 12. Resizing to 4 x 1 keeps the first row and adds a 0 at its
    // end.
    Val h = MakeGrid(3, 2);
    Call("ds_grid_resize", {h, Val(4.0), Val(1.0)}); // wider, shorter
    EXPECT_EQ(Cells(h),
              (std::vector<std::string>{Show(*Val(0.0)), Show(*Val(1.0)), Show(*Val(2.0)), Show(*Val(0.0))}));
    // Only 0 and 1 survive. The second row was dropped by the earlier resize, so growing again
    // brings zeros and not 10 and 11.
    Call("ds_grid_resize", {h, Val(2.0), Val(3.0)}); // narrower, taller
    EXPECT_EQ(Cells(h), (std::vector<std::string>{Show(*Val(0.0)), Show(*Val(1.0)), Show(*Val(0.0)),
                                                  Show(*Val(0.0)), Show(*Val(0.0)), Show(*Val(0.0))}));
    EXPECT_EQ(Number("ds_grid_get", {h, Val(1.0), Val(0.0)}), 1);
    // No grid has id 9: the call is reported once and leaves the existing grid at its size.
    Call("ds_grid_resize", {Val(9.0), Val(5.0), Val(5.0)});
    EXPECT_EQ(MissingReports(), 1);
    EXPECT_EQ(Number("ds_grid_width", {h}), 2);

    Call("ds_grid_destroy", {g});
    EXPECT_EQ(MissingReports(), 0);
    Call("ds_grid_destroy", {g}); // the second destroy is reported
    EXPECT_EQ(MissingReports(), 1);
    // The freed id 0 is handed out again, although the other grid is still alive.
    EXPECT_EQ(Number("ds_grid_create", {Val(1.0), Val(1.0)}), 0);
}

TEST_F(GridBuiltinTest, CheckedAccessorsPrintBoundsLines) {
    Val g(Number("ds_grid_create", {Val(5.0), Val(5.0)}));
    // An index outside the grid is not fatal: the read gives undefined and prints one line naming
    // the grid, the cell and the size. Writes print the same line with another verb.
    Val got = Call("ds_grid_get", {g, Val(-1.0), Val(0.0)});
    EXPECT_EQ(got.v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(NewOutput(), "Grid 0, index out of bounds reading [-1,0] - size is [5,5]\n");
    Call("ds_grid_set", {g, Val(5.0), Val(0.0), Val(1.0)});
    EXPECT_EQ(NewOutput(), "Grid 0, index out of bounds writing [5,0] - size is [5,5]\n");
    Call("ds_grid_add", {g, Val(0.0), Val(5.0), Val(1.0)});
    EXPECT_EQ(NewOutput(), "Grid 0, index out of bounds writing [0,5] - size is [5,5]\n");
    EXPECT_EQ(Call("ds_grid_set_post", {g, Val(0.0), Val(-1.0), Val(1.0)}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(NewOutput(), "Grid 0, index out of bounds writing [0,-1] - size is [5,5]\n");
    // None of the refused writes reached a cell.
    EXPECT_EQ(Cells(g), std::vector<std::string>(25, Show(*Val(0.0))));

    EXPECT_EQ(Number("ds_grid_set_post", {g, Val(0.0), Val(0.0), Val(5.0)}), 0); // new cells hold 0
    EXPECT_EQ(Number("ds_grid_get", {g, Val(0.0), Val(0.0)}), 5);
    // The pre form returns the new value. The text it stores lets the add below show that adding
    // strings joins them, giving "ab".
    Val pre = Call("ds_grid_set_pre", {g, Val(0.0), Val(0.0), Val::Str("a")});
    EXPECT_STREQ(RValue_TextOrEmpty(*pre), "a");
    Call("ds_grid_add", {g, Val(0.0), Val(0.0), Val::Str("b")});
    // The steps run 0 * 3 = 0, 0 + 2 = 2, 2 * 3 = 6, so the final 6 depends on every operation
    // being applied in order.
    Call("ds_grid_multiply", {g, Val(4.0), Val(4.0), Val(3.0)});
    Call("ds_grid_add", {g, Val(4.0), Val(4.0), Val(2.0)});
    Call("ds_grid_multiply", {g, Val(4.0), Val(4.0), Val(3.0)});
    EXPECT_STREQ(RValue_TextOrEmpty(*Call("ds_grid_get", {g, Val(0.0), Val(0.0)})), "ab");
    EXPECT_EQ(Number("ds_grid_get", {g, Val(4.0), Val(4.0)}), 6);
    EXPECT_EQ(NewOutput(), "");
}

// The release-mode switch binds the fast accessors: cells inside behave as
// before and nothing is printed; a bad id or cell is still never touched.
// The _pre and _post forms stay checked.
TEST_F(GridBuiltinTest, ReleaseModeRebindsTheCellAccessors) {
    Val g(Number("ds_grid_create", {Val(2.0), Val(2.0)}));
    // Swaps the functions bound to the plain get and set builtins; the calls below still go by the
    // same names.
    DS_SetRuntimeChecks(false);
    Call("ds_grid_set", {g, Val(1.0), Val(1.0), Val(4.0)});
    EXPECT_EQ(Number("ds_grid_get", {g, Val(1.0), Val(1.0)}), 4);
    // A cell outside the grid and then a grid that does not exist: both writes are dropped without
    // a message.
    Call("ds_grid_set", {g, Val(2.0), Val(0.0), Val(9.0)});
    Call("ds_grid_set", {Val(7.0), Val(0.0), Val(0.0), Val(9.0)});
    EXPECT_EQ(Call("ds_grid_get", {g, Val(-1.0), Val(0.0)}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_grid_get", {Val(7.0), Val(0.0), Val(0.0)}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(NewOutput(), "");
    Call("ds_grid_set_pre", {g, Val(2.0), Val(0.0), Val(9.0)});
    EXPECT_EQ(NewOutput(), "Grid 0, index out of bounds writing [2,0] - size is [2,2]\n");
    EXPECT_EQ(Cells(g),
              (std::vector<std::string>{Show(*Val(0.0)), Show(*Val(0.0)), Show(*Val(0.0)), Show(*Val(4.0))}));

    // Switching back must bind the checked accessors again, shown by the line printed for the same
    // kind of bad read.
    DS_SetRuntimeChecks(true);
    Call("ds_grid_get", {g, Val(2.0), Val(0.0)});
    EXPECT_EQ(NewOutput(), "Grid 0, index out of bounds reading [2,0] - size is [2,2]\n");
}

TEST_F(GridBuiltinTest, DirectAccessorsOfCompiledCode) {
    Val g(Number("ds_grid_create", {Val(2.0), Val(2.0)}));
    // Takes the grid id and cell as plain integers. The id is 0 because this is the first grid of
    // the test.
    DsGrid_Set(0, 1, 0, &*Val::Str("cell"));
    Val out;
    // The getter returns the very pointer it was given for the result.
    EXPECT_EQ(DsGrid_Get(&out.v, 0, 1, 0), &out.v);
    EXPECT_STREQ(RValue_TextOrEmpty(*out), "cell");

    struct Case {
        uint8_t checks;
        int32_t id, x, y;
        std::string line; // printed by the get; the set prints it with "writing"
        int missing;
    } cases[] = {
        {1, 0, -1, 0, "Grid 0, index out of bounds reading [-1,0] - size is [2,2]\n", 0},
        {1, 0, 0, 2, "Grid 0, index out of bounds reading [0,2] - size is [2,2]\n", 0},
        {1, 3, 0, 0, "", 1},
        {0, 0, -1, 0, "", 0},
        {0, 3, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.checks) + " " + std::to_string(c.id) + " " + std::to_string(c.x));
        // The flag is set directly, without DS_SetRuntimeChecks: these accessors follow its value
        // at the time of the call and need no rebinding.
        g_RuntimeChecks = c.checks;
        // Starts from 5 so that a getter which leaves its result alone on failure would be caught;
        // it has to write undefined.
        out = Val(5.0);
        DsGrid_Get(&out.v, c.id, c.x, c.y);
        EXPECT_EQ(out.v.Kind(), VALUE_UNDEFINED);
        // Kept in a variable because a second NewOutput() would no longer contain it, and two
        // checks need it.
        std::string text = NewOutput();
        EXPECT_EQ(Count(text, kDsMissingMessage), c.missing);
        if (c.missing == 0) {
            EXPECT_EQ(text, c.line);
        }
        DsGrid_Set(c.id, c.x, c.y, &*Val(8.0));
        text = NewOutput();
        EXPECT_EQ(Count(text, kDsMissingMessage), c.missing);
        std::string writing = c.line;
        // The expected line of the set differs only in the verb, so it is derived from the line of
        // the get.
        if (!writing.empty()) writing.replace(writing.find("reading"), 7, "writing");
        if (c.missing == 0) {
            EXPECT_EQ(text, writing);
        }
    }
    // Only the first write stands; the five refused ones changed nothing, with checks on or off.
    EXPECT_EQ(Cells(g),
              (std::vector<std::string>{Show(*Val(0.0)), "'cell'", Show(*Val(0.0)), Show(*Val(0.0))}));
}

// Aggregates and searches read their arguments in the documented order; the
// grid holds x + 10 y.
TEST_F(GridBuiltinTest, AreaQueries) {
    // The rows are 0 to 3, 10 to 13 and 20 to 23.
    Val g = MakeGrid(4, 3);
    struct Case {
        const char* builtin;
        std::vector<double> args;
        // Corners are inclusive and may come in either order: {2, 0, 3, 1} adds 2 + 3 + 12 + 13 =
        // 30. A disk of radius 1 takes the centre and its four direct neighbours, so around (1, 1)
        // it adds 11 + 1 + 10 + 12 + 21 = 55. At (3, 0) the part outside the grid is left out: 3 +
        // 2 + 13 = 18.
        double expected;
    } cases[] = {
        {"ds_grid_get_sum", {2, 0, 3, 1}, 30},
        {"ds_grid_get_sum", {3, 1, 2, 0}, 30},
        {"ds_grid_get_max", {0, 0, 2, 1}, 12},
        {"ds_grid_get_min", {1, 2, 3, 2}, 21},
        {"ds_grid_get_mean", {2, 1, 3, 1}, 12.5},
        {"ds_grid_get_disk_sum", {3, 0, 1}, 18},
        {"ds_grid_get_disk_sum", {1, 1, 1}, 55},
        {"ds_grid_get_disk_max", {1, 1, 1}, 21},
        {"ds_grid_get_disk_min", {1, 1, 1}, 1},
        {"ds_grid_get_disk_mean", {1, 1, 1}, 11},
        {"ds_grid_value_exists", {0, 0, 3, 2, 12}, 1},
        {"ds_grid_value_exists", {0, 0, 1, 2, 12}, 0},
        {"ds_grid_value_x", {0, 1, 3, 2, 21}, 1},
        {"ds_grid_value_exists", {2, 0, 3, 0, 20}, 0},
        {"ds_grid_value_y", {0, 0, 3, 2, 21}, 2},
        {"ds_grid_value_disk_exists", {1, 1, 1, 10}, 1},
        {"ds_grid_value_disk_exists", {1, 1, 0.5, 10}, 0},
        {"ds_grid_value_disk_x", {1, 1, 1, 21}, 1},
        {"ds_grid_value_disk_y", {1, 1, 1, 21}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        std::vector<Val> args{g};
        for (double a : c.args)
            args.emplace_back(a);
        // Pointers are gathered only once the argument vector is complete, because growing it
        // could move the values and leave earlier pointers dangling.
        std::vector<RValue*> pointers;
        for (Val& a : args)
            pointers.push_back(&a.v);
        int32_t id = kFunctionIdNone;
        ASSERT_TRUE(Code_Function_Find(c.builtin, &id));
        Val result;
        QbCallBuiltin(nullptr, nullptr, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
        EXPECT_EQ(Show(*result), Show(*Val(c.expected)));
    }
}

// Region, disk and grid-region operations change exactly their cells.
TEST_F(GridBuiltinTest, AreaOperations) {
    struct Case {
        const char* builtin;
        // The grid-region forms take the source id, the source rectangle and then the target
        // position. {1, 0, 0, 1, 0, 2, 2} puts the source's top row, 1000 and 1001, at (2, 2) and
        // (3, 2).
        std::vector<double> args; // after the grid id (a source grid is id 1)
        // Gives the value cell (x, y) should have afterwards, from the one it had before. Summing
        // the two distances describes a disk here because the radius is 1: the centre and its
        // direct neighbours.
        std::function<double(int32_t x, int32_t y, double old)> expected;
    } cases[] = {
        {"ds_grid_set_region",
         {1, 0, 0, 1, -5},
         [](int x, int y, double o) { return x <= 1 && y <= 1 ? -5 : o; }},
        {"ds_grid_add_region", {1, 0, 1, 2, 100}, [](int x, int, double o) { return x == 1 ? o + 100 : o; }},
        {"ds_grid_multiply_region", {0, 2, 3, 2, 2}, [](int, int y, double o) { return y == 2 ? o * 2 : o; }},
        {"ds_grid_set_disk",
         {1, 1, 1, -1},
         [](int x, int y, double o) { return std::abs(x - 1) + std::abs(y - 1) <= 1 ? -1 : o; }},
        {"ds_grid_add_disk",
         {3, 0, 0.5, 1},
         [](int x, int y, double o) { return x == 3 && y == 0 ? o + 1 : o; }},
        {"ds_grid_multiply_disk",
         {1, 0, 0, 0},
         [](int x, int y, double o) { return x == 1 && y == 0 ? 0 : o; }},
        {"ds_grid_set_grid_region",
         {1, 0, 0, 1, 0, 2, 2},
         [](int x, int y, double o) { return y == 2 && x >= 2 ? 1000 + (x - 2) : o; }},
        {"ds_grid_add_grid_region",
         {1, 0, 0, 0, 1, 3, 0},
         [](int x, int y, double o) { return x == 3 && y <= 1 ? o + 1000 + 10 * y : o; }},
        {"ds_grid_multiply_grid_region",
         {1, 1, 0, 1, 0, 0, 0},
         [](int x, int y, double o) { return x == 0 && y == 0 ? o * 1001 : o; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        // Each case needs empty tables so that the target gets id 0 and the source id 1, the id
        // written into the argument lists.
        ResetTables();
        Val g = MakeGrid(4, 3);
        Val source = MakeGrid(2, 2);
        // Raises the source cells to 1000, 1001, 1010 and 1011, so they cannot be mistaken for the
        // target's own values.
        Call("ds_grid_add_region", {source, Val(0.0), Val(0.0), Val(1.0), Val(1.0), Val(1000.0)});
        std::vector<Val> args{g};
        for (double a : c.args)
            args.emplace_back(a);
        std::vector<RValue*> pointers;
        for (Val& a : args)
            pointers.push_back(&a.v);
        int32_t id = kFunctionIdNone;
        ASSERT_TRUE(Code_Function_Find(c.builtin, &id));
        Val result;
        QbCallBuiltin(nullptr, nullptr, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
        // Built from the formula and not read from the grid, and it covers all 12 cells, so a
        // write outside the intended area fails as well.
        std::vector<std::string> expected;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                expected.push_back(Show(*Val(c.expected(x, y, x + 10.0 * y))));
        EXPECT_EQ(Cells(g), expected);
    }
}

TEST_F(GridBuiltinTest, CopyShuffleAndSortByColumn) {
    Val g = MakeGrid(2, 4);
    // False sorts downward by column 1. Whole rows move: 30 stays beside 31.
    Call("ds_grid_sort", {g, Val(1.0), Val::Bool(false)});
    EXPECT_EQ(Cells(g), (std::vector<std::string>{Show(*Val(30.0)), Show(*Val(31.0)), Show(*Val(20.0)),
                                                  Show(*Val(21.0)), Show(*Val(10.0)), Show(*Val(11.0)),
                                                  Show(*Val(0.0)), Show(*Val(1.0))}));
    // Sorting upward by column 0 restores the first order, so the last row again holds 31 in
    // column 1.
    Call("ds_grid_sort", {g, Val(0.0), Val::Bool(true)});
    EXPECT_EQ(Number("ds_grid_get", {g, Val(1.0), Val(3.0)}), 31);

    Val copy(Number("ds_grid_create", {Val(1.0), Val(1.0)}));
    // Id 5 does not exist, so this copy is only reported. The next one must take over the size
    // too, since the target is 1 x 1 and the source 2 x 4.
    Call("ds_grid_copy", {copy, Val(5.0)});
    EXPECT_EQ(MissingReports(), 1);
    Call("ds_grid_copy", {copy, g});
    EXPECT_EQ(Cells(copy), Cells(g));
    Call("ds_grid_shuffle", {g});
    // The copy still has the cells from before the shuffle. Sorting both lists removes the order,
    // so the test does not depend on the random result.
    std::vector<std::string> before = Cells(copy), after = Cells(g);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before); // the same cells in some order
}

// Replaces the runner's file hooks so that load_csv reads a text held in memory and no real file
// is touched. The hooks are global, so the old set is saved and put back.
class CsvGridTest : public GridBuiltinTest {
  protected:
    void SetUp() override {
        GridBuiltinTest::SetUp();
        m_saved = g_RunnerHooks;
        g_RunnerHooks.read_save_file = [](const std::string& name, std::string& data) {
            if (name != "levels.csv") return false;
            // Covers the awkward inputs in one text: both line endings, a comma inside quotes, an
            // empty line, a row that is too short and one that is too long.
            data = "name,score\r\n\"Smith, J\",10\n\nshort\nx,y,dropped\n";
            return true;
        };
        // The bundle has no files either, so any other name is found nowhere.
        g_RunnerHooks.read_bundle_file = [](const std::string&, std::string&) { return false; };
    }
    // Undoes the setup in reverse order: the hooks go back before the base fixture cleans up.
    void TearDown() override {
        g_RunnerHooks = m_saved;
        GridBuiltinTest::TearDown();
    }

  private:
    RunnerHooks m_saved;
};

TEST_F(CsvGridTest, LoadCsvMakesAGridOfStrings) {
    Val g(Number("load_csv", {Val::Str("levels.csv")}));
    ASSERT_EQ(g.v.real, 0);
    // The width is that of the first line, so the third field of the last line is cut off. The
    // empty line makes no row, which leaves 4 of the 5 lines.
    EXPECT_EQ(Number("ds_grid_width", {g}), 2);
    EXPECT_EQ(Number("ds_grid_height", {g}), 4);
    // Fields stay strings, even 10. The field missing after 'short' keeps the number 0 of a new
    // grid cell.
    EXPECT_EQ(Cells(g), (std::vector<std::string>{"'name'", "'score'", "'Smith, J'", "'10'", "'short'",
                                                  Show(*Val(0.0)), "'x'", "'y'"}));
    EXPECT_EQ(Number("load_csv", {Val::Str("absent.csv")}), -1);
    EXPECT_EQ(Number("load_csv", {Val(3.0)}), -1);
    // One message for the two failed calls: the one given a number prints it, while an absent file
    // does not.
    EXPECT_EQ(Count(NewOutput(), "load_csv - parameter should be a filename"), 1);
    // The failed loads left no grid behind.
    EXPECT_EQ(DS_CountGrids(), 1);
}

} // namespace
