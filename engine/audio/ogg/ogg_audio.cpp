/*
 * Routes playback calls for source indices to streaming threads or sync groups, and decodes whole
 * sounds into mixer buffers. Index modulo m_count picks the thread and index divided by m_count
 * its channel, so Init has to run before playback. Play, stop and seek requests are handed to the
 * thread, while pause and resume act on the mixer source where its state allows. Update prints
 * collected messages, frees voices whose channels went inactive and drops ended groups.
 */
#include "engine/audio/ogg/ogg_audio.h"

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/system/console.h"

namespace {
// The largest decoded sound a mixer buffer can hold.
constexpr int64_t kMaxDecodedBytes = 0x7FFFFFFF;
} // namespace

// Makes idle thread objects that ThreadFor starts on demand. At least one is made, since m_count
// is used as a divisor. The source count is rounded down so that the threads get equal shares: 66
// sources over 4 threads give m_limit 64 and 16 channels each.
void COggAudio::Init(int32_t thread_count, int32_t source_count) {
    m_count = thread_count > 0 ? thread_count : 1;
    m_limit = source_count - source_count % m_count;
    m_threads.clear();
    for (int32_t i = 0; i < m_count; ++i)
        m_threads.push_back(std::make_unique<OggThread>());
}

// Index 9 with 4 threads gives thread 1, where callers use channel 9 / 4 = 2. Running is asked
// again after Init, so a thread that did not start comes back as null, as does an idle one when
// start is false.
OggThread* COggAudio::ThreadFor(int32_t index, bool start) {
    if (index < 0 || m_threads.empty()) return nullptr;
    OggThread* thread = m_threads[size_t(index % m_count)].get();
    if (!thread->Running() && start) thread->Init(index % m_count, m_count, m_limit / m_count, !m_manual);
    return thread->Running() ? thread : nullptr;
}

int32_t COggAudio::PlaySound(int32_t index, CAudioAsset* sound, bool loop, float start_seconds, uint32_t mask,
                             int32_t group) {
    if (sound->streamed && sound->resolved_path.empty()) {
        g_DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                               sound->file_name.c_str());
        return -1;
    }
    if (group == -1) {
        if (OggThread* thread = ThreadFor(index, true))
            thread->Play(index / m_count, sound, loop, start_seconds, mask);
        return index / m_count;
    }
    if (OggSyncThread* g = SyncGroup(group)) return g->AddMember(sound, loop, start_seconds, mask);
    return 0;
}

void COggAudio::Stop(int32_t index) {
    if (OggThread* thread = ThreadFor(index, true)) thread->Stop(index / m_count);
}

void COggAudio::SetPosition(int32_t index, float seconds) {
    if (OggThread* thread = ThreadFor(index, true)) thread->Seek(index / m_count, seconds);
}

// A playing source is paused directly in the mixer, without waiting for its streaming thread. In
// other states except paused the request is left with the thread, which is not started just for
// this.
void COggAudio::Pause(int32_t index) {
    const uint32_t source = uint32_t(Audio_SourceName(index));
    int32_t state = 0;
    alGetSourcei(source, al::kSourceState, &state);
    if (state == int32_t(al::kPlaying))
        alSourcePause(source);
    else if (state != int32_t(al::kPaused))
        if (OggThread* thread = ThreadFor(index, false)) thread->Pause(index / m_count);
}

void COggAudio::Resume(int32_t index) {
    const uint32_t source = uint32_t(Audio_SourceName(index));
    int32_t state = 0;
    alGetSourcei(source, al::kSourceState, &state);
    if (state == int32_t(al::kPaused)) alSourcePlay(source);
}

SOggChannel* COggAudio::FindChannel(int32_t index, int32_t group) {
    if (group == -1) {
        OggThread* thread = ThreadFor(index, false);
        return thread != nullptr ? thread->Channel(index / m_count) : nullptr;
    }
    OggSyncThread* g = SyncGroup(group);
    if (g == nullptr) return nullptr;
    for (int32_t i = 0; i < g->MemberSlotsUsed(); ++i)
        if (g->members[size_t(i)]->source_index == index) return g->members[size_t(i)].get();
    return nullptr;
}

bool COggAudio::ChannelActive(int32_t index) {
    OggThread* thread = ThreadFor(index, false);
    return thread != nullptr && thread->ChannelActive(index / m_count);
}

