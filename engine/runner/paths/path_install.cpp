// The installation of the path table: the PATH chunk loader and the
// instance core's view of paths.
#include <string>

#include "engine/core/object/path_hooks.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/paths/path_loader.h"

// Registers the loader for PATH chunks and gives the instance core its functions for looking up,
// measuring and sampling a path.
void Path_Install() {
    ChunkDispatch_SetLoader(data_format::kTagPATH, Path_LoadChunk);

    // This lookup gives null for a missing path, and the functions below use their pointer
    // untested, so a caller must check the result first.
    g_PathHooks.path_data = [](int32_t index) -> const CPath* { return Path_Data(index); };
    g_PathHooks.get_length = [](const CPath* path) { return path->GetLength(); };
    g_PathHooks.get_point = [](const CPath* path, float t, float* x, float* y, float* speed) {
        path->GetPosition(t, x, y, speed);
    };
    g_PathHooks.x_position = [](const CPath* path, float t) { return path->XPosition(t); };
    g_PathHooks.y_position = [](const CPath* path, float t) { return path->YPosition(t); };
}
