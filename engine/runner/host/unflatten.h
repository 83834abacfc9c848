// Files whose names spell a folder path with "@" in place of the separator
// (as some installers deliver them) are moved into that path once per
// process: "levels@town@map.dat" becomes levels/town/map.dat, the folders
// made first.
//
// Only the program's own folder is prepared, never the working directory,
// so a player's files elsewhere are never moved. Names whose parts are
// empty, "." or ".." are left alone (they would leave the folder), links
// are neither moved nor followed, and an existing file is never replaced.
#pragma once

#include <string>

// Prepares the folder: every plain, visible, writable file whose name holds
// an "@" is moved. Returns the number of files moved.
int Runner_UnflattenFiles(const std::string& folder);

// Moves one file of the folder to the path its name spells; false when the
// name holds no "@", spells an unsafe path, or the move fails.
bool UnflattenFileName(const std::string& folder, const std::string& name);
