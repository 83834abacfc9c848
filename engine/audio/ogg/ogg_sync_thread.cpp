/*
 * Mixes the members of one sync group into a single 16-bit stream and keeps it playing on the
 * group's own source. Callers leave requests under the lock; RunPass takes and clears them
 * together at its start, then acts on them. A play request opens the members, mixes both halves of
 * m_stream and queues two buffers; later passes refill the buffers that have played. m_position is
 * the frame at which the next block starts, and it moves on only after that block is mixed. A
 * failed open raises m_failed, and the next pass tears the group down.
 */
#include "engine/audio/ogg/ogg_sync_thread.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/ogg/ogg_thread.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"

namespace {

constexpr float kAudibleGain = 0.01f;

// The source must be stopped first: OpenAL releases only buffers it has finished with, and
// stopping marks the whole queue as played.
void UnqueueAll(uint32_t source) {
    int32_t queued = 0;
    alGetSourcei(source, al::kBuffersQueued, &queued);
    for (int32_t i = 0; i < queued; ++i) {
        uint32_t id = 0;
        alSourceUnqueueBuffers(source, 1, &id);
    }
}

} // namespace

bool OggSyncThread::Init(int32_t group_index, int32_t capacity, bool start_thread) {
    m_group = group_index;
    m_stream.assign(size_t(kOggHalfBytes) * 2, 0);
    alGenSources(1, &source);
    alSourcef(source, al::kGain, 0.0f);
    alSourcei(source, al::kDistanceModel, 0);
    alSourcei(source, al::kNoSpatialisation, 1);
    alGenBuffers(2, m_buffers);
    m_half = 0;
    // The vector keeps this size until Shutdown, so it can be indexed without the lock while the
    // group runs.
    for (int32_t i = 0; i < capacity; ++i) {
        members.push_back(std::make_unique<SOggChannel>());
        members.back()->Init(-1, -1);
    }
    m_threaded = start_thread;
    if (start_thread && !m_thread.Start(Loop, this, "Ogg Sync Thread", kThreadPriorityBelowNormal)) {
        g_DebugConsole->Output("Error %d creating ogg thread\n", int(m_thread.last_error));
        alDeleteSources(1, &source);
        alDeleteBuffers(2, m_buffers);
        members.clear();
        return false;
    }
    m_running = true;
    return true;
}

// Slots are handed out in order and never reused. A refused call still counts up and returns its
// number, so a result at or above the capacity means the sound was not added.
int32_t OggSyncThread::AddMember(CAudioAsset* sound, bool member_loop, float start_seconds, uint32_t mask) {
    const int32_t slot = m_next_free++;
    if (slot >= int32_t(members.size())) {
        g_DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return slot;
    }
    MutexGuard hold(lock);
    OggChannel_Request(members[size_t(slot)].get(), sound, member_loop, start_seconds, mask);
    return slot;
}

void OggSyncThread::Play() {
    MutexGuard hold(lock);
    if (m_next_free < 1) return;
    m_play = true;
    m_playing = true;
}

void OggSyncThread::Stop() {
    MutexGuard hold(lock);
    m_stop = true;
    m_playing = false;
}

void OggSyncThread::Pause() {
    MutexGuard hold(lock);
    m_pause = true;
}

void OggSyncThread::Resume() {
    MutexGuard hold(lock);
    m_resume = true;
}

bool OggSyncThread::Playing() {
    MutexGuard hold(lock);
    return m_playing;
}

bool OggSyncThread::FlushMessages() {
    messages.Flush(m_group);
    MutexGuard hold(lock);
    return m_failed;
}

// Both pointers count, since a pass may still be decoding current_sound after a new request has
// replaced requested_sound.
bool OggSyncThread::Reads(const CAudioAsset* sound) {
    MutexGuard hold(lock);
    for (const auto& m : members)
        if (m->requested_sound == sound || m->current_sound == sound) return true;
    return false;
}

int64_t OggSyncThread::PositionFrames() {
    float offset = 0.0f;
    alGetSourcef(source, al::kSampleOffset, &offset);
    MutexGuard hold(lock);
    return int64_t(offset) + m_position;
}

void OggSyncThread::SetPosition(int64_t frames) {
    MutexGuard hold(lock);
    m_position = frames;
}

int32_t OggSyncThread::RestartCount() {
    MutexGuard hold(lock);
    return m_restart_count;
}

