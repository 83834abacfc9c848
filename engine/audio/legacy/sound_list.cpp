/*
 * Keeps the game's sounds and their names in two parallel vectors, where a sound's position is its
 * index for good. Sound_Init fills the list from the sound chunk, and Wave_Init must follow it
 * because it attaches audio bytes to the sounds already listed. Deleting empties an entry without
 * moving the others, so indices held elsewhere stay valid; new sounds go at the end. Lookups go
 * through Sound_Data, which gives null for a bad index and an empty entry alike.
 */
#include "engine/audio/legacy/sound_list.h"

#include <memory>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/runner/data/data_image.h"

namespace {

constexpr size_t kEntryBytes = 36;

// Index = position; an entry without a sound has no name either, except one
// whose file could not be added (it keeps its name).
struct SoundList {
    // Always the same length as names; whatever appends to or clears one does so to the other.
    std::vector<std::unique_ptr<CSound>> sounds;
    std::vector<std::unique_ptr<std::string>> names;
};
SoundList g_List;

bool InRange(int32_t index) {
    return index >= 0 && index < int32_t(g_List.sounds.size());
}

} // namespace

bool Sound_Init(const DataImage& image, const Chunk& chunk, std::string* error) {
    g_DebugConsole->Output("Sound_Init()\n");
    ChunkReader r(image, chunk, error);
    uint32_t n = 0;
    if (!r.Word(0, &n, "sound count") || !r.Table(4, n, kEntryBytes, "sound offsets")) return false;
    // The chunk is loaded into local vectors that replace the list at the end, so a damaged chunk
    // leaves the old list as it was.
    std::vector<std::unique_ptr<CSound>> sounds(n);
    std::vector<std::unique_ptr<std::string>> names(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t at = 0;
        // The offsets follow the count word, four bytes each: the one for sound 2 is at 4 + 4 x 2
        // = 12.
        if (!r.Word(4 + 4 * size_t(i), &at, "sound offset")) return false;
        // The entry stays empty but keeps its position, so later sounds do not shift.
        if (at == 0) continue;
        const char* name = nullptr;
        const char* ignored = nullptr;
        // The order counts: the record is checked before its fields are read through image. The
        // two ignored texts are fetched just to reject an entry whose offsets are bad.
        if (!r.Record(at, kEntryBytes, "sound entry") ||
            !r.RequiredText(image.U32(at), &name, "sound name") ||
            !r.Text(image.U32(at + 8), &ignored, "sound file type") ||
            !r.Text(image.U32(at + 12), &ignored, "sound file"))
            return false;
        sounds[i] = std::make_unique<CSound>();
        sounds[i]->LoadFromChunk(image, at);
        names[i] = std::make_unique<std::string>(name);
    }
    g_List.sounds = std::move(sounds);
    g_List.names = std::move(names);
    return true;
}

bool Wave_Init(const DataImage& image, const Chunk& chunk, std::string* error) {
    g_DebugConsole->Output("Wave_Init()\n");
    ChunkReader r(image, chunk, error);
    uint32_t count = 0;
    if (!r.Word(0, &count, "audio count") || !r.Table(4, count, 4, "audio offsets")) return false;
    for (auto& sound : g_List.sounds) {
        if (sound == nullptr) continue;
        // Cleared first, so a sound that finds no entry this time does not keep an earlier
        // pointer.
        sound->audio_data = nullptr;
        if (sound->audio_index < 0 || uint32_t(sound->audio_index) >= count) continue;
        uint32_t at = 0;
        if (!r.Word(4 + 4 * size_t(sound->audio_index), &at, "audio offset")) return false;
        if (at == 0) continue;
        // The first test makes sure the length word can be read before the second uses it.
        if (!image.Has(at, 4) || !image.Has(size_t(at) + 4, image.U32(at)))
            return r.Fail("audio entry %d at file offset 0x%X runs past the end of the file",
                          sound->audio_index, at);
        // Points at the length word inside the image and copies nothing, so the image has to
        // outlive this use. It is the layout Slot_CreateFromData expects.
        sound->audio_data = image.data + at;
    }
    return true;
}

void Sound_Reset() {
    g_List.sounds.clear();
    g_List.names.clear();
}

int32_t Sound_Add(const std::string& path, int32_t kind, bool preload) {
    const int32_t index = int32_t(g_List.sounds.size());
    // The entry is added before loading, so after a failure the index is used up and the next
    // sound gets the following one.
    g_List.sounds.push_back(std::make_unique<CSound>());
    g_List.names.push_back(std::make_unique<std::string>(path));
    return g_List.sounds.back()->LoadFromFile(path, kind, preload) ? index : -1;
}

bool Sound_Delete(int32_t index) {
    if (!Sound_Exists(index)) return false;
    g_List.sounds[size_t(index)].reset();
    g_List.names[size_t(index)].reset();
    return true;
}

bool Sound_Replace(int32_t index, const std::string& path, int32_t kind, bool preload) {
    if (!InRange(index)) return false;
    auto sound = std::make_unique<CSound>();
    const bool loaded = sound->LoadFromFile(path, kind, preload);
    // The new object goes in even when loading failed. The old one is destroyed here, which ends
    // any pointer obtained from Sound_Data.
    g_List.sounds[size_t(index)] = std::move(sound);
    return loaded;
}

CSound* Sound_Data(int32_t index) {
    return InRange(index) ? g_List.sounds[size_t(index)].get() : nullptr;
}

bool Sound_Exists(int32_t index) {
    return Sound_Data(index) != nullptr;
}

int32_t Sound_Find(const std::string& name) {
    // Names may repeat; the lowest index wins, and case matters.
    for (size_t i = 0; i < g_List.sounds.size(); ++i)
        if (g_List.sounds[i] != nullptr && g_List.names[i] != nullptr && *g_List.names[i] == name)
            return int32_t(i);
    return -1;
}

std::string Sound_Name(int32_t index) {
    if (!Sound_Exists(index) || g_List.names[size_t(index)] == nullptr) return "<undefined>";
    return *g_List.names[size_t(index)];
}

int32_t Sound_Number() {
    // Counts empty entries too, so it is the upper bound for indices and not the number of sounds
    // that exist.
    return int32_t(g_List.sounds.size());
}

void Sound_PrepareAll() {
    for (auto& sound : g_List.sounds)
        if (sound != nullptr) sound->PrepareIfPreload();
}

void Sound_DeleteAll() {
    g_List.sounds.clear();
    g_List.names.clear();
}
