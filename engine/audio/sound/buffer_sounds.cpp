/*
 * Turns ranges of game buffers into mixer sounds and strings such sounds together into play
 * queues. A sound's id is its table slot plus a base, and its samples are a private copy. Queueing
 * makes one buffer sound per piece and puts its mixer buffer on the one source the queue owns.
 * Audio_ProcessQueues has to run regularly to unqueue finished pieces, free them and post their
 * events; freeing a queue does the same for whatever is left. Each sound also counts as a holder
 * of its game buffer until it is freed.
 */
#include "engine/audio/sound/buffer_sounds.h"

#include <cstring>
#include <memory>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/sound/audio_events.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_state.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"

// Either hook may be null: without bytes no buffer sound can be made, without hold the sounds work
// but their buffers are not counted.
AudioSourceBufferHooks g_AudioSourceBuffers;

namespace {

// Rates outside this range are clamped, not refused: 500 becomes 1000 and 96000 becomes 48000.
constexpr int32_t kMinRate = 1000;
constexpr int32_t kMaxRate = 48000;
constexpr size_t kBufferSoundGrowth = 16;
constexpr float kQueuePriority = 10.0f;

// Parameter checks shared by buffer sounds and queues: the message names the
// builtin.
bool FormatIsSupported(int32_t format, const char* builtin) {
    if (format == kSampleU8 || format == kSampleS16) return true;
    const std::string message = std::string(builtin) + ": unsupported format (use buffer_u8,buffer_s16)";
    Error_ShowWithCallStack(message.c_str(), false);
    return false;
}

bool ChannelsAreKnown(int32_t channels, const char* builtin) {
    if (channels == kChannelMono || channels == kChannelStereo || channels == kChannel3D) return true;
    const std::string message =
        std::string(builtin) + ": channels should be audio_mono, audio_stereo, or audio_3d";
    Error_ShowWithCallStack(message.c_str(), false);
    return false;
}

// Unqueues n finished pieces of the source, frees their buffer sounds and,
// for a queue's voice, reports each.
void ReleasePieces(uint32_t source, int32_t n, int32_t queue_id, bool report, bool shutdown) {
    for (int32_t i = 0; i < n; ++i) {
        uint32_t mixer_buffer = 0;
        // Unqueued before the sound is freed, because OpenAL does not delete a buffer that is
        // still attached to a source.
        alSourceUnqueueBuffers(source, 1, &mixer_buffer);
        int32_t buffer_id = -1;
        auto& table = g_Audio.buffer_sounds;
        // The mixer gives back only its own buffer name, so the sound is found by search. The
        // game's buffer id is copied out before the free destroys the record; if no sound matches
        // it stays -1 and the event is still posted.
        for (size_t slot = 0; slot < table.size(); ++slot) {
            if (table[slot] == nullptr || table[slot]->mixer_buffer != int32_t(mixer_buffer)) continue;
            buffer_id = table[slot]->buffer_id;
            Audio_FreeBufferSound(kBufferSoundBase + int32_t(slot));
            break;
        }
        if (report) Audio_PostQueueEvent(queue_id, buffer_id, shutdown);
    }
}

// Anything but stereo, audio_3d included, is a single channel.
uint32_t MixerFormat(int32_t format, int32_t channels) {
    const bool stereo = channels == kChannelStereo;
    if (format == kSampleU8) return stereo ? al::kFormatStereo8 : al::kFormatMono8;
    return stereo ? al::kFormatStereo16 : al::kFormatMono16;
}

// The lowest empty slot is used again, so the id of a freed sound can come back for a new one.
// When all 16 slots are taken the table grows to 32 and slot 16 is returned; the sounds themselves
// do not move.
size_t FreeSlot() {
    auto& table = g_Audio.buffer_sounds;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == nullptr) return i;
    const size_t slot = table.size();
    table.resize(slot + kBufferSoundGrowth);
    return slot;
}

} // namespace

