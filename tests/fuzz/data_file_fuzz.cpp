// Feeds arbitrary bytes to the game data loader as a whole file: the
// container walk, the first pass (header, strings, code, variables) and the
// chunk reader with every loader installed (the Runner's own chunks, objects
// and timelines, the resource name lists, rooms), then the debug-information reader over the same bytes.
// A refusal must always say why; a stray read or write shows up under the
// address sanitizer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/system/console.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/runner/objects/event_install.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/frame/game_load.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"

namespace {

DummyConsole g_Quiet;

bool Setup() {
    g_DebugConsole = &g_Quiet;
    g_OutputConsole = &g_Quiet;
    g_LoaderConsole = &g_Quiet;
    Events_Install();
    ResourceLists_InstallLoaders();
    Room_InstallLoaders();
    Path_Install();
    // A builtin and a script-free function table for FUNC records to find.
    Function_Add(
        "fuzz_builtin", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 0, false);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    GameData_Clear();
    Script_FreeAll();
    Variable_FreeNames();
    Variable_FreeCodeLocals();
    g_VariableGlobalCount = g_VariableInstanceCount = 0;

    std::vector<uint8_t> bytes(data, data + size); // loaders patch in place
    DataImage image{bytes.data(), bytes.size()};
    std::string error;
    const bool loaded = Code_LoadChecked(image, &error) && LoadGameData_ReadChunks(image, &error);
    if (!loaded && error.empty()) __builtin_trap();

    std::vector<uint8_t> debug(data, data + size);
    DebugFile_Load(DataImage{debug.data(), debug.size()});
    GameData_Clear();
    return 0;
}
