// Positional sound: emitters (moving points whose voices follow them, with
// falloff, gain, pitch and a listener mask), the one listener (index 0) with
// the master gain, the default listener mask and the falloff model that
// positional plays give their sources. Invalid emitter ids make setters do
// nothing and getters give their defaults.
#pragma once

#include <cstdint>

#include "engine/audio/sound/audio_records.h"

int32_t Audio_CreateEmitter();
bool Audio_EmitterExists(int32_t emitter);
void Audio_FreeEmitter(int32_t emitter);
CAudioEmitter* Audio_GetEmitter(int32_t emitter); // in use or not; null for an empty slot
void Audio_SetEmitterPosition(int32_t emitter, double x, double y, double z);
void Audio_SetEmitterVelocity(int32_t emitter, double vx, double vy, double vz);
void Audio_SetEmitterFalloff(int32_t emitter, double reference, double max_distance, double factor);
void Audio_SetEmitterGain(int32_t emitter, double gain);
void Audio_SetEmitterPitch(int32_t emitter, double pitch);
void Audio_SetEmitterListenerMask(int32_t emitter, uint32_t mask);
// The emitter's field, or the default for an invalid id.
enum class EmitterField { kGain, kPitch, kX, kY, kZ, kVx, kVy, kVz };
double Audio_GetEmitterField(int32_t emitter, EmitterField field);
uint32_t Audio_GetEmitterListenerMask(int32_t emitter);
void Audio_AddEmitterVoice(CAudioEmitter* emitter, CAudioVoice* voice);
int32_t Audio_CountEmitters();

// The listener (index 0 only).
void Audio_SetListenerPosition(int32_t listener, double x, double y, double z);
void Audio_SetListenerVelocity(int32_t listener, double vx, double vy, double vz);
void Audio_SetListenerOrientation(int32_t listener, double lx, double ly, double lz, double ux, double uy,
                                  double uz);
int32_t Audio_GetListenerData(int32_t listener); // ds_map id, or -1
int32_t Audio_GetListenerInfo(int32_t listener); // ds_map id, or -1
void Audio_SetMasterGain(int32_t listener, double gain);
double Audio_GetMasterGain(int32_t listener);
uint32_t Audio_GetDefaultListenerMask();
void Audio_SetDefaultListenerMask(uint32_t mask);

// The falloff model index 0..6 (script constants) and the mixer model of it.
void Audio_SetFalloffModel(int32_t model);
int32_t Audio_GetFalloffModel(); // -1 (with a message) for an index outside 0..6
