// The sound manager's records: a sound of any kind (asset of the game data,
// buffer sound, play queue or stream), a voice (one playing instance of a
// sound on one mixer source), an emitter and an audio group. All of them live
// on the main thread; the Ogg streaming threads read a sound's Ogg image or
// file path and its gain, and the group loader thread prepares the sounds of
// its group while the main thread leaves them alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system/thread.h"

struct CAudioVoice;
struct CAudioEmitter;

// Where an Ogg Vorbis image lies in memory.
struct OggImage {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

struct CAudioAsset {
    CAudioAsset() = default;
    // Deletes the mixer buffer when it is one.
    ~CAudioAsset();
    CAudioAsset(const CAudioAsset&) = delete;
    CAudioAsset& operator=(const CAudioAsset&) = delete;

    std::string file_name;
    std::atomic<float> gain{0.0f};
    float pitch = 1.0f;
    const uint8_t* data = nullptr; // the AUDO entry: length word, then the bytes
    int32_t buffer_id = -1;
    int32_t audio_index = 0;
    int32_t mixer_buffer = -1;
    float fade_start_gain = 0.0f, fade_target_gain = 0.0f;
    int64_t fade_start_time = 0, fade_end_time = 0;
    bool streamed = false;           // played from a file beside the game
    bool compressed = false;         // an Ogg image decoded while playing
    bool decompress_on_load = false; // an Ogg image decoded whole when prepared
    bool destroyed = false;          // streams only
    const uint8_t* compressed_data = nullptr;
    uint32_t compressed_size = 0;
    // A streamed sound's file, found in the bundle (or, for a stream, the save
    // area) on first use; every channel that plays it opens the file itself
    // and reads it a piece at a time. Set before a play request is handed to
    // a streaming thread and not changed while one plays it.
    std::string resolved_path;
    float length = 0.0f;
    int32_t sample_rate = 0;
    int32_t channels = 1;
    int64_t total_samples = 0;
    float start_offset = 0.0f;
    int32_t group = 0;
    int32_t queue_format = 0;
    int32_t queue_channel_mode = 0;
    CAudioVoice* queue_voice = nullptr;
    bool is_queue = false;

    bool PlaysThroughOgg() const { return streamed || compressed; }
    // The Ogg image in memory of a compressed sound; none for a streamed one,
    // whose data is its file.
    OggImage Image() const;
};

struct CAudioVoice {
    bool loop = false;
    bool active = false;
    int32_t stop_countdown = 0;
    bool streamed = false;
    bool stopping = false;
    int32_t source_index = -1;
    int32_t voice_id = 0;
    int32_t sound_id = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    int32_t sync_group = -1;
    int32_t listener_mask = 1;
    float fade_start_gain = 0.0f, fade_target_gain = 0.0f;
    int64_t fade_start_time = 0, fade_end_time = 0;
    CAudioEmitter* emitter = nullptr;
};

struct CAudioEmitter {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool in_use = false;
    float falloff_reference = 100.0f;
    float falloff_max = 100000.0f;
    float falloff_factor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listener_mask = 1;
    std::vector<CAudioVoice*> voices; // slots may be empty
};

enum AudioGroupState : int32_t {
    kGroupUnloaded = 0,
    kGroupLoading = 1,
    kGroupLoaded = 2,
    kGroupUnloading = 3
};

struct CAudioGroup {
    int32_t state = kGroupUnloaded;
    int32_t index = 0;
    int32_t member_count = 0;
    int32_t members_listed = 0;
    int32_t members_prepared = 0;
    int32_t progress = 0;  // percent, written by the loader under its thread's lock
    std::string file_data; // the whole group file while loaded
    bool has_file = false;
    std::string name;
    std::unique_ptr<Thread> loader;
    std::vector<CAudioAsset*> members;
};
