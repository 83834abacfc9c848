// The six ready-made solids of the legacy 3D interface, tessellated into 3D
// vertices with the draw colour and fed through the 3D primitive builder (so
// they are textured, recorded into models and cut into batches like hand-made
// primitives). u runs from 0 to hrepeat around or across a shape and v from
// 0 to vrepeat along it; texture repeat is on while a shape draws and is
// restored afterwards. steps is clamped to 3..128. The batch is flushed
// before and after each shape.
#pragma once

#include <cstdint>

struct Shape3D {
    float x1, y1, z1, x2, y2, z2;
    int64_t texture;
    float hrepeat, vrepeat;
};

void GR_Draw3D_Block(const Shape3D& s);
// Apex at z2 over the centre, base ring at z1.
void GR_Draw3D_Cone(const Shape3D& s, bool closed, int32_t steps);
// Top at z2, bottom at z1.
void GR_Draw3D_Cylinder(const Shape3D& s, bool closed, int32_t steps);
// Poles on the z axis, z2 at the top; (steps + 1) / 2 bands.
void GR_Draw3D_Ellipsoid(const Shape3D& s, int32_t steps);
// From x1 to x2 and y1 to y2, its height running from z1 at x1 to z2 at x2.
void GR_Draw3D_Floor(const Shape3D& s);
// Vertical, along (x1, y1)-(x2, y2) from height z1 to z2.
void GR_Draw3D_Wall(const Shape3D& s);
