/*
 * Holds the sound system's shared state, loads the sounds, hands out voices and runs the tick that
 * moves everything on. Loading goes in three steps: Audio_Load makes the records, Audio_WAVs
 * points them at their bytes, and Audio_Prepare turns those into mixer buffers or compressed
 * slices. The voice at index i keeps the source at index i for life, and the Ogg player uses the
 * same index. Other records keep plain pointers to voices, so Audio_SetChannelCount and Audio_Quit
 * follow a fixed order when they take things down.
 */
#include "engine/audio/sound/sound_manager.h"
#include "engine/core/subsystem_hooks/game_file_paths.h"
#include "engine/core/system/os_support.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/mixer/mixing.h"
#include "engine/audio/sound/buffer_sounds.h"
#include "engine/audio/sound/sound_playback.h"
#include "engine/audio/sound/sound_state.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/data/data_image.h"

AudioState g_Audio;

namespace {

// Audio_StopVoice starts the count at 1 and each tick adds one, so the real stop comes on the
// second tick after the request.
constexpr int32_t kSoftStopFires = 3;
// Put on voices in a soft stop, so Audio_AllocVoice picks them before others when it has to steal.
constexpr float kStolenFirst = -1e9f;
constexpr size_t kSoundEntryBytes = 36;

// The kind word of a SOND entry gives the three playing flags.
void SetKind(CAudioAsset* a, int32_t kind) {
    // Below 100 the word is a plain switch: 0 or less sets neither flag, anything higher makes the
    // sound both streamed and compressed. From 100 on, 100 is streamed and compressed, 101
    // compressed only and 103 decompressed on load; other values set none of the three.
    if (kind < 100) {
        a->streamed = a->compressed = kind > 0;
        return;
    }
    a->streamed = kind == 100;
    a->compressed = kind == 100 || kind == 101;
    a->decompress_on_load = kind == 103;
}

// The index is 64 bits wide and may be negative or past the end; both give null, as does an empty
// slot.
template <typename T> T* Slot(std::vector<std::unique_ptr<T>>& table, int64_t index) {
    return index >= 0 && index < int64_t(table.size()) ? table[size_t(index)].get() : nullptr;
}

// Emptying the vector makes a second call harmless and turns every later Audio_SourceName into 0.
void DetachAndDeleteSources() {
    if (g_Audio.sources.empty()) return;
    for (uint32_t s : g_Audio.sources)
        alSourcei(s, al::kBuffer, 0);
    alDeleteSources(int32_t(g_Audio.sources.size()), g_Audio.sources.data());
    g_Audio.sources.clear();
}

void AdvanceSoundFades(std::vector<std::unique_ptr<CAudioAsset>>& table, int64_t now) {
    for (auto& a : table) {
        // An end time of 0 means that no fade is running; Audio_AdvanceFade sets it back to 0 when
        // the target is reached.
        if (a == nullptr || a->fade_end_time <= 0) continue;
        float gain = a->gain.load();
        Audio_AdvanceFade(&gain, a->fade_start_gain, a->fade_target_gain, a->fade_start_time,
                          &a->fade_end_time, now);
        a->gain.store(gain);
    }
}

} // namespace

// The mixer buffer belongs to the record. OpenAL refuses to delete a buffer that is still attached
// to a source, so sources have to let go of it before the record is destroyed.
CAudioAsset::~CAudioAsset() {
    if (mixer_buffer > 0 && alIsBuffer(uint32_t(mixer_buffer))) {
        const uint32_t id = uint32_t(mixer_buffer);
        alDeleteBuffers(1, &id);
    }
}

// A streamed sound has no bytes in memory. For others this is a view of the loaded data, not a
// copy.
OggImage CAudioAsset::Image() const {
    if (streamed) return {};
    return {compressed_data, compressed_size};
}

// ---- Switches --------------------------------------------------------------------------

bool Audio_NoAudio() {
    return g_CommandLine.audio_off;
}

bool Audio_ManagerOn() {
    return g_Audio.new_audio && !Audio_NoAudio();
}

