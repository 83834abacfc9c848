/*
 * Lists the system's inputs, opens one by name and turns its packets into samples that callers
 * read at their own pace. A caller first asks alcGetString for the names, because
 * alcCaptureOpenDevice accepts only those of the last listing. Opening hands CaptureEntry and the
 * device pointer to the back end, which then pushes packets through ProcessPacket into the ring;
 * alcGetIntegerv and alcCaptureSamples work on the other end of it. The device has to be closed
 * before it is freed, since the back end holds its address.
 */
#include "engine/audio/device/capture_device.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/audio/device/null_capture.h"
#include "engine/audio/device/output_device.h"
#include "engine/audio/mixer/mixer_api.h"
#include "engine/core/system/console.h"
#include "platform/audio/audio_backend.h"

namespace {

constexpr size_t kDeviceListBytes = 1024;
// alcGetString returns a pointer to this area, so the next listing overwrites what an earlier
// caller still holds.
char g_DeviceList[kDeviceListBytes];
std::vector<std::string> g_Listed; // the names of the last enumeration

// The system's inputs, or the null input beside the manual null output.
const platform::AudioBackend& CaptureBackend() {
    // Static because a reference is returned. The output kind is looked up at each call, so it
    // should be set before inputs are listed.
    static const platform::AudioBackend null_capture = NullCapture_Backend();
    return OutputDevice_Kind() == OutputKind::kNullManual ? null_capture : platform::AudioBackend_Get();
}

void CaptureEntry(void* user, const uint8_t* data, uint32_t frames) {
    ALCdevice_capture* device = static_cast<ALCdevice_capture*>(user);
    device->ProcessPacket(data, frames, false);
}

// A sample already scaled to the 16-bit range, truncated and kept inside it.
int16_t ToSample(float x) {
    // Only NaN differs from itself. Without this test the clamp below would turn it into -32768, a
    // full-scale click.
    if (!(x == x)) return 0;
    // Clamping comes before the cast, as converting an out-of-range float to int16 is undefined:
    // 40000 becomes 32767, and -1.9 truncates to -1.
    x = std::min(32767.0f, std::max(-32768.0f, x));
    return int16_t(x);
}

} // namespace

ALCdevice_capture::~ALCdevice_capture() {
    CaptureClose();
}

void ALCdevice_capture::CaptureOpen(int32_t frequency, int32_t buffer_size) {
    const platform::AudioBackend& backend = CaptureBackend();
    if (backend.open_capture == nullptr) return;
    platform::AudioFormat wanted, got;
    // Only a request: the back end reports what it really delivers in got, and ProcessPacket goes
    // by that.
    wanted.frequency = frequency;
    wanted.channels = 1;
    wanted.bits = 32;
    wanted.is_float = true;
    // Sized in bytes, two per sample: 32000 samples need 64000. The lower bound of 1 avoids an
    // empty ring.
    ring = std::make_unique<RingBuffer>(uint32_t(std::max(buffer_size, 1)) * 2, 2);
    m_handle = backend.open_capture(name.c_str(), wanted, CaptureEntry, this, &got);
    m_close = backend.close_capture;
    if (m_handle == 0) {
        g_DebugConsole->Output("could not open capture device %s\n", name.c_str());
        return;
    }
    capture_frequency = got.frequency;
    channels = got.channels;
    bits = got.bits;
    is_float = got.is_float;
}

void ALCdevice_capture::CaptureClose() {
    // Makes a second close harmless, as when the destructor follows alcCaptureCloseDevice.
    if (m_handle == 0) return;
    m_close(m_handle);
    m_handle = 0;
}

void ALCdevice_capture::CaptureSamples(void* buffer, int32_t samples) {
    // Without a ring or with a count of 0 or less, the caller's buffer stays untouched.
    if (ring != nullptr && samples > 0) ring->Read(buffer, uint32_t(samples) * 2);
}

int32_t ALCdevice_capture::CaptureAvailable() {
    return ring != nullptr ? int32_t(ring->Available() / 2) : 0;
}

