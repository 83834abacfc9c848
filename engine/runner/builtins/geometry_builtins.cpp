// Argument reading of the pure geometry builtins of the game family; the
// tests are in collision_queries_geometry.cpp. Every argument is read as a
// single-precision float; results are 0, 1 or 2.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/builtins/game_builtin_table.h"
#include "engine/runner/collision/collision_queries_geometry.h"

namespace {

// Arguments 0 .. N - 1 read in order, so a bad one is reported first.
template <int N> struct Floats {
    explicit Floats(const RValue* args) {
        for (int i = 0; i < N; ++i)
            v[i] = QbGetFloat(args, i);
    }
    GeometryPoint Point(int n) const { return {v[n], v[n + 1]}; }
    float v[N];
};

} // namespace

void F_PointInRectangle(ZR_BUILTIN_ARGS) {
    const Floats<6> a(args);
    QbSetTruth(result, Collision_PointInRectangle(a.v[0], a.v[1], a.v[2], a.v[3], a.v[4], a.v[5]));
}

void F_PointInTriangle(ZR_BUILTIN_ARGS) {
    const Floats<8> a(args);
    QbSetTruth(result, Collision_PointInTriangle(a.Point(0), a.Point(2), a.Point(4), a.Point(6)));
}

void F_PointInCircle(ZR_BUILTIN_ARGS) {
    const Floats<5> a(args);
    QbSetTruth(result, Collision_PointInCircle(a.v[0], a.v[1], a.v[2], a.v[3], a.v[4]));
}

void F_RectangleInRectangle(ZR_BUILTIN_ARGS) {
    const Floats<8> a(args);
    RValue_SetReal(&result, Collision_RectangleInRectangle(a.v[0], a.v[1], a.v[2], a.v[3], a.v[4], a.v[5],
                                                           a.v[6], a.v[7]));
}

void F_RectangleInTriangle(ZR_BUILTIN_ARGS) {
    const Floats<10> a(args);
    RValue_SetReal(&result, Collision_RectangleInTriangle(a.v[0], a.v[1], a.v[2], a.v[3], a.Point(4),
                                                          a.Point(6), a.Point(8)));
}

void F_RectangleInCircle(ZR_BUILTIN_ARGS) {
    const Floats<7> a(args);
    RValue_SetReal(&result,
                   Collision_RectangleInCircle(a.v[0], a.v[1], a.v[2], a.v[3], a.v[4], a.v[5], a.v[6]));
}
