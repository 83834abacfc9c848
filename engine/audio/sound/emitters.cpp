/*
 * Keeps the table of emitters and the one listener, and carries their values to the mixer's
 * sources. Setters write to the records: falloff, pitch, master gain and the falloff model also go
 * to the mixer at once, while positions, velocities and the listener's orientation wait for
 * Audio_UpdateEmitters and Audio_ApplyListener, which run once per tick. Emitters point at voices
 * they do not own, so their lists have to be emptied before the voice table is cleared.
 */
#include "engine/audio/sound/emitters.h"

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_playback.h"
#include "engine/audio/sound/sound_state.h"
#include "engine/core/system/console.h"
#include "engine/ds/ds_services.h"

namespace {

constexpr int32_t kEmitterGrowth = 8;
// Indexed by the script's model number, so the order of the entries is part of the script
// interface, and kFalloffModelCount must match the length.
constexpr uint32_t kFalloffModels[] = {al::kNone,
                                       al::kInverseDistance,
                                       al::kInverseDistanceClamped,
                                       al::kLinearDistance,
                                       al::kLinearDistanceClamped,
                                       al::kExponentDistance,
                                       al::kExponentDistanceClamped};
constexpr int32_t kFalloffModelCount = 7;

// Audio_GetEmitter also gives freed records, which stay in the table. This narrows it to emitters
// in use, and gives null for every id while the manager is off.
CAudioEmitter* Live(int32_t e) {
    if (!Audio_ManagerOn()) return nullptr;
    CAudioEmitter* emitter = Audio_GetEmitter(e);
    return emitter != nullptr && emitter->in_use ? emitter : nullptr;
}

// Assigning a fresh record also drops the voice list of the slot's previous user. The mask is
// copied here, so a later change of the default mask does not reach emitters that already exist.
void Reset(CAudioEmitter* e) {
    *e = CAudioEmitter{};
    e->listener_mask = g_Audio.default_listener_mask;
    e->in_use = true;
}

uint32_t SourceOf(const CAudioVoice* v) {
    return uint32_t(Audio_SourceName(v->source_index));
}

} // namespace

CAudioEmitter* Audio_GetEmitter(int32_t e) {
    return e >= 0 && e < int32_t(g_Audio.emitters.size()) ? g_Audio.emitters[size_t(e)].get() : nullptr;
}

int32_t Audio_CreateEmitter() {
    if (!Audio_ManagerOn()) return -1;
    auto& table = g_Audio.emitters;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == nullptr)
            table[i] = std::make_unique<CAudioEmitter>();
        else if (table[i]->in_use)
            continue;
        Reset(table[i].get());
        return int32_t(i);
    }
    const size_t at = table.size();
    table.resize(at + kEmitterGrowth);
    table[at] = std::make_unique<CAudioEmitter>();
    Reset(table[at].get());
    return int32_t(at);
}

bool Audio_EmitterExists(int32_t e) {
    return Live(e) != nullptr;
}

// The record is only marked free, so the pointer stays valid until the table itself goes. Voices
// already counting down to a soft stop are left to finish it.
void Audio_FreeEmitter(int32_t e) {
    CAudioEmitter* emitter = Live(e);
    if (emitter == nullptr) return;
    for (CAudioVoice* v : emitter->voices)
        if (v != nullptr && v->active && v->stop_countdown == 0 && v->source_index >= 0)
            Audio_Stop(v->voice_id);
    emitter->in_use = false;
}

// Only stored: playing voices move at the next Audio_UpdateEmitters.
void Audio_SetEmitterPosition(int32_t e, double x, double y, double z) {
    if (CAudioEmitter* m = Live(e)) m->x = float(x), m->y = float(y), m->z = float(z);
}

void Audio_SetEmitterVelocity(int32_t e, double vx, double vy, double vz) {
    if (CAudioEmitter* m = Live(e)) m->vx = float(vx), m->vy = float(vy), m->vz = float(vz);
}

// The per-tick pass sends only position and velocity, so the new falloff has to be pushed to the
// playing voices here.
void Audio_SetEmitterFalloff(int32_t e, double reference, double max_distance, double factor) {
    CAudioEmitter* m = Live(e);
    if (m == nullptr) return;
    m->falloff_reference = float(reference);
    m->falloff_max = float(max_distance);
    m->falloff_factor = float(factor);
    for (CAudioVoice* v : m->voices) {
        if (v == nullptr || !Audio_VoiceIsPlaying(v)) continue;
        alSourcef(SourceOf(v), al::kMaxDistance, m->falloff_max);
        alSourcef(SourceOf(v), al::kReferenceDistance, m->falloff_reference);
        alSourcef(SourceOf(v), al::kRolloffFactor, m->falloff_factor);
        if (alGetError() != 0) g_DebugConsole->Output("Error updating emitter\n");
    }
}

// A negative gain or a NaN fails the comparison and leaves the old gain in place.
void Audio_SetEmitterGain(int32_t e, double gain) {
    CAudioEmitter* m = Live(e);
    if (m != nullptr && gain >= 0.0) m->gain = float(gain);
}

