/*
 * Starts, stops, pauses and adjusts sounds, and answers questions about them, for ids that name
 * either one voice or a sound. A play checks the sound, takes a voice from the pool, fills it,
 * sets up its mixer source and then starts it; the start comes last because it reads the loop flag
 * and listener mask from the voice. Sounds in a mixer buffer and play queues run directly on the
 * source, while Ogg sounds go through g_Audio.ogg, so later calls split the same way. Gain and
 * pitch set on a sound id are kept in its record and also pushed to its current voices.
 */
#include "engine/audio/sound/sound_playback.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/sound/audio_groups.h"
#include "engine/audio/sound/emitters.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"

namespace {

// Audio_SetPitch clamps to this range; the lower end is roughly 1/256, the inverse of the upper.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;

uint32_t SourceOf(const CAudioVoice* v) {
    return uint32_t(Audio_SourceName(v->source_index));
}

int32_t SourceState(const CAudioVoice* v) {
    // Starts at 0, which is neither the playing nor the paused state, so a failed query reads as
    // not playing.
    int32_t state = 0;
    alGetSourcei(SourceOf(v), al::kSourceState, &state);
    return state;
}

void ReportMixer(const char* format, int32_t value) {
    // Reading the mixer error also clears it, so a report covers just the calls made since the
    // previous check.
    if (const uint32_t e = alGetError(); e != 0) g_DebugConsole->Output(format, int(value), int(e));
}
void ReportMixer(const char* line) {
    if (alGetError() != 0) g_DebugConsole->Output("%s", line);
}

// Calls f on the voice an id names, or on every voice of the sound it names.
template <typename F> void ForVoices(int32_t id, F f) {
    if (id >= kVoiceBase) {
        if (CAudioVoice* v = Audio_FindVoice(id)) f(v);
        return;
    }
    // The active test is needed because a voice whose start failed still carries the sound_id that
    // FillVoice gave it.
    for (auto& v : g_Audio.voices)
        if (v->active && v->sound_id == id) f(v.get());
}

// Checks shared by the three plays; the sound, or null with `result` set.
CAudioAsset* PlayableSound(int32_t sound, int32_t* result, int32_t not_loaded) {
    // A missing sound sets the result to 0 in each play, while an unloaded group gives the
    // caller's own value: -1 for the simple play, 0 for the positioned and emitter plays. On
    // success the result is left untouched.
    CAudioAsset* s = Audio_GetSound(sound);
    if (s == nullptr) {
        g_DebugConsole->Output("Error: no sound exists for soundid %d\n", int(sound));
        *result = 0;
        return nullptr;
    }
    if (!AudioGroup_IsLoaded(s->group)) {
        g_DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(sound).c_str(),
                               int(s->group));
        *result = not_loaded;
        return nullptr;
    }
    return s;
}

// Resets the per-play state of a pooled voice. The id comes from a rising counter, so a reused
// voice answers to a new id. Gain returns to 1 and a zero fade_end_time means no fade is pending.
// It leaves active alone, since Audio_StartVoice sets that once the sound really runs.
void FillVoice(CAudioVoice* v, int32_t sound, int32_t loop, double priority) {
    v->voice_id = g_Audio.next_voice_id++;
    v->sound_id = sound;
    // Zero and negative loop values both mean play once.
    v->loop = loop > 0;
    v->priority = float(priority);
    v->gain = 1.0f;
    v->fade_end_time = 0;
    v->listener_mask = g_Audio.default_listener_mask;
}

// The voice id of a play, also when the voice did not start: such a voice
// stays inactive, so later queries on the id find nothing.
int32_t Started(CAudioAsset* s, CAudioVoice* v) {
    Audio_StartVoice(s, v);
    return v->voice_id;
}

} // namespace

// Multiplies the voice, sound and emitter gains: 0.5 on the voice, 0.8 on the sound and 0.5 on the
// emitter give 0.2. A sound without a record or a voice without an emitter contributes a factor of
// 1.
float Audio_VoiceSourceGain(const CAudioVoice* v) {
    const CAudioAsset* s = Audio_GetSound(v->sound_id);
    float gain = v->gain * (s != nullptr ? s->gain.load() : 1.0f);
    if (v->emitter != nullptr) gain *= v->emitter->gain;
    return gain;
}

