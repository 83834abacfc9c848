// A sync group: several Ogg sounds decoded block by block against one shared
// sample position and summed in 16-bit integers into one stream that feeds a
// mixer source of the group's own, so layers never drift apart. Member gains
// ramp over a block when they change; members below 0.01 are not decoded and
// are sought back into place when they return. Requests from the main thread
// are single bytes under the group's "OggMutex"; the mixing runs on the
// group's own thread (or in RunPass, called by the caller).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/ogg/ogg_channel.h"
#include "engine/core/system/thread.h"

class OggSyncThread {
  public:
    OggSyncThread() : messages(lock) {}
    ~OggSyncThread() { Shutdown(); }
    OggSyncThread(const OggSyncThread&) = delete;
    OggSyncThread& operator=(const OggSyncThread&) = delete;

    bool Init(int32_t group_index, int32_t capacity, bool start_thread = true);
    // The member slot given (or refused, past the capacity).
    int32_t AddMember(CAudioAsset* sound, bool loop, float start_seconds, uint32_t mask);
    void Play();
    void Stop();
    void Pause();
    void Resume();
    // Prints the pending messages; true when the group has failed.
    bool FlushMessages();
    void Shutdown();
    // One pass of the group's loop; false once the group has ended.
    bool RunPass();

    // True when some member was asked to play the sound.
    bool Reads(const CAudioAsset* sound);
    bool Playing();
    // The group source's sample offset plus the group position, in frames.
    int64_t PositionFrames();
    // Times the group source ran dry and was started again.
    int32_t RestartCount();
    int32_t FirstMemberRate();
    int32_t MemberSlotsUsed() const { return std::min(m_next_free, int32_t(members.size())); }
    // True when the passes run on the group's own system thread.
    bool Threaded() const { return m_threaded; }

    Mutex lock{"OggMutex"};
    OggMessages messages;
    std::vector<std::unique_ptr<SOggChannel>> members;
    bool loop = false;
    uint32_t source = 0;

  private:
    static uint32_t Loop(Thread* thread);
    bool OpenMembers();
    void MixBlock(uint8_t* half);
    int32_t MixMember(SOggChannel& member, uint8_t* half);
    void Refill();
    void CloseMembers();
    // The position is read by the main thread: written under the lock.
    void SetPosition(int64_t frames);

    int32_t m_group = 0;
    int32_t m_next_free = 0;
    int32_t m_active_members = 0;
    int64_t m_next = 0;
    int64_t m_position = 0;      // written under the lock; read without it on the group's thread
    int32_t m_restart_count = 0; // under the lock
    bool m_running = false;
    bool m_threaded = false;
    // Under the lock.
    bool m_failed = false, m_quit = false;
    bool m_stop = false, m_play = false, m_pause = false, m_resume = false, m_playing = false;
    std::vector<uint8_t> m_stream; // two halves of kOggHalfBytes
    uint32_t m_buffers[2] = {};
    int32_t m_half = 0;
    uint32_t m_format = 0;
    int32_t m_rate = 0;
    int32_t m_frames_per_half = 0;
    Thread m_thread;
};
