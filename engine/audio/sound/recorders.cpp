/*
 * Opens capture devices as recorders and turns what they capture into game buffers announced by
 * events. Audio_GetRecorderCount builds the name list that device indices refer to, so it has to
 * run before a device can be started. Audio_StartRecording answers with a slot of the recorder
 * table, a different number from the device index, and Audio_StopRecording takes that slot. In
 * between, Audio_ProcessRecorders empties the devices once per tick.
 */
#include "engine/audio/sound/recorders.h"

#include <algorithm>

#include "engine/audio/device/capture_device.h"
#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/sound/buffer_sounds.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_state.h"
#include "engine/core/system/console.h"
#include "engine/ds/ds_services.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/event_numbering.h"

namespace {

// The same number as kSampleS16, so a script can pass the reported data_format on when it makes a
// buffer sound from a recording.
constexpr int32_t kBufferS16 = 4;
// At 16000 Hz this is 1600 samples; the comparison is strict, so 1601 have to be waiting.
constexpr double kShortestRecording = 0.1; // seconds waiting before they are handed over

bool Listed(int32_t device) {
    return device >= 0 && size_t(device) < g_Audio.recorder_devices.size();
}

// Growing the table moves the owning pointers but not the records, so a CAudioRecorder pointer
// held elsewhere stays valid. A slot handed out here stays null, and so free, if opening the
// device then fails.
size_t FreeRecorderSlot() {
    auto& table = g_Audio.recorders;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == nullptr) return i;
    table.emplace_back();
    return table.size() - 1;
}

} // namespace

int32_t Audio_GetRecorderCount() {
    g_Audio.recorder_devices.clear();
    const char* names = alcGetString(nullptr, al::kCaptureDeviceSpecifier);
    // The list is already empty here, so without an answer no earlier device index remains usable.
    if (names == nullptr) return 0;
    while (*names != '\0') {
        g_Audio.recorder_devices.emplace_back(names);
        // The names stand one after the other, each ended by a zero byte, with an empty name at
        // the end. The step is the name's length plus its zero: "Mic" moves on by 4.
        names += g_Audio.recorder_devices.back().size() + 1;
    }
    return int32_t(g_Audio.recorder_devices.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
    const int32_t count = int32_t(g_Audio.recorder_devices.size());
    if (device < 0 || device > count) {
        g_DebugConsole->Output("audio_get_recorder_info: device %d not available\n", int(device));
        return -1;
    }
    if (!Listed(device)) {
        g_DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", int(device));
        return -1;
    }
    return DsMap_CreateFromPairs({{"name", 0, g_Audio.recorder_devices[size_t(device)].c_str()},
                                  {"index", double(device), nullptr},
                                  {"data_format", double(kBufferS16), nullptr},
                                  {"sample_rate", double(kRecordingRate), nullptr},
                                  {"channels", double(kChannelMono), nullptr}});
}

// Matches by name and not by index, so a running recorder is still found after the list was
// rebuilt in another order. Devices with equal names share the first recorder that matches.
CAudioRecorder* Audio_FindRecorder(int32_t device) {
    if (!Listed(device)) return nullptr;
    const std::string& name = g_Audio.recorder_devices[size_t(device)];
    for (auto& r : g_Audio.recorders)
        if (r != nullptr && r->device_name == name) return r.get();
    return nullptr;
}

int32_t Audio_StartRecording(int32_t device) {
    const int32_t count = int32_t(g_Audio.recorder_devices.size());
    if (device < 0 || device > count) {
        g_DebugConsole->Output("audio_start_recording: device %d out of range\n", int(device));
        return -1;
    }
    if (!Listed(device)) {
        g_DebugConsole->Output("audio_start_recording: device %d not available\n", int(device));
        return -1;
    }
    CAudioRecorder* recorder = Audio_FindRecorder(device);
    if (recorder == nullptr) {
        const std::string& name = g_Audio.recorder_devices[size_t(device)];
        const size_t slot = FreeRecorderSlot();
        ALCdevice_struct* capture =
            alcCaptureOpenDevice(name.c_str(), kRecordingRate, al::kFormatMono16, kRecordingBufferSamples);
        Audio_CheckError("alcCaptureOpenDevice");
        if (capture == nullptr) {
            g_DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n",
                                   name.c_str());
            return -1;
        }
        auto made = std::make_unique<CAudioRecorder>();
        made->format = al::kFormatMono16;
        made->device_name = name;
        made->device = capture;
        recorder = made.get();
        // Moving the owner does not move the record, so the plain pointer taken above is still
        // good for starting the capture.
        g_Audio.recorders[slot] = std::move(made);
    } else if (recorder->recording) {
        g_DebugConsole->Output("audio_start_recording: device %d already recording\n", int(device));
        return -1;
    }
    alcCaptureStart(recorder->device);
    Audio_CheckError("alcCaptureStart");
    recorder->recording = true;
    // The slot is known only in the branch that opened the device, so the id is looked up again
    // for both branches.
    for (size_t i = 0; i < g_Audio.recorders.size(); ++i)
        if (g_Audio.recorders[i].get() == recorder) return int32_t(i);
    g_DebugConsole->Output("audio_start_recording: error finding recording device\n");
    return -1;
}