void Audio_SetEmitterPitch(int32_t e, double pitch) {
    CAudioEmitter* m = Live(e);
    // Written as a negated comparison so that a NaN is turned away together with negative values.
    if (m == nullptr || !(pitch >= 0.0)) return;
    m->pitch = float(pitch);
    for (CAudioVoice* v : m->voices) {
        // A voice in a soft stop, or one without a source, is left alone.
        if (v == nullptr || !v->active || v->stop_countdown != 0 || v->source_index < 0) continue;
        // The source gets the product of both pitches: an emitter at 1.5 with a sound at 2.0 plays
        // at 3.0.
        if (const CAudioAsset* s = Audio_GetSound(v->sound_id))
            alSourcef(SourceOf(v), al::kPitch, m->pitch * s->pitch);
    }
}

// Voices took their copy of the mask when Audio_AddEmitterVoice bound them; this does not change
// those copies.
void Audio_SetEmitterListenerMask(int32_t e, uint32_t mask) {
    if (CAudioEmitter* m = Live(e)) m->listener_mask = int32_t(mask);
}

double Audio_GetEmitterField(int32_t e, EmitterField field) {
    const CAudioEmitter* m = Live(e);
    // Pitch is a factor, so its default is 1.0; gain and the others answer 0.0.
    if (m == nullptr) return field == EmitterField::kPitch ? 1.0 : 0.0;
    switch (field) {
    case EmitterField::kGain:
        return m->gain;
    case EmitterField::kPitch:
        return m->pitch;
    case EmitterField::kX:
        return m->x;
    case EmitterField::kY:
        return m->y;
    case EmitterField::kZ:
        return m->z;
    case EmitterField::kVx:
        return m->vx;
    case EmitterField::kVy:
        return m->vy;
    case EmitterField::kVz:
        return m->vz;
    }
    return 0.0;
}

uint32_t Audio_GetEmitterListenerMask(int32_t e) {
    const CAudioEmitter* m = Live(e);
    return m != nullptr ? uint32_t(m->listener_mask) : 1u;
}

// Binds the voice both ways and gives it the emitter's mask. The first slot that is empty, holds
// this voice or holds an inactive one is reused, so the list grows only when all its voices are
// active.
void Audio_AddEmitterVoice(CAudioEmitter* e, CAudioVoice* v) {
    v->emitter = e;
    v->listener_mask = e->listener_mask;
    for (CAudioVoice*& slot : e->voices) {
        if (slot == nullptr || slot == v || !slot->active) {
            slot = v;
            return;
        }
    }
    e->voices.push_back(v);
}

// Slots are nulled and not erased, so a loop over the list stays valid when a voice is freed on
// the way. The search runs to the end because a voice can sit in two slots: one already in slot 3
// is also written to slot 1 if that comes free before it is added again.
void Audio_RemoveEmitterVoice(CAudioEmitter* e, CAudioVoice* v) {
    for (CAudioVoice*& slot : e->voices)
        if (slot == v) slot = nullptr;
    v->emitter = nullptr;
}

int32_t Audio_CountEmitters() {
    int32_t n = 0;
    for (auto& e : g_Audio.emitters)
        n += e != nullptr && e->in_use ? 1 : 0;
    return n;
}

// Has to run before the voice table is cleared, or the lists would keep pointers to deleted
// voices.
void Audio_EmptyEmitterVoiceLists() {
    for (auto& e : g_Audio.emitters)
        if (e != nullptr) std::fill(e->voices.begin(), e->voices.end(), nullptr);
}

void Audio_UpdateEmitters() {
    for (auto& e : g_Audio.emitters) {
        if (e == nullptr || !e->in_use) continue;
        for (CAudioVoice*& v : e->voices) {
            if (v == nullptr) continue;
            // Null for an inactive voice and for one whose sound no longer exists; both are
            // released below.
            const CAudioAsset* s = v->active ? Audio_GetSound(v->sound_id) : nullptr;
            // A voice played through Ogg counts as live as long as it is active, without asking
            // its source. For the others the source decides, and a paused one still follows the
            // emitter.
            bool live = s != nullptr && s->PlaysThroughOgg();
            if (s != nullptr && !live) {
                int32_t state = 0;
                alGetSourcei(SourceOf(v), al::kSourceState, &state);
                live = state == int32_t(al::kPlaying) || state == int32_t(al::kPaused);
            }
            if (live) {
                alSource3f(SourceOf(v), al::kPosition, e->x, e->y, e->z);
                alSource3f(SourceOf(v), al::kVelocity, e->vx, e->vy, e->vz);
                if (alGetError() != 0) g_DebugConsole->Output("Error updating emitter\n");
                continue;
            }
            // Released in place; its stopped source lets go of the buffer too.
            v->active = false;
            v->stop_countdown = 0;
            v->stopping = false;
            v->emitter = nullptr;
            alSourcei(SourceOf(v), al::kBuffer, 0);
            // The loop variable is a reference, so this empties the list's own slot for the next
            // voice.
            v = nullptr;
        }
    }
}

