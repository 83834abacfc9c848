/*
 * Fills the engine's chunk loader, start-up, frame and exit hooks with audio functions;
 * Audio_Install itself loads no sound and opens no device. The three chunk loaders share one
 * switch: LoadSounds copies it from the game options, and LoadAudio and LoadGroups read it through
 * Audio_NewAudio to choose between the legacy sound list and the sound manager. Resetting and
 * builtin registration cover both systems, whichever one the game uses. Resource queries go
 * through one library object that forwards to plain functions.
 */
#include "engine/audio/audio_install.h"

#include <cstdlib>
#include <string>

#include "engine/audio/builtins/audio_builtins.h"
#include "engine/audio/device/output_device.h"
#include "engine/audio/legacy/legacy_builtins.h"
#include "engine/audio/legacy/sound_hardware.h"
#include "engine/audio/legacy/sound_list.h"
#include "engine/audio/ogg/ogg_audio.h"
#include "engine/audio/sound/audio_debug_view.h"
#include "engine/audio/sound/audio_events.h"
#include "engine/audio/sound/audio_groups.h"
#include "engine/audio/sound/emitters.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_playback.h"
#include "engine/core/system/process_exit.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/resources/resource_libraries.h"

namespace {

// The resource builtins' view of the sounds: the legacy sound list, and the
// newer system's sounds from the sound manager.
class AudioSoundLibrary : public SoundLibrary {
  public:
    bool NewAudio() const override { return Audio_NewAudio(); }
    bool Exists(int32_t sound) const override { return Sound_Exists(sound); }
    std::string Name(int32_t sound) const override { return Sound_Name(sound); }
    int32_t Count() const override { return Sound_Number(); }
    int32_t Find(const std::string& name) const override { return Sound_Find(name); }
    int32_t Add(const std::string& file, int32_t kind, bool preload) override {
        return Sound_Add(file, kind, preload);
    }
    bool Replace(int32_t sound, const std::string& file, int32_t kind, bool preload) override {
        return Sound_Replace(sound, file, kind, preload);
    }
    bool Delete(int32_t sound) override { return Sound_Delete(sound); }
    // A number with no sound behind it is ignored, here and in Restore.
    void Discard(int32_t sound) override {
        if (CSound* s = Sound_Data(sound)) s->Discard();
    }
    void Restore(int32_t sound) override {
        if (CSound* s = Sound_Data(sound)) s->Load();
    }
    // Gives -1 for a number with no sound, where Preload gives false.
    int32_t Kind(int32_t sound) const override {
        const CSound* s = Sound_Data(sound);
        return s != nullptr ? s->kind : -1;
    }
    bool Preload(int32_t sound) const override {
        const CSound* s = Sound_Data(sound);
        return s != nullptr && s->preload;
    }
    bool AudioIsValidSound(int32_t sound) const override { return Audio_IsValidSound(sound); }
    std::string AudioName(int32_t sound) const override { return Audio_GetName(sound); }
    int32_t AudioFind(const std::string& name) const override { return Audio_Find(name); }
    int32_t AudioCount() const override { return Audio_AssetCount(); }
};
// g_Sounds keeps the address of this object after Audio_Install has returned, so it needs static
// storage.
AudioSoundLibrary g_AudioSounds;

// Needs the game options to be read already, and has to run before the other two loaders, which
// branch on the switch set here. The error string is dereferenced even on success, so the pointer
// may not be null.
ChunkResult LoadSounds(DataImage& image, const Chunk& chunk, std::string* error) {
    Audio_SetNewAudio(g_GameOptions.new_audio);
    if (!Audio_NewAudio()) return ChunkResult_From(Sound_Init(image, chunk, error), *error);
    return ChunkResult_From(Audio_Load(image, chunk, error), *error);
}

ChunkResult LoadAudio(DataImage& image, const Chunk& chunk, std::string* error) {
    if (!Audio_NewAudio()) return ChunkResult_From(Wave_Init(image, chunk, error), *error);
    // The callee gets the whole image with the chunk's offset and length, not a pointer to the
    // chunk.
    return ChunkResult_From(Audio_WAVs(image.data, image.size, chunk.offset, chunk.length, 0, error), *error);
}

ChunkResult LoadGroups(DataImage& image, const Chunk& chunk, std::string* error) {
    // A legacy game has no use for audio groups: the chunk counts as loaded without being read, so
    // it cannot fail the start.
    if (!Audio_NewAudio()) return ChunkResult::kLoaded;
    return ChunkResult_From(AudioGroup_Load(image, chunk, error), *error);
}

void ResetSounds() {
    Audio_Reset();
    Sound_Reset();
}

// The sound hardware (the output device, then the sound manager), then the
// preloaded slots of the legacy sounds.
void PrepareSound() {
    Sound_HardwareInit();
    Audio_Prepare();
    Sound_PrepareAll();
}

void Update() {
    OutputDevice_PumpManual();
    // Outside manual mode this update runs no streaming passes; Audio_Install turns manual mode on
    // under ZR_TEST.
    if (Audio_Ogg().Manual()) Audio_Ogg().RunPasses();
    Sound_Update();
}

void Functions() {
    InitAudioFunctions();
    InitLegacySoundFunctions();
}

} // namespace

void Audio_Install() {
    // Only the presence of the variable counts, so ZR_TEST=0 selects the test set-up too. The
    // choice is made here because PrepareSound, which initialises the sound hardware, runs later
    // through its hook.
    if (std::getenv("ZR_TEST") != nullptr) {
        OutputDevice_SetKind(OutputKind::kNullManual);
        Audio_Ogg().SetManual(true);
    }
    ChunkDispatch_SetLoader(data_format::kTagSOND, LoadSounds);
    ChunkDispatch_SetLoader(data_format::kTagAUDO, LoadAudio);
    ChunkDispatch_SetLoader(data_format::kTagAGRP, LoadGroups);
    g_GameDataHooks.reset_sounds = ResetSounds;
    g_GameDataHooks.prepare_sound = PrepareSound;
    g_AudioHooks.update = Update;
    // Passes true, whereas the script builtin F_StopAll passes false to the same function.
    g_AudioHooks.stop_all = [] { Audio_StopAll(true); };
    g_AudioHooks.post_system_status = Audio_PostSystemStatus;
    g_AudioHooks.legacy_quit = [] { Sound_HardwareQuit(); };
    // A fatal error ends the process without the end-of-run hooks: the
    // mixing thread would go on mixing into what the exit frees.
    g_ProcessExitHooks.stop_audio = [] { Sound_HardwareQuit(); };
    g_AudioHooks.free_legacy_sounds = Sound_DeleteAll;
    g_AudioHooks.draw_source_debug = Audio_DrawSourceDebug;
    g_AudioHooks.draw_sync_group_debug = Audio_DrawSyncGroupDebug;
    g_BuiltinFamilies.sound = Functions;
    g_ResourceCountHooks.audio_emitters = Audio_CountEmitters;
    g_Sounds = &g_AudioSounds;
}
