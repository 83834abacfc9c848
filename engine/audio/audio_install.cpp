#include "engine/audio/audio_install.h"

#include <cstdlib>
#include <string>

#include "engine/audio/builtins/audio_builtins.h"
#include "engine/audio/device/output_device.h"
#include "engine/audio/ogg/ogg_audio.h"
#include "engine/audio/sound/audio_events.h"
#include "engine/audio/sound/audio_groups.h"
#include "engine/audio/sound/emitters.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_playback.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"

namespace {

// The resource builtins' view of the sounds: legacy names from the Runner's
// lists, the newer system's from the sound manager.
class AudioSoundLibrary : public SoundLibrary {
  public:
    bool NewAudio() const override { return Audio_NewAudio(); }
    bool AudioIsValidSound(int32_t sound) const override { return Audio_IsValidSound(sound); }
    std::string AudioName(int32_t sound) const override { return Audio_GetName(sound); }
    int32_t AudioFind(const std::string& name) const override { return Audio_Find(name); }
    int32_t AudioCount() const override { return Audio_AssetCount(); }
};
AudioSoundLibrary g_AudioSounds;

ChunkResult LoadSounds(DataImage& image, const Chunk& chunk, std::string* error) {
    Audio_SetNewAudio(g_GameOptions.new_audio);
    if (!Audio_NewAudio()) return ResourceNames_LoadSounds(image, chunk, error);
    return ChunkResult_From(Audio_Load(image, chunk, error), *error);
}

ChunkResult LoadAudio(DataImage& image, const Chunk& chunk, std::string* error) {
    if (!Audio_NewAudio()) return ChunkResult::kLoaded;
    return ChunkResult_From(Audio_WAVs(image.data, image.size, chunk.offset, chunk.length, 0, error), *error);
}

ChunkResult LoadGroups(DataImage& image, const Chunk& chunk, std::string* error) {
    if (!Audio_NewAudio()) return ChunkResult::kLoaded;
    return ChunkResult_From(AudioGroup_Load(image, chunk, error), *error);
}

void ResetSounds() {
    Audio_Reset();
    ResourceNames_Clear(NamedResource::Sound);
}

// The sound hardware: the output device, then the sound manager.
void PrepareSound() {
    if (!Audio_NoAudio()) alOpenDefaultDevice(0, 0);
    Audio_Init();
    Audio_Prepare();
}

void Update() {
    OutputDevice_PumpManual();
    if (Audio_Ogg().Manual()) Audio_Ogg().RunPasses();
    Audio_Tick();
}

void Quit() {
    Audio_Quit();
    alCloseDefaultDevice();
}

} // namespace

void Audio_Install() {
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
    g_AudioHooks.stop_all = [] { Audio_StopAll(true); };
    g_AudioHooks.post_system_status = Audio_PostSystemStatus;
    g_AudioHooks.legacy_quit = Quit;
    g_BuiltinFamilies.sound = InitAudioFunctions;
    g_ResourceCountHooks.audio_emitters = Audio_CountEmitters;
    g_Sounds = &g_AudioSounds;
}
