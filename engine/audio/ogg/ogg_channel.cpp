/*
 * Streams a compressed sound through a mixer source, using two buffers that are refilled in turn.
 * The main thread leaves a request; on the streaming thread, Start opens the decoder and primes
 * the buffers, and Update refills drained ones until the decoder runs out and the source stops.
 * The stream then goes through Close and Deactivate, whose cleared flag tells the main thread that
 * the voice can go. Sync-group members have no source and decode through DecodeBlock instead.
 */
#include "engine/audio/ogg/ogg_channel.h"

#include <cstdio>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/core/system/console.h"

namespace {

std::string Format(const char* format, uint32_t value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Reports a mixer error raised by the step just taken.
void CheckMixer(const char* format, OggMessages& messages) {
    if (const uint32_t e = alGetError(); e != al::kNoError) messages.Append(Format(format, e));
}

uint32_t FormatOf(int32_t channels) {
    return channels == 1 ? al::kFormatMono16 : al::kFormatStereo16;
}

// Callers stop the source first: a buffer can be unqueued once it counts as processed, and
// stopping makes all queued ones count so.
void UnqueueAll(int32_t source) {
    int32_t queued = 0;
    alGetSourcei(uint32_t(source), al::kBuffersQueued, &queued);
    for (int32_t i = 0; i < queued; ++i) {
        uint32_t id = 0;
        alSourceUnqueueBuffers(uint32_t(source), 1, &id);
    }
}

} // namespace

// Cuts a line to 255 characters and drops it whole if it does not fit: with 1900 pending, a
// 200-character line would pass 2048 and is lost.
void OggMessages::Append(const std::string& line) {
    MutexGuard hold(m_lock);
    const std::string cut = line.substr(0, kLineLimit);
    if (m_text.size() + cut.size() <= kCapacity) m_text += cut;
}

void OggMessages::Flush(int32_t index) {
    MutexGuard hold(m_lock);
    if (m_text.empty()) return;
    g_DebugConsole->Output("(%d): ", int(index));
    g_DebugConsole->Output("%s", m_text.c_str());
    m_text.clear();
}

void OggChannel_Request(SOggChannel* c, CAudioAsset* sound, bool loop, float start_seconds, uint32_t mask) {
    // Replaces any command still waiting. A looping play from 1.5 seconds gives 1 | 2 | 16 = 19.
    c->command = uint8_t(kOggPlay | (loop ? kOggLoop : 0) | (start_seconds > 0.0f ? kOggPosition : 0));
    c->requested_seconds = start_seconds > 0.0f ? start_seconds : 0.0f;
    c->requested_sound = sound;
    c->listener_mask = mask;
    // Set with the request rather than when streaming begins, so COggAudio::Update does not free
    // the voice while the request waits.
    c->active = true;
    c->buffers_played = 0;
}

SOggChannel::~SOggChannel() {
    if (buffers_created) alDeleteBuffers(2, buffers);
    if (decoder_open) ov_clear(&vf);
}

void SOggChannel::Init(int32_t source_name, int32_t index) {
    source = source_name;
    source_index = index;
    // A sync-group member stops here with buffers_created still false, so the destructor has no
    // mixer buffers to delete.
    if (source_name < 0) return;
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    buffers_created = true;
}

bool SOggChannel::Open(OggMessages& messages) {
    if (current_sound == nullptr) return false;
    // The decode halves are made for a channel's first stream and kept: a
    // channel that never streams costs nothing.
    if (area.empty()) area.assign(size_t(kOggHalfBytes) * 2, 0);
    std::string message;
    if (!OggStream_OpenSound(&vf, &data, current_sound, &message)) {
        messages.Append(message);
        return false;
    }
    decoder_open = true;
    const vorbis_info* info = ov_info(&vf, -1);
    rate = int32_t(info->rate);
    channel_count = info->channels;
    return true;
}

// Both exits flip current_half, so the next decode goes to the half not written last. Trailing
// bytes of a partial frame are cut, such as 16382 to 16380 in stereo.
int32_t SOggChannel::Fill(uint32_t buffer, bool loop, OggMessages& messages) {
    std::string message;
    int32_t bytes = OggStream_Decode(&vf, Half(current_half), kOggHalfBytes, loop, &message);
    if (!message.empty()) messages.Append(message);
    const int32_t frame = channel_count == 1 ? 2 : 4;
    if (bytes > 0) bytes -= bytes % frame;
    if (bytes <= 0) {
        current_half ^= 1;
        return 0;
    }
    alBufferData(buffer, FormatOf(channel_count), Half(current_half), bytes, rate);
    current_half ^= 1;
    return bytes;
}

void SOggChannel::Deactivate(Mutex& lock) {
    MutexGuard hold(lock);
    active = false;
}

void SOggChannel::Close() {
    if (state == kStreamClosed) return;
    if (source >= 0) {
        alSourceStop(uint32_t(source));
        UnqueueAll(source);
    }
    if (decoder_open) ov_clear(&vf);
    decoder_open = false;
    state = kStreamClosed;
    buffers_played = 0;
}

void SOggChannel::Start(bool loop, int32_t start_ms, Mutex& lock, OggMessages& messages) {
    if (!Open(messages)) return Deactivate(lock);
    // Has to come before Prime: its failure path calls Close, which returns at once on a closed
    // state and would leave the decoder open.
    state = loop ? kStreamLooping : kStreamOpen;
    buffers_played = 0;
    // Discards an older error so that the checks below report their own steps.
    alGetError();
    alSourcei(uint32_t(source), al::kBuffer, 0);
    CheckMixer("AL Error %x detaching buffer", messages);
    // Looping is done by the decoder; a looping source would replay its queued buffers and not
    // report them processed for refilling.
    alSourcei(uint32_t(source), al::kLooping, 0);
    CheckMixer("AL Error %x set looping to false", messages);
    if (start_ms > 0) ov_time_seek(&vf, start_ms);
    if (!Prime(loop, lock, messages)) return;
    alListenerMask(listener_mask);
    alSourcePlay(uint32_t(source));
}

bool SOggChannel::Prime(bool loop, Mutex& lock, OggMessages& messages) {
    // Pairs buffers[0] with half 0 and buffers[1] with half 1. A sound that fits in one half
    // queues a single buffer.
    current_half = 0;
    if (Fill(buffers[0], loop, messages) == 0) {
        Close();
        Deactivate(lock);
        return false;
    }
    const bool second = Fill(buffers[1], loop, messages) > 0;
    alSourceQueueBuffers(uint32_t(source), second ? 2 : 1, buffers);
    return true;
}

// If each decode fills its half, 40000 stereo bytes come as 16384, 16384 and 7232: Prime queues
// two, Update the third. The next empty fill sets kStreamFinished, drained buffers then stay out
// of the queue, and the stream closes once the source has stopped.
void SOggChannel::Update(Mutex& lock, OggMessages& messages) {
    const bool loop = state == kStreamLooping;
    int32_t processed = 0;
    alGetSourcei(uint32_t(source), al::kBuffersProcessed, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t id = 0;
        alSourceUnqueueBuffers(uint32_t(source), 1, &id);
        if (id == 0) break;
        ++buffers_played;
        if (state == kStreamFinished || Fill(id, loop, messages) == 0)
            state = kStreamFinished;
        else
            alSourceQueueBuffers(uint32_t(source), 1, &id);
    }
    int32_t source_state = 0;
    alGetSourcei(uint32_t(source), al::kSourceState, &source_state);
    if (source_state != int32_t(al::kStopped)) return;
    if (state == kStreamFinished) {
        Close();
        Deactivate(lock);
    } else {
        alSourcePlay(uint32_t(source)); // the buffers ran dry before they were refilled
    }
}

void SOggChannel::Seek(int32_t ms, Mutex& lock, OggMessages& messages) {
    if (state == kStreamClosed || !decoder_open) return;
    int32_t source_state = 0;
    alGetSourcei(uint32_t(source), al::kSourceState, &source_state);
    // Noted before the stop, which loses it; the source is started again below and then paused
    // once more.
    const bool paused = source_state == int32_t(al::kPaused);
    alSourceStop(uint32_t(source));
    UnqueueAll(source);
    buffers_played = 0;
    ov_time_seek(&vf, ms);
    if (state == kStreamFinished) state = kStreamOpen; // there is data again after the seek
    if (!Prime(state == kStreamLooping, lock, messages)) return;
    alSourcePlay(uint32_t(source));
    alSourcef(uint32_t(source), al::kSampleOffset, 0.0f);
    if (paused) alSourcePause(uint32_t(source));
}

// Unlike Fill, does not flip current_half, cut a partial frame or touch the mixer, so these are
// left to the caller.
int32_t SOggChannel::DecodeBlock(bool loop, OggMessages& messages) {
    std::string message;
    const int32_t bytes = OggStream_Decode(&vf, Half(current_half), kOggHalfBytes, loop, &message);
    if (!message.empty()) messages.Append(message);
    return bytes > 0 ? bytes : 0;
}
