// Motion grids: the table of grids, cells and pixel rectangles, blocking the
// cells of instances, the breadth-first way search, drawing and copying
// into a ds_grid. Builtins are called by name as scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/system/error_report.h"
#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_handles.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/builtins/motion_planning_builtins.h"
#include "engine/runner/motion/mp_grid_table.h"
#include "engine/runner/rooms/room.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/event_test_world.h"

namespace {

RValue N(double d) {
    return RValue(d);
}

double Call(const char* name, std::vector<double> args, CInstance* self = nullptr) {
    std::vector<RValue> values;
    for (double a : args)
        values.push_back(N(a));
    RValue r = test_support::CallBuiltin(name, std::move(values), self);
    const double answer = r.Kind() == VALUE_REAL ? r.real : -12345;
    RValue_Free(&r);
    return answer;
}

class MotionGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Error_SetLastMessage("");
        InitGameFunctions();
    }
    void TearDown() override {
        MotionGrid_FreeAll();
        Code_Function_Free();
        g_MotionGridDrawHooks = {};
    }

    // The cells as rows of '.' (free) and '#' (blocked), top row first.
    static std::string Picture(int32_t id) {
        const CGrid* grid = MotionGrid_Get(id);
        std::string s;
        for (int32_t v = 0; v < grid->VCells(); ++v) {
            for (int32_t h = 0; h < grid->HCells(); ++h)
                s += grid->Cell(h, v) == kGridCellBlocked ? '#' : grid->Cell(h, v) == 0 ? '.' : '?';
            s += '\n';
        }
        return s;
    }

    events_test::World world; // headless error reports
};

TEST_F(MotionGridTest, GridsTakeTheFirstEmptySlotAndMissingIdsDoNothing) {
    EXPECT_EQ(Call("mp_grid_create", {0, 0, 4, 3, 16, 16}), 0);
    EXPECT_EQ(Call("mp_grid_create", {0, 0, 2, 2, 8, 8}), 1);
    Call("mp_grid_destroy", {0});
    EXPECT_EQ(MotionGrid_Count(), 1);
    EXPECT_NE(Misc_ResourceCounts().find("MP Grids: 1\n"), std::string::npos) << Misc_ResourceCounts();
    EXPECT_EQ(Call("mp_grid_get_cell", {0, 0, 0}), -1); // destroyed
    EXPECT_EQ(Call("mp_grid_create", {0, 0, 5, 5, 4, 4}), 0);
    EXPECT_EQ(MotionGrid_Get(0)->HCells(), 5);

    // Cells in range change; out of range and missing grids are ignored.
    Call("mp_grid_add_cell", {0, 4, 4});
    Call("mp_grid_add_cell", {0, 5, 0});
    Call("mp_grid_add_cell", {0, -1, 0});
    Call("mp_grid_add_cell", {7, 0, 0});
    Call("mp_grid_add_cell", {-1, 0, 0});
    EXPECT_EQ(Picture(0), ".....\n.....\n.....\n.....\n....#\n");
    EXPECT_EQ(Call("mp_grid_get_cell", {0, 4, 4}), -1);
    EXPECT_EQ(Call("mp_grid_get_cell", {0, 3, 4}), 0);
    EXPECT_EQ(Call("mp_grid_get_cell", {0, 0, 5}), -1);
    Call("mp_grid_clear_cell", {0, 4, 4});
    EXPECT_EQ(Call("mp_grid_get_cell", {0, 4, 4}), 0);
    Call("mp_grid_add_rectangle", {0, 0, 0, 100, 100});
    Call("mp_grid_clear_all", {0});
    EXPECT_EQ(Picture(0), ".....\n.....\n.....\n.....\n.....\n");
    Call("mp_grid_clear_all", {9});
    Call("mp_grid_destroy", {9});
    Call("mp_grid_draw", {9});
    EXPECT_EQ(MotionGrid_Count(), 2);
    EXPECT_EQ(Error_LastMessage(), "");
}

TEST_F(MotionGridTest, UnusableSizesAreRefusedWithAReport) {
    const std::vector<double> sizes[] = {
        {0, 0, 4, 4, 0, 16}, {0, 0, 4, 4, 16, -2}, {0, 0, -1, 4, 16, 16}, {0, 0, 100000, 100000, 1, 1}};
    for (const std::vector<double>& s : sizes) {
        Error_SetLastMessage("");
        EXPECT_EQ(Call("mp_grid_create", s), -1) << s[2] << " " << s[4];
        EXPECT_NE(Error_LastMessage().find("mp_grid_create"), std::string::npos) << Error_LastMessage();
    }
    EXPECT_EQ(MotionGrid_Count(), 0);
    // An empty grid is allowed; nothing can be found in it.
    const int32_t id = int32_t(Call("mp_grid_create", {0, 0, 0, 0, 16, 16}));
    EXPECT_GE(id, 0);
    std::vector<GridWaypoint> way;
    EXPECT_FALSE(MotionGrid_Get(id)->FindPath(0, 0, 0, 0, true, &way));
}

