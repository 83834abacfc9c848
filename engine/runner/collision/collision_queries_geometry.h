// Pure geometry in single precision: points in rectangles, triangles and
// circles, and rectangles against rectangles, triangles and circles. The
// rectangle answers are 0 (apart), 1 (the first rectangle wholly inside) or
// 2 (overlapping or touching).
#pragma once

#include <cstdint>

struct GeometryPoint {
    float x = 0, y = 0;
};

// x1 <= px <= x2 and y1 <= py <= y2; the corners are not reordered.
bool Collision_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
// Barycentric test: the edges through the first corner count as inside,
// the edge opposite it as outside.
bool Collision_PointInTriangle(GeometryPoint p, GeometryPoint a, GeometryPoint b, GeometryPoint c);
bool Collision_PointInCircle(float px, float py, float cx, float cy, float r);

// Both rectangles normalised; edges inclusive.
int32_t Collision_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1,
                                       float dx2, float dy2);
// Corner test, then a separating-axis test on the two box axes and the
// three edge normals (touching counts as apart).
int32_t Collision_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, GeometryPoint a,
                                      GeometryPoint b, GeometryPoint c);
// The source corners are taken as given (not reordered).
int32_t Collision_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);