// A paused voice still counts as playing. For Ogg sounds the active flag alone decides, and the
// mixer is not asked.
bool Audio_VoiceIsPlaying(const CAudioVoice* v) {
    if (!v->active) return false;
    const CAudioAsset* s = Audio_GetSound(v->sound_id);
    if (s == nullptr) return false;
    if (s->PlaysThroughOgg()) return true;
    const int32_t state = SourceState(v);
    return state == int32_t(al::kPlaying) || state == int32_t(al::kPaused);
}

bool Audio_VoiceIsPaused(const CAudioVoice* v) {
    return v->active && SourceState(v) == int32_t(al::kPaused);
}

// Picks one of three routes: a queue just plays its source, an Ogg sound is given to the Ogg
// layer, and a sound with a mixer buffer has it attached first. A sound that fits none of them
// does not start. The voice becomes active only on success.
bool Audio_StartVoice(CAudioAsset* s, CAudioVoice* v) {
    const uint32_t source = SourceOf(v);
    bool started = false;
    if (s->is_queue) {
        alSourcePlay(source);
        started = true;
    } else if (s->PlaysThroughOgg()) {
        if (s->streamed) Audio_ResolveStreamFile(s);
        // The Ogg layer answers -1 when it could not start the sound, which leaves the voice
        // inactive.
        started = g_Audio.ogg.PlaySound(v->source_index, s, v->loop, s->start_offset,
                                        uint32_t(v->listener_mask), -1) != -1;
    } else if (s->mixer_buffer >= 1) {
        alSourcei(source, al::kBuffer, s->mixer_buffer);
        alBufferName(uint32_t(s->mixer_buffer), s->file_name.c_str());
        ReportMixer("Error setting sample buffer\n");
        alSourcei(source, al::kLooping, v->loop ? 1 : 0);
        if (s->start_offset > 0.0f) {
            // The offset is applied after the buffer is attached and before the play, so the sound
            // begins at the stored track position.
            alSourcef(source, al::kSecOffset, s->start_offset);
            Audio_CheckError("set track position offset failed");
        }
        alListenerMask(uint32_t(v->listener_mask));
        alSourcePlay(source);
        started = true;
    }
    if (started) {
        v->stopping = false;
        // Kept on the voice so that pause, resume and seek can choose between the Ogg layer and
        // the source without looking at the sound's format again.
        v->streamed = s->PlaysThroughOgg();
        v->active = true;
    } else if (v->emitter != nullptr) {
        // Undoes the attachment Audio_PlaySound made before the start, so the emitter does not
        // keep a voice that never ran.
        Audio_RemoveEmitterVoice(v->emitter, v);
    }
    return started;
}

int32_t Audio_PlaySimpleSound(int32_t sound, double priority, int32_t loop) {
    if (!Audio_ManagerOn()) return -1;
    int32_t result = -1;
    CAudioAsset* s = PlayableSound(sound, &result, -1);
    if (s == nullptr) return result;
    CAudioVoice* v = Audio_AllocVoice(sound, float(priority));
    if (v == nullptr) return -1;
    // A queue that is already playing refuses a second play. The test must precede FillVoice,
    // which would give the running voice a new id.
    if (Audio_IsQueueId(sound) && SourceState(v) == int32_t(al::kPlaying)) return -1;
    FillVoice(v, sound, loop, priority);
    // Clears an error left by earlier calls, so that it is not blamed on this play.
    ReportMixer("Error before playing sample %d\n", sound);
    const uint32_t source = SourceOf(v);
    alSourcef(source, al::kMaxDistance, k2DMaxDistance);
    alSourcef(source, al::kGain, s->gain.load());
    alSourcef(source, al::kPitch, s->pitch);
    // A position of zero relative to the listener keeps the sound centred on it. Sources are
    // reused, so the position and velocity of an earlier positioned play must be overwritten here.
    alSourcei(source, al::kSourceRelative, 1);
    alSource3f(source, al::kPosition, 0, 0, 0);
    alSource3f(source, al::kVelocity, 0, 0, 0);
    const int32_t id = Started(s, v);
    ReportMixer("Error playing simple sound %d\n", sound);
    return id;
}

