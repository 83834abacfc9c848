// A stand-in for the system's audio endpoints: an output that opens or not
// and can be lost, and capture endpoints by name whose packets the test
// delivers itself. Installed for the lifetime of the object.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"

// Fills an AudioBackend with captureless lambdas, installs it on construction and reinstalls the
// former one on destruction. The lambdas reach the object through the static s_self, so one
// instance can serve at a time. Opening an endpoint stores the callback and user pointer it is
// given, and Pull and Deliver then invoke them on the calling thread.
class FakeAudioBackend {
  public:
    FakeAudioBackend() {
        s_self = this;
        platform::AudioBackend b;
        b.open_output = [](platform::AudioOutputCallback callback, void* user,
                           platform::AudioFormat* format) {
            // A refused open leaves the format and any stored callback untouched.
            if (!s_self->output_available) return false;
            s_self->output_callback = callback;
            s_self->output_user = user;
            *format = s_self->output_format;
            return true;
        };
        b.pause_output = [](bool pause) { s_self->output_paused = pause; };
        b.close_output = [] { s_self->output_callback = nullptr; };
        b.output_lost = [] { return s_self->lost.load(); };
        b.capture_names = [] { return s_self->capture_names; };
        b.open_capture = [](const char* name, const platform::AudioFormat&,
                            platform::AudioCaptureCallback callback, void* user,
                            platform::AudioFormat* format) -> uint32_t {
            s_self->capture_callback = callback;
            s_self->capture_user = user;
            *format = s_self->capture_format;
            s_self->opened_capture = name;
            // Each open returns the same handle, and pause and close ignore it, so a second
            // capture replaces the first.
            return 7;
        };
        b.pause_capture = [](uint32_t, bool) {};
        b.close_capture = [](uint32_t) { s_self->capture_callback = nullptr; };
        m_previous = platform::AudioBackend_Set(b);
    }
    ~FakeAudioBackend() {
        // Reinstalled before s_self is cleared, since the lambdas dereference it.
        platform::AudioBackend_Set(m_previous);
        s_self = nullptr;
    }
    FakeAudioBackend(const FakeAudioBackend&) = delete;
    FakeAudioBackend& operator=(const FakeAudioBackend&) = delete;

    // The system asking for a block of the output.
    void Pull(std::vector<uint8_t>* stream) {
        // Needs an open output, as closing nulls the callback. The size passed is in bytes,
        // whereas Deliver counts frames.
        output_callback(output_user, stream->data(), int32_t(stream->size()));
    }
    void Deliver(const void* data, uint32_t frames) {
        capture_callback(capture_user, static_cast<const uint8_t*>(data), frames);
    }

    bool output_available = true;
    platform::AudioFormat output_format{48000, 2, 32, true, 1024};
    bool output_paused = true;
    // Atomic, so a test can set it while another thread polls output_lost.
    std::atomic<bool> lost{false};
    platform::AudioOutputCallback output_callback = nullptr;
    void* output_user = nullptr;

    std::vector<std::string> capture_names;
    platform::AudioFormat capture_format{16000, 1, 32, true, 1024};
    platform::AudioCaptureCallback capture_callback = nullptr;
    void* capture_user = nullptr;
    std::string opened_capture;

  private:
    static inline FakeAudioBackend* s_self = nullptr;
    platform::AudioBackend m_previous;
};