TEST_F(MotionGridTest, PixelRectanglesCoverEveryCellTheyTouch) {
    struct Case {
        std::vector<double> rect; // x1, y1, x2, y2
        const char* picture;      // 4 x 3 cells of 16 at (100, 50)
    } cases[] = {
        {{100, 50, 100, 50}, "#...\n....\n....\n"},
        {{131, 65, 132, 66}, ".##.\n.##.\n....\n"},
        {{132, 66, 131, 65}, ".##.\n.##.\n....\n"}, // corners in either order
        {{95, 50, 100, 50}, "#...\n....\n....\n"},  // -5 / 16 truncates to column 0
        {{60, 20, 99, 49}, "#...\n....\n....\n"},   // -40 / 16 is -2, raised to 0
        {{0, 0, 10000, 10000}, "####\n####\n####\n"},
        {{164, 50, 300, 60}, "....\n....\n....\n"}, // wholly right of the grid
        {{-2147483647, -2147483647, 2147483647, 2147483647}, "####\n####\n####\n"},
    };
    for (const Case& c : cases) {
        const int32_t id = int32_t(Call("mp_grid_create", {100, 50, 4, 3, 16, 16}));
        Call("mp_grid_add_rectangle", {double(id), c.rect[0], c.rect[1], c.rect[2], c.rect[3]});
        EXPECT_EQ(Picture(id), c.picture)
            << c.rect[0] << "," << c.rect[1] << " " << c.rect[2] << "," << c.rect[3];
        Call("mp_grid_destroy", {double(id)});
    }
    const int32_t id = int32_t(Call("mp_grid_create", {100, 50, 4, 3, 16, 16}));
    Call("mp_grid_add_rectangle", {double(id), 0, 0, 1000, 1000});
    Call("mp_grid_clear_rectangle", {double(id), 116, 66, 131, 97});
    EXPECT_EQ(Picture(id), "####\n#.##\n#.##\n");
}

// Searches on a grid drawn as rows ('#' blocked) with cells of 10 at (0, 0).
class GridSearch {
  public:
    explicit GridSearch(std::vector<std::string> rows)
        : grid(0, 0, int32_t(rows[0].size()), int32_t(rows.size()), 10, 10) {
        for (int32_t v = 0; v < int32_t(rows.size()); ++v)
            for (int32_t h = 0; h < int32_t(rows[0].size()); ++h)
                if (rows[size_t(v)][size_t(h)] == '#') grid.SetCell(h, v, kGridCellBlocked);
    }
    // The way as "x,y x,y ...", or "none".
    std::string Find(float xs, float ys, float xg, float yg, bool diagonal) {
        std::vector<GridWaypoint> way;
        if (!grid.FindPath(xs, ys, xg, yg, diagonal, &way)) return "none";
        std::string s;
        for (const GridWaypoint& p : way)
            s += (s.empty() ? "" : " ") + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
        return s;
    }
    // No visit marks left behind.
    bool Clean() const {
        for (int32_t h = 0; h < grid.HCells(); ++h)
            for (int32_t v = 0; v < grid.VCells(); ++v)
                if (grid.Cell(h, v) > 0) return false;
        return true;
    }
    CGrid grid;
};

TEST(MotionGridSearch, WaysRunFromStartThroughCellCentresToGoal) {
    struct Case {
        std::vector<std::string> rows;
        float xs, ys, xg, yg;
        bool diagonal;
        const char* way;
    } cases[] = {
        // Start and goal in one cell: just the two positions.
        {{"..."}, 1, 2, 8, 9, false, "1,2 8,9"},
        {{"..."}, 1, 2, 28, 9, false, "1,2 15,5 28,9"},
        // Round a wall: left is tried first, then right, up, down.
        {{"...", ".#.", "..."}, 5, 15, 25, 15, false, "5,15 5,5 15,5 25,5 25,15"},
        // Diagonal steps where both orthogonal cells beside them are free.
        {{"...", "...", "..."}, 5, 5, 25, 25, true, "5,5 15,15 25,25"},
        // Traced back from the goal trying left, right, up, down.
        {{"...", "...", "..."}, 5, 5, 25, 25, false, "5,5 5,15 5,25 15,25 25,25"},
        // Never across the corner of a blocked cell.
        {{".#", ".."}, 5, 5, 15, 15, true, "5,5 5,15 15,15"},
        {{".#", "#."}, 5, 5, 15, 15, true, "none"},
        // Blocked or outside start or goal; no way at all.
        {{".#"}, 5, 5, 15, 5, false, "none"},
        {{"#."}, 5, 5, 15, 5, false, "none"},
        {{".."}, -1, 5, 15, 5, false, "none"},
        {{".."}, 5, 5, 20, 5, false, "none"}, // the far edge is outside
        {{".."}, 5, 5, 15, 10, false, "none"},
        {{".#."}, 5, 5, 25, 5, true, "none"},
        {{".."}, std::nanf(""), 5, 15, 5, false, "none"},
    };
    for (const Case& c : cases) {
        GridSearch s(c.rows);
        EXPECT_EQ(s.Find(c.xs, c.ys, c.xg, c.yg, c.diagonal), c.way)
            << c.rows[0] << " from " << c.xs << "," << c.ys << " to " << c.xg << "," << c.yg;
        EXPECT_TRUE(s.Clean());
    }
}