// ---- The listener ----------------------------------------------------------------------

namespace {
// Any index but 0 gives null, and so does index 0 before Audio_Init has made the listener.
AudioListener* Listener(int32_t index) {
    return Audio_ManagerOn() && index == 0 ? g_Audio.listener.get() : nullptr;
}
} // namespace

void Audio_SetListenerPosition(int32_t i, double x, double y, double z) {
    if (AudioListener* l = Listener(i)) l->x = float(x), l->y = float(y), l->z = float(z);
}

void Audio_SetListenerVelocity(int32_t i, double vx, double vy, double vz) {
    if (AudioListener* l = Listener(i)) l->vx = float(vx), l->vy = float(vy), l->vz = float(vz);
}

void Audio_SetListenerOrientation(int32_t i, double lx, double ly, double lz, double ux, double uy,
                                  double uz) {
    AudioListener* l = Listener(i);
    if (l == nullptr) return;
    l->look_x = float(lx), l->look_y = float(ly), l->look_z = float(lz);
    l->up_x = float(ux), l->up_y = float(uy), l->up_z = float(uz);
}

int32_t Audio_GetListenerData(int32_t i) {
    const AudioListener* l = Listener(i);
    if (l == nullptr) return -1;
    return DsMap_CreateFromPairs({{"x", l->x, nullptr},
                                  {"y", l->y, nullptr},
                                  {"z", l->z, nullptr},
                                  {"vx", l->vx, nullptr},
                                  {"vy", l->vy, nullptr},
                                  {"vz", l->vz, nullptr},
                                  {"lookat_x", l->look_x, nullptr},
                                  {"lookat_y", l->look_y, nullptr},
                                  {"lookat_z", l->look_z, nullptr},
                                  {"up_x", l->up_x, nullptr},
                                  {"up_y", l->up_y, nullptr},
                                  {"up_z", l->up_z, nullptr}});
}

// The answer is fixed; its mask is 1 whatever the default listener mask is.
int32_t Audio_GetListenerInfo(int32_t i) {
    if (Listener(i) == nullptr) return -1;
    return DsMap_CreateFromPairs({{"name", 0, "default"}, {"mask", 1, nullptr}, {"index", 0, nullptr}});
}

void Audio_SetMasterGain(int32_t i, double gain) {
    AudioListener* l = Listener(i);
    if (l == nullptr) return;
    // A negative gain or a NaN becomes silence here, whereas Audio_SetEmitterGain ignores such
    // values.
    if (!(gain >= 0.0)) gain = 0.0;
    l->gain = float(gain);
    // Sent at once, as Audio_ApplyListener does not send the gain.
    alListenerf(al::kGain, l->gain);
}

double Audio_GetMasterGain(int32_t i) {
    const AudioListener* l = Listener(i);
    return l != nullptr ? l->gain : 0.0;
}

uint32_t Audio_GetDefaultListenerMask() {
    return uint32_t(g_Audio.default_listener_mask);
}

void Audio_SetDefaultListenerMask(uint32_t mask) {
    g_Audio.default_listener_mask = int32_t(mask);
}

// The caller must make sure that the listener exists, as Audio_Tick does. The error is read after
// each call because reading clears it, so every message names the call that failed.
void Audio_ApplyListener() {
    if (alcGetCurrentContext() == nullptr) return;
    const AudioListener& l = *g_Audio.listener;
    alListener3f(al::kPosition, l.x, l.y, l.z);
    if (const uint32_t e = alGetError())
        g_DebugConsole->Output("Error setting listener position %d\n", int(e));
    alListener3f(al::kVelocity, l.vx, l.vy, l.vz);
    if (const uint32_t e = alGetError())
        g_DebugConsole->Output("Error setting listener velocity %d\n", int(e));
    // OpenAL takes the orientation as six floats, the look direction first and then the up vector.
    const float orientation[6] = {l.look_x, l.look_y, l.look_z, l.up_x, l.up_y, l.up_z};
    alListenerfv(al::kOrientation, orientation);
    if (const uint32_t e = alGetError())
        g_DebugConsole->Output("Error setting listener orientation %d\n", int(e));
}

void Audio_SetFalloffModel(int32_t model) {
    if (!Audio_ManagerOn()) return;
    // Stored before the range check: after a call with 7 the mixer keeps its earlier model, while
    // Audio_GetFalloffModel answers -1.
    g_Audio.falloff_model = model;
    if (model >= 0 && model < kFalloffModelCount)
        alDistanceModel(kFalloffModels[model]);
    else
        g_DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetFalloffModel() {
    const int32_t m = g_Audio.falloff_model;
    if (m < 0 || m >= kFalloffModelCount) {
        g_DebugConsole->Output("Audio falloff is an unknown model\n");
        return -1;
    }
    // Gives the mixer's constant and not the index that was set: after index 2 it is
    // al::kInverseDistanceClamped.
    return int32_t(kFalloffModels[m]);
}
