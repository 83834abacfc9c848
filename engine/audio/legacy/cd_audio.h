// The audio CD in the default drive and the media-control command builtin,
// spoken to through media-control command strings (platform/audio). Every
// query opens the "cdaudio" device first; with no disc (or no drive) the
// queries answer 0 or false and the controls send nothing past the presence
// query. Replies are read from a 20-byte area, numbers with the C decimal
// conversion (0 for text that is no number). Positions and lengths are in
// milliseconds; the "tmsf" time format is restored after each query that
// changes it. Independent of the mixer and of "-noaudio". Main thread only.
#pragma once

#include <cstdint>
#include <string>

void CD_Init();
bool CD_Present();
int32_t CD_Number();
bool CD_Playing();
// Also true when the drive reports "stopped".
bool CD_Paused();
int32_t CD_Length();
int32_t CD_TrackLength(int32_t track);
int32_t CD_Position();
int32_t CD_Track();
// The position within the current track, whole seconds only.
int32_t CD_TrackPosition();
// Tracks first to last (from track 1 at least); nothing when last < first.
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();
// Sends any command text; the reply (at most 255 characters), empty when the
// system wrote none. Errors are not reported.
std::string MCI_Command(const std::string& command);
