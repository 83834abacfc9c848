// The system's audio endpoints as the mixer's devices need them: one default
// output stream that pulls blocks through a callback on a thread of the
// system's, and capture streams, listed and opened by name, that push packets
// through a callback. The default back end is SDL2 audio; tests put a table of
// their own in place (AudioBackend_Set) to stand for a device that plays,
// fails or goes away. Nothing here calls up into the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A stream's sample layout as the system delivers or takes it.
struct AudioFormat {
    int32_t frequency = 0;
    int32_t channels = 0;
    int32_t bits = 0;           // 8, 16 or 32
    bool is_float = false;      // 32-bit float samples
    uint32_t period_frames = 0; // frames per callback
};

// Output: fills `bytes` bytes of the stream. Capture: takes `frames` frames
// of the opened format.
using AudioOutputCallback = void (*)(void* user, uint8_t* stream, int32_t bytes);
using AudioCaptureCallback = void (*)(void* user, const uint8_t* data, uint32_t frames);

struct AudioBackend {
    // Opens the default output in its own preferred format (written to
    // *format) and starts calling back while unpaused. False: no output.
    bool (*open_output)(AudioOutputCallback callback, void* user, AudioFormat* format) = nullptr;
    void (*pause_output)(bool pause) = nullptr;
    void (*close_output)() = nullptr;
    // The opened output was removed or failed since it was opened.
    bool (*output_lost)() = nullptr;
    // Names of the capture endpoints, in the system's order.
    std::vector<std::string> (*capture_names)() = nullptr;
    // Opens a capture endpoint by name, asking for `wanted`; the format that
    // will actually be delivered goes to *format. Returns a handle > 0, or 0.
    uint32_t (*open_capture)(const char* name, const AudioFormat& wanted, AudioCaptureCallback callback,
                             void* user, AudioFormat* format) = nullptr;
    void (*pause_capture)(uint32_t handle, bool pause) = nullptr;
    void (*close_capture)(uint32_t handle) = nullptr;
};

// The table in use (the SDL2 back end unless replaced).
const AudioBackend& AudioBackend_Get();
// Replaces the table; returns the previous one. Tests restore it with a
// scoped guard.
AudioBackend AudioBackend_Set(const AudioBackend& backend);
// The SDL2 back end.
AudioBackend AudioBackend_Sdl();

} // namespace platform