void Audio_SetNewAudio(bool on) {
    g_Audio.new_audio = on;
}

bool Audio_NewAudio() {
    return g_Audio.new_audio;
}

COggAudio& Audio_Ogg() {
    return g_Audio.ogg;
}

int64_t Audio_TickTime() {
    return g_Audio.tick_time;
}

// Reading the error clears it, so the code is returned for callers that still need it. The label
// may be null.
uint32_t Audio_CheckError(const char* label) {
    const uint32_t e = alGetError();
    if (e == 0) return 0;
    if (label != nullptr)
        g_DebugConsole->Output("OpenAL error: %d (%s)\n", int(e), label);
    else
        g_DebugConsole->Output("OpenAL error: %d\n", int(e));
    return e;
}

// ---- Game data -------------------------------------------------------------------------

void Audio_Reset() {
    g_Audio.groups.clear();
    g_Audio.assets.clear();
    g_Audio.names.clear();
}

bool Audio_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    g_DebugConsole->Output("Audio_Load()\n");
    ChunkReader r(image, chunk, error);
    uint32_t n = 0;
    if (!r.Word(0, &n, "sound count") || !r.Table(4, n, kSoundEntryBytes, "sound offsets")) return false;
    // Both tables are built aside and moved in at the end, so a bad entry leaves the earlier
    // sounds untouched.
    std::vector<std::unique_ptr<CAudioAsset>> assets(n);
    std::vector<std::unique_ptr<std::string>> names(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t at = 0;
        if (!r.Word(4 + 4 * size_t(i), &at, "sound offset")) return false;
        // A zero offset leaves a null record at its index, so the sounds after it keep their ids.
        if (at == 0) continue;
        if (!r.Record(at, kSoundEntryBytes, "sound entry")) return false;
        const char* name = nullptr;
        const char* file = nullptr;
        if (!r.RequiredText(image.U32(at), &name, "sound name") ||
            !r.Text(image.U32(at + 12), &file, "sound file"))
            return false;
        auto a = std::make_unique<CAudioAsset>();
        a->file_name = file != nullptr ? file : "";
        uint32_t volume = image.U32(at + 20);
        float gain;
        // The word holds the bits of a float, so they are copied and not converted: 0x3F800000
        // becomes 1.0.
        std::memcpy(&gain, &volume, sizeof gain);
        a->gain.store(gain);
        a->pitch = 1.0f;
        a->audio_index = int32_t(image.U32(at + 32));
        a->group = int32_t(image.U32(at + 28));
        a->mixer_buffer = 0;
        a->length = -1.0f;
        SetKind(a.get(), int32_t(image.U32(at + 4)));
        assets[i] = std::move(a);
        names[i] = std::make_unique<std::string>(name);
    }
    g_Audio.assets = std::move(assets);
    g_Audio.names = std::move(names);
    return true;
}

// Gives each sound of the group a pointer to its entry in the loaded file. The bytes are not
// copied, so the memory at base has to outlive the sounds' use of them.
bool Audio_WAVs(const uint8_t* base, size_t size, size_t body, uint32_t length, int32_t group,
                std::string* error) {
    g_DebugConsole->Output("Audio_WAVs()\n");
    // Copies four bytes at a time because offsets in the file need not be aligned for a direct
    // read.
    auto word = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, base + at, 4);
        return v;
    };
    if (length < 4 || body + length > size)
        return (*error = "AUDO: the chunk is shorter than its count"), false;
    const uint32_t count = word(body);
    // Multiplied in 64 bits: a count of 0x40000000 would wrap to 0 in 32 bits and pass the test.
    if (uint64_t(count) * 4 > length - 4)
        return (*error = "AUDO: the entry table runs past the chunk"), false;
    for (auto& a : g_Audio.assets) {
        if (a == nullptr) continue;
        // Without audio groups every sound belongs to group 0, whatever its entry said.
        if (g_Audio.groups.empty()) a->group = 0;
        if (a->group != group) continue;
        // Cleared first, so a sound that gets no entry below is skipped by Audio_PrepareSound.
        a->data = nullptr;
        if (a->audio_index < 0 || uint32_t(a->audio_index) >= count) {
            if (a->streamed) continue; // played from its own file

            *error = "AUDO: sound \"" + a->file_name + "\" names audio entry " +
                     std::to_string(a->audio_index) + " of " + std::to_string(count);
            return false;
        }
        const uint32_t at = word(body + 4 + 4 * size_t(a->audio_index));
        if (at == 0) continue;
        // An entry is a length word followed by that many bytes. The first half proves that the
        // word itself fits, which keeps the subtraction in the second half from going below zero.
        if (size_t(at) + 4 > size || word(at) > size - at - 4) {
            *error = "AUDO: audio entry " + std::to_string(a->audio_index) + " runs past the end of the file";
            return false;
        }
        // Points at the length word; Audio_PrepareSound steps over it.
        a->data = base + at;
    }
    return true;
}

