// Loading the game data file: RunnerLoadGame chooses the file, reads
// "options.ini" and the debug-information file beside it and then the whole
// file; Code_Load makes a first pass over the chunks the builtin registration
// and the window need early (code, strings, general header, variables);
// LoadGameData empties the resource lists and hands every chunk, in file
// order, to its owner; PrepareGame prepares what the loaders built.
//
// A damaged file is never loaded as an empty game: a length that does not
// match, a truncated chunk, an offset or count outside the file, a cyclic
// reference or an unknown tag ends the load with a message naming the fault
// and exit code 1 (in a run launched by another game, a game-end request).
#pragma once

#include <string>

#include "engine/runner/data/data_image.h"

// Chooses and reads the game file (g_GameFileName as the command line left
// it; it becomes the path actually read), "options.ini" and the debug file.
// The result is always false (the start-up ignores it); a missing or damaged
// file ends the run.
bool RunnerLoadGame();

// The first pass. A damaged file ends the run.
void Code_Load();
// The same pass over any image, without ending the run: false with a
// message naming the fault.
bool Code_LoadChecked(DataImage& image, std::string* error);

// Logs "LoadGameData()" and reads every chunk; false makes the start-up
// report "Failed to load the game". A damaged file ends the run.
bool LoadGameData();
// The chunk reader over any image, without ending the run.
bool LoadGameData_ReadChunks(DataImage& image, std::string* error);

// Records the debug file's sections; always true. A damaged debug file is
// dropped with a message on the debug console.
bool DebugFile_Load(const DataImage& image);

// The preparation steps; false with a message box stops the start-up.
bool PrepareGame();
