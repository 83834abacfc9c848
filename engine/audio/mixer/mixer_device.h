// The device record the mixer mixes for: its format and rate, its listener
// mask and the panning built for its speaker layout. Output and capture
// devices derive from it; a device's operations are its virtual members, each
// an empty operation here.
#pragma once

#include <cstdint>

#include "engine/audio/mixer/mixer_context.h"
#include "engine/core/system/thread.h"

struct ALCdevice_struct {
    ALCdevice_struct() = default;
    virtual ~ALCdevice_struct() = default;
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    virtual void Open(const char* name) {}
    virtual void StopOutput() {}
    virtual void StartOutput() {}
    virtual void StartThread() {}
    virtual void RequestStop() { thread.RequestStop(); }
    virtual void CaptureOpen(int32_t frequency, int32_t buffer_size) {}
    virtual void CaptureClose() {}
    virtual void CaptureStart() {}
    virtual void CaptureStop() {}
    virtual void CaptureSamples(void* buffer, int32_t samples) {}
    virtual int32_t CaptureAvailable() { return 0; }

    uint32_t error = 0;
    uint32_t format = 0x1103;
    uint32_t frequency = 48000;
    uint32_t update_size = 1600; // frames per block of the null device
    uint32_t listener_mask = 1;
    int32_t slot_count = 2;
    int32_t slot_table[kMixerMaxSlots] = {};
    float panning[kPanningDirections][kMixerMaxSlots] = {};
    Thread thread;
};