// Takes the first empty slot, so ids of destroyed groups are reused while the others keep their
// meaning: with slots 0 and 2 taken, the new id is 1. If Init fails the id is still returned, but
// its slot stays empty.
int32_t COggAudio::CreateSyncGroup(bool looping) {
    size_t slot = 0;
    while (slot < m_groups.size() && m_groups[slot] != nullptr)
        ++slot;
    if (slot == m_groups.size()) m_groups.emplace_back();
    auto group = std::make_unique<OggSyncThread>();
    group->loop = looping;
    if (!group->Init(int32_t(slot), m_limit / m_count, !m_manual)) return int32_t(slot);
    m_groups[slot] = std::move(group);
    return int32_t(slot);
}

// Null for a negative id, one past the table or an emptied slot; the group calls below rely on
// this to ignore such ids.
OggSyncThread* COggAudio::SyncGroup(int32_t id) {
    return id >= 0 && id < int32_t(m_groups.size()) ? m_groups[size_t(id)].get() : nullptr;
}

void COggAudio::PlaySyncGroup(int32_t id) {
    if (OggSyncThread* g = SyncGroup(id)) g->Play();
}
void COggAudio::StopSyncGroup(int32_t id) {
    if (OggSyncThread* g = SyncGroup(id)) g->Stop();
}
void COggAudio::PauseSyncGroup(int32_t id) {
    if (OggSyncThread* g = SyncGroup(id)) g->Pause();
}
void COggAudio::ResumeSyncGroup(int32_t id) {
    if (OggSyncThread* g = SyncGroup(id)) g->Resume();
}
bool COggAudio::IsSyncGroupPlaying(int32_t id) {
    OggSyncThread* g = SyncGroup(id);
    return g != nullptr && g->Playing();
}

double COggAudio::GetSyncGroupPosition(int32_t id) {
    OggSyncThread* g = SyncGroup(id);
    if (g == nullptr) return -1.0;
    // Frames become seconds at the first member's rate, looked up if not yet known; 44100 is used
    // when there is no member sound or no rate. At 22050 Hz, 33075 frames are 1.5 seconds.
    int32_t rate = 44100;
    if (!g->members.empty() && g->members[0]->requested_sound != nullptr) {
        CAudioAsset* first = g->members[0]->requested_sound;
        if (first->sample_rate <= 0) Audio_PrepareStreamInfo(first);
        if (first->sample_rate > 0) rate = first->sample_rate;
    }
    return double(g->PositionFrames()) / double(rate);
}

void COggAudio::DestroySyncGroup(int32_t id) {
    if (SyncGroup(id) == nullptr) return;
    m_groups[size_t(id)].reset(); // shuts its thread down
}

void COggAudio::ReleaseSound(const CAudioAsset* sound) {
    // The slot is emptied, not erased, since erasing would shift the ids of later groups.
    for (auto& g : m_groups)
        if (g != nullptr && g->Reads(sound)) g.reset();
}

bool COggAudio::SoundInUse(const CAudioAsset* sound) {
    for (auto& thread : m_threads) {
        if (!thread->Running()) continue;
        for (int32_t c = 0; c < thread->ChannelCount(); ++c) {
            SOggChannel* channel = thread->Channel(c);
            MutexGuard hold(thread->lock);
            // A new request fills requested_sound while current_sound can still name the earlier
            // one, so both are compared. An inactive channel may keep old pointers and does not
            // count.
            if (channel->active && (channel->current_sound == sound || channel->requested_sound == sound))
                return true;
        }
    }
    for (auto& g : m_groups)
        if (g != nullptr && g->Reads(sound)) return true;
    return false;
}

void COggAudio::RunPasses() {
    for (auto& thread : m_threads)
        if (thread->Running() && !thread->Threaded()) thread->RunPass();
    for (auto& g : m_groups)
        if (g != nullptr && !g->Threaded() && !g->RunPass()) {
            // An ended group (failed) is destroyed by the update.
        }
}

