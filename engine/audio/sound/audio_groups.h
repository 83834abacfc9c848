// Audio groups: every sound names a group; group 0 is bound to the game
// data's AUDO chunk and always loaded, every other group's audio lives in
// "audiogroup%d.dat" beside the game. A load reads the file, binds the group's
// sounds to it and prepares them on a loader thread; the next update after the
// thread ends marks the group loaded and posts one "audiogroup_load" event. An
// unload soft-stops the group's voices and frees its buffers and file once no
// voice plays any of its sounds (and no sync group reads them).
#pragma once

#include <cstdint>
#include <string>

struct DataImage;
struct Chunk;

bool AudioGroup_Load(const DataImage& image, const Chunk& chunk, std::string* error);
bool AudioGroup_LoadGroup(int32_t group);
bool AudioGroup_Unload(int32_t group);
// Group 0 always; others once their load has finished.
bool AudioGroup_IsLoaded(int32_t group);
// While a group loads, the prepared part of its members (buffers, images) is
// written by the loader thread; the main thread leaves it alone until the
// group is loaded.
bool AudioGroup_IsLoading(int32_t group);
double AudioGroup_GetProgress(int32_t group);
std::string AudioGroup_GetName(int32_t group);
int32_t AudioGroup_Count();
void Audio_StopGroup(int32_t group);
void Audio_SetGroupGain(int32_t group, float gain, int32_t milliseconds);
bool Audio_HasActiveVoiceInGroup(int32_t group); // true when none plays
