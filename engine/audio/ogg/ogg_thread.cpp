/*
 * Serves a fixed set of streaming channels, one pass about every 16 ms. The request calls write a
 * command and its values into a channel under the lock. RunPass copies the commands to m_snapshot,
 * clears them, and works through the channels from that copy, so a command set during the work
 * waits for the next pass. Shutdown raises m_quit, waits for the loop to end and then frees the
 * channels.
 */
#include "engine/audio/ogg/ogg_thread.h"

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"

namespace {
constexpr int64_t kPeriodMilliseconds = 16;
}

void OggThread_SleepRest(int64_t t0) {
    // The clock counts microseconds. A pass of 5300 gives 5 ms and a sleep of 11; after 16 ms or
    // more the next pass follows at once.
    const int64_t elapsed = (Timing_Time() - t0) / 1000;
    if (kPeriodMilliseconds - elapsed >= 1) Thread_Sleep(kPeriodMilliseconds - elapsed);
}

bool OggThread::Init(int32_t first, int32_t stride, int32_t count, bool start_thread) {
    // With a positive stride the last channel has the highest index: first 1, stride 2 and count 4
    // reach source 7, so at least 8 sources are needed.
    if (count < 1 || first + (count - 1) * stride >= Audio_SourceCount()) return false;
    m_first = first;
    for (int32_t c = 0; c < count; ++c) {
        const int32_t index = first + c * stride;
        channels.push_back(std::make_unique<SOggChannel>());
        channels.back()->Init(Audio_SourceName(index), index);
    }
    m_snapshot.assign(size_t(count), 0);
    m_quit = false;
    if (start_thread && !m_thread.Start(Loop, this, "OggThread", kThreadPriorityTimeCritical)) {
        g_DebugConsole->Output("Error %d creating ogg thread\n", int(m_thread.last_error));
        // With no channels left, Channel() returns null and later requests do nothing.
        channels.clear();
        return false;
    }
    m_running = true;
    return true;
}

void OggThread::Play(int32_t c, CAudioAsset* sound, bool loop, float start_seconds, uint32_t mask) {
    SOggChannel* channel = Channel(c);
    if (channel == nullptr) return;
    {
        MutexGuard hold(lock);
        OggChannel_Request(channel, sound, loop, start_seconds, mask);
    }
    if (channel->buffers_created) {
        alBufferName(channel->buffers[0], sound->file_name.c_str());
        alBufferName(channel->buffers[1], sound->file_name.c_str());
    }
}

void OggThread::Stop(int32_t c) {
    MutexGuard hold(lock);
    // Assigned, not or-ed in, so a play or seek still waiting is dropped.
    if (SOggChannel* channel = Channel(c)) channel->command = kOggStop;
}

void OggThread::Seek(int32_t c, float seconds) {
    MutexGuard hold(lock);
    if (SOggChannel* channel = Channel(c)) {
        channel->command |= kOggPosition;
        channel->requested_seconds = seconds;
    }
}

void OggThread::Pause(int32_t c) {
    MutexGuard hold(lock);
    if (SOggChannel* channel = Channel(c)) channel->command |= kOggPause;
}

bool OggThread::ChannelActive(int32_t c) {
    MutexGuard hold(lock);
    SOggChannel* channel = Channel(c);
    return channel != nullptr && channel->active;
}

void OggThread::RunPass() {
    {
        MutexGuard hold(lock);
        for (size_t c = 0; c < channels.size(); ++c) {
            SOggChannel& channel = *channels[c];
            m_snapshot[c] = channel.command;
            if (channel.command != 0) {
                channel.current_sound = channel.requested_sound;
                channel.seek_ms = int32_t(channel.requested_seconds * 1000.0f);
            }
            channel.command = 0;
        }
    }
    for (size_t c = 0; c < channels.size(); ++c) {
        SOggChannel& channel = *channels[c];
        const uint8_t s = m_snapshot[c];
        if (s == 0 && channel.state == kStreamClosed) continue;
        // A play closes the running stream too, as Start opens the new sound on the same channel.
        if ((s & kOggPlay) != 0 || s == kOggStop) {
            channel.Close();
            if (s == kOggStop) channel.Deactivate(lock);
        }
        if ((s & kOggPlay) != 0) {
            // The position bit set along with play gives a start offset: 1.5 seconds arrives as
            // seek_ms 1500. Without the bit the stream starts at 0, whatever seek_ms holds.
            channel.Start((s & kOggLoop) != 0, (s & kOggPosition) != 0 ? channel.seek_ms : 0, lock, messages);
        } else if ((s & kOggPosition) != 0) {
            channel.Seek(channel.seek_ms, lock, messages);
        }
        if (channel.state != kStreamClosed) channel.Update(lock, messages);
    }
}

void OggThread::CloseAll() {
    for (auto& channel : channels) {
        channel->Close();
        channel->Deactivate(lock);
    }
}

uint32_t OggThread::Loop(Thread* thread) {
    OggThread* self = static_cast<OggThread*>(thread->user_data);
    while (true) {
        const int64_t t0 = Timing_Time();
        bool quit;
        {
            MutexGuard hold(self->lock);
            quit = self->m_quit;
        }
        if (quit) break;
        self->RunPass();
        OggThread_SleepRest(t0);
    }
    self->CloseAll();
    return 0;
}

void OggThread::Shutdown() {
    if (!m_running) return;
    {
        MutexGuard hold(lock);
        m_quit = true;
    }
    // The thread closes its streams itself as Loop ends; with no thread that falls to the caller.
    // Either way the channels are freed only once no pass can touch them.
    if (m_thread.started)
        m_thread.WaitForExit();
    else
        CloseAll();
    channels.clear();
    m_running = false;
}