// ---- Life ------------------------------------------------------------------------------

void Audio_Init() {
    if (Audio_NoAudio()) {
        // The switch is turned off as well, so Audio_NewAudio answers false from here on.
        g_Audio.new_audio = false;
        return;
    }
    if (!g_Audio.new_audio) return;
    if (g_Audio.listener == nullptr) g_Audio.listener = std::make_unique<AudioListener>();
    Audio_CreateSources(g_Audio.voice_limit + 1);
    alDistanceModel(al::kInverseDistance);
    AudioListener& l = *g_Audio.listener;
    l.x = l.y = l.z = 0;
    // The listener starts at the origin, looking along +z with +y up. The mixer gets these values
    // with the first Audio_Tick.
    l.look_x = 0, l.look_y = 0, l.look_z = 1;
    l.up_x = 0, l.up_y = 1, l.up_z = 0;
    Audio_CheckError("Audio_Init");
}

// Makes the sources and an Ogg player with one channel for each of them. The names start as 0, so
// if OpenAL makes none the table still has its full length but holds no usable source.
void Audio_CreateSources(int32_t count) {
    g_Audio.channel_count = count;
    g_Audio.voice_limit = count - 1;
    g_Audio.sources.assign(size_t(count), 0);
    alGenSources(count, g_Audio.sources.data());
    if (const uint32_t e = alGetError(); e != 0)
        g_DebugConsole->Output("Error creating audio sources %d\n", int(e));
    g_Audio.ogg.Init(kOggWorkers, count);
    // Equal to the number of sources, so every voice that Audio_AllocVoice adds has a source of
    // its own.
    g_Audio.voice_limit = count;
    Audio_CheckError("Audio_CreateSources");
}

void Audio_SetChannelCount(int32_t n) {
    if (!Audio_ManagerOn()) return;
    const int32_t c = std::clamp(n, 2, kMaxChannelCount);
    const int32_t wanted = c + c % 4;
    if (wanted == g_Audio.channel_count) return;
    g_DebugConsole->Output("Audio setting channel count to %d\n", int(wanted));
    // Playback ends first, then the Ogg player, then the sources it plays on. All voices are lost,
    // so voice ids handed out earlier no longer find anything.
    Audio_StopAll(true);
    g_Audio.ogg.Shutdown();
    DetachAndDeleteSources();
    // From here to the queue loop the plain pointers to voices are dropped along with the voices
    // themselves; one left behind would point at freed memory.
    Audio_EmptyEmitterVoiceLists();
    g_Audio.voices.clear();
    for (auto& q : g_Audio.queues)
        if (q != nullptr) q->queue_voice = nullptr;
    Audio_CreateSources(wanted);
}

void Audio_Prepare() {
    if (!Audio_ManagerOn()) return;
    AudioGroup_BuildMembers();
    // Only group 0 is prepared in this pass; sounds of other groups are turned away by the group
    // test in Audio_PrepareSound.
    for (auto& a : g_Audio.assets)
        if (a != nullptr) Audio_PrepareSound(a.get(), 0);
}

