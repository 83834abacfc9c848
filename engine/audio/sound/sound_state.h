// The sound manager's state, shared by the files of this folder only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/ogg/ogg_audio.h"
#include "engine/audio/sound/audio_records.h"
#include "engine/audio/sound/recorders.h"

// The one listener: position, velocity, orientation and the master gain.
struct AudioListener {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float look_x = 0, look_y = 0, look_z = 0;
    float up_x = 0, up_y = 0, up_z = 0;
    float gain = 1.0f;
};

struct AudioState {
    bool new_audio = false;
    std::vector<std::unique_ptr<CAudioAsset>> assets;
    std::vector<std::unique_ptr<std::string>> names; // null: no name
    std::vector<std::unique_ptr<CAudioAsset>> buffer_sounds, queues, streams;
    std::vector<std::unique_ptr<CAudioVoice>> voices;
    std::vector<std::unique_ptr<CAudioEmitter>> emitters;
    std::vector<uint32_t> sources;
    int32_t channel_count = 128;
    int32_t voice_limit = 127;
    std::unique_ptr<AudioListener> listener;
    int32_t falloff_model = 0;
    int32_t default_listener_mask = 1;
    int32_t next_voice_id = 400001;
    int64_t tick_time = 0;
    COggAudio ogg;
    std::vector<std::unique_ptr<CAudioGroup>> groups;
    std::vector<std::string> recorder_devices; // capture device names as last listed
    std::vector<std::unique_ptr<CAudioRecorder>> recorders;
};
extern AudioState g_Audio;

// Voice gain that reaches its source: voice x sound x emitter.
float Audio_VoiceSourceGain(const CAudioVoice* voice);
// A fade step: the gain at the tick time, and whether the fade ended.
void Audio_AdvanceFade(float* gain, float start_gain, float target, int64_t start, int64_t* end, int64_t now);

// Per-frame parts and shut-down parts of the other files.
void AudioGroup_Tick();
void AudioGroup_FreeAll();
void AudioGroup_BuildMembers();
void Audio_ApplyListener();
void Audio_UpdateEmitters();
void Audio_EmptyEmitterVoiceLists();
void Audio_RemoveEmitterVoice(CAudioEmitter* emitter, CAudioVoice* voice);
