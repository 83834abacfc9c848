#include <SDL.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/audio/audio_backend.h"
#include "platform/dynamic_library.h"

namespace platform {

namespace {

AudioBackend g_Backend = AudioBackend_Sdl();

struct OutputState {
    SDL_AudioDeviceID device = 0;
    AudioOutputCallback callback = nullptr;
    void* user = nullptr;
};
OutputState g_Output;

struct CaptureState {
    AudioCaptureCallback callback = nullptr;
    void* user = nullptr;
    uint32_t frame_bytes = 1;
    uint32_t handle = 0;
};

// The system sound library prints its own lines on the standard error for
// every configuration it fails to open (several on a machine without a sound
// card) before SDL gives up on it; the engine says in one line of its own
// that it plays on the dummy output. Its error handler, set once in the
// library the process shares with SDL, takes those lines instead.
using SoundLibraryErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                          const char* format, ...);
void SilentSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

void QuietSoundLibrary() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string error;
    int code = 0;
    // Left loaded: SDL opens the same library and the handler must stay.
    void* library = DynamicLibrary_Load("libasound.so.2", &error, &code);
    if (library == nullptr) return; // no such library: nothing to quiet
    using SetHandler = int (*)(SoundLibraryErrorHandler);
    auto set = reinterpret_cast<SetHandler>(DynamicLibrary_Symbol(library, "snd_lib_error_set_handler"));
    if (set != nullptr) set(SilentSoundLibraryError);
}

bool StartAudio() {
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
    QuietSoundLibrary();
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void SDLCALL OutputEntry(void* user, Uint8* stream, int len) {
    const OutputState* state = static_cast<const OutputState*>(user);
    state->callback(state->user, stream, len);
}

void SDLCALL CaptureEntry(void* user, Uint8* stream, int len) {
    const CaptureState* state = static_cast<const CaptureState*>(user);
    state->callback(state->user, stream, uint32_t(len) / state->frame_bytes);
}

AudioFormat FromSpec(const SDL_AudioSpec& spec) {
    AudioFormat f;
    f.frequency = spec.freq;
    f.channels = spec.channels;
    f.bits = SDL_AUDIO_BITSIZE(spec.format);
    f.is_float = SDL_AUDIO_ISFLOAT(spec.format);
    f.period_frames = spec.samples;
    return f;
}

bool OpenOutput(AudioOutputCallback callback, void* user, AudioFormat* format) {
    if (!StartAudio()) return false;
    g_Output.callback = callback;
    g_Output.user = user;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = OutputEntry;
    want.userdata = &g_Output;
    // The stream keeps the system's rate and channel count; samples are
    // floats or 16-bit, converted by SDL when the system wants others.
    g_Output.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                              SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (g_Output.device == 0) return false;
    *format = FromSpec(have);
    return true;
}

void PauseOutput(bool pause) {
    if (g_Output.device != 0) SDL_PauseAudioDevice(g_Output.device, pause ? 1 : 0);
}

void CloseOutput() {
    if (g_Output.device != 0) SDL_CloseAudioDevice(g_Output.device);
    g_Output.device = 0;
}

bool OutputLost() {
    return g_Output.device != 0 && SDL_GetAudioDeviceStatus(g_Output.device) == SDL_AUDIO_STOPPED;
}

std::vector<std::string> CaptureNames() {
    std::vector<std::string> names;
    if (!StartAudio()) return names;
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

std::mutex g_CaptureLock;
CaptureState g_Captures[16];

uint32_t OpenCapture(const char* name, const AudioFormat& wanted, AudioCaptureCallback callback, void* user,
                     AudioFormat* format) {
    if (!StartAudio()) return 0;
    std::lock_guard<std::mutex> hold(g_CaptureLock);
    SDL_AudioSpec want{}, have{};
    want.freq = wanted.frequency;
    want.format = wanted.is_float ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = Uint8(wanted.channels);
    want.samples = 1024;
    want.callback = CaptureEntry;
    CaptureState* state = nullptr;
    for (CaptureState& s : g_Captures)
        if (s.callback == nullptr) {
            state = &s;
            break;
        }
    if (state == nullptr) return 0;
    want.userdata = state;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
    if (id == 0) return 0;
    state->callback = callback;
    state->user = user;
    state->handle = id;
    *format = FromSpec(have);
    state->frame_bytes = uint32_t(format->channels * format->bits / 8);
    if (state->frame_bytes == 0) state->frame_bytes = 1;
    SDL_PauseAudioDevice(id, 0);
    return id;
}

void PauseCapture(uint32_t handle, bool pause) {
    SDL_PauseAudioDevice(handle, pause ? 1 : 0);
}

void CloseCapture(uint32_t handle) {
    std::lock_guard<std::mutex> hold(g_CaptureLock);
    SDL_CloseAudioDevice(handle); // its callbacks have ended when this returns
    for (CaptureState& s : g_Captures)
        if (s.handle == handle) s = CaptureState{};
}

} // namespace

AudioBackend AudioBackend_Sdl() {
    AudioBackend b;
    b.open_output = OpenOutput;
    b.pause_output = PauseOutput;
    b.close_output = CloseOutput;
    b.output_lost = OutputLost;
    b.capture_names = CaptureNames;
    b.open_capture = OpenCapture;
    b.pause_capture = PauseCapture;
    b.close_capture = CloseCapture;
    return b;
}

const AudioBackend& AudioBackend_Get() {
    return g_Backend;
}

AudioBackend AudioBackend_Set(const AudioBackend& backend) {
    AudioBackend old = g_Backend;
    g_Backend = backend;
    return old;
}

} // namespace platform
