/*
 * Opens, closes and paces the device behind the default audio output. alOpenDefaultDevice pairs a
 * device from alcOpenDevice with a context and keeps that context in a global, through which the
 * other default-device calls find the device. A null device has no system callback, so
 * NullPacer::Pump turns elapsed engine time into whole mixed blocks, called from the device's own
 * thread or, for a manual device, from OutputDevice_PumpManual. The kind is read only while a
 * device is being opened, so a change leaves an open device as it is.
 */
#include "engine/audio/device/output_device.h"

#include "engine/audio/device/null_capture.h"
#include "engine/audio/device/system_output.h"
#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/mixer/mixing.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"

namespace {

OutputKind g_Kind = OutputKind::kSystem;
MixerContext* g_DefaultContext = nullptr;

uint32_t NullThread(Thread* thread) {
    ALCdevice_null* device = static_cast<ALCdevice_null*>(thread->user_data);
    while (!thread->StopRequested()) {
        // Sleeps only when no block was due; after mixing, the clock is read again at once because
        // mixing took time itself.
        if (device->pacer.Pump(device, Timing_Time()) == 0) Thread_Sleep(1);
    }
    return 0;
}

ALCdevice_struct* OpenNull(bool manual) {
    ALCdevice_null* device = new ALCdevice_null(manual);
    device->Open("null");
    aluInitPanning(device);
    device->StartOutput();
    device->StartThread();
    return device;
}

} // namespace

void OutputDevice_SetKind(OutputKind kind) {
    g_Kind = kind;
}

OutputKind OutputDevice_Kind() {
    return g_Kind;
}

int32_t NullPacer::Pump(ALCdevice_struct* device, int64_t now) {
    const uint32_t frames = device->update_size;
    const uint32_t bytes = FormatBytesPerSample(device->format) * FormatChannels(device->format);
    if (output.size() < size_t(frames) * bytes) output.assign(size_t(frames) * bytes, 0);
    // Frames due since the next block's start. At 44100 Hz with blocks of 1024, 50000 microseconds
    // give 2205 frames: two blocks are mixed, start moves on by 2 * 23219, and the 157 frames left
    // over count again in the next call.
    int64_t available = (now - start) * int64_t(device->frequency) / 1000000;
    int32_t blocks = 0;
    while (available >= int64_t(frames)) {
        aluMixData(device, output.data(), frames);
        aluUpdateSources(device, frames);
        available -= frames;
        start += int64_t(uint64_t(frames) * 1000000u / device->frequency);
        ++blocks;
    }
    return blocks;
}

ALCdevice_null::~ALCdevice_null() {
    // The thread pumps through this object's pacer, so it must have ended before the members are
    // destroyed.
    if (thread.started) thread.WaitForExit();
}

void ALCdevice_null::StartThread() {
    // Set for a manual device too: with start still 0, the first Pump would mix the whole engine
    // clock so far.
    pacer.start = Timing_Time();
    if (m_manual) return;
    thread.Start(NullThread, this, "ALCdevice_null thread", kThreadPriorityNormal);
}

ALCdevice_struct* alcOpenDevice(const char*) {
    if (g_Kind != OutputKind::kSystem) return OpenNull(g_Kind == OutputKind::kNullManual);
    // Clears an older error, so that each check below sees only what this open caused.
    alGetError();
    ALCdevice_struct* device = new ALCdevice_system;
    device->Open("null");
    bool ok = alGetError() == al::kNoError;
    if (ok) {
        aluInitPanning(device);
        ok = alGetError() == al::kNoError;
    }
    if (ok) {
        device->StartOutput();
        ok = alGetError() == al::kNoError;
    }
    if (ok) {
        device->StartThread();
        ok = alGetError() == al::kNoError;
    }
    if (ok) return device;
    // Works from whichever step failed: StopOutput does nothing unless the output was opened, and
    // the destructor waits only for a thread that was started.
    device->RequestStop();
    device->StopOutput();
    delete device;
    g_OutputConsole->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    return OpenNull(false);
}

bool alcCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return true;
    device->RequestStop();
    device->StopOutput();
    delete device;
    return true;
}

bool alOpenDefaultDevice(int32_t a, int32_t b) {
    if (g_DefaultContext != nullptr) return false;
    if ((a == 0) != (b == 0)) return false;
    ALCdevice_struct* device = alcOpenDevice(nullptr);
    MixerContext* context = alcCreateContext(device, nullptr);
    if (context == nullptr || !alcMakeContextCurrent(context)) {
        alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    g_DefaultContext = context;
    return true;
}

bool alCloseDefaultDevice() {
    if (g_DefaultContext == nullptr) return false;
    ALCdevice_struct* device = alcGetContextsDevice(g_DefaultContext);
    // A refusal here leaves the device open and still the default.
    if (!alcMakeContextCurrent(nullptr)) return false;
    // The device's thread mixes under the context: it stops before the
    // context goes.
    const bool device_ok = alcGetError(device) == 0;
    if (device_ok) alcCloseDevice(device);
    alcDestroyContext(g_DefaultContext);
    g_DefaultContext = nullptr;
    return device_ok;
}

ALCdevice_struct* OutputDevice_Default() {
    return g_DefaultContext != nullptr ? g_DefaultContext->device : nullptr;
}

void OutputDevice_PumpManual() {
    // One clock reading serves both, so output and capture advance to the same moment.
    const int64_t now = Timing_Time();
    // The cast gives null both without a default device and for a system device.
    ALCdevice_null* device = dynamic_cast<ALCdevice_null*>(OutputDevice_Default());
    if (device != nullptr && device->Manual()) device->pacer.Pump(device, now);
    NullCapture_Pump(now);
}
