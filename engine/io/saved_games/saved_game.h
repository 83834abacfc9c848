// Saved games: the whole running state (the runner's counters, every global
// variable, the cameras, every running room with its tiles, layers and
// instances, and the virtual keys) written into a buffer or a save-area
// file, and read back.
//
// Saving happens at once. A load is queued and applied at the start of the
// next step, so no event code runs while rooms and instances are replaced;
// at most one load is queued at a time. The queued load reads a copy of the
// data taken when it was queued. A load reads the whole save before it
// changes anything: a save that is damaged, truncated, or written for
// another set of global variables is refused with a warning on the debug
// console and the game goes on exactly as it was.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

constexpr int32_t kSavedGameMarker = 852;

// Writes the save at the buffer's position; false when the id names no
// buffer (or the save did not fit).
bool GameSave_ToBuffer(int32_t buffer_id);
bool GameSave_Write(IBuffer* buffer);
// Writes the save to the name's file in the save area; nothing is reported
// when the file cannot be written.
void GameSave_ToFile(const std::string& name);

// Queue the save found in the buffer from its position, or in the file
// (save area first, then the bundle). False, with a warning, when a load is
// already queued or there is nothing to load.
bool GameLoad_FromBuffer(int32_t buffer_id);
bool GameLoad_FromFile(const std::string& name);
// Applies the queued load, if any; true when a load was applied.
bool GameLoad_ProcessQueued();
// Forgets a queued load (the end of the run).
void GameLoad_ClearQueue();
