// Script bindings of the sound manager. With "-noaudio" every binding returns
// at once and leaves the result as the caller set it, except
// audio_system_is_available (1), audio_sound_is_playable (0) and
// audio_stop_recording (runs: no recorder is recording). Ids, counts,
// flags and milliseconds are read as int32, positions, distances, priorities
// and the master gain as doubles, sound gains, pitches and track positions as
// floats; listener masks are given back unsigned.
#include "engine/audio/builtins/audio_builtins.h"

#include <iterator>
#include <string>

#include "engine/audio/sound/audio_debug_view.h"
#include "engine/audio/sound/audio_groups.h"
#include "engine/audio/sound/buffer_sounds.h"
#include "engine/audio/sound/emitters.h"
#include "engine/audio/sound/recorders.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_playback.h"
#include "engine/audio/sound/streams.h"
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/console.h"

namespace {

#define NEEDS_AUDIO                                                                                                    \
    if (Audio_NoAudio()) return

inline void Number(RValue& result, double d) {
    RValue_SetReal(&result, d);
}
inline void Text(RValue& result, const std::string& text) {
    RValue_SetString(&result, text.c_str());
}
inline int32_t Int(RValue* args, int n) {
    return QbGetInt32(args, n);
}
inline double Real(RValue* args, int n) {
    return QbGetReal(args, n);
}
inline float Float(RValue* args, int n) {
    return QbGetFloat(args, n);
}

// ---- Listener and master gain ----------------------------------------------------------

void F_ListenerPosition(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetListenerPosition(0, Real(args, 0), Real(args, 1), Real(args, 2));
}
void F_ListenerVelocity(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetListenerVelocity(0, Real(args, 0), Real(args, 1), Real(args, 2));
}
void F_ListenerOrientation(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetListenerOrientation(0, Real(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                 Real(args, 5));
}
void F_ListenerSetPosition(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetListenerPosition(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}
void F_ListenerSetVelocity(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetListenerVelocity(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}
void F_ListenerSetOrientation(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetListenerOrientation(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                 Real(args, 5), Real(args, 6));
}
void F_ListenerGetData(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetListenerData(Int(args, 0)));
}
void F_MasterGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetMasterGain(0, Real(args, 0));
}
void F_SetMasterGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetMasterGain(Int(args, 0), Real(args, 1));
}
void F_GetMasterGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetMasterGain(Int(args, 0)));
}
// Declared without arguments, yet reads a listener from its first argument
// when one is given; without one it describes listener 0.
void F_GetListenerInfo(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetListenerInfo(argc >= 1 ? Int(args, 0) : 0));
}
void F_GetListenerCount(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, 1);
}
void F_GetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetDefaultListenerMask());
}
void F_SetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetDefaultListenerMask(QbGetUint32(args, 0));
}

// ---- Emitters --------------------------------------------------------------------------

void F_EmitterCreate(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_CreateEmitter());
}
void F_EmitterFree(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_FreeEmitter(Int(args, 0));
}
void F_EmitterExists(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_EmitterExists(Int(args, 0)) ? 1 : 0);
}
void F_EmitterPosition(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetEmitterPosition(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}
void F_EmitterVelocity(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetEmitterVelocity(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}
void F_EmitterFalloff(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetEmitterFalloff(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3));
}
void F_EmitterGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetEmitterGain(Int(args, 0), Real(args, 1));
}
void F_EmitterPitch(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetEmitterPitch(Int(args, 0), Real(args, 1));
}

template <EmitterField field>
void F_EmitterGet(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetEmitterField(Int(args, 0), field));
}
constexpr auto F_EmitterGetGain = F_EmitterGet<EmitterField::kGain>;
constexpr auto F_EmitterGetPitch = F_EmitterGet<EmitterField::kPitch>;
constexpr auto F_EmitterGetX = F_EmitterGet<EmitterField::kX>;
constexpr auto F_EmitterGetY = F_EmitterGet<EmitterField::kY>;
constexpr auto F_EmitterGetZ = F_EmitterGet<EmitterField::kZ>;
constexpr auto F_EmitterGetVx = F_EmitterGet<EmitterField::kVx>;
constexpr auto F_EmitterGetVy = F_EmitterGet<EmitterField::kVy>;
constexpr auto F_EmitterGetVz = F_EmitterGet<EmitterField::kVz>;

void F_EmitterGetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetEmitterListenerMask(Int(args, 0)));
}
void F_EmitterSetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetEmitterListenerMask(Int(args, 0), QbGetUint32(args, 1));
}

// ---- System, plays and control ---------------------------------------------------------

