// Streams (Ogg files of the save area or the bundle played by id 300000 and
// up) and sync groups (several compressed or streamed sounds decoded and
// mixed in lock step; a group id is the Ogg layer's slot).
#pragma once

#include <cstdint>
#include <string>

// Finds the file (the save area first, then the bundle); -1 when missing. The
// stream's file name is the file's full path.
int32_t Audio_CreateStream(const std::string& name);
// Stops the stream's voices and marks it destroyed (no new play starts);
// sync groups that have it as a member play on. 1, or -1.
int32_t Audio_DestroyStream(int32_t id);

int32_t Audio_CreateSyncGroup(bool looping);
void Audio_DestroySyncGroup(int32_t group);
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound);
void Audio_StartSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
double Audio_GetSyncGroupTrackPos(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