// Returns the new id, or -1 with nothing kept. The buffer's holder count is raised last, so no
// failure path has to lower it.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    if (!Audio_ManagerOn()) return -1;
    if (!FormatIsSupported(format, "audio_create_buffer_sound")) return -1;
    const uint8_t* data = nullptr;
    int32_t used = 0;
    if (g_AudioSourceBuffers.bytes == nullptr || !g_AudioSourceBuffers.bytes(buffer, &data, &used)) {
        g_DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", int(buffer));
        return -1;
    }
    if (used <= 0) {
        g_DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n",
                               int(buffer));
        return -1;
    }
    if (rate < kMinRate) rate = kMinRate;
    if (!ChannelsAreKnown(channels, "audio_create_buffer_sound")) return -1;
    if (rate > kMaxRate) rate = kMaxRate;
    if (offset < 0) offset = 0;
    // Summed in 64 bits, so a huge length cannot wrap round and pass. With 1000 bytes used, offset
    // 800 and length 300 make 1100 and are refused.
    if (int64_t(offset) + length > used) {
        const std::string message =
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset " +
            std::to_string(offset) + " length " + std::to_string(length);
        Error_ShowWithCallStack(message.c_str(), false);
        return -1;
    }
    // Length 0 means the rest of the buffer: 1000 bytes used and offset 200 give 800. An offset at
    // the very end leaves 0, and then no copy is made.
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
    // Stored at once, so that from here on resetting the slot also deletes the mixer buffer.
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
        // The copy still belongs to this function here and must be freed by hand.
        if (samples != nullptr) MemoryManager::Free(samples);
        table[slot].reset();
        g_DebugConsole->Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters\n");
        return -1;
    }
    // Ownership of the copy passes only once the upload has succeeded; nothing here may free it
    // afterwards.
    alBufferOwnsData(mixer_buffer);
    sound->channels = channels == kChannelStereo ? 2 : 1;
    const int32_t bytes_per_sample = format == kSampleU8 ? 1 : 2;
    // Bytes divided by bytes per second: 88200 bytes of 16-bit mono at 44100 give 1.0 second.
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
    // Every voice that names the sound lets go before the slot is reset, as that deletes the mixer
    // buffer. Inactive voices count too, since their source may still have it attached.
    for (auto& v : g_Audio.voices) {
        if (v->sound_id != id) continue;
        if (v->active)
            Audio_StopVoice(v.get(), true);
        else
            Audio_FreeVoice(v.get()); // releases the mixer buffer from the source
    }
    // Gives back the hold taken at creation; the buffer id must be read while the record still
    // exists.
    int32_t holders = 0;
    if (g_AudioSourceBuffers.hold != nullptr &&
        g_AudioSourceBuffers.hold(table[slot]->buffer_id, -1, &holders) && holders < 0)
        g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
    table[slot].reset();
    return 1;
}

// The queue holds no samples itself, only the format, rate and channel mode with which each of its
// pieces is created. Its voice is not made until the first piece arrives.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
    if (!Audio_ManagerOn()) return -1;
    if (!ChannelsAreKnown(channels, "audio_create_play_queue")) return -1;
    if (rate < kMinRate) rate = kMinRate;
    if (!FormatIsSupported(format, "audio_create_play_queue")) return -1;
    if (rate > kMaxRate) rate = kMaxRate;
    auto& table = g_Audio.queues;
    size_t slot = 0;
    while (slot < table.size() && table[slot] != nullptr)
        ++slot;
    // An id must stay below kStreamBase, or it would fall into the range of the streams.
    if (slot >= size_t(kStreamBase - kQueueBase)) return -1;
    if (slot == table.size()) table.emplace_back();
    auto queue = std::make_unique<CAudioAsset>();
    queue->mixer_buffer = -1;
    queue->channels = 1;
    queue->length = 0.0f;
    queue->gain.store(1.0f);
    queue->pitch = 1.0f;
    queue->sample_rate = rate;
    queue->queue_format = format;
    queue->queue_channel_mode = channels;
    queue->is_queue = true;
    table[slot] = std::move(queue);
    const int32_t id = kQueueBase + int32_t(slot);
    g_DebugConsole->Output("create queue %d\n", int(id));
    return id;
}