// Makes one sound ready to play, in one of four ways: by file for streamed sounds, fully decoded,
// kept compressed, or as a mixer buffer made from wave data. Without groups the group argument is
// ignored.
void Audio_PrepareSound(CAudioAsset* sound, int32_t group) {
    if (sound->data == nullptr) return;
    if (!g_Audio.groups.empty()) {
        if (sound->group != group) return;
    } else {
        sound->group = 0;
    }
    if (sound->streamed) {
        sound->resolved_path.clear(); // found again on its first play
        return;
    }
    uint32_t length;
    std::memcpy(&length, sound->data, 4);
    const uint8_t* bytes = sound->data + 4;
    if (sound->decompress_on_load) {
        // Set before decoding, because DecompressOgg is given nothing but the record.
        sound->compressed_data = bytes;
        sound->compressed_size = length;
        const uint32_t buffer = DecompressOgg(sound);
        sound->mixer_buffer = int32_t(buffer);
        if (buffer != 0) alBufferOwnsData(buffer);
    } else if (sound->compressed) {
        // No mixer buffer is made: the sound keeps a view of its compressed bytes.
        sound->compressed_data = bytes;
        sound->compressed_size = length;
    } else {
        const uint32_t buffer = alBufferFromWaveMemory(bytes, length);
        // On failure mixer_buffer is left as it was, 0 for a newly loaded sound.
        if (alGetError() == 0 && buffer != 0) sound->mixer_buffer = int32_t(buffer);
    }
}

// ---- Lookups ---------------------------------------------------------------------------

bool Audio_IsQueueId(int32_t id) {
    // Tests the number range only; no queue needs to exist under the id.
    return id >= kQueueBase && id < kStreamBase;
}

bool Audio_IsStreamId(int32_t id) {
    return id >= kStreamBase && id < kVoiceBase;
}

// The id's range picks the table and the rest is the slot: 100003 is slot 3 of the buffer sounds,
// 200002 slot 2 of the queues. Voice ids are not sounds and give null.
CAudioAsset* Audio_GetSound(int32_t id) {
    if (id < 0) return nullptr;
    if (id < kBufferSoundBase) return Slot(g_Audio.assets, id);
    if (id < kQueueBase) return Slot(g_Audio.buffer_sounds, int64_t(id) - kBufferSoundBase);
    if (id < kStreamBase) return Slot(g_Audio.queues, int64_t(id) - kQueueBase);
    if (id < kVoiceBase) {
        CAudioAsset* s = Slot(g_Audio.streams, int64_t(id) - kStreamBase);
        // A destroyed stream counts as gone at once, though its record stays until
        // Audio_ReleaseDestroyedStreams finds that the Ogg player no longer uses it.
        return s != nullptr && !s->destroyed ? s : nullptr;
    }
    return nullptr;
}

CAudioVoice* Audio_FindVoice(int32_t voice_id) {
    // A released voice keeps its old id, so the active flag has to be checked as well.
    for (auto& v : g_Audio.voices)
        if (v->active && v->voice_id == voice_id) return v.get();
    return nullptr;
}

CAudioVoice* Audio_FindQueueVoice(int32_t queue_id) {
    CAudioAsset* q = Audio_IsQueueId(queue_id) ? Audio_GetSound(queue_id) : nullptr;
    return q != nullptr ? q->queue_voice : nullptr;
}

bool Audio_IsValidSound(int32_t id) {
    if (!Audio_ManagerOn()) return false;
    if (id >= kVoiceBase) {
        const CAudioVoice* v = Audio_FindVoice(id);
        // A voice in a soft stop is already silent and counts as ended.
        return v != nullptr && v->stop_countdown == 0 && Audio_VoiceIsPlaying(v);
    }
    // Every id of the play-queue and stream ranges counts, whether or not a
    // queue or stream holds it (a destroyed stream's id included); buffer
    // sounds never do; an asset counts when it has a record.
    if (Audio_IsQueueId(id) || Audio_IsStreamId(id)) return true;
    if (id >= kBufferSoundBase) return false;
    return Audio_GetSound(id) != nullptr;
}

