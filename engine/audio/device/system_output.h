// The system's default output as a mixer device (over the platform's audio
// back end): the system calls back for blocks of its own size, which are
// mixed and advanced at once. A watch thread notices when the output goes
// away and from then on paces the mixer like the null device, so sources keep
// advancing and end.
#pragma once

#include <atomic>

#include "engine/audio/device/output_device.h"
#include "engine/audio/mixer/mixer_device.h"

class ALCdevice_system : public ALCdevice_struct {
  public:
    ~ALCdevice_system() override;
    void Open(const char* name) override; // failure: error word kInvalidValue
    void StopOutput() override;
    void StartOutput() override;
    void StartThread() override;

    // The system's callback: mixes `bytes` bytes of the device format.
    void Fill(uint8_t* stream, int32_t bytes);
    bool Lost() const { return m_lost.load(); }

    NullPacer pacer;

  private:
    static uint32_t Watch(Thread* thread);
    bool m_open = false;
    std::atomic<bool> m_lost{false};
};

// The device format for a stream the system delivers: floats by channel
// count (0x10011 for two), else 16-bit or 8-bit by channel count.
uint32_t SystemOutput_FormatFor(int32_t channels, int32_t bits, bool is_float);