// Plays at a fixed world position with its own falloff values and no emitter, so nothing moves the
// source after the start. Returns 0 for a missing or unloaded sound, and -1 when the manager is
// off or no voice is free.
int32_t Audio_PlaySoundAt(int32_t sound, double x, double y, double z, double reference, double max_distance,
                          double factor, int32_t loop, double priority) {
    if (!Audio_ManagerOn()) return -1;
    int32_t result = -1;
    CAudioAsset* s = PlayableSound(sound, &result, 0);
    if (s == nullptr) return result;
    CAudioVoice* v = Audio_AllocVoice(sound, float(priority));
    if (v == nullptr) return -1;
    FillVoice(v, sound, loop, priority);
    ReportMixer("Error prior to playing sample\n");
    const uint32_t source = SourceOf(v);
    alSourcei(source, al::kSourceRelative, 0);
    alSourcef(source, al::kGain, s->gain.load());
    alSourcef(source, al::kPitch, s->pitch);
    ReportMixer("Error setting sample buffer\n");
    alSourcef(source, al::kMaxDistance, float(max_distance));
    alSourcei(source, al::kDistanceModel, Audio_GetFalloffModel());
    ReportMixer("Error playing sample\n");
    alSourcef(source, al::kReferenceDistance, float(reference));
    alSourcef(source, al::kRolloffFactor, float(factor));
    alSource3f(source, al::kPosition, float(x), float(y), float(z));
    alSource3f(source, al::kVelocity, 0, 0, 0);
    ReportMixer("Error updating sample position\n");
    return Started(s, v);
}

int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, double priority) {
    if (!Audio_ManagerOn()) return -1;
    ReportMixer("Error prior to playing sample 2 %d\n", sound);
    // The range test covers negative numbers too, so the cast to size_t below cannot turn one into
    // a huge index.
    if (emitter < 0 || emitter >= int32_t(g_Audio.emitters.size())) return -1;
    CAudioEmitter* e = g_Audio.emitters[size_t(emitter)].get();
    if (e == nullptr || !e->in_use) {
        g_DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n",
                               int(emitter));
        return -1;
    }
    int32_t result = -1;
    CAudioAsset* s = PlayableSound(sound, &result, 0);
    if (s == nullptr) return result;
    CAudioVoice* v = Audio_AllocVoice(sound, float(priority));
    if (v == nullptr) return -1;
    FillVoice(v, sound, loop, priority);
    // Attached before the start because Audio_StartVoice detaches the voice again if the start
    // fails.
    Audio_AddEmitterVoice(e, v);
    ReportMixer("Error prior to playing sample %d\n", sound);
    const uint32_t source = SourceOf(v);
    alSourcei(source, al::kSourceRelative, 0);
    alSourcef(source, al::kMaxDistance, e->falloff_max);
    alSourcei(source, al::kDistanceModel, Audio_GetFalloffModel());
    // Equals what Audio_VoiceSourceGain would give, since FillVoice has just set the voice's own
    // gain to 1.
    alSourcef(source, al::kGain, s->gain.load() * e->gain);
    alSourcef(source, al::kPitch, e->pitch * s->pitch);
    alSourcef(source, al::kReferenceDistance, e->falloff_reference);
    alSourcef(source, al::kRolloffFactor, e->falloff_factor);
    alSource3f(source, al::kPosition, e->x, e->y, e->z);
    alSource3f(source, al::kVelocity, e->vx, e->vy, e->vz);
    const int32_t id = Started(s, v);
    ReportMixer("Error playing sample %d\n", sound);
    return id;
}

void Audio_Stop(int32_t id) {
    if (!Audio_ManagerOn()) return;
    ForVoices(id, [&](CAudioVoice* v) {
        // Stopping by sound id skips voices that are already stopping, while a voice id passes the
        // request on again.
        if (id >= kVoiceBase || !v->stopping) Audio_StopVoice(v, false);
    });
}

namespace {

void PauseVoice(CAudioVoice* v) {
    if (!v->active || Audio_GetSound(v->sound_id) == nullptr) return;
    if (v->streamed) return g_Audio.ogg.Pause(v->source_index);
    // Only a source that is playing is paused; a finished or already paused one is left as it is.
    if (SourceState(v) != int32_t(al::kPlaying)) return;
    alSourcePause(SourceOf(v));
    ReportMixer("Error pausing sound %d error code %d\n", v->sound_id);
}

void ResumeVoice(CAudioVoice* v) {
    if (!v->active || Audio_GetSound(v->sound_id) == nullptr) return;
    if (v->streamed) return g_Audio.ogg.Resume(v->source_index);
    // Playing a stopped source would start it over, and playing a running one would restart it, so
    // only a paused source goes on from here.
    if (SourceState(v) != int32_t(al::kPaused)) return;
    alListenerMask(uint32_t(v->listener_mask));
    alSourcePlay(SourceOf(v));
    ReportMixer("Error resuming sound %d error code %d\n", v->sound_id);
}

} // namespace

