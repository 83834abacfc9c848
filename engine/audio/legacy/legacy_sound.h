// One sound of the legacy sound list: its definition (kind, file type, file
// name, effects, volume, pan, preload flag, where its audio lies) and, once
// loaded, the legacy layer's slot that plays it. The slot is made lazily, on
// first use. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct DataImage;

enum LegacySoundKind : int32_t { kSoundNormal = 0, kSoundMusic = 1, kSound3D = 2, kSoundMediaPlayer = 3 };

class CSound {
  public:
    CSound() = default;
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Clears every field and releases the slot.
    void Reset();
    // From a SOND entry at `entry` of the image (checked by the caller).
    void LoadFromChunk(const DataImage& image, uint32_t entry);
    // From a file in the save area or the bundle; false when there is none.
    bool LoadFromFile(const std::string& path, int32_t kind, bool preload);
    void PrepareIfPreload();
    // Makes the slot (releasing one it had): none for a sound without audio.
    void Load();
    // The slot, loading it first when there is none.
    int32_t GetSoundId();
    // Releases the slot; returns the slot it had.
    int32_t Discard();

    int32_t kind = -1;
    std::string file_type; // the extension with its dot
    std::string file_name;
    std::unique_ptr<std::string> stream; // the file's bytes for a sound added from a file
    bool preload = true;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t slot = -1;
    const uint8_t* audio_data = nullptr; // the AUDO entry: u32 length, then the bytes
    int32_t audio_index = 0;
};

// The core of sound_play: with the sound manager off and audio on, plays the
// sound of the index once at its volume, or reports "Sound does not exist.".
void Sound_PlayLegacy(int32_t index);
