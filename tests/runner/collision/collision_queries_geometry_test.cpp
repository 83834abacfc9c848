// The pure geometry builtins: points and rectangles against rectangles,
// triangles and circles, edges and degenerate shapes included.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/script.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/builtins/game_builtins.h"

namespace {

struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
};

double CallGeometry(const Case& c) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
    std::vector<RValue> values;
    for (double a : c.args)
        values.emplace_back(a);
    std::vector<RValue*> pointers;
    for (RValue& v : values)
        pointers.push_back(&v);
    RValue result;
    if (id >= 0) QbCallBuiltin(nullptr, nullptr, &result, int(values.size()), id, pointers.data());
    EXPECT_EQ(result.Kind(), VALUE_REAL) << c.name;
    return result.real;
}

TEST(GeometryBuiltinsTest, AnswerByTheirRules) {
    InitGameFunctions();
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        // Edges inclusive; corners are not reordered.
        {"point_in_rectangle", {10, 20, 10, 0, 30, 20}, 1},
        {"point_in_rectangle", {10, 20, 30, 20, 10, 0}, 0},
        {"point_in_rectangle", {nan, 5, 0, 0, 10, 10}, 0},
        // The edges through the first corner are inside, the opposite edge outside.
        {"point_in_triangle", {0, 5, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {-1, 2, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0}, // degenerate: no area, nothing inside
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
        {"point_in_circle", {0, 0, 0, 0, 0}, 1},
        // 1 inside (edges count), 2 overlapping or touching, 0 apart.
        {"rectangle_in_rectangle", {2, 2, 8, 8, 10, 10, 0, 0}, 1},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {10, 0, 20, 10, 0, 0, 10, 10}, 2}, // shares an edge
        {"rectangle_in_rectangle", {-5, -5, 5, 5, 0, 0, 10, 10}, 2},
        {"rectangle_in_rectangle", {11, 0, 20, 10, 0, 0, 10, 10}, 0},
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_triangle", {-1, -1, 2, 2, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {5, 5, 8, 8, 0, 0, 10, 0, 0, 10}, 0},   // touches the long edge only
        {"rectangle_in_triangle", {-5, 2, 20, 3, 0, 0, 10, 0, 0, 10}, 2}, // crosses without a corner inside
        {"rectangle_in_triangle", {-5, -5, -1, -1, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_triangle", {-5, -5, 0, 0, 0, 0, 10, 0, 0, 10}, 2}, // a corner on the first vertex
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 2}, 1},
        {"rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
        {"rectangle_in_circle", {4, 4, 10, 10, 0, 0, 5}, 0},
        {"rectangle_in_circle", {10, 10, 0, 0, 5, 5, 1}, 0}, // corners as given: the nearest point is (0, 0)
    };
    for (const Case& c : cases) {
        std::string args;
        for (double a : c.args)
            args += std::to_string(a) + " ";
        EXPECT_EQ(CallGeometry(c), c.expected) << c.name << " " << args;
    }
}

} // namespace
