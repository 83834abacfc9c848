// Paths the rest of the engine asks the Runner for: the game file's folder
// and the per-user save area. Both are computed once per run and cleared by
// the per-run reset; the relaunch hands the launched game the save area it
// asked for.
#pragma once

#include <string>

// The folder of the game file with a trailing "/"; "/" alone when the game
// file names no folder. A "\" in the game file is read as a separator.
std::string GetProgramDirectory();

// The save area: $XDG_DATA_HOME (else ~/.local/share) joined with the game's
// folder name, with a trailing "/". Empty when the game has no name or no
// folder can be found; files are then named relative to the working
// directory.
std::string GetSavePrePend();
// Replaces the kept save area (the relaunch).
void SetSavePrePend(const std::string& prefix);

// Forgets the game folder (the per-run reset); the save area is kept for
// the relaunch to replace.
void ProgramPaths_ResetGameFolder();
