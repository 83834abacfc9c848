// The physics builtin family: reads the arguments, calls the world, bodies,
// fixtures and joints, writes the result.
#pragma once

#include <cstddef>

void InitPhysicsFunctions();
// Rows of the family's table.
size_t PhysicsBuiltin_RowCount();