int32_t Audio_Find(const std::string& name) {
    // The loop does not end at a match, so of several sounds with the same name the last one wins;
    // -1 when there is none.
    int32_t found = -1;
    for (size_t i = 0; i < g_Audio.names.size(); ++i)
        if (g_Audio.names[i] != nullptr && *g_Audio.names[i] == name) found = int32_t(i);
    return found;
}

int32_t Audio_AssetCount() {
    return int32_t(g_Audio.assets.size());
}

std::string Audio_AssetName(int32_t index) {
    if (index < 0 || index >= int32_t(g_Audio.names.size()) || g_Audio.names[size_t(index)] == nullptr)
        return "<undefined>";
    return *g_Audio.names[size_t(index)];
}

// ---- Sources and voices ----------------------------------------------------------------

int32_t Audio_SourceCount() {
    return int32_t(g_Audio.sources.size());
}

int32_t Audio_SourceName(int32_t index) {
    return index >= 0 && index < Audio_SourceCount() ? int32_t(g_Audio.sources[size_t(index)]) : 0;
}

CAudioVoice* Audio_VoiceAt(int32_t index) {
    return Slot(g_Audio.voices, index);
}

int32_t Audio_VoiceCount() {
    return int32_t(g_Audio.voices.size());
}

// Finds a voice in four steps: the queue's own voice, one that is free or has finished, a new one
// while sources remain, and last the one with the lowest priority below the caller's. Gives null
// when every voice is at least as important.
CAudioVoice* Audio_AllocVoice(int32_t sound_id, float priority) {
    if (Audio_NoAudio()) return nullptr;
    const CAudioAsset* s = Audio_GetSound(sound_id);
    const bool wants_stream = s != nullptr && s->PlaysThroughOgg();
    if (s != nullptr && s->is_queue) {
        // All pieces of a queue have to go to the same source, so its voice is used again even
        // while it plays.
        if (CAudioVoice* v = Audio_FindQueueVoice(sound_id)) return v;
    }
    const int32_t count = Audio_VoiceCount();
    for (int32_t i = 0; i < count; ++i) {
        CAudioVoice* v = g_Audio.voices[size_t(i)].get();
        const uint32_t source = uint32_t(Audio_SourceName(i));
        // A queue's voice can be inactive and still hold pieces that wait for playback, so it is
        // not free until its source has none queued.
        if (Audio_IsQueueId(v->sound_id)) {
            int32_t queued = 0;
            alGetSourcei(source, al::kBuffersQueued, &queued);
            if (queued > 0) continue;
        }
        if (!v->active) return v;
        if (!v->streamed) {
            int32_t state = 0;
            alGetSourcei(source, al::kSourceState, &state);
            // A paused source is neither stopped nor initial, so its voice is kept.
            if (state == int32_t(al::kStopped) || state == int32_t(al::kInitial)) {
                Audio_FreeVoice(v);
                return v;
            }
            continue;
        }
        // An Ogg voice that is being stopped can go only to another sound played through Ogg.
        // Audio_FreeVoice does not run on this path, so the emitter is let go of here.
        if (v->stopping && wants_stream && v->stop_countdown == 0) {
            if (v->emitter != nullptr) Audio_RemoveEmitterVoice(v->emitter, v);
            return v;
        }
    }
    if (count < g_Audio.voice_limit && count < Audio_SourceCount()) {
        g_Audio.voices.push_back(std::make_unique<CAudioVoice>());
        CAudioVoice* v = g_Audio.voices.back().get();
        // The new voice's place in the table is also its source's index, which is why the loop
        // above can use i for both.
        v->source_index = count;
        v->listener_mask = g_Audio.default_listener_mask;
        return v;
    }
    CAudioVoice* victim = nullptr;
    for (auto& v : g_Audio.voices) {
        // Only a strictly lower priority can be stolen, and a streamed voice only for another Ogg
        // sound. With priorities 5, 2 and 2 and a request at 4, the first of the two 2s is taken.
        if (!(v->priority < priority) || (v->streamed && !wants_stream)) continue;
        if (victim == nullptr || v->priority < victim->priority) victim = v.get();
    }
    if (victim != nullptr) Audio_StopVoice(victim, true);
    return victim;
}

