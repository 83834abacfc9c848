// The sound manager's one entry to Ogg Vorbis: the streaming threads (started
// on first use; source index i is streamed by thread i mod n on its channel
// i / n), the sync groups (an id is a slot of the group table), the per-frame
// release of voices whose streams ended, whole-sound decoding into a mixer
// buffer and the reading of a sound's length, rate and channels.
//
// Manual mode (tests): no thread is started; RunPasses, called by the frame's
// audio update, runs one pass of every streaming thread and sync group that
// was started without a thread of its own (one that has a thread is served
// by that thread alone).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/ogg/ogg_sync_thread.h"
#include "engine/audio/ogg/ogg_thread.h"
#include "engine/audio/sound/audio_records.h"

class COggAudio {
  public:
    void Init(int32_t thread_count, int32_t source_count);
    // The channel slot played, the member slot of a group, 0 for an unknown
    // group, -1 when a streamed sound's file cannot be found.
    int32_t PlaySound(int32_t index, CAudioAsset* sound, bool loop, float start_seconds, uint32_t mask,
                      int32_t group);
    void Stop(int32_t index);
    void SetPosition(int32_t index, float seconds);
    void Pause(int32_t index);
    void Resume(int32_t index);
    SOggChannel* FindChannel(int32_t index, int32_t group);
    bool ChannelActive(int32_t index);

    int32_t CreateSyncGroup(bool looping);
    void PlaySyncGroup(int32_t id);
    void StopSyncGroup(int32_t id);
    void PauseSyncGroup(int32_t id);
    void ResumeSyncGroup(int32_t id);
    bool IsSyncGroupPlaying(int32_t id);
    double GetSyncGroupPosition(int32_t id); // -1.0 for an id that names no group
    void DestroySyncGroup(int32_t id);
    OggSyncThread* SyncGroup(int32_t id);
    int32_t SyncGroupCount() const { return int32_t(m_groups.size()); }
    void SetDebugGroup(int32_t id) { m_debug_group = id; }
    int32_t DebugGroup() const { return m_debug_group; }

    // Stops and destroys every sync group that reads the sound, so its image
    // can be freed (an audio group's unload).
    void ReleaseSound(const CAudioAsset* sound);
    // True while some running channel with its active flag set plays it, or
    // some sync group has it as a member.
    bool SoundInUse(const CAudioAsset* sound);

    void Update();
    void Shutdown();

    void SetManual(bool manual) { m_manual = manual; }
    bool Manual() const { return m_manual; }
    void RunPasses();

  private:
    OggThread* ThreadFor(int32_t index, bool start);
    int32_t m_count = 4;
    int32_t m_limit = 0;
    bool m_manual = false;
    int32_t m_debug_group = -1;
    std::vector<std::unique_ptr<OggThread>> m_threads;
    std::vector<std::unique_ptr<OggSyncThread>> m_groups;
};

// Decodes a compressed sound whole into a new mixer buffer (not owning its
// samples); 0 on failure.
uint32_t DecompressOgg(CAudioAsset* sound);

// Fills length, rate, channels and total samples from the sound's Ogg header.
void OggAudio_ReadSoundInfo(CAudioAsset* sound);
