/*
 * Connects script builtins to the legacy sound slots and the CD functions, taking arguments from
 * args and writing answers to result. Builtins that act on one sound mostly go through LookUp,
 * which checks the audio switches, finds the sound and loads its slot; those that act on the whole
 * layer check Legacy. F_SoundPlay has no check because Sound_PlayLegacy makes its own, and the CD
 * builtins have none at all. InitLegacySoundFunctions registers the row table, which is included
 * below the functions so that its rows can name them.
 */
#include "engine/audio/legacy/legacy_builtins.h"

#include <iterator>
#include <string>

#include "engine/audio/legacy/cd_audio.h"
#include "engine/audio/legacy/sound_hardware.h"
#include "engine/audio/legacy/sound_list.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/error_report.h"

namespace {

// The sound of argument 0 with its slot loaded; null (after the report when
// there is no such sound) when the builtin has nothing to do. `anyway` looks
// the sound up with the sound manager on too.
CSound* LookUp(RValue* args, bool anyway = false) {
    // Tested before the lookup, so a switched-off call reports nothing, even for a bad index.
    if (Audio_NoAudio() || (!anyway && Audio_NewAudio())) return nullptr;
    CSound* sound = Sound_Data(QbGetInt32(args, 0));
    if (sound == nullptr) {
        Error_ShowWithCallStack("Sound does not exist.", false);
        return nullptr;
    }
    // Called for its loading; the result is dropped. The slot can still be negative afterwards,
    // for instance for a sound without audio, and callers pass it on as it is.
    sound->GetSoundId();
    return sound;
}

bool Legacy() {
    return !Audio_NoAudio() && !Audio_NewAudio();
}

void F_SoundPlay(ZR_BUILTIN_ARGS) {
    Sound_PlayLegacy(QbGetInt32(args, 0));
}
void F_SoundLoop(ZR_BUILTIN_ARGS) {
    if (CSound* s = LookUp(args)) {
        Slot_Play(s->file_name, s->slot, true);
        Slot_SetVolume(s->slot, s->volume, 1);
    }
}
void F_SoundStop(ZR_BUILTIN_ARGS) {
    if (CSound* s = LookUp(args)) Slot_Stop(s->file_name, s->slot);
}
void F_SoundStopAll(ZR_BUILTIN_ARGS) {
    if (Legacy()) Slot_StopAll();
}
void F_SoundIsPlaying(ZR_BUILTIN_ARGS) {
    // Leaves result untouched.
    if (!Legacy()) return;
    // Avoids LookUp, so asking neither loads a slot nor reports a missing sound; an unknown index
    // answers 0.
    const CSound* s = Sound_Data(QbGetInt32(args, 0));
    RValue_SetReal(&result, s != nullptr && Slot_IsPlaying(s->file_name, s->slot) ? 1.0 : 0.0);
}
void F_SoundVolume(ZR_BUILTIN_ARGS) {
    if (CSound* s = LookUp(args)) {
        // Kept in the sound, so later plays and loads use it too.
        s->volume = QbGetReal(args, 1);
        Slot_SetVolume(s->slot, s->volume, 1);
    }
}
// The target volume goes to the slot only. The sound's own volume stays, and the next play sets
// the slot back to it.
void F_SoundFade(ZR_BUILTIN_ARGS) {
    if (CSound* s = LookUp(args)) Slot_SetVolume(s->slot, QbGetReal(args, 1), QbGetInt32(args, 2));
}
void F_SoundGlobalVolume(ZR_BUILTIN_ARGS) {
    if (Legacy()) Sound_SetMasterVolume(QbGetReal(args, 0));
}
void F_NoEffect(ZR_BUILTIN_ARGS) {}
// Only the side effects of LookUp matter here: the report for a missing sound and the loading of
// its slot.
void F_LookedUp(ZR_BUILTIN_ARGS) {
    LookUp(args);
}
void F_LookedUpAnyway(ZR_BUILTIN_ARGS) {
    LookUp(args, true);
}

// ---- CD audio and media-control commands -------------------------------------------------

void F_CdInit(ZR_BUILTIN_ARGS) {
    CD_Init();
}
void F_CdPresent(ZR_BUILTIN_ARGS) {
    QbSetReal(result, CD_Present() ? 1 : 0);
}
void F_CdNumber(ZR_BUILTIN_ARGS) {
    QbSetReal(result, CD_Number());
}
void F_CdPlaying(ZR_BUILTIN_ARGS) {
    QbSetReal(result, CD_Playing() ? 1 : 0);
}
void F_CdPaused(ZR_BUILTIN_ARGS) {
    QbSetReal(result, CD_Paused() ? 1 : 0);
}
void F_CdLength(ZR_BUILTIN_ARGS) {
    QbSetReal(result, CD_Length());
}
void F_CdTrackLength(ZR_BUILTIN_ARGS) {
    QbSetReal(result, CD_TrackLength(QbGetInt32(args, 0)));
}
void F_CdPosition(ZR_BUILTIN_ARGS) {
    QbSetReal(result, CD_Position());
}
void F_CdTrack(ZR_BUILTIN_ARGS) {
    QbSetReal(result, CD_Track());
}
void F_CdTrackPosition(ZR_BUILTIN_ARGS) {
    QbSetReal(result, CD_TrackPosition());
}
void F_CdPlay(ZR_BUILTIN_ARGS) {
    CD_Play(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_CdStop(ZR_BUILTIN_ARGS) {
    CD_Stop();
}
void F_CdPause(ZR_BUILTIN_ARGS) {
    CD_Pause();
}
void F_CdResume(ZR_BUILTIN_ARGS) {
    CD_Resume();
}
// Counts from the start of the disc, while F_CdSetTrackPosition counts from the start of the
// current track.
void F_CdSetPosition(ZR_BUILTIN_ARGS) {
    CD_SetPosition(QbGetInt32(args, 0));
}
void F_CdSetTrackPosition(ZR_BUILTIN_ARGS) {
    CD_SetTrackPosition(QbGetInt32(args, 0));
}
void F_CdOpenDoor(ZR_BUILTIN_ARGS) {
    CD_OpenDoor();
}
void F_CdCloseDoor(ZR_BUILTIN_ARGS) {
    CD_CloseDoor();
}
void F_MciCommand(ZR_BUILTIN_ARGS) {
    const std::string reply = MCI_Command(QbGetString(args, 0));
    RValue_SetString(&result, reply.c_str());
}

} // namespace

const BuiltinRow kLegacySoundBuiltinRows[] = {
#include "engine/audio/legacy/legacy_builtin_table.inc"
};
// Taken from the array, so it follows the included table without being kept by hand.
const size_t kLegacySoundBuiltinRowCount = std::size(kLegacySoundBuiltinRows);

void InitLegacySoundFunctions() {
    Builtins_RegisterRows(kLegacySoundBuiltinRows);
}