int32_t OggSyncThread::FirstMemberRate() {
    MutexGuard hold(lock);
    if (members.empty() || members[0]->requested_sound == nullptr) return 0;
    return members[0]->requested_sound->sample_rate;
}

void OggSyncThread::CloseMembers() {
    for (auto& m : members) {
        m->Close();
        m->Deactivate(lock);
    }
}

bool OggSyncThread::OpenMembers() {
    for (int32_t i = 0; i < m_active_members; ++i) {
        SOggChannel& m = *members[size_t(i)];
        if (m.current_sound == nullptr) continue;
        m.member_gain = m.current_sound->gain.load();
        if (!m.Open(messages)) {
            messages.Append("failed to open stream file!");
            return false;
        }
        m.state = loop ? kStreamLooping : kStreamOpen;
        m.buffers_played = 0;
        const ogg_int64_t total = ov_pcm_total(&m.vf, -1);
        {
            MutexGuard hold(lock);
            // ov_pcm_total is negative when the length cannot be known; 0 then tells MixBlock not
            // to wrap the position.
            m.total_length = total > 0 ? int64_t(total) : 0;
        }
        m.current_half = 0;
        // A quiet member stays open but undecoded; MixBlock seeks it to the group position once
        // its gain rises.
        if (m.current_sound->gain.load() >= kAudibleGain && MixMember(m, m_stream.data()) == 0) {
            m.Close();
            m.Deactivate(lock);
        }
    }
    return true;
}

// Decodes one block of the member and adds it to what half already holds, so the caller must clear
// half before the first member. Returns the bytes mixed, 0 when nothing was decoded.
int32_t OggSyncThread::MixMember(SOggChannel& m, uint8_t* half) {
    const int32_t bytes = m.DecodeBlock(loop, messages);
    if (bytes == 0) {
        m.current_half ^= 1;
        return 0;
    }
    const float old_gain = m.member_gain;
    const float new_gain = m.current_sound != nullptr ? m.current_sound->gain.load() : 0.0f;
    const int16_t* in = reinterpret_cast<const int16_t*>(m.Half(m.current_half));
    int16_t* out = reinterpret_cast<int16_t*>(half);
    const int32_t n = bytes / 2;
    for (int32_t i = 0; i < n; ++i) {
        // The gain runs in a straight line from the last block's gain to the new one: from 0.2 to
        // 0.6 over 8192 samples, sample 4096 gets 0.4. The new gain itself is reached at the start
        // of the next block.
        const float g = (float(i) / float(n)) * (new_gain - old_gain) + old_gain;
        const float v = g * float(in[i]) + float(out[i]);
        out[i] = int16_t(std::min(32767.0f, std::max(-32767.0f, v)));
    }
    m.member_gain = new_gain;
    m.current_half ^= 1;
    return bytes;
}

void OggSyncThread::MixBlock(uint8_t* half) {
    for (int32_t i = 0; i < m_active_members; ++i) {
        SOggChannel& m = *members[size_t(i)];
        bool active;
        {
            MutexGuard hold(lock);
            active = m.active;
        }
        if (!active || m.state == kStreamClosed || m.current_sound == nullptr) continue;
        // Both gains must be low to skip. When a sound is cut from 0.5 to 0, member_gain is still
        // 0.5 here, so one more block ramps down to silence and the following one is skipped.
        if (m.member_gain < kAudibleGain && m.current_sound->gain.load() < kAudibleGain) continue;
        // With 100000 frames in the member and the group at 250000, the target is 50000. A member
        // that decodes steadily is already there; one that was skipped is not, and pays for a
        // seek.
        const int64_t target = m.total_length > 0 ? m_position % m.total_length : m_position;
        ++m.buffers_played;
        if (ov_pcm_tell(&m.vf) != target) ov_pcm_seek(&m.vf, target);
        if (MixMember(m, half) == 0) {
            m.state = kStreamFinished;
            m.Close();
            m.Deactivate(lock);
        }
    }
}

void OggSyncThread::Refill() {
    int32_t processed = 0;
    alGetSourcei(source, al::kBuffersProcessed, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t id = 0;
        alSourceUnqueueBuffers(source, 1, &id);
        if (id == 0) break;
        m_next = m_position + m_frames_per_half;
        uint8_t* half = m_stream.data() + size_t(m_half) * kOggHalfBytes;
        std::memset(half, 0, kOggHalfBytes);
        MixBlock(half);
        alBufferData(id, m_format, half, kOggHalfBytes, m_rate);
        m_half ^= 1;
        SetPosition(m_next);
        alSourceQueueBuffers(source, 1, &id);
    }
}

