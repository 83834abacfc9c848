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
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/console.h"

namespace {

// The return leaves the binding that uses the macro, so it fits only functions returning void and
// has to stand before any argument is read or result set. The semicolon comes from the place of
// use.
#define NEEDS_AUDIO                                                                                          \
    if (Audio_NoAudio()) return

// ---- Listener and master gain ----------------------------------------------------------

void F_ListenerPosition(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The short listener forms act on listener 0. F_ListenerSetPosition and its siblings take the
    // listener as argument 0, which moves each coordinate up by one.
    Audio_SetListenerPosition(0, QbGetReal(args, 0), QbGetReal(args, 1), QbGetReal(args, 2));
}
void F_ListenerVelocity(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetListenerVelocity(0, QbGetReal(args, 0), QbGetReal(args, 1), QbGetReal(args, 2));
}
void F_ListenerOrientation(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The six components are handed on in script order, without being normalised or checked here.
    Audio_SetListenerOrientation(0, QbGetReal(args, 0), QbGetReal(args, 1), QbGetReal(args, 2),
                                 QbGetReal(args, 3), QbGetReal(args, 4), QbGetReal(args, 5));
}
void F_ListenerSetPosition(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetListenerPosition(QbGetInt32(args, 0), QbGetReal(args, 1), QbGetReal(args, 2),
                              QbGetReal(args, 3));
}
void F_ListenerSetVelocity(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetListenerVelocity(QbGetInt32(args, 0), QbGetReal(args, 1), QbGetReal(args, 2),
                              QbGetReal(args, 3));
}
void F_ListenerSetOrientation(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Seven arguments: the listener, then the same six components that F_ListenerOrientation reads
    // from index 0.
    Audio_SetListenerOrientation(QbGetInt32(args, 0), QbGetReal(args, 1), QbGetReal(args, 2),
                                 QbGetReal(args, 3), QbGetReal(args, 4), QbGetReal(args, 5),
                                 QbGetReal(args, 6));
}
void F_ListenerGetData(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetListenerData(QbGetInt32(args, 0)));
}
void F_MasterGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Listener 0 again; F_SetMasterGain is the form that names its listener.
    Audio_SetMasterGain(0, QbGetReal(args, 0));
}
void F_SetMasterGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetMasterGain(QbGetInt32(args, 0), QbGetReal(args, 1));
}
void F_GetMasterGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetMasterGain(QbGetInt32(args, 0)));
}
// Declared without arguments, yet reads a listener from its first argument
// when one is given; without one it describes listener 0.
void F_GetListenerInfo(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // argc is tested first because argument 0 may be absent, and reading it then would go past
    // what the script passed.
    QbSetReal(result, Audio_GetListenerInfo(argc >= 1 ? QbGetInt32(args, 0) : 0));
}
void F_GetListenerCount(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // A constant: the count does not depend on which listener numbers the scripts have used in the
    // setters.
    QbSetReal(result, 1);
}
void F_GetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetDefaultListenerMask());
}
void F_SetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Read as uint32 so that the top bit can be used: a mask of 2147483648 does not fit an int32.
    Audio_SetDefaultListenerMask(QbGetUint32(args, 0));
}

// ---- Emitters --------------------------------------------------------------------------

void F_EmitterCreate(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The returned id is what the other emitter bindings expect as argument 0.
    QbSetReal(result, Audio_CreateEmitter());
}
void F_EmitterFree(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_FreeEmitter(QbGetInt32(args, 0));
}
void F_EmitterExists(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Truth values go back to scripts as the numbers 1 and 0, here and in the other yes-or-no
    // bindings.
    QbSetReal(result, Audio_EmitterExists(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_EmitterPosition(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetEmitterPosition(QbGetInt32(args, 0), QbGetReal(args, 1), QbGetReal(args, 2), QbGetReal(args, 3));
}
void F_EmitterVelocity(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetEmitterVelocity(QbGetInt32(args, 0), QbGetReal(args, 1), QbGetReal(args, 2), QbGetReal(args, 3));
}
void F_EmitterFalloff(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Three distances-related doubles follow the emitter id, in the order the script gives them.
    Audio_SetEmitterFalloff(QbGetInt32(args, 0), QbGetReal(args, 1), QbGetReal(args, 2), QbGetReal(args, 3));
}
void F_EmitterGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetEmitterGain(QbGetInt32(args, 0), QbGetReal(args, 1));
}
void F_EmitterPitch(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetEmitterPitch(QbGetInt32(args, 0), QbGetReal(args, 1));
}

// One body serves the eight emitter getters: the field is a template argument, fixed at compile
// time, so each instantiation has the plain signature of a binding and needs no extra script
// argument.
template <EmitterField field> void F_EmitterGet(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetEmitterField(QbGetInt32(args, 0), field));
}
// These constants give the instantiations ordinary names, so they can be used like the handwritten
// bindings. A further getter needs an EmitterField value and a name here.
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
    QbSetReal(result, Audio_GetEmitterListenerMask(QbGetInt32(args, 0)));
}
void F_EmitterSetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Unlike F_SetListenerMask, which changes the default mask, this changes the mask of one
    // emitter, so the mask is argument 1.
    Audio_SetEmitterListenerMask(QbGetInt32(args, 0), QbGetUint32(args, 1));
}

