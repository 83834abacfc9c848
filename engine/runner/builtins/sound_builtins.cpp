// Sound builtins of the resource family: each reads its arguments, finds the
// sound and calls the operation of the sound list (g_Sounds). With the newer
// sound system on, the builtins that change sounds do nothing and leave the
// result undefined.
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/runner/builtins/resource_builtin_table.h"
#include "engine/runner/resources/resource_libraries.h"

// With the newer system off, the result is the value Add returns for the file.
void F_SoundAdd(ZR_BUILTIN_ARGS) {
    if (g_Sounds->NewAudio()) return;
    const std::string file = QbGetString(args, 0);
    QbSetReal(result, g_Sounds->Add(file, QbGetInt32(args, 1), QbGetBool(args, 2)));
}
// A missing sound answers 0 without a report, unlike the delete builtin below. The result is
// otherwise whether the replacement worked.
void F_SoundReplace(ZR_BUILTIN_ARGS) {
    if (g_Sounds->NewAudio()) return;
    const int32_t sound = QbGetInt32(args, 0);
    const std::string file = QbGetString(args, 1);
    if (!g_Sounds->Exists(sound)) return QbSetReal(result, 0);
    QbSetTruth(result, g_Sounds->Replace(sound, file, QbGetInt32(args, 2), QbGetBool(args, 3)));
}
void F_SoundDelete(ZR_BUILTIN_ARGS) {
    if (g_Sounds->NewAudio()) return;
    const int32_t sound = QbGetInt32(args, 0);
    if (!g_Sounds->Exists(sound)) {
        // The report does not end the call, so the result is still set to 0.
        RB_Report("Trying to delete non-existing sound.");
        return QbSetReal(result, 0);
    }
    QbSetTruth(result, g_Sounds->Delete(sound));
}
// Sets no result in either case, and a missing sound is passed over silently.
void F_SoundDiscard(ZR_BUILTIN_ARGS) {
    if (g_Sounds->NewAudio()) return;
    if (const int32_t sound = QbGetInt32(args, 0); g_Sounds->Exists(sound)) g_Sounds->Discard(sound);
}
// The counterpart of the discard builtin, with the same silent skip for a missing sound.
void F_SoundRestore(ZR_BUILTIN_ARGS) {
    if (g_Sounds->NewAudio()) return;
    if (const int32_t sound = QbGetInt32(args, 0); g_Sounds->Exists(sound)) g_Sounds->Restore(sound);
}

// Answers under both sound systems: the flag only selects which lookup judges the index.
void F_SoundExists(ZR_BUILTIN_ARGS) {
    const int32_t sound = QbGetInt32(args, 0);
    QbSetTruth(result, g_Sounds->NewAudio() ? g_Sounds->AudioIsValidSound(sound) : g_Sounds->Exists(sound));
}
// The index is looked up in the system that is switched on, as in the existence query.
void F_SoundName(ZR_BUILTIN_ARGS) {
    const int32_t sound = QbGetInt32(args, 0);
    QbSetText(result, g_Sounds->NewAudio() ? g_Sounds->AudioName(sound) : g_Sounds->Name(sound));
}
// Reads the sound list whichever system is on; -1 marks a missing sound.
void F_SoundGetKind(ZR_BUILTIN_ARGS) {
    const int32_t sound = QbGetInt32(args, 0);
    QbSetReal(result, g_Sounds->Exists(sound) ? g_Sounds->Kind(sound) : -1);
}
// False covers both a missing sound and one without preload, so a caller who must tell them apart
// has to ask for existence first.
void F_SoundGetPreload(ZR_BUILTIN_ARGS) {
    const int32_t sound = QbGetInt32(args, 0);
    QbSetTruth(result, g_Sounds->Exists(sound) && g_Sounds->Preload(sound));
}