void Audio_Pause(int32_t id) {
    if (Audio_ManagerOn()) ForVoices(id, PauseVoice);
}

void Audio_Resume(int32_t id) {
    if (Audio_ManagerOn()) ForVoices(id, ResumeVoice);
}

void Audio_PauseAll() {
    if (!Audio_ManagerOn()) return;
    for (auto& v : g_Audio.voices)
        PauseVoice(v.get());
}

// Nothing records which voices Audio_PauseAll paused, so voices paused singly through Audio_Pause
// are resumed too.
void Audio_ResumeAll() {
    if (!Audio_ManagerOn()) return;
    for (auto& v : g_Audio.voices)
        ResumeVoice(v.get());
}

// With ms of 0 the gain changes at once. Otherwise only the ends of the fade are stored here, and
// neither the current gain nor the source is touched.
void Audio_SetGain(int32_t id, float gain, int32_t ms) {
    if (!Audio_ManagerOn()) return;
    // Written as a negated test so that NaN becomes 0 as well as negative values.
    if (!(gain >= 0.0f)) gain = 0.0f;
    const int64_t now = Timing_Time();
    auto apply = [](CAudioVoice* v) {
        // A voice with a running stop countdown keeps its source gain, so a gain change does not
        // disturb the stop.
        if (v->active && v->stop_countdown == 0 && v->source_index >= 0)
            alSourcef(SourceOf(v), al::kGain, Audio_VoiceSourceGain(v));
    };
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (v == nullptr) return;
        if (ms != 0) {
            v->fade_target_gain = gain;
            v->fade_start_gain = v->gain;
            v->fade_start_time = now;
            // Milliseconds are scaled to the clock's unit, so 250 adds 250000. Widening first
            // avoids int32 overflow, which would begin above 2147483 ms.
            v->fade_end_time = now + int64_t(ms) * 1000;
            return;
        }
        // An equal gain may be skipped only when no fade is pending; otherwise the code goes on,
        // because clearing fade_end_time is what cancels the fade.
        if (gain == v->gain && v->fade_end_time == 0) return;
        v->gain = gain;
        v->fade_end_time = 0;
        return apply(v);
    }
    CAudioAsset* s = Audio_GetSound(id);
    if (s == nullptr) return;
    if (ms != 0) {
        s->fade_target_gain = gain;
        s->fade_start_gain = s->gain.load();
        s->fade_start_time = now;
        s->fade_end_time = now + int64_t(ms) * 1000;
        return;
    }
    if (gain == s->gain.load() && s->fade_end_time == 0) return;
    s->gain.store(gain);
    s->fade_end_time = 0;
    for (auto& v : g_Audio.voices)
        if (v->sound_id == id) apply(v.get());
}

namespace {

// A setting of the voice an id names or of the sound; the fallback otherwise.
template <typename OfVoice, typename OfSound>
float ReadSetting(int32_t id, float fallback, OfVoice of_voice, OfSound of_sound) {
    if (!Audio_ManagerOn()) return fallback;
    if (id >= kVoiceBase) {
        const CAudioVoice* v = Audio_FindVoice(id);
        return v != nullptr ? of_voice(v) : fallback;
    }
    const CAudioAsset* s = Audio_GetSound(id);
    return s != nullptr ? of_sound(s) : fallback;
}

} // namespace

float Audio_GetGain(int32_t id) {
    return ReadSetting(
        id, 0.0f, [](const CAudioVoice* v) { return v->gain; },
        [](const CAudioAsset* s) { return s->gain.load(); });
}

