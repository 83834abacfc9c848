// What the game's other parts ask of its save files.
#pragma once

// The restart's end of the saved progress: the presents and progress files
// deleted. A file that stays (a save folder the game cannot change, or one
// that another copy of the game owns) is taken as absent by the next load,
// the new game's; one line names the files that could not be removed and
// says the old progress is still on disk.
void Save_RemoveProgress();
