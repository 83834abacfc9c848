// The sound manager: the sounds of the game data (assets) and those made at
// run time, a pool of mixer sources, and the voices that play sounds on them.
// A voice's place in the voice table is its source index. Everything runs on
// the main thread, except Audio_PrepareSound, which the audio group loader
// also runs for the sounds of the group it loads.
//
// With "-noaudio", or while the game data's new-audio flag is off, every
// operation answers its failure value at once.
//
// Sound ids share one int32 space: 0..n-1 assets, 100000.. buffer sounds,
// 200000.. play queues, 300000.. streams, 400000.. voices.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/sound/audio_records.h"

struct DataImage;
struct Chunk;

constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;
constexpr int32_t kVoiceBase = 400000;
constexpr int32_t kDefaultChannelCount = 128;
// The most sources a script may ask for: every source is a mixer record that
// lives until the run ends, so a count from a script is held to this.
constexpr int32_t kMaxChannelCount = 1024;
constexpr int32_t kOggWorkers = 4;
constexpr float k2DMaxDistance = 100000.0f;

// ---- Switches --------------------------------------------------------------------------
// The manager is on: the new-audio flag is set and "-noaudio" is not.
bool Audio_ManagerOn();
bool Audio_NoAudio();
void Audio_SetNewAudio(bool on);
bool Audio_NewAudio();

// ---- Game data -------------------------------------------------------------------------
// Forgets every sound, group and name (before the chunks are read).
void Audio_Reset();
// The SOND chunk. A damaged entry ends the load with a message.
bool Audio_Load(const DataImage& image, const Chunk& chunk, std::string* error);
// Points each sound of `group` at its entry of an AUDO body that lies at
// body..body+length of an image of `size` bytes (offsets count from base).
bool Audio_WAVs(const uint8_t* base, size_t size, size_t body, uint32_t length, int32_t group,
                std::string* error);

// ---- Life ------------------------------------------------------------------------------
void Audio_Init();
void Audio_CreateSources(int32_t count);
void Audio_SetChannelCount(int32_t n);
void Audio_Prepare();
void Audio_PrepareSound(CAudioAsset* sound, int32_t group);
void Audio_Tick();
void Audio_Quit();
// Reads and clears the mixer error, printing it with the label; returns it.
uint32_t Audio_CheckError(const char* label);

// ---- Lookups ---------------------------------------------------------------------------
CAudioAsset* Audio_GetSound(int32_t id);
CAudioVoice* Audio_FindVoice(int32_t voice_id);
CAudioVoice* Audio_FindQueueVoice(int32_t queue_id);
bool Audio_IsQueueId(int32_t id);
bool Audio_IsStreamId(int32_t id);
// audio_exists: a live, playing voice id; any id of the play-queue or stream
// range; an asset with a record. Never a buffer sound.
bool Audio_IsValidSound(int32_t id);
int32_t Audio_Find(const std::string& name);
int32_t Audio_AssetCount();
// The asset's name; "<undefined>" for an index with none.
std::string Audio_AssetName(int32_t index);

// ---- Sources and voices ----------------------------------------------------------------
int32_t Audio_SourceCount();
int32_t Audio_SourceName(int32_t index); // 0 for an index outside the pool
CAudioVoice* Audio_VoiceAt(int32_t index);
int32_t Audio_VoiceCount();
CAudioVoice* Audio_AllocVoice(int32_t sound_id, float priority);
void Audio_StopVoice(CAudioVoice* voice, bool immediate);
void Audio_FreeVoice(CAudioVoice* voice);
void Audio_StopAll(bool immediate);

// ---- Streamed files --------------------------------------------------------------------
// Finds a streamed sound's file in the bundle once (its resolved path); false
// when missing. The file is opened by each channel that plays the sound.
bool Audio_ResolveStreamFile(CAudioAsset* sound);
// Fills length, rate, channels and total samples of an Ogg sound.
void Audio_PrepareStreamInfo(CAudioAsset* sound);
// Deletes the destroyed streams no channel plays any more.
void Audio_ReleaseDestroyedStreams();

// ---- The Ogg layer and the clock -------------------------------------------------------
class COggAudio;
COggAudio& Audio_Ogg();
int64_t Audio_TickTime();
