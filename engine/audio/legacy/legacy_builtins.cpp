#include "engine/audio/legacy/legacy_builtins.h"

#include <iterator>

#include "engine/audio/legacy/sound_hardware.h"
#include "engine/audio/legacy/sound_list.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/error_report.h"

namespace {

// The sound of argument 0 with its slot loaded; null (after the report when
// there is no such sound) when the builtin has nothing to do. `anyway` looks
// the sound up with the sound manager on too.
CSound* LookUp(RValue* args, bool anyway = false) {
    if (Audio_NoAudio() || (!anyway && Audio_NewAudio())) return nullptr;
    CSound* sound = Sound_Data(QbGetInt32(args, 0));
    if (sound == nullptr) {
        Error_ShowWithCallStack("Sound does not exist.", false);
        return nullptr;
    }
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
    if (!Legacy()) return;
    const CSound* s = Sound_Data(QbGetInt32(args, 0));
    RValue_SetReal(&result, s != nullptr && Slot_IsPlaying(s->file_name, s->slot) ? 1.0 : 0.0);
}
void F_SoundVolume(ZR_BUILTIN_ARGS) {
    if (CSound* s = LookUp(args)) {
        s->volume = QbGetReal(args, 1);
        Slot_SetVolume(s->slot, s->volume, 1);
    }
}
void F_SoundFade(ZR_BUILTIN_ARGS) {
    if (CSound* s = LookUp(args)) Slot_SetVolume(s->slot, QbGetReal(args, 1), QbGetInt32(args, 2));
}
void F_SoundGlobalVolume(ZR_BUILTIN_ARGS) {
    if (Legacy()) Sound_SetMasterVolume(QbGetReal(args, 0));
}
void F_NoEffect(ZR_BUILTIN_ARGS) {}
void F_LookedUp(ZR_BUILTIN_ARGS) {
    LookUp(args);
}
void F_LookedUpAnyway(ZR_BUILTIN_ARGS) {
    LookUp(args, true);
}

} // namespace

const BuiltinRow kLegacySoundBuiltinRows[] = {
#include "engine/audio/legacy/legacy_builtin_table.inc"
};
const size_t kLegacySoundBuiltinRowCount = std::size(kLegacySoundBuiltinRows);

void InitLegacySoundFunctions() {
    Builtins_RegisterRows(kLegacySoundBuiltinRows);
}
