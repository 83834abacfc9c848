// What instance motion needs of path resources. The Runner owns paths and
// fills g_PathHooks in at start-up; until then no path exists and starting
// one cancels it.
#pragma once

#include <cstdint>

struct CPath;

struct PathHooks {
    // The path resource, or null when there is none with this index.
    const CPath* (*path_data)(int32_t index) = nullptr;
    // Length in pixels; 0 or less means the path cannot be followed.
    float (*get_length)(const CPath* path) = nullptr;
    // The point at position t (0..1) and its speed factor (100 = normal).
    void (*get_point)(const CPath* path, float t, float* x, float* y, float* speed) = nullptr;
    float (*x_position)(const CPath* path, float t) = nullptr;
    float (*y_position)(const CPath* path, float t) = nullptr;
};
extern PathHooks g_PathHooks;
