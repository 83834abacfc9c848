// The end of a run: the end-of-run hooks, the shut-down that releases every
// subsystem in a fixed order, the relaunch decision that may start another
// game file in the same process, and the per-run reset.
#pragma once

#include <string>

// Left by a game that asks to run another game file (qbg_player_run); the
// frame turns it into the end of the run.
struct RelaunchRequest {
    bool present = false;
    std::string game_file;        // the game to run next
    std::string exit_file;        // the game to come back to
    std::string save_area;        // the save area of the game to run next
    std::string launcher_folder;  // the asking game's save area, which the next game may write
    bool written_by_game = false; // the next game file may have been written by a game
};
extern RelaunchRequest g_RelaunchRequest;

// Asks for request.game_file to run once this run ends, coming back to
// request.exit_file when it ends.
void Runner_RequestRelaunch(RelaunchRequest request);

void Runner_EndHooks();
void Runner_Shutdown();
// Fills the room switch's headless exit: a headless run that ends after its
// first room creation code runs the end hooks and the shut-down, then ends
// the process with the run's exit code.
void Shutdown_Install();
// Rewrites the command line for the next pass: "-game" and the requested
// file (then "-exit" and the file to come back to), or "-game" and this
// run's exit file. Each file is one argument: nothing in its name is read as
// an option. The requested game gets its save area, the launcher's folder
// and whether a game may have written its file; the game returned to gets
// its own save area back, no launcher's folder, and what was known of its
// file when it asked. Sets the restart flag when another pass follows.
void Runner_Relaunch();
// The per-run reset; when no pass follows, also the game's working folder,
// save area and instance and tile id counters, leaving the process as it
// started.
void Runner_ResetRun();