TEST(MotionGridSearch, TheWayIsAShortestOneOnALargeMaze) {
    // A serpentine of 61 x 61 cells: walls in every other row, with a gap
    // alternately at the right and the left end.
    std::vector<std::string> rows;
    for (int v = 0; v < 61; ++v) {
        std::string row(61, '.');
        if (v % 2 == 1) {
            row.assign(61, '#');
            row[v % 4 == 1 ? 60 : 0] = '.';
        }
        rows.push_back(row);
    }
    GridSearch s(rows);
    std::vector<GridWaypoint> way;
    ASSERT_TRUE(s.grid.FindPath(5, 5, 5, 605, false, &way));
    // 30 walls: each crossing walks the whole row (60 cells) and down 2.
    EXPECT_EQ(way.size(), size_t(30 * 62 + 1));
    for (size_t i = 1; i + 1 < way.size(); ++i) {
        const float step = std::abs(way[i].x - way[i - 1].x) + std::abs(way[i].y - way[i - 1].y);
        EXPECT_EQ(step, 10.0f) << i;
    }
    EXPECT_TRUE(s.Clean());
}

TEST_F(MotionGridTest, InstancesBlockTheCellsTheyCover) {
    constexpr int32_t kSquare = 0, kDiagonal = 1, kRotated = 2;
    fake::Sprites sprites;
    sprites.AddSquare(kSquare, 20, kSpriteCollisionRectangle);
    // A 40 x 40 mask with only its top-left and bottom-right 10 x 10 corners set.
    std::vector<std::string> mask(40, std::string(40, '.'));
    for (int j = 0; j < 10; ++j) {
        mask[size_t(j)].replace(0, 10, 10, '#');
        mask[size_t(30 + j)].replace(30, 10, 10, '#');
    }
    sprites.Add(kDiagonal, mask, kSpriteCollisionPrecise);
    sprites.Add(kRotated, mask, kSpriteCollisionRotatedRectangle);
    world.AddObject(0);
    world.AddObject(1);
    world.Prepare();
    auto put = [&](int32_t object, int32_t sprite, float x, float y) {
        CInstance* i = world.Place(object);
        i->SetSpriteIndex(sprite);
        i->SetPosition(x, y);
        return i;
    };
    put(0, kSquare, 0, 0);                          // box 0..19: cells 0..1
    put(0, kDiagonal, 40, 0)->SetDeactivated(true); // skipped
    put(0, kDiagonal, 60, 0);                       // box 60..99, mask in two corners
    put(1, kSquare, 0, 40);                         // another object

    struct Case {
        std::vector<double> args; // obj, prec
        const char* picture;      // 10 x 5 cells of 10 at (0, 0)
    } cases[] = {
        {{0, 0}, "##....####\n##....####\n......####\n......####\n..........\n"},
        {{0, 1}, "##....#...\n##........\n..........\n.........#\n..........\n"},
        {{-3, 0}, "##....####\n##....####\n......####\n......####\n##........\n"},
    };
    const int32_t id = int32_t(Call("mp_grid_create", {0, 0, 10, 5, 10, 10}));
    for (const Case& c : cases) {
        Call("mp_grid_clear_all", {double(id)});
        Call("mp_grid_add_instances", {double(id), c.args[0], c.args[1]});
        EXPECT_EQ(Picture(id), c.picture) << c.args[0] << " " << c.args[1];
    }

    // Targets that name nothing (a missing object, self outside an instance).
    for (double target : {999.0, -1.0, -2.0, 200000.0}) {
        Call("mp_grid_clear_all", {double(id)});
        Call("mp_grid_add_instances", {double(id), target, 1});
        EXPECT_EQ(Picture(id), "..........\n..........\n..........\n..........\n..........\n") << target;
    }

    // A rotated-rectangle sprite without a mask is always tested precisely:
    // turned by 45 degrees its box's corner cells stay free.
    constexpr int32_t kTurned = 3, kTurnedMask = 4;
    sprites.AddSquare(kTurned, 40, kSpriteCollisionRotatedRectangle, 20);
    sprites.AddSquare(kTurnedMask, 40, kSpriteCollisionRectangle, 20);
    CInstance* turned = put(1, kTurned, 50, 25);
    turned->SetImageAngle(45);
    turned->ComputeBoundingBox(false);
    const int32_t h0 = turned->bbox_left / 10, v0 = turned->bbox_top / 10;
    auto add = [&](bool prec) {
        Call("mp_grid_clear_all", {double(id)});
        MotionGrid_AddInstances(id, turned->id, prec, nullptr, nullptr);
        return Picture(id);
    };
    const std::string implied = add(false);
    EXPECT_EQ(implied, add(true));
    EXPECT_EQ(MotionGrid_GetCell(id, h0, v0), 0) << implied;
    EXPECT_EQ(MotionGrid_GetCell(id, 5, 2), -1) << implied; // the centre
    // ...but not when the instance has a mask of its own.
    turned->SetMaskIndex(kTurnedMask);
    add(false);
    EXPECT_EQ(MotionGrid_GetCell(id, h0, v0), -1) << Picture(id);
}

