// Extension functions in play: preparation after the game data is read
// (the engine maker's own package dropped, every function of every kept
// file defined as a DLL function and bound by its id), each file's
// initialisation function at every game start and its finalisation
// function at every game end, and calls by id. Scripts see an extension
// function under the id 500000 + its own id. Main thread only.
#pragma once

#include <cstdint>

struct RValue;

// The folder name of the package that preparation drops.
constexpr const char* kExtensionOwnPackage = "QuenbyGames";

// Always true. Builds new tables for ids 0 .. the largest id; functions with
// a negative id are neither defined nor bound.
bool Extension_Prepare();
// False (after an aborting error report) when a file's function is neither
// a script nor a function of its own package, or when its script fails; the
// remaining files are then not run. A script of the name wins.
bool Extension_Initialize();
bool Extension_Finalize();
// False with the result untouched for an id out of range or unbound; else
// the DLL call's result (real 0 when the definition failed) and true.
bool Extension_Call(int32_t id, int32_t count, RValue* args, RValue* result);
// The id of the first function of that name (packages in order) whose id is
// not negative; -1 when there is none.
int32_t Extension_FindFunctionId(const char* name);

// Largest id + 1 of the current tables (1 when nothing is bound).
int32_t Extension_TableSize();