void COggAudio::Update() {
    for (auto& thread : m_threads) {
        if (!thread->Running()) continue;
        thread->FlushMessages();
        for (int32_t c = 0; c < thread->ChannelCount(); ++c) {
            const int32_t index = thread->Channel(c)->source_index;
            CAudioVoice* voice = Audio_VoiceAt(index);
            if (voice == nullptr) break;
            // A channel clears its active flag when its stream ends, cannot be opened or decodes
            // nothing, which marks the voice as finished. A waiting play request already has the
            // flag set, so it is not mistaken for an ended stream.
            if (voice->active && voice->streamed && !thread->ChannelActive(c)) Audio_FreeVoice(voice);
        }
    }
    Audio_ReleaseDestroyedStreams();
    for (auto& g : m_groups)
        if (g != nullptr && g->FlushMessages()) g.reset();
}

void COggAudio::Shutdown() {
    for (auto& thread : m_threads)
        thread->Shutdown();
    m_threads.clear();
    m_groups.clear();
}

// Sizes the output from the total frame count, decodes piece by piece and hands the samples to a
// new buffer. The buffer refers to the samples without owning them, so on success they stay
// allocated.
uint32_t DecompressOgg(CAudioAsset* sound) {
    if (sound->compressed_data == nullptr || sound->compressed_size == 0) return 0;
    g_DebugConsole->Output("Decoding ogg %s ...\n", sound->file_name.c_str());
    OggSource source;
    source.image = OggImage{sound->compressed_data, sound->compressed_size};
    OggVorbis_File vf;
    std::string message;
    if (!OggStream_Open(&vf, &source, sound->file_name.c_str(), &message)) {
        g_DebugConsole->Output("%s", message.c_str());
        return 0;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    const int32_t channels = info->channels;
    const int32_t rate = int32_t(info->rate);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    // A 16-bit frame takes 2 bytes in mono and 4 in stereo: 44100 stereo frames need 176400 bytes.
    // A negative total, the library's error result, becomes 0 and is refused below; the upper
    // limit keeps the size within the 32-bit argument of alBufferData.
    const int64_t size = total > 0 ? int64_t(total) * (channels == 1 ? 2 : 4) : 0;
    if (size <= 0 || size > kMaxDecodedBytes) {
        g_DebugConsole->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                               (long long)size, sound->file_name.c_str());
        ov_clear(&vf);
        return 0;
    }
    uint8_t* samples = static_cast<uint8_t*>(MemoryManager::Alloc(uint32_t(size), __FILE__, __LINE__, true));
    int64_t decoded = 0;
    while (decoded < size) {
        int bitstream = 0;
        // One call may return far less than asked, hence the loop; the length passed never exceeds
        // the room left. Zero means the end and a negative value an error, and either way the
        // samples decoded so far are kept.
        const long got = ov_read(&vf, reinterpret_cast<char*>(samples + decoded),
                                 int(std::min<int64_t>(size - decoded, 65536)), &bitstream);
        if (got < 0) g_DebugConsole->Output("ov_read error: %d\n", int(got));
        if (got <= 0) break;
        decoded += got;
    }
    ov_clear(&vf);
    if (decoded != size)
        g_DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int(decoded),
                               int(size));
    const int32_t frame = channels == 1 ? 2 : 4;
    // Drops a partial last frame: 1002 stereo bytes become 1000.
    decoded -= decoded % frame;
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    if (decoded > 0)
        alBufferData(buffer, channels == 1 ? al::kFormatMono16 : al::kFormatStereo16, samples,
                     int32_t(decoded), rate);
    if (Audio_CheckError("DecompressOgg: alBufferData") != 0 || decoded <= 0) {
        // The buffer goes first because it refers to the samples freed next.
        alDeleteBuffers(1, &buffer);
        MemoryManager::Free(samples);
        return 0;
    }
    return buffer;
}

// Leaves the sound's fields untouched if it cannot be opened. A total the library cannot determine
// gives 0 samples and length 0; otherwise 66150 frames at 44100 Hz give 1.5 seconds.
void OggAudio_ReadSoundInfo(CAudioAsset* sound) {
    OggSource source;
    OggVorbis_File vf;
    std::string message;
    if (!OggStream_OpenSound(&vf, &source, sound, &message)) return;
    const vorbis_info* info = ov_info(&vf, -1);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    sound->sample_rate = int32_t(info->rate);
    sound->channels = info->channels;
    sound->total_samples = total > 0 ? int64_t(total) : 0;
    sound->length = total > 0 ? float(double(total) / double(info->rate)) : 0.0f;
    ov_clear(&vf);
}