TEST_F(MotionGridTest, DrawingGivesOneRectanglePerCellColumnByColumn) {
    static std::vector<std::string> drawn;
    drawn.clear();
    g_MotionGridDrawHooks.rectangle_colour = [](float x1, float y1, float x2, float y2, uint32_t c1,
                                                uint32_t c2, uint32_t c3, uint32_t c4, bool outline) {
        EXPECT_TRUE(c1 == c2 && c2 == c3 && c3 == c4);
        EXPECT_FALSE(outline);
        drawn.push_back(std::to_string(int(x1)) + "," + std::to_string(int(y1)) + "-" +
                        std::to_string(int(x2)) + "," + std::to_string(int(y2)) +
                        (c1 == 0x0000FF   ? " red"
                         : c1 == 0x008000 ? " green"
                                          : " ?"));
    };
    const int32_t id = int32_t(Call("mp_grid_create", {10, 20, 2, 2, 8, 4}));
    Call("mp_grid_add_cell", {double(id), 1, 0});
    Call("mp_grid_draw", {double(id)});
    EXPECT_EQ(drawn, (std::vector<std::string>{"10,20-18,24 green", "10,24-18,28 green", "18,20-26,24 red",
                                               "18,24-26,28 green"}));
}

TEST_F(MotionGridTest, CopyingIntoADsGridNeedsBothAndTheSameSize) {
    const int32_t id = int32_t(Call("mp_grid_create", {0, 0, 3, 2, 16, 16}));
    Call("mp_grid_add_cell", {double(id), 2, 1});
    const int32_t same = DsGrid_Create(3, 2), other = DsGrid_Create(2, 3);
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    DSGrid_SetCell(table[same], 0, 0, RValue(7.0));

    Call("mp_grid_to_ds_grid", {double(id), double(same)});
    EXPECT_EQ(Error_LastMessage(), "");
    for (int32_t h = 0; h < 3; ++h)
        for (int32_t v = 0; v < 2; ++v)
            EXPECT_EQ(table[same]->Cell(h, v)->real, h == 2 && v == 1 ? -1.0 : 0.0) << h << "," << v;

    struct Case {
        double grid, ds;
        const char* message;
    } cases[] = {
        {double(id), double(other), "Error, grid sizes do not match (mp_grid_to_ds_grid) "},
        {double(id + 1), double(same), "Invalid source or destination grid"},
        {double(id), 999, "Invalid source or destination grid"},
        {double(id), -1, "Invalid source or destination grid"},
    };
    for (const Case& c : cases) {
        Error_SetLastMessage("");
        Call("mp_grid_to_ds_grid", {c.grid, c.ds});
        EXPECT_NE(Error_LastMessage().find(c.message), std::string::npos) << Error_LastMessage();
    }
    EXPECT_EQ(table[other]->Cell(0, 0)->Kind(), VALUE_REAL);
    EXPECT_EQ(table[other]->Cell(0, 0)->real, 0.0); // untouched
    DsGrid_Destroy(same);
    DsGrid_Destroy(other);
}

TEST_F(MotionGridTest, ShutDownFreesEveryGrid) {
    Call("mp_grid_create", {0, 0, 2, 2, 8, 8});
    Call("mp_grid_create", {0, 0, 2, 2, 8, 8});
    MotionGrid_FreeAll();
    EXPECT_EQ(MotionGrid_Count(), 0);
    EXPECT_EQ(Call("mp_grid_get_cell", {0, 0, 0}), -1);
    EXPECT_EQ(Call("mp_grid_create", {0, 0, 2, 2, 8, 8}), 0);
}

} // namespace
