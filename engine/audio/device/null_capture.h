// The null capture endpoint: the input that goes with the manual null output
// device. While the output kind is kNullManual, capture lists this one input
// in place of the system's; it delivers 16-bit mono samples at 16000 Hz, as
// many as the engine clock has reached since it was opened, each pumped by
// the frame's audio update. Sample k after opening is NullCapture_Sample(k),
// so a run on a fake clock records a known signal.
#pragma once

#include <cstdint>

#include "platform/audio/audio_backend.h"

constexpr const char* kNullCaptureName = "Null Capture";

// A sawtooth that rises by 64 each sample and wraps every 1024 samples.
int16_t NullCapture_Sample(uint64_t k);
// The capture half of an audio back end table for the null endpoint.
platform::AudioBackend NullCapture_Backend();
// Delivers every sample the clock has reached to each open null endpoint.
void NullCapture_Pump(int64_t now);
