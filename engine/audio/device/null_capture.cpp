/*
 * Acts as a capture back end without hardware: it offers one input whose samples follow from their
 * index and whose pace follows the engine clock. Open records the callback and opening time, and
 * each NullCapture_Pump hands over the samples that have come due since then. Equal clock readings
 * therefore give equal recordings.
 */
#include "engine/audio/device/null_capture.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/device/capture_device.h"
#include "engine/core/system/timing.h"

namespace {

struct NullEndpoint {
    uint32_t handle = 0;
    platform::AudioCaptureCallback callback = nullptr;
    void* user = nullptr;
    int64_t opened = 0;     // engine clock at opening, microseconds
    uint64_t delivered = 0; // samples handed over so far
};

// Two seconds at 16000 Hz, equal to the ring that alcCaptureOpenDevice asks for.
constexpr uint64_t kLongestBlock = 32000;

// Held during callbacks too, so once Close returns no callback for that handle is running. A
// callback must not call Open or Close, which would lock it again.
std::mutex g_Lock;
std::vector<NullEndpoint> g_Endpoints;
// Starts at 1 because 0 means that opening failed.
uint32_t g_NextHandle = 1;

std::vector<std::string> Names() {
    return {kNullCaptureName};
}

uint32_t Open(const char* name, const platform::AudioFormat&, platform::AudioCaptureCallback callback,
              void* user, platform::AudioFormat* format) {
    if (name == nullptr || std::string(name) != kNullCaptureName) return 0;
    std::lock_guard<std::mutex> hold(g_Lock);
    NullEndpoint endpoint;
    endpoint.handle = g_NextHandle++;
    endpoint.callback = callback;
    endpoint.user = user;
    endpoint.opened = Timing_Time();
    g_Endpoints.push_back(endpoint);
    *format = platform::AudioFormat{kCaptureFrequency, 1, 16, false, 0};
    return endpoint.handle;
}

void Close(uint32_t handle) {
    std::lock_guard<std::mutex> hold(g_Lock);
    std::erase_if(g_Endpoints, [&](const NullEndpoint& e) { return e.handle == handle; });
}

} // namespace

// A rising sawtooth of 1024 samples: 0 gives -32768, 1 gives -32704, 1023 gives 32704, and 1024
// starts over.
int16_t NullCapture_Sample(uint64_t k) {
    return int16_t(int32_t((k * 64) % 65536) - 32768);
}

platform::AudioBackend NullCapture_Backend() {
    platform::AudioBackend b;
    b.capture_names = Names;
    b.open_capture = Open;
    b.pause_capture = [](uint32_t, bool) {};
    b.close_capture = Close;
    return b;
}

void NullCapture_Pump(int64_t now) {
    std::lock_guard<std::mutex> hold(g_Lock);
    std::vector<int16_t> block;
    for (NullEndpoint& e : g_Endpoints) {
        // Also keeps a negative difference from becoming a huge unsigned one.
        if (now <= e.opened) continue;
        // Counted from the opening, so rounding does not add up: 16667 microseconds give 266
        // samples, 33334 give 533.
        const uint64_t due = uint64_t(now - e.opened) * uint64_t(kCaptureFrequency) / 1000000u;
        if (due <= e.delivered) continue;
        // After a long gap only the newest ring's worth is delivered.
        const uint64_t first = std::max<uint64_t>(e.delivered, due > kLongestBlock ? due - kLongestBlock : 0);
        block.resize(size_t(due - first));
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = NullCapture_Sample(first + i);
        e.callback(e.user, reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()));
        // Skipped samples count as delivered: after a three-second gap from the start, 16000 to
        // 47999 are sent and the next is 48000.
        e.delivered = due;
    }
}