// An immediate stop ends the sound now; otherwise the voice is silenced and the tick stops it
// later.
void Audio_StopVoice(CAudioVoice* voice, bool immediate) {
    if (Audio_NoAudio() || voice == nullptr) return;
    // An inactive queue voice is let through because it may still hold queued pieces, which have
    // to be reported and freed.
    if (!voice->active && !Audio_IsQueueId(voice->sound_id)) return;
    const uint32_t source = uint32_t(Audio_SourceName(voice->source_index));
    if (immediate) {
        voice->stopping = true;
        const CAudioAsset* s = Audio_GetSound(voice->sound_id);
        if (voice->streamed || (s != nullptr && s->PlaysThroughOgg())) {
            // The voice is not freed here: it stays marked as stopping, the state in which
            // Audio_AllocVoice may hand it to another Ogg sound.
            g_Audio.ogg.Stop(voice->source_index);
            return;
        }
        alSourceStop(source);
        if (const uint32_t e = alGetError(); e != 0)
            g_DebugConsole->Output("Error stopping sound %d error code %d\n", int(voice->sound_id), int(e));
        Audio_FreeVoice(voice);
        return;
    }
    // A repeated soft stop must not start the count again, or the real stop would keep moving
    // away.
    if (voice->stop_countdown != 0) return;
    voice->stop_countdown = 1;
    // The gain goes to 0 on the voice and on the source. Audio_Tick writes no gain to a voice that
    // is counting down, so it stays silent until the stop.
    voice->gain = 0.0f;
    voice->priority = kStolenFirst;
    alSourcef(source, al::kGain, 0.0f);
}

// Makes the voice available again but leaves its id, sound id and source index as they were. The
// table entry is kept, so the pairing with its source holds.
void Audio_FreeVoice(CAudioVoice* voice) {
    if (Audio_IsQueueId(voice->sound_id)) {
        // The queue's finished pieces are reported before the source lets go
        // of them; the queue takes a new voice for its next piece, as this
        // one may go to another sound.
        Audio_ProcessQueue(voice, voice->sound_id, true);
        if (CAudioAsset* queue = Audio_GetSound(voice->sound_id);
            queue != nullptr && queue->queue_voice == voice)
            queue->queue_voice = nullptr;
    }
    voice->active = false;
    voice->stop_countdown = 0;
    voice->stopping = false;
    if (voice->emitter != nullptr) Audio_RemoveEmitterVoice(voice->emitter, voice);
    voice->emitter = nullptr;
    // Attaching buffer 0 releases the source's hold on the sound's buffer, which can then be
    // deleted.
    alSourcei(uint32_t(Audio_SourceName(voice->source_index)), al::kBuffer, 0);
}

void Audio_StopAll(bool immediate) {
    if (!Audio_ManagerOn()) return;
    for (auto& v : g_Audio.voices)
        Audio_StopVoice(v.get(), immediate);
}

// ---- Streamed files --------------------------------------------------------------------

bool Audio_ResolveStreamFile(CAudioAsset* sound) {
    // A path once found is kept; Audio_PrepareSound clears it to force a new search.
    if (!sound->resolved_path.empty()) return true;
    if (sound->file_name.empty()) return false;
    sound->resolved_path = Runner_BundleFilePath(sound->file_name);
    return !sound->resolved_path.empty();
}

void Audio_PrepareStreamInfo(CAudioAsset* sound) {
    // Only a streamed sound needs its file; others go straight to reading the information.
    if (sound->streamed && !Audio_ResolveStreamFile(sound)) {
        g_DebugConsole->Output("can't find file for %s at %s\n", sound->file_name.c_str(),
                               Runner_BundleFileName(sound->file_name).c_str());
        return;
    }
    OggAudio_ReadSoundInfo(sound);
}

void Audio_ReleaseDestroyedStreams() {
    for (auto it = g_Audio.streams.rbegin(); it != g_Audio.streams.rend(); ++it) {
        CAudioAsset* s = it->get();
        // The Ogg player may still be reading a destroyed stream, so its record waits here. Slots
        // are reset and not removed, which keeps the ids of the other streams.
        if (s == nullptr || !s->destroyed || g_Audio.ogg.SoundInUse(s)) continue;
        it->reset();
    }
}

