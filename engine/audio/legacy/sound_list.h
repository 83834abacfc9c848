// The legacy sound list: the sounds of the game data and those added at run
// time, by index, each with its name. An entry may be empty (no sound, no
// name). Used when the game data does not select the sound manager. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/legacy/legacy_sound.h"

struct Chunk;

// The SOND chunk: one sound per non-zero entry offset. A damaged entry ends
// the load with a message.
bool Sound_Init(const DataImage& image, const Chunk& chunk, std::string* error);
// The AUDO chunk: binds each sound to the entry at its audio index. An index
// past the table leaves the sound without audio; an entry that runs past the
// file ends the load with a message.
bool Wave_Init(const DataImage& image, const Chunk& chunk, std::string* error);
// Forgets every sound and name.
void Sound_Reset();
// Appends a sound loaded from a file, named by the path; -1 when the file
// cannot be read (the entry stays).
int32_t Sound_Add(const std::string& path, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
// Loads the sound at the index anew from a file, keeping its name.
bool Sound_Replace(int32_t index, const std::string& path, int32_t kind, bool preload);
CSound* Sound_Data(int32_t index);
bool Sound_Exists(int32_t index);
// The first index whose sound has exactly this name, else -1.
int32_t Sound_Find(const std::string& name);
// "<undefined>" for an index out of range or an empty entry.
std::string Sound_Name(int32_t index);
int32_t Sound_Number();
// Loads the slots of the sounds marked for preloading.
void Sound_PrepareAll();
void Sound_DeleteAll();
