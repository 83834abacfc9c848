// Playing sounds and controlling them. An operation given a sound id acts on
// the sound and on every voice playing it; given a voice id (400000 and up)
// it acts on that voice. The gain that reaches a source is voice gain x sound
// gain x emitter gain; the listener's gain is the master gain on top. With
// "-noaudio" or the manager off every operation gives its failure value.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/sound/audio_records.h"

// Plays: the new voice id, also when the voice could not start (its sound
// has no samples, its file is missing): the id then names nothing; 0 when
// the sound does not exist (and, for the positional and emitter plays, when
// its group is not loaded); -1 when no voice could be had (or a play queue
// already plays).
int32_t Audio_PlaySimpleSound(int32_t sound, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t sound, double x, double y, double z, double reference, double max_distance,
                          double factor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, double priority);
bool Audio_StartVoice(CAudioAsset* sound, CAudioVoice* voice);

void Audio_Stop(int32_t id); // soft stop
void Audio_Pause(int32_t id);
void Audio_Resume(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_SetGain(int32_t id, float gain, int32_t milliseconds);
float Audio_GetGain(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
float Audio_GetLength(int32_t id);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
int32_t Audio_GetType(int32_t id);
std::string Audio_GetName(int32_t id);
uint32_t Audio_GetSoundListenerMask(int32_t voice_id);
void Audio_SetSoundListenerMask(int32_t voice_id, uint32_t mask);

bool Audio_VoiceIsPlaying(const CAudioVoice* voice);
bool Audio_VoiceIsPaused(const CAudioVoice* voice);
