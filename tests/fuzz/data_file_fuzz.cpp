// Feeds arbitrary bytes to the game data loader as a whole file: the
// container walk, the first pass (header, strings, code, variables) and the
// chunk reader with every loader the running engine installs (the Runner's
// own chunks, objects and timelines, resource names, rooms, paths, and the
// sprites, sounds, audio groups, shaders, fonts, texture groups, embedded
// images and extensions of the subsystems above it; shaders are read but not
// compiled, as there is no graphics device), then the debug-information
// reader over the same bytes. Everything one input loaded, the code table
// included, is released by the shut-down before the next.
// A refusal must always say why; a stray read or write shows up under the
// address sanitizer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/system/console.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/frame/game_load.h"
#include "engine/runner/frame/runner_wiring.h"
#include "engine/runner/frame/shutdown.h"
#include "engine/wiring/engine_wiring.h"
#include "tests/fuzz/seed_inputs.h"

namespace {

DummyConsole g_Quiet;

bool Setup() {
    g_DebugConsole = &g_Quiet;
    g_OutputConsole = &g_Quiet;
    g_LoaderConsole = &g_Quiet;
    Engine_InstallSubsystems();
    Runner_Wire();
    return true;
}

// What one input loaded goes as at the end of a run (the shut-down frees the
// builtin table too): the next input starts from a clean engine, with one
// builtin and a script-free function table for FUNC records to find.
void Forget() {
    Runner_Shutdown();
    GameData_Clear();
    Variable_FreeCodeLocals();
    g_VariableGlobalCount = g_VariableInstanceCount = 0;
    Function_Add(
        "fuzz_builtin", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 0, false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_inputs::CheckSeedInputs(*argc, *argv, "data_file_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    Forget();

    std::vector<uint8_t> bytes(data, data + size); // loaders patch in place
    DataImage image{bytes.data(), bytes.size()};
    std::string error;
    const bool loaded = Code_LoadChecked(image, &error) && LoadGameData_ReadChunks(image, &error);
    if (!loaded && error.empty()) __builtin_trap();

    std::vector<uint8_t> debug(data, data + size);
    DebugFile_Load(DataImage{debug.data(), debug.size()});
    // The code table's entries, the shaders' names and more point into this
    // input's bytes.
    Forget();
    return 0;
}