void F_System(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_NewAudio() ? 1 : 0);
}
void F_SystemIsAvailable(ZR_BUILTIN_ARGS) {
    Number(result, 1);
}
void F_ChannelNum(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetChannelCount(Int(args, 0));
}
void F_FalloffSetModel(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetFalloffModel(Int(args, 0));
}
void F_PlaySound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_PlaySimpleSound(Int(args, 0), Real(args, 1), Int(args, 2)));
}
void F_PlaySoundOn(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_PlaySound(Int(args, 0), Int(args, 1), Int(args, 2), Real(args, 3)));
}
void F_PlaySoundAt(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_PlaySoundAt(Int(args, 0), Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                                     Real(args, 5), Real(args, 6), Int(args, 7), Real(args, 8)));
}
void F_StopSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_Stop(Int(args, 0));
}
void F_PauseSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_Pause(Int(args, 0));
}
void F_ResumeSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_Resume(Int(args, 0));
}
void F_PauseAll(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_PauseAll();
}
void F_ResumeAll(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_ResumeAll();
}
void F_StopAll(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_StopAll(false);
}
void F_IsPlaying(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_IsPlaying(Int(args, 0)) ? 1 : 0);
}
void F_IsPaused(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_IsPaused(Int(args, 0)) ? 1 : 0);
}
void F_Exists(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_IsValidSound(Int(args, 0)) ? 1 : 0);
}
void F_SoundIsPlayable(ZR_BUILTIN_ARGS) {
    Number(result, Audio_IsValidSound(Int(args, 0)) ? 1 : 0);
}
void F_GetType(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetType(Int(args, 0)));
}
void F_GetName(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Text(result, Audio_GetName(Int(args, 0)));
}
void F_SoundGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetGain(Int(args, 0), Float(args, 1), Int(args, 2));
}
void F_SoundGetGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetGain(Int(args, 0)));
}
void F_SoundPitch(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetPitch(Int(args, 0), Float(args, 1));
}
void F_SoundGetPitch(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetPitch(Int(args, 0)));
}
void F_SoundLength(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetLength(Int(args, 0)));
}
void F_SoundSetTrackPosition(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetTrackPos(Int(args, 0), Float(args, 1));
}
void F_SoundGetTrackPosition(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetTrackPos(Int(args, 0)));
}
void F_SoundGetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetSoundListenerMask(Int(args, 0)));
}
void F_SoundSetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetSoundListenerMask(Int(args, 0), QbGetUint32(args, 1));
}

// ---- Deprecated music builtins ---------------------------------------------------------

template <const char* kMessage>
void F_Deprecated(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    g_DebugConsole->Output("%s", kMessage);
}
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
constexpr auto F_PlayMusic = F_Deprecated<kPlayMusic>;
constexpr auto F_StopMusic = F_Deprecated<kStopMusic>;
constexpr auto F_PauseMusic = F_Deprecated<kPauseMusic>;
constexpr auto F_ResumeMusic = F_Deprecated<kResumeMusic>;
constexpr auto F_MusicGain = F_Deprecated<kMusicGain>;
void F_MusicIsPlaying(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    g_DebugConsole->Output("audio_music_is_playing :: deprecated function\n");
    Number(result, 0);
}

// ---- Groups ----------------------------------------------------------------------------

void F_GroupLoad(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, AudioGroup_LoadGroup(Int(args, 0)) ? 1 : 0);
}
void F_GroupUnload(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, AudioGroup_Unload(Int(args, 0)) ? 1 : 0);
}
void F_GroupIsLoaded(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, AudioGroup_IsLoaded(Int(args, 0)) ? 1 : 0);
}
void F_GroupLoadProgress(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, AudioGroup_GetProgress(Int(args, 0)));
}
void F_GroupName(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Text(result, AudioGroup_GetName(Int(args, 0)));
}
void F_GroupStopAll(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_StopGroup(Int(args, 0));
}
void F_GroupSetGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetGroupGain(Int(args, 0), Float(args, 1), Int(args, 2));
}

// ---- Sync groups and streams -----------------------------------------------------------

void F_CreateSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_CreateSyncGroup(Int(args, 0) >= 1));
}
void F_DestroySyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_DestroySyncGroup(Int(args, 0));
}
void F_PlayInSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_PlayInSyncGroup(Int(args, 0), Int(args, 1)));
}
void F_StartSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_StartSyncGroup(Int(args, 0));
}
void F_PauseSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_PauseSyncGroup(Int(args, 0));
}
void F_ResumeSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_ResumeSyncGroup(Int(args, 0));
}
void F_StopSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_StopSyncGroup(Int(args, 0));
}
void F_SyncGroupGetTrackPos(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetSyncGroupTrackPos(Int(args, 0)));
}
void F_SyncGroupIsPlaying(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_SyncGroupIsPlaying(Int(args, 0)) ? 1 : 0);
}
void F_SyncGroupDebug(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetSyncGroupDebug(Int(args, 0));
}
void F_AudioDebug(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetDebug(Int(args, 0) >= 1);
}
void F_CreateStream(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_CreateStream(QbGetString(args, 0)));
}
void F_DestroyStream(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_DestroyStream(Int(args, 0)));
}
void F_CreateBufferSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_CreateBufferSound(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4),
                                           Int(args, 5)));
}
void F_FreeBufferSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_FreeBufferSound(Int(args, 0)));
}
void F_CreatePlayQueue(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_CreatePlayQueue(Int(args, 0), Int(args, 1), Int(args, 2)));
}
void F_QueueSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_QueueSound(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3)));
}
// Declared without arguments, yet frees the queue its first argument names;
// without one nothing is freed.
void F_FreePlayQueue(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, argc >= 1 ? Audio_FreePlayQueue(Int(args, 0)) : 0);
}
void F_StartRecording(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_StartRecording(Int(args, 0)));
}
void F_StopRecording(ZR_BUILTIN_ARGS) {
    Number(result, Audio_StopRecording(Int(args, 0)));
}
void F_GetRecorderCount(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetRecorderCount());
}
void F_GetRecorderInfo(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Number(result, Audio_GetRecorderInfo(Int(args, 0)));
}

} // namespace

const BuiltinRow kAudioBuiltinRows[] = {
#include "engine/audio/builtins/audio_builtin_table.inc"
};
const size_t kAudioBuiltinRowCount = std::size(kAudioBuiltinRows);

void InitAudioFunctions() {
    Builtins_RegisterRows(kAudioBuiltinRows);
}