int32_t Audio_StopRecording(int32_t recorder) {
    auto& table = g_Audio.recorders;
    if (recorder < 0 || size_t(recorder) >= table.size() || table[size_t(recorder)] == nullptr ||
        !table[size_t(recorder)]->recording) {
        g_DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n",
                               int(recorder));
        return -1;
    }
    ALCdevice_struct* capture = table[size_t(recorder)]->device;
    // Samples not yet fetched by Audio_ProcessRecorders are lost with the device. Resetting the
    // slot afterwards frees the id for the next recorder.
    alcCaptureStop(capture);
    alcCaptureCloseDevice(capture);
    table[size_t(recorder)].reset();
    return 0;
}

void Audio_ProcessRecorders() {
    for (size_t i = 0; i < g_Audio.recorders.size(); ++i) {
        CAudioRecorder* r = g_Audio.recorders[i].get();
        if (r == nullptr || !r->recording) continue;
        int32_t waiting = 0;
        // Counts samples, not bytes.
        alcGetIntegerv(r->device, al::kCaptureSamples, 1, &waiting);
        if (double(waiting) / double(r->sample_rate) <= kShortestRecording) continue;
        if (g_AudioSourceBuffers.create == nullptr) continue;
        uint8_t* data = nullptr;
        int32_t size = 0;
        // Two bytes per sample: 1760 waiting samples ask for 3520 bytes. If only 3000 bytes could
        // be had, 1500 samples are taken and 260 stay in the device.
        const int32_t buffer = g_AudioSourceBuffers.create(waiting * 2, &data, &size);
        // Nothing has been taken from the device yet, so the samples are offered again at the next
        // tick.
        if (buffer < 0) continue;
        // A buffer that could not get all its memory takes what fits; the
        // rest waits for the next frame.
        const int32_t samples = std::min(waiting, size / 2);
        alcCaptureSamples(r->device, data, samples);
        const int32_t map = DsMap_CreateFromPairs({{"buffer_id", double(buffer), nullptr},
                                                   {"channel_index", double(i), nullptr},
                                                   {"data_len", double(samples) * 2, nullptr}});
        Async_PostEventWithBuffer(map, buffer, ev_audio_recording);
    }
}

// Empty slots are passed on too; Audio_StopRecording answers them with its message and -1, which
// is ignored here.
void Audio_StopAllRecorders() {
    for (size_t i = 0; i < g_Audio.recorders.size(); ++i)
        Audio_StopRecording(int32_t(i));
    g_Audio.recorders.clear();
    g_Audio.recorder_devices.clear();
}
