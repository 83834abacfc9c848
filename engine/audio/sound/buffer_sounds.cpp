#include "engine/audio/sound/buffer_sounds.h"

#include <cstring>
#include <memory>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_state.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"

AudioSourceBufferHooks g_AudioSourceBuffers;

namespace {

constexpr int32_t kMinRate = 1000;
constexpr int32_t kMaxRate = 48000;
constexpr size_t kBufferSoundGrowth = 16;

uint32_t MixerFormat(int32_t format, int32_t channels) {
    const bool stereo = channels == kChannelStereo;
    if (format == kSampleU8) return stereo ? al::kFormatStereo8 : al::kFormatMono8;
    return stereo ? al::kFormatStereo16 : al::kFormatMono16;
}

size_t FreeSlot() {
    auto& table = g_Audio.buffer_sounds;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == nullptr) return i;
    const size_t slot = table.size();
    table.resize(slot + kBufferSoundGrowth);
    return slot;
}

} // namespace

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    if (!Audio_ManagerOn()) return -1;
    if (format != kSampleU8 && format != kSampleS16) {
        Error_ShowWithCallStack("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    const uint8_t* data = nullptr;
    int32_t used = 0;
    if (g_AudioSourceBuffers.bytes == nullptr || !g_AudioSourceBuffers.bytes(buffer, &data, &used)) {
        g_DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", int(buffer));
        return -1;
    }
    if (used <= 0) {
        g_DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", int(buffer));
        return -1;
    }
    if (rate < kMinRate) rate = kMinRate;
    if (channels != kChannelMono && channels != kChannelStereo && channels != kChannel3D) {
        Error_ShowWithCallStack("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d",
                                false);
        return -1;
    }
    if (rate > kMaxRate) rate = kMaxRate;
    if (offset < 0) offset = 0;
    if (int64_t(offset) + length > used) {
        const std::string message = "audio_create_buffer_sound: not enough data in buffer to create sound with offset " +
                                    std::to_string(offset) + " length " + std::to_string(length);
        Error_ShowWithCallStack(message.c_str(), false);
        return -1;
    }
    if (length == 0) length = used - offset;

    const size_t slot = FreeSlot();
    auto& table = g_Audio.buffer_sounds;
    table[slot] = std::make_unique<CAudioAsset>();
    CAudioAsset* sound = table[slot].get();
    sound->gain.store(1.0f);
    sound->pitch = 1.0f;
    uint32_t mixer_buffer = 0;
    alGenBuffers(1, &mixer_buffer);
    if (Audio_CheckError("Audio_CreateBufferSound(1)") != 0 || mixer_buffer == 0) {
        table[slot].reset();
        return -1;
    }
    sound->mixer_buffer = int32_t(mixer_buffer);
    // The mixer reads its buffers in place: it gets a copy the buffer's later
    // writes, growth or deletion cannot touch.
    uint8_t* samples = nullptr;
    if (length > 0) {
        samples = static_cast<uint8_t*>(MemoryManager::Alloc(uint32_t(length), __FILE__, __LINE__, false));
        std::memcpy(samples, data + offset, size_t(length));
    }
    alBufferData(mixer_buffer, MixerFormat(format, channels), samples, length, rate);
    if (Audio_CheckError("Audio_CreateBufferSound(2)") != 0) {
        if (samples != nullptr) MemoryManager::Free(samples);
        table[slot].reset();
        g_DebugConsole->Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters\n");
        return -1;
    }
    alBufferOwnsData(mixer_buffer);
    sound->channels = channels == kChannelStereo ? 2 : 1;
    const int32_t bytes_per_sample = format == kSampleU8 ? 1 : 2;
    sound->length = float(double(length) / (double(rate) * sound->channels * bytes_per_sample));
    sound->sample_rate = rate;
    sound->buffer_id = buffer;
    int32_t holders = 0;
    if (g_AudioSourceBuffers.hold != nullptr) g_AudioSourceBuffers.hold(buffer, 1, &holders);
    return kBufferSoundBase + int32_t(slot);
}

int32_t Audio_FreeBufferSound(int32_t id) {
    if (!Audio_ManagerOn() || id < kBufferSoundBase || id >= kQueueBase) return 0;
    const size_t slot = size_t(id - kBufferSoundBase);
    auto& table = g_Audio.buffer_sounds;
    if (slot >= table.size() || table[slot] == nullptr) return 0;
    for (auto& v : g_Audio.voices) {
        if (v->sound_id != id) continue;
        if (v->active) Audio_StopVoice(v.get(), true);
        else Audio_FreeVoice(v.get()); // releases the mixer buffer from the source
    }
    int32_t holders = 0;
    if (g_AudioSourceBuffers.hold != nullptr && g_AudioSourceBuffers.hold(table[slot]->buffer_id, -1, &holders) &&
        holders < 0)
        g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
    table[slot].reset();
    return 1;
}
