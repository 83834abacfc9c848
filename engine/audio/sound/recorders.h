// Recording: the capture devices listed by name, opened as recorders that
// capture 16-bit signed mono samples at 16000 Hz into a two-second buffer.
// Every frame each recording recorder with more than a tenth of a second
// waiting hands the samples to the game as a new buffer in an "Audio
// Recording" event (subtype 73: "buffer_id", "channel_index" = the recorder
// id, "data_len" in bytes); the buffer is freed right after the event has
// run. Recorder ids are slots of the recorder table; a stopped recorder's
// slot is reused. Failures print on the debug console and answer -1.
#pragma once

#include <cstdint>
#include <string>

struct ALCdevice_struct;

constexpr int32_t kRecordingRate = 16000;
constexpr int32_t kRecordingBufferSamples = 32000;

struct CAudioRecorder {
    int32_t sample_rate = kRecordingRate;
    uint32_t format = 0;
    std::string device_name;
    bool recording = false;
    ALCdevice_struct* device = nullptr;
};

// Lists the capture devices anew; their number.
int32_t Audio_GetRecorderCount();
// A ds_map describing device i of the list as last built ("name", "index",
// "data_format", "sample_rate", "channels"), or -1.
int32_t Audio_GetRecorderInfo(int32_t device);
// Opens and starts device i of the list as last built: the recorder id, or -1.
int32_t Audio_StartRecording(int32_t device);
// Stops, closes and frees a recording recorder: 0, or -1.
int32_t Audio_StopRecording(int32_t recorder);
// The recorder opened on the device with device i's name, or null.
CAudioRecorder* Audio_FindRecorder(int32_t device);
// The frame's pass: posts the samples waiting at each recording recorder.
void Audio_ProcessRecorders();
// Stops every slot of the recorder table and forgets the device list
// (shut-down).
void Audio_StopAllRecorders();