void Audio_SetPitch(int32_t id, float pitch) {
    if (!Audio_ManagerOn()) return;
    // The argument order also handles NaN: std::max returns its first argument when the comparison
    // fails, so NaN becomes kMinPitch.
    pitch = std::min(kMaxPitch, std::max(kMinPitch, pitch));
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (v == nullptr) return;
        v->pitch = pitch;
        if (v->source_index >= 0) alSourcef(SourceOf(v), al::kPitch, pitch);
        return;
    }
    CAudioAsset* s = Audio_GetSound(id);
    if (s == nullptr) return;
    s->pitch = pitch;
    // The emitter's pitch is multiplied in again, as in Audio_PlaySound: 2.0 on the sound and 0.5
    // on the emitter give 1.0 at the source.
    for (auto& v : g_Audio.voices)
        if (v->active && v->sound_id == id && v->stop_countdown == 0)
            alSourcef(SourceOf(v.get()), al::kPitch,
                      pitch * (v->emitter != nullptr ? v->emitter->pitch : 1.0f));
}

float Audio_GetPitch(int32_t id) {
    return ReadSetting(
        id, 1.0f, [](const CAudioVoice* v) { return v->pitch; },
        [](const CAudioAsset* s) { return s->pitch; });
}

// A voice or queue id gives the position of its voice in seconds. Another sound id gives the
// stored start offset of its next play, not the position of a voice now playing it.
float Audio_GetTrackPos(int32_t id) {
    if (!Audio_ManagerOn()) return 0.0f;
    CAudioVoice* v = nullptr;
    if (id >= kVoiceBase) {
        v = Audio_FindVoice(id);
    } else if (Audio_IsQueueId(id)) {
        v = Audio_FindQueueVoice(id);
    } else if (id >= 0) {
        const CAudioAsset* s = Audio_GetSound(id);
        return s != nullptr ? s->start_offset : 0.0f;
    }
    if (v == nullptr) return 0.0f;
    CAudioAsset* s = Audio_GetSound(v->sound_id);
    if (s == nullptr) return 0.0f;
    if (!s->PlaysThroughOgg()) {
        float seconds = 0.0f;
        alGetSourcef(SourceOf(v), al::kSecOffset, &seconds);
        return seconds;
    }
    if (v->stopping) return 0.0f;
    // The rate is needed to turn samples into seconds, so it is read now if the sound has none
    // yet; the check below returns 0 if it is still missing.
    if (s->sample_rate <= 0) Audio_PrepareStreamInfo(s);
    float offset = 0.0f;
    alGetSourcef(SourceOf(v), al::kSampleOffset, &offset);
    Audio_CheckError("Audio_GetTrackPos");
    SOggChannel* channel = g_Audio.ogg.FindChannel(v->source_index, -1);
    if (channel == nullptr || s->sample_rate < 1) return 0.0f;
    int32_t processed = 0;
    alGetSourcei(SourceOf(v), al::kBuffersProcessed, &processed);
    // The source's sample offset covers just the buffers still queued, so finished ones are added:
    // those counted by the channel and those the source has processed.
    const int64_t buffers = int64_t(channel->buffers_played.load()) + processed;
    // Samples are 16 bits wide, so a buffer holds its bytes divided by twice the channel count. If
    // that were 4410, then 10 buffers and an offset of 2205 at 44100 Hz would give 46305 samples,
    // or 1.05 seconds, before requested_seconds is added.
    const int64_t per_buffer = kOggHalfBytes / (std::max(s->channels, 1) * 2);
    float position = float(double(per_buffer * buffers + int64_t(offset)) / double(s->sample_rate)) +
                     channel->requested_seconds;
    // The count runs on across loops: at 12.5 seconds into a 5 second sound, a looping voice
    // reports 2.5 and any other reports 5. An unknown length of 0 skips this.
    if (position > s->length && s->length > 0.0f)
        position = v->loop ? std::fmod(position, s->length) : s->length;
    return position;
}

void Audio_SetTrackPos(int32_t id, float seconds) {
    if (!Audio_ManagerOn()) return;
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (v == nullptr) return;
        if (v->streamed) return g_Audio.ogg.SetPosition(v->source_index, seconds);
        if (Audio_VoiceIsPlaying(v)) {
            alSourcef(SourceOf(v), al::kSecOffset, seconds);
            Audio_CheckError("Set track position failed");
        }
        return;
    }
    if (Audio_IsQueueId(id)) {
        g_DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    CAudioAsset* s = Audio_GetSound(id);
    // Affects later plays, not running voices. An offset at or past the end is ignored: a 10
    // second sound accepts 9.9 but not 10. A length of -1 or 0 rejects the offset too.
    if (s != nullptr && Audio_GetLength(id) > seconds) s->start_offset = seconds;
}

