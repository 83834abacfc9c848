// The mixer's records: one context per opened output device, holding the
// listener, the sources and the buffers. Every field below is guarded by the
// context's "ALC" lock; the mixing thread holds it for a whole block.
//
// Ownership: the context owns its source and buffer records. A buffer that is
// attached to a source (through the buffer property) or sits in a source's
// queue counts as held; held buffers can be neither refilled nor deleted, so
// the mixer never reads a buffer that was freed under it. Sample data belongs
// to the caller unless the buffer was told to own it.
#pragma once

#include <cstdint>

#include "engine/core/system/mutex.h"

struct ALCdevice_struct;

constexpr int kMixerMaxSlots = 9;       // output channel slots of a device
constexpr int kPanningDirections = 512; // entries of a device's panning table
constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionOne = 1u << kFractionBits;
constexpr uint32_t kFractionMask = kFractionOne - 1;

struct MixParams {
    float gains[kMixerMaxSlots] = {};
    float doppler_ratio = 1.0f;
};

struct MixerBuffer {
    MixerBuffer* next = nullptr;
    MixerBuffer* previous = nullptr;
    MixerBuffer* queue_next = nullptr;
    MixerBuffer* queue_previous = nullptr;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t format = 0;
    int32_t frequency = 0;
    uint32_t format_copy = 0;
    uint32_t size_copy = 0;
    uint32_t frame_size = 0;
    uint32_t loop_start = 0; // frames
    uint32_t length = 0;     // frames
    uint32_t in_use = 0;     // sources holding it (attached or queued)
    uint8_t flags = 0;       // kBufferOwnsData
    uint32_t id = 0;
    char* name = nullptr;
};
constexpr uint8_t kBufferOwnsData = 1;

struct MixerSource {
    MixerSource* next = nullptr;
    MixerSource* previous = nullptr;
    MixerBuffer* queue_head = nullptr;
    MixerBuffer* queue_tail = nullptr;
    int32_t buffers_queued = 0;
    int32_t buffers_processed = 0;
    uint32_t listener_mask = 1;
    uint32_t id = 0;
    uint32_t state = 0x1011;
    uint8_t fresh = 0;
    uint8_t no_spatialisation = 0;
    MixParams params;
    int64_t play_time = 0; // engine clock, microseconds
    int32_t frames_in_start_block = 0;
    float pitch = 1.0f;
    float current_gain = 1.0f;
    float target_gain = 1.0f;
    float cone_outer_gain = 0.0f;
    float min_gain = 0.0f;
    float max_gain = 1.0f;
    float cone_inner_angle = 360.0f;
    float cone_outer_angle = 360.0f;
    float reference_distance = 1.0f;
    float max_distance = 3.4028235e38f;
    float rolloff_factor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    uint8_t source_relative = 0;
    uint8_t looping = 0;
    uint32_t distance_model = 0xD002;
    uint32_t position_frames = 0;
    uint32_t position_fraction = 0; // 0 .. kFractionMask
    float doppler_factor = 1.0f;
    MixerBuffer* current_buffer = nullptr;
    MixerBuffer* attached_buffer = nullptr; // set through the buffer property
    uint32_t source_type = 0x1030;
    float doppler_ratio_in_use = 1.0f;
};

struct MixerListener {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float up[3] = {0, 1, 0};
    float forward[3] = {0, 0, -1};
    float gain = 1.0f;
};

struct MixerContext {
    uint32_t distance_model = 0;
    MixerListener listener;
    float doppler_factor = 1.0f;
    float doppler_velocity = 1.0f;
    float speed_of_sound = 343.3f;
    uint32_t default_listener_mask = 1;
    Mutex lock{"ALC"};
    MixerSource* source_head = nullptr;
    MixerSource* source_tail = nullptr;
    uint32_t next_source_id = 1;
    MixerSource* free_sources = nullptr;
    MixerBuffer* buffer_head = nullptr;
    MixerBuffer* buffer_tail = nullptr;
    uint32_t next_buffer_id = 1;
    ALCdevice_struct* device = nullptr;
};
