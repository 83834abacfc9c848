// Capture: a device records one system input and keeps it as mono signed
// 16-bit samples at 16000 Hz in a ring of two seconds until they are read.
// Packets arrive on the system's capture thread; until capture is started
// they are stored as silence. Conversion never writes past its staging and
// output areas: long packets are converted in pieces.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/device/ring_buffer.h"
#include "engine/audio/mixer/mixer_device.h"

constexpr int32_t kCaptureFrequency = 16000;
constexpr uint32_t kCaptureStagingBytes = 8192;
constexpr uint32_t kCaptureOutputSamples = 2048;

class ALCdevice_capture : public ALCdevice_struct {
  public:
    ~ALCdevice_capture() override;
    // Opens the named input; the ring holds buffer_size samples.
    void CaptureOpen(int32_t frequency, int32_t buffer_size) override;
    void CaptureClose() override;
    void CaptureStart() override { capturing.store(1); }
    void CaptureStop() override { capturing.store(0); }
    void CaptureSamples(void* buffer, int32_t samples) override;
    int32_t CaptureAvailable() override;

    // One packet of `frames` frames in the delivered format.
    void ProcessPacket(const uint8_t* data, uint32_t frames, bool silent);
    bool IsOpen() const { return m_handle != 0; }

    std::string name;
    std::unique_ptr<RingBuffer> ring;
    int32_t capture_frequency = kCaptureFrequency;
    int32_t channels = 0;
    int32_t bits = 0;
    bool is_float = false;
    std::atomic<uint8_t> capturing{0};

  private:
    uint32_t m_handle = 0;
    void (*m_close)(uint32_t handle) = nullptr; // of the back end that opened it
    uint8_t m_staging[kCaptureStagingBytes] = {};
    int16_t m_output[kCaptureOutputSamples] = {};
};

ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t frequency, uint32_t format,
                                       int32_t buffer_size);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples);
// Stops and closes the device and frees it; true.
bool alcCaptureCloseDevice(ALCdevice_struct* device);
