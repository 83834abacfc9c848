// Room changes and the game's end and restart, as commands and as builtins.
// A command only leaves a request in the pending room change (g_NewRoom):
// a room index, -100 to end the game, -200 to restart it, -400 to end the
// run after a fatal room error. The frame acts on it after the whole frame.
#pragma once

#include <cstdint>

struct RValue;

// ---- Commands (also called by the legacy actions and compiled code) ---------------

// Requests the room; a room that does not exist is a fatal error that ends
// the run.
void Command_RoomGoto(int32_t room);
// The next / previous room of the room order; past the last (before the
// first) room is a fatal error that ends the run.
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
// Requests the running room again.
void Command_RoomRestart();
// Runs the game-end code once (its list is then spent), then requests the
// game end.
void Command_GameEnd();
void Command_GameRestart();

// The room after (before) the room in the room order; -1 when the room does
// not exist or is the last (first).
int32_t Room_NextOf(int32_t room);
int32_t Room_PreviousOf(int32_t room);

// True while the game-end code runs: a game end asked for meanwhile only
// changes the exit code.
bool Game_Ending();

// Compiled-code forms of game_end ([exit code]) and room_goto_next.
void Game_End(int32_t argc, const RValue* args);
void Room_GotoNext();

// ---- The builtin family ------------------------------------------------------------

// Registers every row of game_builtin_table.inc in order (instance_create
// only outside version-2 mode).
void InitGameFunctions();

// Fills the game-end request of the runtime core and the family hook of the
// builtin registration.
void GameBuiltins_Install();
// Forgets the game-end flag (a new run, tests).
void GameBuiltins_Reset();
