// Breakpoints, steps and the paused state as the debugger drives them:
// setting and clearing breakpoints by code address, starting a step, the
// paused loop that keeps the window and the connection alive while the game
// stands inside bytecode, the instance picker that answers a click while
// paused, and the restart.
#pragma once

#include <cstdint>

class DebugReader;

// Command 9: u32 n, then n entries {u64 code address, u32 enabled and, in
// version-2 data, a condition byte list}. Addresses that name no instruction
// of a loaded code entry are ignored. False when the request ends early.
bool Debug_SetBreakpoints(DebugReader* request);
// Command 6: 0 into, 1 over, 2 out.
void Debug_SetStepMode(int32_t mode);
// Command 14.
void Debug_Restart();
// Called by the Runner's restart between the game end and the new game.
void Debug_EndRestart();

// The paused loop: 1 when the debugger asked for a step, 0 when it resumed
// or the window got a quit message, and at once while this thread answers a
// request or runs an evaluation.
int32_t Debug_WaitWhilePaused();
// One step of the instance picker: a press of the left button picks the
// first instance of the running room's active list under the mouse.
void Debug_PickInstanceWhilePaused();
int32_t Debug_PickedInstance();

// Forgets the picker and the step (a new run).
void Debug_ResetPaused();
