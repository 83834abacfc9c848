/*
 * Tests CDS_Grid directly rather than through the builtins: sizing, writes, cell arithmetic, area
 * queries, searches, sorting, shuffling and collector visits. Most tests build a small grid, give
 * its cells values that reveal where they came from, run one operation and read the cells back
 * with Cell. Regions are given by inclusive corners and disks by a centre and radius. Some tests
 * lean on the fixture, which seeds the random generator with 0 and records console text.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/value/value_array.h"
#include "engine/ds/ds_grid.h"
#include "tests/ds/ds_test_support.h"

namespace {

using GridTest = DsTest;

// Fills cell (x, y) with 10 * x + y.
void FillIndexed(CDS_Grid& grid) {
    // The value names its cell, (2, 1) holding 21, so a moved cell can be traced to its origin.
    // This stays unique while the height is at most 10.
    for (int32_t x = 0; x < grid.Width(); ++x) {
        for (int32_t y = 0; y < grid.Height(); ++y)
            DSGrid_SetCell(&grid, x, y, *Val(10.0 * x + y));
    }
}

// Returns the cells a disk covers by painting 1 over a grid cleared to 0. They are listed column
// by column, so expected lists must be in that order; the clear lets one grid serve many disks.
std::vector<std::pair<int, int>> CellsOf(CDS_Grid& grid, double xm, double ym, double r) {
    grid.Clear(*Val(0.0));
    grid.ApplyDisk(DS_GRID_SET, xm, ym, r, *Val(1.0));
    std::vector<std::pair<int, int>> cells;
    for (int32_t x = 0; x < grid.Width(); ++x) {
        for (int32_t y = 0; y < grid.Height(); ++y) {
            if (grid.Cell(x, y)->real == 1.0) cells.emplace_back(x, y);
        }
    }
    return cells;
}

TEST_F(GridTest, ResizeKeepsTheOverlapAndZeroesTheRest) {
    CDS_Grid grid(3, 2);
    FillIndexed(grid);
    // Going from 3 by 2 to 2 by 4 drops column 2 and adds rows 2 and 3. Cell (1, 1) keeps 11 while
    // the new (1, 2) reads 0.
    grid.Resize(2, 4);
    ASSERT_EQ(grid.Width(), 2);
    ASSERT_EQ(grid.Height(), 4);
    for (int32_t x = 0; x < 2; ++x) {
        for (int32_t y = 0; y < 4; ++y)
            EXPECT_EQ(grid.Cell(x, y)->real, y < 2 ? 10.0 * x + y : 0.0);
    }
}

// A value written far from the corner (0, 0) by any path survives a resize
// that keeps its cell, a copy and a clear to 0 of only part of the grid.
TEST_F(GridTest, EveryWritePathKeepsItsCellThroughResizeAndCopy) {
    const struct {
        const char* what;
        // Runs on a fresh grid; how each entry gets "s" to that cell is the part under test.
        void (*write)(CDS_Grid& grid); // leaves "s" at (3, 2) of a 5 x 4 grid
    } cases[] = {
        {"set", [](CDS_Grid& g) { g.Set(3, 2, *Val::Str("s")); }},
        {"cell operation", [](CDS_Grid& g) { g.ApplyCell(0, DS_GRID_SET, 3, 2, *Val::Str("s")); }},
        {"region", [](CDS_Grid& g) { g.ApplyRegion(DS_GRID_SET, 3, 2, 3, 2, *Val::Str("s")); }},
        {"disk", [](CDS_Grid& g) { g.ApplyDisk(DS_GRID_SET, 3, 2, 0, *Val::Str("s")); }},
        {"region of a grid",
         [](CDS_Grid& g) {
             // The source is destroyed when the lambda returns, so the target must not depend on
             // it afterwards.
             CDS_Grid source(1, 1);
             source.Set(0, 0, *Val::Str("s"));
             g.ApplyGridRegion(DS_GRID_SET, &source, 0, 0, 0, 0, 3, 2);
         }},
        {"text",
         [](CDS_Grid& g) {
             CDS_Grid source(5, 4);
             source.Set(3, 2, *Val::Str("s"));
             ASSERT_TRUE(g.ReadText(source.WriteText().c_str(), false));
         }},
        {"sort",
         [](CDS_Grid& g) { // keys 2, 3, 0, 0: row 0 sorts to row 2
             g.Set(0, 0, *Val(2.0));
             g.Set(3, 0, *Val::Str("s"));
             g.Set(0, 1, *Val(3.0));
             g.SortByColumn(0, 1);
         }},
    };
    for (const auto& c : cases) {
        CDS_Grid grid(5, 4);
        c.write(grid);
        // Shrinking to 4 by 3 makes (3, 2) the last cell kept, so a resize that carried over one
        // row or column too few would lose it.
        grid.Resize(4, 3);
        CDS_Grid copy(1, 1);
        copy.Copy(&grid);
        for (const CDS_Grid* g : {&grid, &copy}) {
            for (int32_t x = 0; x < 4; ++x) {
                for (int32_t y = 0; y < 3; ++y) {
                    const RValue& cell = *g->Cell(x, y);
                    // Everywhere else a number is required, so stray copies of "s" or undefined
                    // cells are caught as well.
                    if (x == 3 && y == 2) {
                        EXPECT_STREQ(RValue_TextOrEmpty(cell), "s") << c.what;
                    } else {
                        EXPECT_EQ(cell.Kind(), VALUE_REAL) << c.what << " at " << x << "," << y;
                    }
                }
            }
        }
        grid.Resize(6, 5); // the new cells are 0
        EXPECT_STREQ(RValue_TextOrEmpty(*grid.Cell(3, 2)), "s") << c.what;
        EXPECT_EQ(grid.Cell(5, 4)->Kind(), VALUE_REAL) << c.what;
    }

    // A clear to a value reaches every cell; one to 0 after a far write,
    // then a write near the corner, leaves the far cell 0.
    CDS_Grid grid(5, 4);
    // After this clear the last cell (4, 3) must hold the text too, while the cells added by the
    // resize start as numbers.
    grid.Clear(*Val::Str("all"));
    grid.Resize(6, 5);
    EXPECT_STREQ(RValue_TextOrEmpty(*grid.Cell(4, 3)), "all");
    EXPECT_EQ(grid.Cell(5, 4)->Kind(), VALUE_REAL);
    grid.Set(5, 4, *Val::Str("far"));
    grid.Clear(*Val(0.0));
    grid.Set(0, 0, *Val::Str("near"));
    // The grid is already 6 by 5, so this resize keeps every cell; text in a far cell now would
    // mean the clear had not really taken effect there.
    grid.Resize(6, 5);
    EXPECT_EQ(grid.Cell(5, 4)->Kind(), VALUE_REAL);
    EXPECT_EQ(grid.Cell(4, 3)->Kind(), VALUE_REAL);
    EXPECT_STREQ(RValue_TextOrEmpty(*grid.Cell(0, 0)), "near");
}

TEST_F(GridTest, SizesAreBounded) {
    // A negative width becomes 0 without an error, so the single fatal error expected below
    // belongs to the huge grid.
    CDS_Grid negative(-3, 4);
    EXPECT_EQ(negative.Width(), 0);
    // Each side is acceptable by itself, but the product is 2^40 cells; the grid ends up empty and
    // one fatal error is raised.
    CDS_Grid huge(1 << 20, 1 << 20);
    EXPECT_EQ(huge.Width(), 0);
    ASSERT_EQ(Fatal().size(), 1u);

    // A grid as wide as can be but without rows holds no cells, and nothing
    // walks its width.
    CDS_Grid flat(INT32_MAX, 0);
    Val kept = Val::Str("keep");
    // With no rows there is nothing to visit, so the output value keeps what it held before.
    flat.GetMax(&kept.v, 0, 0, INT32_MAX, 0);
    EXPECT_STREQ(RValue_TextOrEmpty(*kept), "keep");
    CDS_Grid back(1, 1);
    // The text form must preserve the width even though there are no cells to write.
    ASSERT_TRUE(back.ReadText(flat.WriteText().c_str(), false));
    EXPECT_EQ(back.Width(), INT32_MAX);
    EXPECT_EQ(back.Height(), 0);
}

TEST_F(GridTest, AddAndMultiplyByKind) {
    struct Case {
        const char* what;
        Val cell;
        int32_t op;
        Val value;
        Val expected;
    };
    const std::vector<Case> cases = {
        {"strings join", Val::Str("a"), DS_GRID_ADD, Val::Str("b"), Val::Str("ab")},
        {"a number onto a string replaces it", Val::Str("a"), DS_GRID_ADD, Val(5.0), Val(5.0)},
        {"numbers add", Val(2.0), DS_GRID_ADD, Val::I32(3), Val(5.0)},
        {"multiply skips strings", Val::Str("a"), DS_GRID_MULTIPLY, Val(5.0), Val::Str("a")},
        {"numbers multiply", Val(2.0), DS_GRID_MULTIPLY, Val(4.0), Val(8.0)},
        {"unknown operation", Val(2.0), 9, Val(4.0), Val(2.0)},
    };
    for (const auto& c : cases) {
        // ApplyOp changes the cell in place, so it works on a copy of the table's value.
        Val cell = c.cell;
        CDS_Grid::ApplyOp(c.op, &cell.v, *c.value);
        EXPECT_EQ(Value_Compare(*cell, *c.expected, 0.0, false), 0) << c.what << ": " << Show(*cell);
        // Checked separately because values of different kinds can compare equal: 2.0 plus the
        // int32 3 must give a real 5, not an integer.
        EXPECT_EQ(cell.v.Kind(), c.expected.v.Kind()) << c.what;
    }
    std::string long_text(1500, 'x');
    Val joined = Val::Str(long_text.c_str());
    CDS_Grid::ApplyOp(DS_GRID_ADD, &joined.v, *Val::Str("y"));
    EXPECT_EQ(std::string(RValue_TextOrEmpty(*joined)), long_text + "y"); // never cut short
}

TEST_F(GridTest, ApplyCellOutsideTheGridPrintsAndChangesNothing) {
    CDS_Grid grid(5, 5);
    // The 3 is only the id to print in the message. Column 5 is the first one outside a width of
    // 5.
    grid.ApplyCell(3, DS_GRID_ADD, 5, 0, *Val(1.0));
    EXPECT_EQ(OutputText(), "Grid 3, index out of bounds writing [5,0] - size is [5,5]\n");
    // (4, 4) is the last valid cell, and adding 1 to its initial 0 gives 1.
    grid.ApplyCell(3, DS_GRID_ADD, 4, 4, *Val(1.0));
    EXPECT_EQ(grid.Cell(4, 4)->real, 1.0);
}

TEST_F(GridTest, DisksCoverWholeCellCoordinates) {
    CDS_Grid grid(5, 5);
    using Cells = std::vector<std::pair<int, int>>;
    EXPECT_EQ(CellsOf(grid, 2, 2, 0), (Cells{{2, 2}}));
    // Cells count as points at whole coordinates. The nearest ones lie about 0.71 from (0.5, 0.5),
    // beyond the radius of 0.5, so none is covered.
    EXPECT_EQ(CellsOf(grid, 0.5, 0.5, 0.5), Cells{});
    // A distance equal to the radius is included: the four direct neighbours at 1 are in, the
    // diagonals at about 1.41 are out.
    EXPECT_EQ(CellsOf(grid, 2, 2, 1), (Cells{{1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 2}}));
    // A huge radius is limited to the 25 cells of the grid, and a NaN centre on the next line
    // covers none.
    EXPECT_EQ(CellsOf(grid, 0, 0, 1e300).size(), 25u);
    EXPECT_EQ(CellsOf(grid, std::nan(""), 0, 1), Cells{});
}

TEST_F(GridTest, ExtremesTakeTheFirstBestAndWarnOnMixedAreas) {
    CDS_Grid grid(3, 3);
    // The maximum 7 occurs twice and the cells not written stay 0, which makes 0 the minimum.
    DSGrid_SetCell(&grid, 2, 0, *Val(7.0));
    DSGrid_SetCell(&grid, 1, 2, *Val(7.0));
    DSGrid_SetCell(&grid, 0, 1, *Val(3.0));
    Val best = Val::Str("unset");
    grid.GetMax(&best.v, 0, 0, 2, 2);
    EXPECT_EQ(best.v.real, 7.0);
    grid.GetMin(&best.v, 2, 2, 0, 0); // corners in either order
    EXPECT_EQ(best.v.real, 0.0);
    // Areas of numbers alone print nothing. OutputText returns the whole recorded text, so the
    // later check also proves that exactly one warning was printed.
    EXPECT_EQ(OutputText(), "");

    DSGrid_SetCell(&grid, 0, 0, *Val::Str("s"));
    // The disk covers (0, 0), (0, 1) and (1, 0), that is "s", 3 and 0, and this mix triggers the
    // warning.
    grid.GetDiskMin(&best.v, 0, 0, 1);
    EXPECT_EQ(OutputText(),
              "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
    Val untouched = Val::Str("keep");
    grid.GetMax(&untouched.v, 5, 5, 9, 9); // nothing visited
    EXPECT_STREQ(RValue_TextOrEmpty(*untouched), "keep");
}

TEST_F(GridTest, SumsAndMeans) {
    CDS_Grid grid(3, 1);
    DSGrid_SetCell(&grid, 0, 0, *Val(1.0));
    DSGrid_SetCell(&grid, 1, 0, *Val(2.0));
    DSGrid_SetCell(&grid, 2, 0, *Val::Str("x"));
    Val result;
    // "x" does not convert and is left out of both the sum and the divisor: (1 + 2) / 2 = 1.5, not
    // 3 / 3.
    grid.GetMean(&result.v, 0, 0, 2, 0);
    EXPECT_EQ(result.v.real, 1.5);
    // The disk reaches all three cells, and "x" adds nothing to 1 + 2.
    grid.GetDiskSum(&result.v, 1, 0, 1);
    EXPECT_EQ(result.v.real, 3.0);
    DSGrid_SetCell(&grid, 2, 0, *Val::Str("4"));
    // The text "4" does convert, so the sum is 1 + 2 + 4 = 7.
    grid.GetSum(&result.v, 0, 0, 2, 0); // every cell converts
    EXPECT_EQ(result.v.real, 7.0);
}

TEST_F(GridTest, SearchesReportTheFirstCellOrNothing) {
    CDS_Grid grid(4, 4);
    // The two matches tell the scan orders apart: going column by column meets (2, 3) first, going
    // row by row would meet (3, 1). ValueX and ValueY must describe the same cell.
    DSGrid_SetCell(&grid, 2, 3, *Val::Str("k"));
    DSGrid_SetCell(&grid, 3, 1, *Val::Str("k"));
    Val r;
    grid.ValueX(&r.v, 0, 0, 3, 3, *Val::Str("k"));
    EXPECT_EQ(r.v.real, 2.0);
    grid.ValueY(&r.v, 0, 0, 3, 3, *Val::Str("k"));
    EXPECT_EQ(r.v.real, 3.0);
    grid.ValueExists(&r.v, 0, 0, 3, 3, *Val::Str("absent"));
    EXPECT_EQ(r.v.real, 0.0);
    // No match within the disk gives -1 as the coordinate, whereas the exists queries answer 0 or
    // 1.
    grid.ValueDiskX(&r.v, 0, 0, 1, *Val::Str("k"));
    EXPECT_EQ(r.v.real, -1.0);
    grid.ValueDiskExists(&r.v, 3, 1, 0, *Val::Str("k"));
    EXPECT_EQ(r.v.real, 1.0);
}

TEST_F(GridTest, SortByColumnMovesWholeRows) {
    CDS_Grid grid(2, 4);
    const double keys[] = {3, 1, 4, 2};
    for (int32_t y = 0; y < 4; ++y) {
        // Column 0 remembers the original row, so reading it after the sort shows where each row
        // went.
        DSGrid_SetCell(&grid, 0, y, *Val(y));
        DSGrid_SetCell(&grid, 1, y, *Val(keys[y]));
    }
    // Descending by the keys 3, 1, 4, 2 puts row 2 first, then rows 0, 3 and 1.
    grid.SortByColumn(1, -1);
    std::vector<double> tags;
    for (int32_t y = 0; y < 4; ++y)
        tags.push_back(grid.Cell(0, y)->real);
    EXPECT_EQ(tags, (std::vector<double>{2, 0, 3, 1}));
    grid.SortByColumn(2, 1);  // past the width: unchanged
    grid.SortByColumn(-1, 1); // negative: unchanged
    EXPECT_EQ(grid.Cell(0, 0)->real, 2.0);
}

TEST_F(GridTest, SortWithMixedKindsStaysInsideTheGrid) {
    CDS_Grid grid(1, 64);
    for (int32_t y = 0; y < 64; ++y) {
        // Mixes number-like text, numbers, plain words and undefined in one column, 16 cells of
        // each. The resulting order is not checked, only that the cells survive.
        switch (y % 4) {
        case 0:
            DSGrid_SetCell(&grid, 0, y, *Val::Str(std::to_string(y).c_str()));
            break;
        case 1:
            DSGrid_SetCell(&grid, 0, y, *Val(y));
            break;
        case 2:
            DSGrid_SetCell(&grid, 0, y, *Val::Str("word"));
            break;
        default:
            DSGrid_SetCell(&grid, 0, y, *Val());
            break;
        }
    }
    grid.SortByColumn(0, 1);
    int strings = 0;
    // The cases 0 and 2 both store strings, hence 16 + 16 = 32.
    for (int32_t y = 0; y < 64; ++y)
        strings += grid.Cell(0, y)->Kind() == VALUE_STRING;
    EXPECT_EQ(strings, 32); // a permutation: nothing lost or duplicated
}

// NaN equals nothing under the comparison, but sorts after the numbers.
TEST_F(GridTest, SortPutsNaNAfterTheNumbers) {
    const double nan = std::nan("");
    CDS_Grid grid(1, 5);
    const double column[] = {nan, 2, nan, 1, -3};
    for (int32_t y = 0; y < 5; ++y)
        DSGrid_SetCell(&grid, 0, y, *Val(column[y]));
    grid.SortByColumn(0, 1);
    std::vector<std::string> sorted;
    // Compared as text because NaN is not equal to itself, so a vector of doubles containing it
    // could never match.
    for (int32_t y = 0; y < 5; ++y)
        sorted.push_back(std::to_string(grid.Cell(0, y)->real));
    EXPECT_EQ(sorted, (std::vector<std::string>{"-3.000000", "1.000000", "2.000000", "nan", "nan"}));
}

TEST_F(GridTest, RegionCopiedOntoItselfDoesNotSmear) {
    CDS_Grid grid(4, 3);
    FillIndexed(grid);
    // Source and target overlap, so the source values must be the ones from before the copy. Cell
    // (2, 2) has to become 11 from the old (1, 1); reading (1, 1) after it was overwritten would
    // give 0. Target row 3 is outside the grid and is dropped.
    grid.ApplyGridRegion(DS_GRID_SET, &grid, 0, 0, 2, 2, 1, 1);
    for (int32_t x = 1; x < 4; ++x) {
        for (int32_t y = 1; y < 3; ++y)
            EXPECT_EQ(grid.Cell(x, y)->real, 10.0 * (x - 1) + (y - 1));
    }
    EXPECT_EQ(grid.Cell(0, 0)->real, 0.0);
    // Everything shifts by (-2, -1), so source column 1 falls off the left edge. Cell (0, 0)
    // receives (2, 1), which holds 10 since the previous copy.
    grid.ApplyGridRegion(DS_GRID_SET, &grid, 1, 1, 3, 2, -1, 0); // negative corner: clipped
    EXPECT_EQ(grid.Cell(0, 0)->real, 10.0);
    // The most negative corner puts each target cell outside the grid; the call just has to
    // return.
    grid.ApplyGridRegion(DS_GRID_SET, &grid, 0, 0, 3, 2, INT32_MIN, INT32_MIN); // nothing lands
}

TEST_F(GridTest, ShuffleDrawsFourTimesPerStepAndKeepsTheCells) {
    CDS_Grid grid(3, 2);
    FillIndexed(grid);
    grid.Shuffle();
    std::vector<double> cells;
    for (int32_t x = 0; x < 3; ++x) {
        for (int32_t y = 0; y < 2; ++y)
            cells.push_back(grid.Cell(x, y)->real);
    }
    // Sorting removes the shuffled order, leaving only the question of whether every value is
    // still there once.
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<double>{0, 1, 10, 11, 20, 21}));
    // The next number drawn reveals how far the shuffle advanced the generator. Replaying from the
    // fixture's seed 0 must reach the same point after 8 steps for each of 6 cells with 4 draws
    // per step, 192 draws in all.
    uint32_t next_after_shuffle = Random_Next();
    Random_Seed(0);
    for (int i = 0; i < 8 * 6 * 4; ++i)
        Random_Next();
    EXPECT_EQ(Random_Next(), next_after_shuffle);
}

// The exchanges are drawn ahead of the swaps that make them: the result is
// still the one of drawing and exchanging step by step, for grids of fewer
// steps than are drawn ahead and of many more.
TEST_F(GridTest, ShuffleExchangesTheCellsInTheOrderDrawn) {
    // With 8 steps per cell these sizes give 8, 16, 280 and 960 steps.
    for (const auto& [width, height] :
         {std::pair{1, 1}, std::pair{2, 1}, std::pair{5, 7}, std::pair{40, 3}}) {
        CDS_Grid grid(width, height);
        std::vector<double> expected;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                // The numbers run row by row, so the plain vector can use y * width + x as its
                // index for the same cell.
                grid.Set(x, y, RValue(double(y * width + x)));
                expected.push_back(double(y * width + x));
            }
        }
        Random_Seed(7);
        for (int64_t s = 0; s < int64_t{8} * width * height; ++s) {
            // The draw order is part of the contract: x1, x2, y1, y2. Initializers in one
            // declaration run from left to right, so the model draws in exactly this order. Both
            // picks may hit the same cell, which leaves it unchanged.
            const uint32_t x1 = Random_Int(width), x2 = Random_Int(width);
            const uint32_t y1 = Random_Int(height), y2 = Random_Int(height);
            std::swap(expected[y1 * width + x1], expected[y2 * width + x2]);
        }
        // Going back to seed 7 gives Shuffle the same sequence of numbers as the model above.
        Random_Seed(7);
        grid.Shuffle();
        std::vector<double> cells;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x)
                cells.push_back(grid.Cell(x, y)->real);
        }
        EXPECT_EQ(cells, expected) << width << " x " << height;
    }
}

// The collector is handed the array and object cells only, row by row; a
// grid of plain values hands it nothing.
TEST_F(GridTest, CollectorHooksVisitTracedCellsRowByRow) {
    CDS_Grid grid(2, 2);
    FillIndexed(grid);
    // Collects the tags of the visited cells in visiting order, through MarkRefs when full is set
    // and PushGCRefs otherwise. The visitor captures nothing and gets its vector through the void
    // pointer. It reads the first item of the array's first row, so every visited value must be an
    // array.
    auto tags = [](const CDS_Grid& g, bool full) {
        std::vector<double> seen;
        auto visit = [](const RValue& v, void* s) {
            static_cast<std::vector<double>*>(s)->push_back(v.arr->m_Rows[0].m_Items[0].real);
        };
        if (full) {
            g.MarkRefs(visit, &seen);
        } else {
            g.PushGCRefs(visit, &seen);
        }
        return seen;
    };
    EXPECT_TRUE(tags(grid, false).empty());
    EXPECT_FALSE(grid.MayHoldReferences());
    // The tags show the order: row by row gives 10, 1, 11, while column by column would give 1,
    // 10, 11.
    for (auto [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        RValue array;
        RValue tag = RValue::Real(10.0 * x + y);
        Array_SetValue(&array, &tag, 0);
        DSGrid_SetCell(&grid, x, y, array);
        // Unlike Val, a plain RValue has to be released by hand; the visits below still read the
        // arrays through the grid.
        RValue_Free(&array);
    }
    EXPECT_EQ(tags(grid, false), (std::vector<double>{10, 1, 11}));
    EXPECT_EQ(tags(grid, true), (std::vector<double>{10, 1, 11}));
    grid.Clear(*Val(0.0));
    EXPECT_TRUE(tags(grid, true).empty());
    // Clearing to 0 removes the last arrays and also resets this answer to false.
    EXPECT_FALSE(grid.MayHoldReferences());
}

} // namespace