// Returns the voice id, which is the same for all pieces queued on one voice, or -1.
int32_t Audio_QueueSound(int32_t queue_id, int32_t buffer, int32_t offset, int32_t length) {
    if (!Audio_ManagerOn()) return -1;
    CAudioAsset* queue = Audio_IsQueueId(queue_id) ? Audio_GetSound(queue_id) : nullptr;
    if (queue == nullptr) {
        g_DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", int(queue_id));
        return -1;
    }
    const int32_t piece_id = Audio_CreateBufferSound(buffer, queue->queue_format, queue->sample_rate, offset,
                                                     length, queue->queue_channel_mode);
    const CAudioAsset* piece = piece_id >= kBufferSoundBase ? Audio_GetSound(piece_id) : nullptr;
    if (piece == nullptr) {
        g_DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", int(piece_id));
        return -1;
    }
    // The first piece takes a voice and sets up its source; later pieces join the same source and
    // play on in order.
    if (queue->queue_voice == nullptr) {
        CAudioVoice* v = Audio_AllocVoice(queue_id, kQueuePriority);
        if (v == nullptr) {
            // A piece that never reaches a source would never be released by the queue, so it is
            // freed here.
            Audio_FreeBufferSound(piece_id);
            return -1;
        }
        v->voice_id = g_Audio.next_voice_id++;
        v->sound_id = queue_id;
        v->gain = 1.0f;
        v->fade_end_time = 0;
        v->listener_mask = g_Audio.default_listener_mask;
        v->loop = false;
        v->priority = kQueuePriority;
        const uint32_t source = uint32_t(Audio_SourceName(v->source_index));
        alSourcef(source, al::kMaxDistance, k2DMaxDistance);
        alSourcef(source, al::kGain, queue->gain.load());
        alSourcef(source, al::kPitch, queue->pitch);
        // Relative to the listener, at zero and without a distance model: a queue is heard
        // unpositioned, even with audio_3d channels.
        alSourcei(source, al::kSourceRelative, 1);
        alSource3f(source, al::kPosition, 0, 0, 0);
        alSource3f(source, al::kVelocity, 0, 0, 0);
        alSourcei(source, al::kDistanceModel, int32_t(al::kNone));
        queue->queue_voice = v;
    }
    CAudioVoice* v = queue->queue_voice;
    const uint32_t source = uint32_t(Audio_SourceName(v->source_index));
    if (piece->mixer_buffer != 0) {
        const uint32_t mixer_buffer = uint32_t(piece->mixer_buffer);
        alSourceQueueBuffers(source, 1, &mixer_buffer);
        // Reading the error also clears it, so the check further down reports only what happens
        // after this one.
        if (alGetError() != 0)
            g_DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        // A looping OpenAL source does not count its buffers as processed, and the finished pieces
        // would never be released.
        alSourcei(source, al::kLooping, 0);
    }
    if (alGetError() != 0)
        g_DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return v->voice_id;
}

// Releases what the source has finished so far. A null voice, as in a queue without a piece yet,
// is ignored. Events are posted only when the voice belongs to a queue.
void Audio_ProcessQueue(CAudioVoice* voice, int32_t queue_id, bool shutdown) {
    if (voice == nullptr || voice->source_index < 0) return;
    const uint32_t source = uint32_t(Audio_SourceName(voice->source_index));
    int32_t processed = 0;
    alGetSourcei(source, al::kBuffersProcessed, &processed);
    ReleasePieces(source, processed, queue_id, Audio_IsQueueId(voice->sound_id), shutdown);
}

void Audio_ProcessQueues() {
    for (size_t slot = 0; slot < g_Audio.queues.size(); ++slot) {
        CAudioAsset* queue = g_Audio.queues[slot].get();
        if (queue != nullptr) Audio_ProcessQueue(queue->queue_voice, kQueueBase + int32_t(slot), false);
    }
}

int32_t Audio_FreePlayQueue(int32_t id) {
    if (!Audio_ManagerOn() || !Audio_IsQueueId(id)) return 0;
    const size_t slot = size_t(id - kQueueBase);
    auto& table = g_Audio.queues;
    if (slot >= table.size() || table[slot] == nullptr) return 0;
    if (CAudioVoice* v = table[slot]->queue_voice) {
        const uint32_t source = uint32_t(Audio_SourceName(v->source_index));
        // Stopping counts every queued piece as finished.
        alSourcePlay(source);
        // OpenAL ignores a stop on a source that was never started, which is why the play comes
        // first.
        alSourceStop(source);
        int32_t processed = 0;
        alGetSourcei(source, al::kBuffersProcessed, &processed);
        // The pieces are released before the voice is stopped, while the source is still the
        // queue's own. Each posts its event with the shutdown flag set, so the game hears of every
        // piece, played or not.
        ReleasePieces(source, processed, id, true, true);
        Audio_StopVoice(v, true);
    }
    table[slot].reset();
    return 1;
}
