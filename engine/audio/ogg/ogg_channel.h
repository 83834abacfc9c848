// Ogg stream channels: a compressed sound decoded a piece at a time into two
// alternating 16 KB halves that feed two mixer buffers queued on the voice's
// source. Channels belong to a streaming thread (OggThread) or to a sync
// group (OggSyncThread, whose members have no source of their own). The main
// thread only writes requests and reads the active flag under the owner's
// "OggMutex"; everything else is the streaming thread's.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/ogg/ogg_stream.h"
#include "engine/audio/sound/audio_records.h"
#include "engine/core/system/mutex.h"

constexpr int32_t kOggHalfBytes = 16384;

// Commands left by the main thread for the streaming thread.
enum OggCommand : uint8_t {
    kOggPlay = 1,
    kOggLoop = 2,
    kOggPause = 4, // recorded, not acted on
    kOggStop = 8,
    kOggPosition = 16,
};

enum OggStreamState : int32_t { kStreamClosed = 0, kStreamOpen = 1, kStreamLooping = 2, kStreamFinished = 3 };

// The text a streaming thread collects for the main thread to print, under
// its owner's lock.
class OggMessages {
  public:
    explicit OggMessages(Mutex& lock) : m_lock(lock) {}
    void Append(const std::string& line);
    // Prints "(%d): " and the pending text on the debug console and clears it.
    void Flush(int32_t index);

  private:
    static constexpr size_t kCapacity = 2048;
    static constexpr size_t kLineLimit = 255;
    Mutex& m_lock;
    std::string m_text;
};

struct SOggChannel {
    SOggChannel() = default;
    ~SOggChannel();
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // Takes the source (-1 for a sync-group member) and, with a source, makes
    // the two mixer buffers.
    void Init(int32_t source, int32_t index);

    // ---- Streaming thread ----
    // Opens the current sound (its file, or its image in memory); false with a
    // message.
    bool Open(OggMessages& messages);
    // Decodes the current half up to full and hands it to the buffer.
    int32_t Fill(uint32_t buffer, bool loop, OggMessages& messages);
    // Fills both buffers from the decoder's position and queues them; false
    // (stream closed, channel let go) when nothing decodes.
    bool Prime(bool loop, Mutex& lock, OggMessages& messages);
    void Start(bool loop, int32_t start_ms, Mutex& lock, OggMessages& messages);
    void Update(Mutex& lock, OggMessages& messages);
    void Seek(int32_t ms, Mutex& lock, OggMessages& messages);
    void Close();
    void Deactivate(Mutex& lock);
    // A sync-group member's decode of one block into its own current half;
    // the bytes decoded, 0 at the end.
    int32_t DecodeBlock(bool loop, OggMessages& messages);

    OggVorbis_File vf{};
    OggSource data;
    bool decoder_open = false;
    int32_t rate = 0;
    int32_t channel_count = 0;
    std::vector<uint8_t> area; // two halves of kOggHalfBytes, from the first Open on
    int32_t current_half = 0;
    uint32_t buffers[2] = {};
    int32_t source = -1;       // mixer source name; -1 for a sync member
    int32_t source_index = -1; // slot in the sound manager's source table
    CAudioAsset* current_sound = nullptr;
    int32_t state = kStreamClosed;
    bool buffers_created = false;
    bool active = false; // under the owner's lock
    uint8_t command = 0; // under the owner's lock
    CAudioAsset* requested_sound = nullptr;
    uint32_t listener_mask = 1;
    std::atomic<int32_t> buffers_played{0};
    int32_t seek_ms = 0;
    float requested_seconds = 0.0f;
    float member_gain = 1.0f;
    int64_t total_length = std::numeric_limits<int64_t>::max();

    uint8_t* Half(int32_t h) { return area.data() + size_t(h) * kOggHalfBytes; }
};

// Writes a play request into a channel (caller holds the owner's lock).
void OggChannel_Request(SOggChannel* channel, CAudioAsset* sound, bool loop, float start_seconds,
                        uint32_t mask);