float Audio_GetLength(int32_t id) {
    if (!Audio_ManagerOn()) return -1.0f;
    if (id >= kVoiceBase) {
        const CAudioVoice* v = Audio_FindVoice(id);
        if (v == nullptr) return -1.0f;
        id = v->sound_id;
    }
    CAudioAsset* s = Audio_GetSound(id);
    if (s == nullptr) return -1.0f;
    // A length once found is kept in the record, so the work below is not repeated.
    if (s->length > 0.0f) return s->length;
    // Only a streamed member, read from its own file, is looked at while
    // its group loads.
    if (!s->streamed && AudioGroup_IsLoading(s->group)) return s->length;
    if (s->PlaysThroughOgg()) {
        Audio_PrepareStreamInfo(s);
    } else if (s->mixer_buffer > 0) {
        int32_t size = 0, bits = 0, channels = 0, frequency = 0;
        const uint32_t b = uint32_t(s->mixer_buffer);
        alGetBufferi(b, al::kSize, &size);
        alGetBufferi(b, al::kBits, &bits);
        alGetBufferi(b, al::kChannels, &channels);
        alGetBufferi(b, al::kFrequency, &frequency);
        // These limits also protect the divisions below, as fewer than 8 bits would make the bytes
        // per sample zero.
        if (alGetError() != 0 || channels <= 0 || bits < 8 || frequency <= 0) return -1.0f;
        // Bytes per channel, then samples, then seconds: 176400 bytes in 2 channels of 16 bits at
        // 44100 Hz give 88200, 44100 and 1.0.
        s->length = float((uint32_t(size) / uint32_t(channels)) / (uint32_t(bits) / 8)) / float(frequency);
    }
    return s->length;
}

bool Audio_IsPlaying(int32_t id) {
    if (!Audio_ManagerOn()) return false;
    if (id >= kVoiceBase) {
        const CAudioVoice* v = Audio_FindVoice(id);
        // A voice with a running stop countdown is reported as not playing even while its source
        // still sounds.
        return v != nullptr && v->stop_countdown == 0 && Audio_VoiceIsPlaying(v);
    }
    for (auto& v : g_Audio.voices)
        if (v->sound_id == id && v->stop_countdown == 0 && Audio_VoiceIsPlaying(v.get())) return true;
    return false;
}

bool Audio_IsPaused(int32_t id) {
    if (!Audio_ManagerOn()) return false;
    if (id >= kVoiceBase) {
        const CAudioVoice* v = Audio_FindVoice(id);
        return v != nullptr && Audio_VoiceIsPaused(v);
    }
    for (auto& v : g_Audio.voices)
        if (v->sound_id == id && Audio_VoiceIsPaused(v.get())) return true;
    return false;
}

int32_t Audio_GetType(int32_t id) {
    if (Audio_NoAudio()) return -1;
    const CAudioAsset* s = Audio_GetSound(id);
    if (s == nullptr) return -1;
    // Follows the streamed flag, not the Ogg route, so an Ogg sound that is not streamed gives 0.
    return s->streamed ? 1 : 0;
}

std::string Audio_GetName(int32_t id) {
    if (!Audio_ManagerOn()) return "<undefined>";
    if (id >= kVoiceBase) {
        const CAudioVoice* v = Audio_FindVoice(id);
        // An id whose voice is gone becomes -1, which has no asset and so yields "<undefined>".
        id = v != nullptr ? v->sound_id : -1;
    }
    return Audio_AssetName(id);
}

uint32_t Audio_GetSoundListenerMask(int32_t voice_id) {
    const CAudioVoice* v = Audio_ManagerOn() && voice_id >= kVoiceBase ? Audio_FindVoice(voice_id) : nullptr;
    return v != nullptr ? uint32_t(v->listener_mask) : 1u;
}

void Audio_SetSoundListenerMask(int32_t voice_id, uint32_t mask) {
    CAudioVoice* v = Audio_ManagerOn() && voice_id >= kVoiceBase ? Audio_FindVoice(voice_id) : nullptr;
    if (v == nullptr) return;
    // Stored as well as sent to the source, because ResumeVoice sets the listener mask from the
    // voice again.
    v->listener_mask = int32_t(mask);
    alSourceListenerMask(SourceOf(v), mask);
}
