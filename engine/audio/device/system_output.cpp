/*
 * Feeds the mixer from the platform's audio callback and, once the output is lost, from a watch
 * thread. Open hands the back end OutputEntry with this object as its user pointer, so each
 * callback ends in Fill. Watch polls for the loss and sets m_lost; from then on Fill writes zeros
 * and Watch pumps the pacer instead. That flag is never cleared, so a lost device stays on the
 * pacer until it is closed.
 */
#include "engine/audio/device/system_output.h"

#include <cstring>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/mixer/mixing.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "platform/audio/audio_backend.h"

namespace {

constexpr int64_t kWatchMilliseconds = 20;

void OutputEntry(void* user, uint8_t* stream, int32_t bytes) {
    static_cast<ALCdevice_system*>(user)->Fill(stream, bytes);
}

} // namespace

// is_float is tested before bits. A channel count without a case of its own, 1 included, takes the
// mono format, so 6 channels of 16 bits give kFormat51Chn16 and 1 channel gives kFormatMono16.
uint32_t SystemOutput_FormatFor(int32_t channels, int32_t bits, bool is_float) {
    auto pick = [channels](uint32_t two, uint32_t four, uint32_t six, uint32_t seven, uint32_t eight,
                           uint32_t other) {
        switch (channels) {
        case 2:
            return two;
        case 4:
            return four;
        case 6:
            return six;
        case 7:
            return seven;
        case 8:
            return eight;
        default:
            return other;
        }
    };
    if (is_float)
        return pick(al::kFormatStereoFloat32, al::kFormatQuad32, al::kFormat51Chn32, al::kFormat61Chn32,
                    al::kFormat71Chn32, al::kFormatMonoFloat32);
    if (bits == 16)
        return pick(al::kFormatStereo16, al::kFormatQuad16, al::kFormat51Chn16, al::kFormat61Chn16,
                    al::kFormat71Chn16, al::kFormatMono16);
    if (bits == 8)
        return pick(al::kFormatStereo8, al::kFormatQuad8, al::kFormat51Chn8, al::kFormat61Chn8,
                    al::kFormat71Chn8, al::kFormatMono8);
    return al::kFormatStereoFloat32;
}

ALCdevice_system::~ALCdevice_system() {
    // Watch still queries the back end and uses the pacer, so it ends before the output is closed.
    if (thread.started) thread.WaitForExit();
    if (m_open) platform::AudioBackend_Get().close_output();
}

void ALCdevice_system::Open(const char*) {
    const platform::AudioBackend& backend = platform::AudioBackend_Get();
    platform::AudioFormat f;
    if (backend.open_output == nullptr || !backend.open_output(OutputEntry, this, &f) || f.frequency <= 0) {
        Mixer_SetError(al::kInvalidValue);
        return;
    }
    m_open = true;
    // Rate and format are those the back end reports, not ones asked for.
    frequency = uint32_t(f.frequency);
    format = SystemOutput_FormatFor(f.channels, f.bits, f.is_float);
}

void ALCdevice_system::StopOutput() {
    if (m_open) platform::AudioBackend_Get().pause_output(true);
}

void ALCdevice_system::StartOutput() {
    if (m_open) platform::AudioBackend_Get().pause_output(false);
}

void ALCdevice_system::StartThread() {
    // The error word is how alcOpenDevice learns of the failure and falls back to the null device.
    if (!thread.Start(Watch, this, "ALCdevice_system watch", kThreadPriorityNormal))
        Mixer_SetError(al::kInvalidValue);
}

void ALCdevice_system::Fill(uint8_t* stream, int32_t bytes) {
    const uint32_t frame_bytes = FormatBytesPerSample(format) * FormatChannels(format);
    // After a loss Watch does the mixing, and mixing here as well would advance the sources twice.
    // A frame size of 0 would divide by zero below.
    if (m_lost.load() || frame_bytes == 0) {
        std::memset(stream, 0, size_t(bytes));
        return;
    }
    // For 16-bit stereo a frame is 4 bytes, so 4096 bytes make 1024 frames.
    const uint32_t frames = uint32_t(bytes) / frame_bytes;
    aluMixData(this, stream, frames);
    aluUpdateSources(this, frames);
}

uint32_t ALCdevice_system::Watch(Thread* thread) {
    ALCdevice_system* device = static_cast<ALCdevice_system*>(thread->user_data);
    const platform::AudioBackend& backend = platform::AudioBackend_Get();
    while (!thread->StopRequested()) {
        if (!device->m_lost.load()) {
            // A back end without this query is never taken as lost.
            if (backend.output_lost != nullptr && backend.output_lost()) {
                device->m_lost.store(true);
                // The pacer has not run before, so its start is still 0; without this the first
                // Pump would mix all the time since the clock began.
                device->pacer.start = Timing_Time();
                g_DebugConsole->Output("Audio output device lost.  Falling back to use dummy output.\n");
                continue;
            }
            Thread_Sleep(kWatchMilliseconds);
            continue;
        }
        if (device->pacer.Pump(device, Timing_Time()) == 0) Thread_Sleep(1);
    }
    return 0;
}
