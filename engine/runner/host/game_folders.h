// Paths the rest of the engine asks the Runner for: the game file's folder
// and the per-user save area. Both are computed once per run and cleared by
// the per-run reset; the relaunch hands the launched game the save area it
// asked for, and the save area of the game that launched it.
#pragma once

#include <string>

// The folder of the game file with a trailing "/"; "/" alone when the game
// file names no folder. A "\" in the game file is read as a separator.
std::string GetProgramDirectory();

// The save area: $XDG_DATA_HOME (an absolute path), else the user's home
// ($HOME, else the password database's entry) followed by ".local/share",
// joined with the game's folder name, with a trailing "/". Empty when the
// game has no name or the user has no home at all: the game then cannot
// save, and the first ask says so on the output console.
std::string GetSavePrePend();
// Replaces the kept save area (the relaunch).
void SetSavePrePend(const std::string& prefix);

// The save area of the game that started this run through qbg_player_run,
// with a trailing "/"; empty in a run nobody launched. The save mapping lets
// a launched game write there.
std::string GetLauncherDirectory();
void SetLauncherDirectory(const std::string& folder);

// Whether this run's game file may have been written by a game: it was
// asked for by a game and lay in a save area (or in what a game may write),
// or was asked for by a game whose own file was such a file. Extension
// libraries are never loaded for such a run.
bool GameFile_WrittenByGame();
void GameFile_SetWrittenByGame(bool written);

// Forgets the game folder (the per-run reset); the save area is kept for
// the relaunch to replace.
void ProgramPaths_ResetGameFolder();
