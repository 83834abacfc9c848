/*
 * Keeps the definition of a legacy sound and makes the slot that plays it. LoadFromChunk and
 * LoadFromFile reset the object and fill in the definition; Load makes the slot from it, early for
 * a preloaded sound or when GetSoundId first needs it. The object owns its slot, a negative number
 * means none, and an old slot is released before it is replaced or forgotten.
 */
#include "engine/audio/legacy/legacy_sound.h"

#include <cstring>

#include "engine/audio/legacy/sound_hardware.h"
#include "engine/audio/legacy/sound_list.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/os_support.h"
#include "engine/runner/data/data_image.h"

namespace {

// Copies the bits instead of converting the number: the word 0x3F000000 becomes 0.5.
double WidenedFloat(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return double(f);
}

std::string Text(const DataImage& image, uint32_t offset) {
    const char* text = DataImage_TextAt(image, offset);
    // A std::string must not be built from a null pointer.
    return text != nullptr ? text : "";
}

} // namespace

CSound::~CSound() {
    Reset();
}

void CSound::Reset() {
    kind = -1;
    file_type.clear();
    file_name.clear();
    volume = 1.0;
    effects = 0;
    pan = 0.0;
    preload = true;
    stream.reset();
    if (slot >= 0) Slot_Release(slot);
    slot = -1;
    // Not owned, so it is only forgotten.
    audio_data = nullptr;
    audio_index = 0;
}

void CSound::LoadFromChunk(const DataImage& image, uint32_t entry) {
    Reset();
    kind = int32_t(image.U32(entry + 4));
    file_type = Text(image, image.U32(entry + 8));
    file_name = Text(image, image.U32(entry + 12));
    effects = int32_t(image.U32(entry + 16));
    volume = WidenedFloat(image.U32(entry + 20));
    pan = WidenedFloat(image.U32(entry + 24));
    preload = image.U32(entry + 28) != 0;
    // Only the index is stored. audio_data is still null from Reset and must be set before Load
    // can make a slot from it.
    audio_index = int32_t(image.U32(entry + 32));
}

bool CSound::LoadFromFile(const std::string& path, int32_t new_kind, bool new_preload) {
    Reset();
    auto bytes = std::make_unique<std::string>();
    // The save area comes first, so a file there hides one of the same path in the bundle. On
    // failure the sound stays reset.
    if (!Runner_ReadSaveFile(path, *bytes) && !Runner_ReadBundleFile(path, *bytes)) return false;
    file_type = File_ExtractExt(path);
    file_name = File_ExtractName(path);
    stream = std::move(bytes);
    kind = new_kind;
    preload = new_preload;
    // Comes last because Load reads the kind, name, type and stream set above.
    if (preload) Load();
    return true;
}

void CSound::PrepareIfPreload() {
    if (preload) Load();
}

void CSound::Load() {
    if (slot >= 0) Slot_Release(slot);
    slot = -1;
    Slot_SetCurrentFileName(file_name);
    // The type is compared by its first four characters and in lower case only. Such a slot is
    // made without passing any audio bytes, and its volume is not set here.
    if (kind != kSoundNormal && file_type.compare(0, 4, ".mp3") == 0) {
        slot = Slot_Alloc(kind);
        return;
    }
    if (kind >= 0 && kind != kSoundMediaPlayer) {
        if (audio_data == nullptr && stream == nullptr) return;
        slot = audio_data != nullptr ? Slot_CreateFromData(audio_data, kind)
                                     : Slot_CreateFromStream(*stream, kind);
        // The kind changes for good: this call ends without a slot, and the next Load takes the
        // kSoundMediaPlayer branch.
        if (slot < 0) kind = kSoundMediaPlayer;
    } else if (kind == kSoundMediaPlayer) {
        slot = Slot_Alloc(kSoundMediaPlayer);
    }
    if (slot < 0) return;
    Slot_SetVolume(slot, volume, 0);
}

int32_t CSound::GetSoundId() {
    // A sound left at -1 by a failed load is tried again on each call.
    if (slot == -1) Load();
    return slot;
}

int32_t CSound::Discard() {
    const int32_t had = slot;
    if (slot >= 0) Slot_Release(slot);
    // The definition and audio stay, so GetSoundId can make a new slot later.
    slot = -1;
    return had;
}

void Sound_PlayLegacy(int32_t index) {
    if (Audio_NewAudio() || Audio_NoAudio()) return;
    CSound* sound = Sound_Data(index);
    if (sound == nullptr) {
        Error_ShowWithCallStack("Sound does not exist.", false);
        return;
    }
    const int32_t slot = sound->GetSoundId();
    Slot_Play(sound->file_name, slot, false);
    Slot_SetVolume(slot, sound->volume, 1);
}
