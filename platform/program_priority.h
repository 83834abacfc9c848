// The scheduling priority of the calling thread (the main thread), from the
// engine's seven levels: -3 idle, -2 lowest, -1 below normal, 0 normal,
// 1 above normal, 2 high, 3 time critical; any other level is normal.
// Raising the priority needs the right to do so; without it the priority
// stays as it was.
#pragma once

#include <cstdint>

namespace platform {

// The nice value of a level: 19, 10, 5, 0, -5, -10, -15.
int32_t ProgramPriority_NiceValue(int32_t level);
void ProgramPriority_Set(int32_t level);

} // namespace platform