// ---- The frame -------------------------------------------------------------------------

void Audio_AdvanceFade(float* gain, float start_gain, float target, int64_t start, int64_t* end,
                       int64_t now) {
    // Past the end the gain takes the exact target, and the end time of 0 tells callers that the
    // fade is over.
    if (now > *end) {
        *gain = target;
        *end = 0;
        return;
    }
    // A straight line between the two gains: from 0 to 1 over times 1000 to 2000, time 1250 gives
    // t = 0.25 and a gain of 0.25.
    const double t = double(now - start) / double(*end - start);
    *gain = float(double(start_gain) + (double(target) - double(start_gain)) * t);
}

// One pass per frame, with a single time reading used for all fades. Groups, listener and Ogg
// player go first, then fades and voices, then emitters, recorders and queues.
void Audio_Tick() {
    if (!Audio_ManagerOn()) return;
    const int64_t now = Timing_Time();
    if (Mixer_LastBlockTime() == 0) Mixer_SetLastBlockTime(now);
    g_Audio.tick_time = now;
    Mixer_SetPlayTimeStamp(now);
    AudioGroup_Tick();
    // Audio_ApplyListener does not check for a missing listener itself.
    if (g_Audio.listener != nullptr) Audio_ApplyListener();
    Audio_CheckError("Audio_Tick Start");
    g_Audio.ogg.Update();
    // Sound fades move before the voice loop, so gains read there are already those of this tick.
    AdvanceSoundFades(g_Audio.assets, now);
    AdvanceSoundFades(g_Audio.buffer_sounds, now);
    AdvanceSoundFades(g_Audio.queues, now);
    for (auto& v : g_Audio.voices) {
        if (!v->active) continue;
        if (v->stop_countdown == 0) {
            if (v->fade_end_time > 0)
                Audio_AdvanceFade(&v->gain, v->fade_start_gain, v->fade_target_gain, v->fade_start_time,
                                  &v->fade_end_time, now);
            if (v->source_index >= 0)
                alSourcef(uint32_t(Audio_SourceName(v->source_index)), al::kGain,
                          Audio_VoiceSourceGain(v.get()));
        } else {
            // The count goes from 1 to 2 on the first tick and to 3 on the second, where the voice
            // is stopped.
            ++v->stop_countdown;
            // Freeing a voice clears its count. An Ogg voice is not freed by the stop, so if it is
            // still active at the next tick it reaches 4 and is set back to 0.
            if (v->stop_countdown == kSoftStopFires)
                Audio_StopVoice(v.get(), true);
            else if (v->stop_countdown > kSoftStopFires)
                v->stop_countdown = 0;
        }
    }
    // Runs after the voice loop, so voices that ended in this tick have already left their
    // emitters.
    Audio_UpdateEmitters();
    Audio_ProcessRecorders();
    // Play queues come last: their finished pieces are reported after the
    // frame's recordings.
    Audio_ProcessQueues();
    Audio_CheckError("Audio_Tick End");
}

void Audio_Quit() {
    // Recorders run whether or not the manager is on; none outlives the run.
    Audio_StopAllRecorders();
    if (!Audio_ManagerOn()) return;
    Audio_StopAll(true);
    // The Ogg player is shut down before the sounds whose data it may be reading are destroyed.
    g_Audio.ogg.Shutdown();
    AudioGroup_FreeAll();
    // The emitters stay in their table and only forget their voices, which are deleted below.
    Audio_EmptyEmitterVoiceLists();
    // Has to come before the assets and buffer sounds are cleared, as their destructors delete
    // mixer buffers that OpenAL would not give up while attached.
    DetachAndDeleteSources();
    g_Audio.assets.clear();
    g_Audio.voices.clear();
    g_Audio.names.clear();
    g_Audio.buffer_sounds.clear();
    g_Audio.queues.clear();
    g_Audio.streams.clear();
}
