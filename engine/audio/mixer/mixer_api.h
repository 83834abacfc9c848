// The mixer's operation set: sources, buffers, the listener and the error
// word of the current context. Apart from the context operations and
// alGetError, every operation takes the current context's "ALC" lock for its
// whole duration (the lock is re-entrant). Failures are reported only through
// the error word, which belongs to the calling thread: alGetError returns the
// last code the thread caused and clears it.
//
// Ids name records by walking the context's lists. Operations that take a
// source or buffer that does not exist do nothing (the getters report
// kInvalidName). With no current context every operation does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/audio/mixer/mixer_constants.h"
#include "engine/audio/mixer/mixer_context.h"

// ---- Context ---------------------------------------------------------------------------
MixerContext* alcCreateContext(ALCdevice_struct* device, const int32_t* attributes);
// Frees the context with its sources and buffers (owned data included).
void alcDestroyContext(MixerContext* context);
bool alcMakeContextCurrent(MixerContext* context);
MixerContext* alcGetCurrentContext();
ALCdevice_struct* alcGetContextsDevice(MixerContext* context);
void alListenerMask(uint32_t mask);

// The sound manager's frame time stamp (engine clock, microseconds), copied
// into every source that starts.
void Mixer_SetPlayTimeStamp(int64_t microseconds);
int64_t Mixer_PlayTimeStamp();

// ---- Sources ---------------------------------------------------------------------------
// Deleted source records wait on a free list and are handed out again with
// their id and properties. Deleting a source stops it and lets go of its
// attached and queued buffers.
void alGenSources(int32_t n, uint32_t* ids);
void alDeleteSources(int32_t n, const uint32_t* ids);
void alSourcef(uint32_t id, uint32_t property, float value);
void alSourcei(uint32_t id, uint32_t property, int32_t value);
void alSource3f(uint32_t id, uint32_t property, float x, float y, float z);
void alGetSourcef(uint32_t id, uint32_t property, float* value);
void alGetSourcei(uint32_t id, uint32_t property, int32_t* value);
void alSourcePlay(uint32_t id);
void alSourcePause(uint32_t id);
void alSourceStop(uint32_t id);
void alSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* buffers);
void alSourceUnqueueBuffers(uint32_t id, int32_t n, uint32_t* buffers);
void alSourceListenerMask(uint32_t id, uint32_t mask);

// ---- Buffers ---------------------------------------------------------------------------
void alGenBuffers(int32_t n, uint32_t* ids);
// Buffers held by a source are passed over without error.
void alDeleteBuffers(int32_t n, const uint32_t* ids);
// The data is not copied: it must outlive the buffer (or be given to it).
// A frequency below 1 is an invalid value.
void alBufferData(uint32_t id, uint32_t format, const void* data, int32_t size, int32_t frequency);
// The buffer frees its data (through the memory manager) when deleted.
void alBufferOwnsData(uint32_t id);
void alBufferName(uint32_t id, const char* name);
const char* alGetBufferName(uint32_t id); // null when none
void alGetBufferi(uint32_t id, uint32_t property, int32_t* value);
bool alIsBuffer(uint32_t id);

// ---- Listener and context settings -----------------------------------------------------
void alListenerf(uint32_t property, float value);
void alListener3f(uint32_t property, float x, float y, float z);
void alListenerfv(uint32_t property, const float* values);
void alDistanceModel(uint32_t model);
uint32_t alGetError();

// ---- Device queries --------------------------------------------------------------------
uint32_t alcGetError(ALCdevice_struct* device);
// kDeviceSpecifier: "QbOpenAL Device" for a device; kCaptureDeviceSpecifier
// with no device: the capture device list (names ended by a zero byte, the
// list by an empty name). Anything else: null.
const char* alcGetString(ALCdevice_struct* device, uint32_t parameter);
void alcGetIntegerv(ALCdevice_struct* device, uint32_t parameter, int32_t size, int32_t* value);

// ---- The default device ----------------------------------------------------------------
bool alOpenDefaultDevice(int32_t a, int32_t b);
bool alCloseDefaultDevice();

// ---- Buffers from sample images --------------------------------------------------------
// A RIFF WAVE image (PCM, 8 or 16 bits, 1 or 2 channels, a rate of 1 Hz up
// to 2^31 - 1) as a new buffer that points into the image; 0 when the image
// is not such a file. A data chunk that runs past the image is cut to the
// bytes present.
uint32_t alBufferFromWaveMemory(const void* data, size_t size);
uint32_t alBufferFromPcm(const void* data, uint32_t size, int32_t channels, int32_t bits, double rate);

// Records by id under the caller's hold of the context lock (mixer internals
// and the debug view).
MixerSource* Mixer_FindSource(MixerContext* context, uint32_t id);
MixerBuffer* Mixer_FindBuffer(MixerContext* context, uint32_t id);

// Writes the calling thread's error word (devices report a failed start).
void Mixer_SetError(uint32_t code);