bool OggSyncThread::RunPass() {
    bool quit, failed, stop, play, pause, resume;
    {
        MutexGuard hold(lock);
        quit = m_quit;
        failed = m_failed;
        stop = m_stop;
        play = m_play;
        pause = m_pause;
        resume = m_resume;
        m_stop = m_play = m_pause = m_resume = false;
        for (auto& m : members) {
            m->current_sound = m->requested_sound;
            m->command = 0;
        }
    }
    if (quit || failed) {
        alSourceStop(source);
        UnqueueAll(source);
        CloseMembers();
        return false;
    }
    int32_t state = 0;
    alGetSourcei(source, al::kSourceState, &state);
    if (play) {
        if (state == int32_t(al::kPlaying)) {
            messages.Append("OggSyncThread already playing, ignoring new play request\n");
            return true;
        }
        std::fill(m_stream.begin(), m_stream.end(), 0);
        SetPosition(0);
        m_active_members = 0;
        // Slots up to the last one in use count as active: with sounds in 0 and 2 the result is 3,
        // and the null checks pass over the empty slot 1.
        for (int32_t i = 0; i < int32_t(members.size()); ++i)
            if (members[size_t(i)]->requested_sound != nullptr) m_active_members = i + 1;
        m_half = 0;
        if (!OpenMembers()) {
            MutexGuard hold(lock);
            m_failed = true;
            return true;
        }
        // The first member sets format and rate for the whole group. MixMember adds sample to
        // sample with no conversion, so the other members need the same channels and rate.
        const SOggChannel& first = *members[0];
        const int32_t channels = first.channel_count > 0 ? first.channel_count : 1;
        m_format = channels == 1 ? al::kFormatMono16 : al::kFormatStereo16;
        m_rate = first.rate > 0 ? first.rate : 44100;
        // A frame takes 2 bytes per channel, so a half of 16384 bytes would hold 4096 stereo
        // frames.
        m_frames_per_half = kOggHalfBytes / (2 * channels);
        alBufferData(m_buffers[0], m_format, m_stream.data(), kOggHalfBytes, m_rate);
        m_half = 1;
        SetPosition(m_position + m_frames_per_half);
        m_next = m_position;
        MixBlock(m_stream.data() + kOggHalfBytes);
        alBufferData(m_buffers[1], m_format, m_stream.data() + kOggHalfBytes, kOggHalfBytes, m_rate);
        SetPosition(m_position + m_frames_per_half);
        alSourceQueueBuffers(source, 2, m_buffers);
        m_next = m_position;
        alSourcePlay(source);
        alSourcef(source, al::kGain, 1.0f);
        m_half = 0;
        alGetSourcei(source, al::kSourceState, &state);
        state = int32_t(al::kInitial); // just started: nothing to refill yet
    }
    if (stop) {
        alSourceStop(source);
        UnqueueAll(source);
        // With members still counted as active, the next pass would take the stopped source for
        // one that ran dry and start it again.
        m_active_members = 0;
    } else if (m_active_members >= 1 && state == int32_t(al::kStopped)) {
        Refill();
        alSourcePlay(source);
        MutexGuard hold(lock);
        ++m_restart_count;
    } else if (state == int32_t(al::kPlaying)) {
        Refill();
    }
    // Read again because the steps above may have started or stopped the source; a play and a
    // pause taken in one pass thus end paused.
    alGetSourcei(source, al::kSourceState, &state);
    if (pause && state == int32_t(al::kPlaying)) alSourcePause(source);
    if (resume && state == int32_t(al::kPaused)) alSourcePlay(source);
    return true;
}

uint32_t OggSyncThread::Loop(Thread* thread) {
    OggSyncThread* self = static_cast<OggSyncThread*>(thread->user_data);
    while (true) {
        const int64_t t0 = Timing_Time();
        if (!self->RunPass()) break;
        OggThread_SleepRest(t0);
    }
    return 0;
}

// Without a thread, one last RunPass sees m_quit and does the teardown that the loop would have
// done. The source and buffers are deleted only after that, when no pass can use them.
void OggSyncThread::Shutdown() {
    if (!m_running) return;
    {
        MutexGuard hold(lock);
        m_quit = true;
    }
    if (m_thread.started)
        m_thread.WaitForExit();
    else
        RunPass();
    messages.Flush(m_group);
    members.clear();
    alDeleteSources(1, &source);
    alDeleteBuffers(2, m_buffers);
    m_running = false;
}
