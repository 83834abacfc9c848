// A streaming thread: a fixed set of channels, served every 16 ms. Channel c
// of a thread streams for source index first + c x stride. The main thread
// leaves requests in the channels under the thread's "OggMutex"; each pass
// takes them (a snapshot, so the work runs without the lock), starts, seeks
// and stops streams and refills the buffers the mixer has played.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/ogg/ogg_channel.h"
#include "engine/core/system/mutex.h"
#include "engine/core/system/thread.h"

class OggThread {
  public:
    OggThread() : messages(lock) {}
    ~OggThread() { Shutdown(); }
    OggThread(const OggThread&) = delete;
    OggThread& operator=(const OggThread&) = delete;

    // False when the last channel's source index is past the sound manager's
    // sources or the thread cannot start. Without start_thread the passes
    // are run by the caller (RunPass).
    bool Init(int32_t first, int32_t stride, int32_t count, bool start_thread = true);
    void Play(int32_t channel, CAudioAsset* sound, bool loop, float start_seconds, uint32_t mask);
    void Stop(int32_t channel);
    void Seek(int32_t channel, float seconds);
    void Pause(int32_t channel);
    void Shutdown();
    void FlushMessages() { messages.Flush(m_first); }

    // One pass: collect the requests and serve every channel.
    void RunPass();
    // Closes every stream and clears the active flags (the end of the thread).
    void CloseAll();

    bool Running() const { return m_running; }
    // True when the passes run on the thread's own system thread.
    bool Threaded() const { return m_thread.started; }
    int32_t ChannelCount() const { return int32_t(channels.size()); }
    SOggChannel* Channel(int32_t c) {
        return c >= 0 && c < ChannelCount() ? channels[size_t(c)].get() : nullptr;
    }
    bool ChannelActive(int32_t c);

    Mutex lock{"OggMutex"};
    OggMessages messages;
    std::vector<std::unique_ptr<SOggChannel>> channels;

  private:
    static uint32_t Loop(Thread* thread);
    int32_t m_first = 0;
    bool m_running = false;
    bool m_quit = false; // under the lock
    std::vector<uint8_t> m_snapshot;
    Thread m_thread;
};

// Sleeps what is left of a 16 ms period begun at t0 (engine clock).
void OggThread_SleepRest(int64_t t0);
