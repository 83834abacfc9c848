// The compiled game as the engine sees it: the link record through which the
// engine binds the game's variables, builtin calls and code rows.
#pragma once

struct CompiledGameLink;

// Fills all nine fields of the record (which the engine owns) and resets
// the id words of the game's tables to what the game supplies: the slot
// number for each of the game's own variables, -1 for every other variable
// row, 0 for every builtin row.
void Game_GetLinkRecord(CompiledGameLink* record);

// Hands Game_GetLinkRecord to the engine's loader; run once before the
// engine starts.
void Game_Install();