// ---- System, plays and control ---------------------------------------------------------

void F_System(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Tells which system the game data selected: 1 for the sound manager, 0 for the legacy sound
    // list. LoadSounds sets the switch behind it.
    QbSetReal(result, Audio_NewAudio() ? 1 : 0);
}
void F_SystemIsAvailable(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 1);
}
void F_ChannelNum(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetChannelCount(QbGetInt32(args, 0));
}
void F_FalloffSetModel(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetFalloffModel(QbGetInt32(args, 0));
}
void F_PlaySound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The priority is argument 1 here but the last argument in F_PlaySoundOn and F_PlaySoundAt, so
    // the argument lists cannot be swapped between the three.
    QbSetReal(result, Audio_PlaySimpleSound(QbGetInt32(args, 0), QbGetReal(args, 1), QbGetInt32(args, 2)));
}
void F_PlaySoundOn(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Three integers come first and the priority follows as a double at index 3.
    QbSetReal(result, Audio_PlaySound(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                      QbGetReal(args, 3)));
}
void F_PlaySoundAt(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Arguments 1 to 6 are the position and the distance settings, all doubles; the integer at
    // index 7 separates them from the priority at index 8.
    QbSetReal(result, Audio_PlaySoundAt(QbGetInt32(args, 0), QbGetReal(args, 1), QbGetReal(args, 2),
                                        QbGetReal(args, 3), QbGetReal(args, 4), QbGetReal(args, 5),
                                        QbGetReal(args, 6), QbGetInt32(args, 7), QbGetReal(args, 8)));
}
void F_StopSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The id is passed on as it is; the binding does not check that it names anything.
    Audio_Stop(QbGetInt32(args, 0));
}
void F_PauseSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_Pause(QbGetInt32(args, 0));
}
void F_ResumeSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_Resume(QbGetInt32(args, 0));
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
    // The false sets this apart from the stop_all hook in Audio_Install, which passes true.
    Audio_StopAll(false);
}
void F_IsPlaying(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_IsPlaying(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_IsPaused(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_IsPaused(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_Exists(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_IsValidSound(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_SoundIsPlayable(ZR_BUILTIN_ARGS) {
    // The same query as F_Exists but without the guard, so with "-noaudio" the script still gets a
    // definite number, not an untouched result.
    QbSetReal(result, Audio_IsValidSound(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_GetType(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetType(QbGetInt32(args, 0)));
}
void F_GetName(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetText(result, Audio_GetName(QbGetInt32(args, 0)));
}
void F_SoundGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Argument 2 is a time in milliseconds. Gain is read as a float, while the emitter and master
    // gains are read as doubles.
    Audio_SetGain(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetInt32(args, 2));
}
void F_SoundGetGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetGain(QbGetInt32(args, 0)));
}
void F_SoundPitch(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetPitch(QbGetInt32(args, 0), QbGetFloat(args, 1));
}
void F_SoundGetPitch(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetPitch(QbGetInt32(args, 0)));
}
void F_SoundLength(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetLength(QbGetInt32(args, 0)));
}
void F_SoundSetTrackPosition(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Float precision limits how finely a position can be given: near 600 neighbouring floats lie
    // about 0.00006 apart, and the gap doubles at each power of two.
    Audio_SetTrackPos(QbGetInt32(args, 0), QbGetFloat(args, 1));
}
void F_SoundGetTrackPosition(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetTrackPos(QbGetInt32(args, 0)));
}
void F_SoundGetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetSoundListenerMask(QbGetInt32(args, 0)));
}
void F_SoundSetListenerMask(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The mask of one sound, read unsigned like the emitter's and the default one.
    Audio_SetSoundListenerMask(QbGetInt32(args, 0), QbGetUint32(args, 1));
}

// ---- Deprecated music builtins ---------------------------------------------------------

template <const char* kMessage> void F_Deprecated(ZR_BUILTIN_ARGS) {
    // The body shared by the deprecated builtins that return nothing: it prints its message and
    // leaves the result alone. The message is a template argument, so each builtin becomes a
    // function of its own.
    NEEDS_AUDIO;
    // Printed through "%s", so a percent sign in a message would not be taken as a format.
    g_DebugConsole->Output("%s", kMessage);
}
// Named arrays are needed because a string literal cannot be a template argument; the array must
// have static storage.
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
    // Written out by hand because, unlike the other music builtins, it owes the script an answer:
    // nothing is ever playing.
    QbSetReal(result, 0);
}

// ---- Groups ----------------------------------------------------------------------------

