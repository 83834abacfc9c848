// The music player of the legacy sound system: one MP3 file at a time, decoded
// whole by libmpg123 and played on a mixer source of its own. Every play opens
// the file under a new alias number (1, 2, 3, ...; 0 while none is open);
// stopping closes the current file and resets the number to 0. A file that
// played to its end stays open until the next play or MP3_CloseAll.
//
// A name beginning with "/" or "\" is a full path, any other name lies in the
// game's directory; both are read through the bundle sandbox, which refuses a
// path outside the folders a game may read. Failures are written to the debug
// console and never stop the sequence. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// Opens, decodes and plays the file (looping when asked) at `volume`.
void MP3_Play(const std::string& name, bool loop, float volume);
// The current file's gain: truncate(volume x 1000) / 1000, at least 0.
void MP3_SetVolume(float volume);
// The current file's source is playing.
bool MP3_IsPlaying();
// The current file's source is playing or paused.
bool MP3_IsActive();
// Closes the current file when it is active.
void MP3_Stop();
// Stops the current file and closes every file still open.
void MP3_CloseAll();
// The current alias number (0: no file open).
int32_t MP3_AliasNumber();
