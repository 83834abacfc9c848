// Output devices: the thread (or system callback) that drives the mixer.
// alcOpenDevice opens the system's default output (SDL2 audio) and falls back
// to the null device when there is none; the null device mixes fixed blocks of
// update-size frames paced by the engine clock and throws them away, so
// sources still advance and end in real time. A system output that goes away
// while playing hands its pacing to the same null loop.
//
// The output kind chooses what alcOpenDevice opens. kNullManual is the null
// device without a thread: the frame's audio update pumps it from the engine
// clock (OutputDevice_PumpManual), so a run on a fake clock mixes exactly the
// blocks the clock has reached.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/mixer/mixer_device.h"

enum class OutputKind { kSystem, kNull, kNullManual };
void OutputDevice_SetKind(OutputKind kind);
OutputKind OutputDevice_Kind();

ALCdevice_struct* alcOpenDevice(const char* name);
// Stops the device's output and thread and destroys it; true.
bool alcCloseDevice(ALCdevice_struct* device);

// Opens the default output device with a current context; false when one is
// open already or when exactly one of a and b is zero.
bool alOpenDefaultDevice(int32_t a, int32_t b);
bool alCloseDefaultDevice();
// The device of the default context, or null.
ALCdevice_struct* OutputDevice_Default();

// The null device's clock: mixes every whole block the clock has reached.
struct NullPacer {
    int64_t start = 0; // engine clock of the next block's start, microseconds
    std::vector<uint8_t> output;
    // Returns the number of blocks mixed.
    int32_t Pump(ALCdevice_struct* device, int64_t now);
};

class ALCdevice_null : public ALCdevice_struct {
  public:
    explicit ALCdevice_null(bool manual = false) : m_manual(manual) {}
    ~ALCdevice_null() override;
    void StartThread() override;
    bool Manual() const { return m_manual; }
    NullPacer pacer;

  private:
    bool m_manual;
};

// Mixes what the engine clock has reached on the default device when it is a
// manual null device, and delivers what it has reached from the null capture
// endpoints.
void OutputDevice_PumpManual();