void F_GroupLoad(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The 1 or 0 is the answer of the load call itself; F_GroupIsLoaded and F_GroupLoadProgress
    // ask about the state separately.
    QbSetReal(result, AudioGroup_LoadGroup(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_GroupUnload(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, AudioGroup_Unload(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_GroupIsLoaded(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, AudioGroup_IsLoaded(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_GroupLoadProgress(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, AudioGroup_GetProgress(QbGetInt32(args, 0)));
}
void F_GroupName(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetText(result, AudioGroup_GetName(QbGetInt32(args, 0)));
}
void F_GroupStopAll(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_StopGroup(QbGetInt32(args, 0));
}
void F_GroupSetGain(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // Same argument shape as F_SoundGain, with a group in place of the sound and the milliseconds
    // last.
    Audio_SetGroupGain(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetInt32(args, 2));
}

// ---- Sync groups and streams -----------------------------------------------------------

void F_CreateSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The flag is a threshold, not a test for non-zero: 1 and 2 switch it on, 0 and -1 leave it
    // off.
    QbSetReal(result, Audio_CreateSyncGroup(QbGetInt32(args, 0) >= 1));
}
void F_DestroySyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_DestroySyncGroup(QbGetInt32(args, 0));
}
void F_PlayInSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The group comes from F_CreateSyncGroup; this binding hands back the sound manager's number
    // unchanged, while F_StartSyncGroup is a separate call.
    QbSetReal(result, Audio_PlayInSyncGroup(QbGetInt32(args, 0), QbGetInt32(args, 1)));
}
void F_StartSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_StartSyncGroup(QbGetInt32(args, 0));
}
void F_PauseSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_PauseSyncGroup(QbGetInt32(args, 0));
}
void F_ResumeSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_ResumeSyncGroup(QbGetInt32(args, 0));
}
void F_StopSyncGroup(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_StopSyncGroup(QbGetInt32(args, 0));
}
void F_SyncGroupGetTrackPos(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetSyncGroupTrackPos(QbGetInt32(args, 0)));
}
void F_SyncGroupIsPlaying(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_SyncGroupIsPlaying(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_SyncGroupDebug(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The number goes through whole, unlike in F_AudioDebug, which reduces its argument to on or
    // off.
    Audio_SetSyncGroupDebug(QbGetInt32(args, 0));
}
void F_AudioDebug(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    Audio_SetDebug(QbGetInt32(args, 0) >= 1);
}
void F_CreateStream(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_CreateStream(QbGetString(args, 0)));
}
void F_DestroyStream(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // The number comes straight from the call and is not reduced to 1 or 0, as is also the case
    // for F_FreeBufferSound.
    QbSetReal(result, Audio_DestroyStream(QbGetInt32(args, 0)));
}
void F_CreateBufferSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // All six arguments are int32 and are passed on in script order, with no range check at this
    // level.
    QbSetReal(result, Audio_CreateBufferSound(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                              QbGetInt32(args, 3), QbGetInt32(args, 4), QbGetInt32(args, 5)));
}
void F_FreeBufferSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_FreeBufferSound(QbGetInt32(args, 0)));
}
void F_CreatePlayQueue(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_CreatePlayQueue(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2)));
}
void F_QueueSound(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_QueueSound(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                       QbGetInt32(args, 3)));
}
// Declared without arguments, yet frees the queue its first argument names;
// without one nothing is freed.
void F_FreePlayQueue(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    // With no argument the result is 0 and the sound code is not called, so argument 0 is read
    // only when it exists.
    QbSetReal(result, argc >= 1 ? Audio_FreePlayQueue(QbGetInt32(args, 0)) : 0);
}
void F_StartRecording(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_StartRecording(QbGetInt32(args, 0)));
}
void F_StopRecording(ZR_BUILTIN_ARGS) {
    // Has no guard, unlike F_StartRecording, so the result is set in every case.
    QbSetReal(result, Audio_StopRecording(QbGetInt32(args, 0)));
}
void F_GetRecorderCount(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetRecorderCount());
}
void F_GetRecorderInfo(ZR_BUILTIN_ARGS) {
    NEEDS_AUDIO;
    QbSetReal(result, Audio_GetRecorderInfo(QbGetInt32(args, 0)));
}

} // namespace

// The rows are included as text inside the braces, so the included table must hold only
// initialisers and can name the bindings above, which are local to this source. The extern
// declaration in the header gives the array external linkage, which a const at namespace scope
// would otherwise lack.
const BuiltinRow kAudioBuiltinRows[] = {
#include "engine/audio/builtins/audio_builtin_table.inc"
};
// Taken from the array itself, so it follows when rows are added or removed.
const size_t kAudioBuiltinRowCount = std::size(kAudioBuiltinRows);

// Reached through Functions in the installer, which registers the legacy sound builtins right
// after these.
void InitAudioFunctions() {
    Builtins_RegisterRows(kAudioBuiltinRows);
}