void ALCdevice_capture::ProcessPacket(const uint8_t* data, uint32_t frames, bool silent) {
    if (ring == nullptr) return;
    // Mono 16-bit input is copied with no rate conversion; 32-bit input is read as floats, mixed
    // to mono and resampled.
    const bool mono16 = channels == 1 && bits == 16;
    const bool float32 = bits == 32 && (channels == 1 || channels == 2);
    if (!mono16 && !float32) {
        g_DebugConsole->Output("Unhandled input format : %d channels, %d bits per sample\n", int(channels),
                               int(bits));
        return;
    }
    const uint32_t frame_bytes = uint32_t(channels * bits / 8);
    // Input frames per output sample, in units of 1/16384 frame: 48000 Hz gives 49152, exactly
    // three frames, and 44100 Hz gives 45158.
    const uint32_t step = float32 ? uint32_t(float(capture_frequency) / 16000.0f * 16384.0f) : kFractionOne;
    if (step == 0) return;
    // Input frames per piece: what the staging area holds and what converts
    // into at most the output area.
    uint32_t piece = kCaptureStagingBytes / frame_bytes;
    // For mono 16-bit input the staging area holds 4096 frames, but this cuts the piece to 2047 so
    // that the direct copy fits m_output. The 64-bit product cannot wrap at high rates.
    piece = uint32_t(std::min<uint64_t>(piece, uint64_t(kCaptureOutputSamples - 1) * step / kFractionOne));
    // At least one frame, or the loop below would never advance.
    piece = std::max<uint32_t>(piece, 1);
    uint32_t fraction = 0;
    uint32_t position = 0; // next input frame of the packet to convert
    for (uint32_t index = 0; index < frames;) {
        const uint32_t n = std::min(piece, frames - index);
        // Read anew for each piece, so a stop in mid-packet silences the following pieces.
        const bool keep = !silent && capturing.load() != 0;
        if (keep)
            std::memcpy(m_staging, data + size_t(index) * frame_bytes, size_t(n) * frame_bytes);
        else
            std::memset(m_staging, 0, size_t(n) * frame_bytes);
        uint32_t written = 0;
        if (mono16) {
            std::memcpy(m_output, m_staging, size_t(n) * 2);
            written = n;
        } else {
            const float* in = reinterpret_cast<const float*>(m_staging);
            while (position < index + n && written < kCaptureOutputSamples) {
                // position counts from the start of the packet and may already lie past this
                // piece: at 48000 Hz in stereo, a 1024-frame piece ends with position 1026, which
                // is frame 2 of the next.
                const uint32_t at = position - index;
                const float scaled = channels == 1
                                         ? in[at] * 32767.0f
                                         : (in[2 * at + 1] * 32767.0f + in[2 * at] * 32767.0f) * 0.5f;
                m_output[written++] = ToSample(scaled);
                // Whole frames move position and the rest carries over: at 44100 Hz the frames
                // taken are 0, 2, 5. No interpolation takes place.
                fraction += step;
                position += fraction >> kFractionBits;
                fraction &= kFractionMask;
            }
        }
        ring->Write(m_output, written * 2);
        index += n;
    }
}

// The unnamed rate, format and size are ignored; the device always opens at 16000 Hz with room for
// 32000 samples.
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t, uint32_t, int32_t) {
    if (name == nullptr) return nullptr;
    const auto found = std::find(g_Listed.begin(), g_Listed.end(), std::string(name));
    if (found == g_Listed.end()) {
        g_DebugConsole->Output("could not find device %s\n", name);
        return nullptr;
    }
    ALCdevice_capture* device = new ALCdevice_capture;
    device->name = name;
    device->CaptureOpen(kCaptureFrequency, 32000);
    if (!device->IsOpen()) {
        delete device;
        return nullptr;
    }
    return device;
}

void alcCaptureStart(ALCdevice_struct* device) {
    if (device != nullptr) device->CaptureStart();
}

void alcCaptureStop(ALCdevice_struct* device) {
    if (device != nullptr) device->CaptureStop();
}

void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples) {
    if (device != nullptr) device->CaptureSamples(buffer, samples);
}

bool alcCaptureCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return true;
    // Closing before the delete detaches the back end from the object.
    device->CaptureStop();
    device->CaptureClose();
    delete device;
    return true;
}

// ---- Device queries --------------------------------------------------------------------

uint32_t alcGetError(ALCdevice_struct* device) {
    return device != nullptr ? device->error : 0;
}

const char* alcGetString(ALCdevice_struct* device, uint32_t parameter) {
    if (parameter == al::kDeviceSpecifier) return device != nullptr ? "QbOpenAL Device" : nullptr;
    if (parameter != al::kCaptureDeviceSpecifier) return nullptr;
    if (device != nullptr) {
        g_DebugConsole->Output(
            "QbOpenAl alcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    std::memset(g_DeviceList, 0, sizeof g_DeviceList);
    g_Listed.clear();
    const platform::AudioBackend& backend = CaptureBackend();
    const std::vector<std::string> names =
        backend.capture_names != nullptr ? backend.capture_names() : std::vector<std::string>{};
    size_t used = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // The list ends with an empty name, so a name and two zero bytes must fit.
        if (used + names[i].size() + 2 > kDeviceListBytes) {
            g_DebugConsole->Output("out of space for device string %d\n", int(i));
            break;
        }
        // Copies the terminator too: "Mic" and "Line" bring used to 9, and the zeroed byte there
        // ends the list.
        std::memcpy(g_DeviceList + used, names[i].c_str(), names[i].size() + 1);
        used += names[i].size() + 1;
        g_Listed.push_back(names[i]);
    }
    return g_DeviceList;
}

void alcGetIntegerv(ALCdevice_struct* device, uint32_t parameter, int32_t size, int32_t* value) {
    if (parameter != al::kCaptureSamples) {
        g_DebugConsole->Output("QbOpenAl alcGetIntegerv currently does not support parameter %d\n",
                               int(parameter));
        return;
    }
    // Counts samples, not bytes. A null pointer, no room or no device leaves the value unwritten.
    if (value != nullptr && size >= 1 && device != nullptr) *value = device->CaptureAvailable();
}
