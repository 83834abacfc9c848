// Buffer sounds and play queues. Buffer sounds: sounds made at run time from raw u8 or s16 samples held in
// one of the game's binary buffers, played like any other sound. A buffer
// sound takes a copy of its slice, so the buffer may change or grow while the
// sound exists; the buffer's holder count stays raised until the sound is
// freed. Ids are 100000 + the slot of the buffer-sound table; freed slots are
// reused.
#pragma once

#include <cstdint>

struct CAudioVoice;

// The binary buffers as the sound manager sees them; filled by the composition
// root from the file-and-buffer subsystem.
struct AudioSourceBufferHooks {
    // The buffer's bytes and used size; false when no buffer has that id.
    bool (*bytes)(int32_t buffer, const uint8_t** data, int32_t* used) = nullptr;
    // Adds delta to the buffer's holder count and gives the count after it;
    // false when no buffer has that id.
    bool (*hold)(int32_t buffer, int32_t delta, int32_t* count) = nullptr;
    // A new fast buffer of `bytes` bytes, all of them in use: its id, data and
    // size (smaller when its memory could not be had), or -1.
    int32_t (*create)(int32_t bytes, uint8_t** data, int32_t* size) = nullptr;
};
extern AudioSourceBufferHooks g_AudioSourceBuffers;

// Sample formats of the buffer builtins and the channel modes of the audio
// builtins.
constexpr int32_t kSampleU8 = 1;
constexpr int32_t kSampleS16 = 4;
constexpr int32_t kChannelMono = 0;
constexpr int32_t kChannelStereo = 1;
constexpr int32_t kChannel3D = 2;

// A sound of `length` bytes (0: to the end of the used bytes) from `offset`
// of the buffer, at a rate clamped to 1000..48000; -1 after a message.
// Parameter errors go through the error report, the rest to the debug
// console.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
// Stops the sound's voices and frees it: 1, or 0 when id is no buffer sound.
int32_t Audio_FreeBufferSound(int32_t id);

// Play queues: one voice onto which buffer sounds are queued one after the
// other. Each piece that has played is freed and reported by an "Audio
// Playback" event (subtype 74) with "queue_id", "buffer_id" (-1 when its
// buffer sound was already gone) and "queue_shutdown" (1 while the queue is
// freed or its voice released). Ids are 200000 + the slot; freed slots are
// reused. Queueing does not start playback: audio_play_sound on the queue
// does.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
// Queues `length` bytes from `offset` of the buffer in the queue's format;
// the queue voice's id, or -1.
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
// Reports every queued piece with queue_shutdown 1, stops the voice and
// frees the queue: 1, or 0 when id is no queue.
int32_t Audio_FreePlayQueue(int32_t id);
// Frees and reports the pieces the voice's source has finished.
void Audio_ProcessQueue(CAudioVoice* voice, int32_t queue_id, bool shutdown);
// The per-frame pass over every queue.
void Audio_ProcessQueues();
