/*
 * Routes each play, stop and volume request either to the single music track or to a slot's own
 * mixer sources. The ending of the file name decides the route when playing, the remembered music
 * name when stopping or asking, and the slot's kind when setting a volume. Volume requests store
 * just a step size and a step count, which SoundHardware_Tick consumes once per frame. All state
 * sits in g_Legacy, and the device has to be open while slots hold mixer objects, which sets the
 * order in Sound_HardwareInit and Sound_HardwareQuit.
 */
#include "engine/audio/legacy/sound_hardware.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/audio/legacy/mp3_player.h"
#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/rooms/room.h"

namespace {

constexpr int32_t kSources = 4;

// Reading the error also clears it, so each call reports what happened since the previous check on
// this thread.
void CheckAL() {
    if (const uint32_t e = alGetError(); e != al::kNoError)
        g_DebugConsole->Output("AL Error : %08x(%d)\n", e, int(e));
}

// One sound's mixer buffer and the four sources that take turns playing it.
struct HardwareSound {
    uint32_t buffer = 0;
    uint32_t sources[kSources] = {};
    // Index of the source the next play takes; it runs 0, 1, 2, 3 and back to 0.
    int32_t next = 0;
    float volume = 1.0f;
    // Added to the volume on each tick while fade_steps is above zero.
    float fade_increment = 0.0f;
    int32_t fade_steps = 0;

    HardwareSound() = default;
    HardwareSound(const HardwareSound&) = delete;
    HardwareSound& operator=(const HardwareSound&) = delete;
    // All four sources are attached to the one buffer, and the mixer keeps a buffer that is in
    // use, so every source is stopped and detached before the buffer is deleted.
    ~HardwareSound() {
        for (uint32_t& s : sources) {
            if (s == 0) continue;
            alSourceStop(s);
            alSourcei(s, al::kBuffer, 0);
            alDeleteSources(1, &s);
        }
        if (buffer != 0) alDeleteBuffers(1, &buffer);
        alGetError();
    }
    bool SourcePlaying(uint32_t source) const {
        // Stays 0 when the mixer does not know the source, which then reads as not playing.
        int32_t state = 0;
        alGetSourcei(source, al::kSourceState, &state);
        CheckAL();
        return state == al::kPlaying;
    }
};

struct Slot {
    bool used = false;
    int32_t kind = kSoundNormal;
    // Null for a music slot made from game data and for a sound that failed to load; users of a
    // slot check it before playing.
    std::unique_ptr<HardwareSound> hardware;
};

struct SoundHardware {
    float master_volume = 1.0f;
    bool initialised = false;
    std::string music_name;
    // Belongs to the layer and not to a track: a fade changes it even in silence, and the next
    // track starts at the value it has reached.
    float music_volume = 1.0f;
    float music_increment = 0.0f;
    int32_t music_steps = 0;
};

struct LegacyLayer {
    SoundHardware hardware;
    std::vector<Slot> slots;
    // Holds the name as the caller gave it, such as "theme.mid", while music_name holds the
    // "theme.mp3" actually opened. Slot_Stop and Slot_IsPlaying compare against this one.
    std::optional<std::string> music_file; // the name last given to the music player
    std::string current_file;
};
LegacyLayer g_Legacy;

bool Off() {
    return Audio_NoAudio();
}

// The pointer leads into the slot vector, so it must not be kept across Slot_Alloc, which may move
// the slots.
Slot* ValidSlot(int32_t slot) {
    if (slot < 0 || slot >= int32_t(g_Legacy.slots.size())) return nullptr;
    Slot& s = g_Legacy.slots[size_t(slot)];
    return s.used ? &s : nullptr;
}

// The comparison is case-sensitive, so "a.MP3" does not end with ".mp3". The size test keeps the
// subtraction from wrapping on a name shorter than the ending.
bool EndsWith(const std::string& name, const char* ending) {
    const size_t n = std::strlen(ending);
    return name.size() >= n && name.compare(name.size() - n, n, ending) == 0;
}

std::unique_ptr<HardwareSound> Load(const uint8_t* data, size_t size) {
    if (Off()) return nullptr;
    const uint32_t buffer = alBufferFromWaveMemory(data, size);
    if (buffer == 0) {
        g_DebugConsole->Output("error on loading sfx\n");
        return nullptr;
    }
    if (const uint32_t e = alGetError(); e != al::kNoError) {
        g_DebugConsole->Output("AL error on load %08x(%d)\n", e, int(e));
        // No HardwareSound owns the buffer yet, so it has to be deleted by hand here.
        alDeleteBuffers(1, &buffer);
        return nullptr;
    }
    auto sound = std::make_unique<HardwareSound>();
    sound->buffer = buffer;
    alGenSources(kSources, sound->sources);
    CheckAL();
    for (uint32_t source : sound->sources) {
        alSourcei(source, al::kBuffer, int32_t(buffer));
        CheckAL();
        alBufferName(buffer, g_Legacy.current_file.c_str());
        CheckAL();
    }
    return sound;
}

void Play(HardwareSound& sound, bool loop) {
    const uint32_t source = sound.sources[sound.next];
    sound.next = (sound.next + 1) % kSources;
    // The gain is computed at each play, so a source idle during a fade or a master volume change
    // catches up here: 0.5 x 0.8 gives 0.4.
    alSourcef(source, al::kGain, sound.volume * g_Legacy.hardware.master_volume);
    CheckAL();
    alSourcei(source, al::kLooping, loop ? 1 : 0);
    CheckAL();
    alSourcePlay(source);
    CheckAL();
}

bool Playing(const HardwareSound& sound) {
    bool playing = false;
    for (uint32_t source : sound.sources)
        playing = sound.SourcePlaying(source) || playing;
    return playing;
}

void Stop(HardwareSound& sound) {
    for (uint32_t source : sound.sources) {
        alSourceStop(source);
        CheckAL();
    }
}

// Frames of `time` milliseconds at the game's rate: version-2 games run at
// the game speed, older ones at the room's speed (30 without a room).
int32_t FadeSteps(int32_t time) {
    double fps = g_Version2Mode ? GameSpeed_GetFPS() : (g_RunRoom != nullptr ? g_RunRoom->speed : 30);
    const int32_t whole = std::max(int32_t(fps), 1);
    const int32_t frame_ms = std::max(1000 / whole, 1);
    return std::max(time / frame_ms, 1);
}

// Leaves music_file alone; Slot_Stop resets that itself.
void StopMusic() {
    g_Legacy.hardware.music_name.clear();
    MP3_Stop();
}

void PlayMusic(const std::string& name, bool loop) {
    SoundHardware& h = g_Legacy.hardware;
    // MP3_Play lets an earlier track carry on, so the old one is stopped here to keep a single
    // track sounding.
    if (!h.music_name.empty()) StopMusic();
    h.music_name = name;
    MP3_Play(name, loop, h.music_volume);
}

void EmptySlots() {
    g_Legacy.slots.clear();
    g_Legacy.music_file.reset();
}

} // namespace

// ---- The audio system's start, stop and frame update ----------------------------------

void Sound_HardwareInit() {
    // Returns the volumes to 1 and cancels a music fade. With audio off, initialised stays false
    // and Sound_HardwareQuit has nothing to undo.
    g_Legacy.hardware = SoundHardware{};
    if (!Off()) {
        g_Legacy.hardware.initialised = true;
        alOpenDefaultDevice(0, 0);
        CheckAL();
    }
    EmptySlots();
    Audio_Init();
}

bool Sound_HardwareQuit() {
    SoundHardware& h = g_Legacy.hardware;
    if (!h.initialised || Off()) return true;
    Audio_Quit();
    // The slots' and the music's mixer objects go before the device that holds them.
    EmptySlots();
    MP3_CloseAll();
    h.music_name.clear();
    alCloseDefaultDevice();
    h.initialised = false;
    return true;
}

void Sound_Update() {
    SoundHardware_Tick();
    Audio_Tick();
}

void SoundHardware_Tick() {
    if (Off()) return;
    Audio_CheckError("SoundHardware::Tick");
    SoundHardware& h = g_Legacy.hardware;
    for (Slot& slot : g_Legacy.slots) {
        HardwareSound* sound = slot.used ? slot.hardware.get() : nullptr;
        if (sound == nullptr || sound->fade_steps <= 0) continue;
        // Fades work on the sound's own volume; the master volume is multiplied in just for the
        // gain sent to the mixer. Going from 1 to 0 in 31 steps takes about 0.032 off per tick,
        // and the clamp absorbs rounding at the ends.
        sound->volume = std::clamp(sound->volume + sound->fade_increment, 0.0f, 1.0f);
        --sound->fade_steps;
        for (uint32_t source : sound->sources) {
            // Idle sources are skipped, since Play sets their gain when they are used again.
            if (!sound->SourcePlaying(source)) continue;
            alSourcef(source, al::kGain, h.master_volume * sound->volume);
            CheckAL();
        }
    }
    if (h.music_steps > 0) {
        h.music_volume += h.music_increment;
        --h.music_steps;
        MP3_SetVolume(h.music_volume);
    }
}

// ---- Slots ----------------------------------------------------------------------------

int32_t Slot_Alloc(int32_t kind) {
    auto free =
        std::find_if(g_Legacy.slots.begin(), g_Legacy.slots.end(), [](const Slot& s) { return !s.used; });
    // Growing the table can move every slot, but slot numbers stay valid because entries are not
    // removed one by one.
    if (free == g_Legacy.slots.end()) free = g_Legacy.slots.insert(free, Slot{});
    free->used = true;
    // Slot_SetVolume tests for kSoundMusic alone, so both music kinds have to be stored as that
    // one.
    free->kind = kind == kSoundMediaPlayer ? kSoundMusic : kind;
    free->hardware.reset();
    return int32_t(free - g_Legacy.slots.begin());
}

int32_t Slot_CreateFromData(const uint8_t* entry, int32_t kind) {
    const int32_t slot = Slot_Alloc(kind);
    if (kind == kSoundMusic || kind == kSoundMediaPlayer) return slot;
    uint32_t length = 0;
    // Copying the length with memcpy allows an entry at an unaligned address. A null entry goes to
    // Load as null data of length 0.
    if (entry != nullptr) std::memcpy(&length, entry, 4);
    g_Legacy.slots[size_t(slot)].hardware = Load(entry != nullptr ? entry + 4 : nullptr, length);
    return slot;
}

int32_t Slot_CreateFromStream(const std::string& bytes, int32_t kind) {
    const int32_t slot = Slot_Alloc(kind);
    // The bytes pass by pointer through the same Load as in Slot_CreateFromData, so the same
    // lifetime rule applies to them.
    g_Legacy.slots[size_t(slot)].hardware =
        Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return slot;
}

void Slot_Release(int32_t slot) {
    if (Slot* s = ValidSlot(slot)) {
        s->hardware.reset();
        // The entry stays in the table, which keeps the other slot numbers unchanged, and
        // Slot_Alloc may hand it out again.
        s->used = false;
    }
}

void Slot_Play(const std::string& file_name, int32_t slot, bool loop) {
    if (Off()) return;
    if (EndsWith(file_name, ".mp3")) {
        g_Legacy.music_file = file_name;
        PlayMusic(file_name, loop);
    } else if (EndsWith(file_name, ".mid") || EndsWith(file_name, ".midi")) {
        g_Legacy.music_file = file_name;
        // The last dot marks the extension: "theme.midi" is cut to "theme" and opened as
        // "theme.mp3".
        const size_t dot = file_name.rfind('.');
        PlayMusic(file_name.substr(0, dot) + ".mp3", loop);
    } else if (Slot* s = ValidSlot(slot); s != nullptr && s->hardware != nullptr) {
        Play(*s->hardware, loop);
    }
}

bool Slot_IsPlaying(const std::string& file_name, int32_t slot) {
    if (Off()) return false;
    // The music name is tested first, so a match answers for the music whatever slot is passed.
    // With no music remembered, the empty optional equals no name.
    if (g_Legacy.music_file == file_name) return MP3_IsPlaying();
    const Slot* s = ValidSlot(slot);
    return s != nullptr && s->hardware != nullptr && Playing(*s->hardware);
}

void Slot_Stop(const std::string& file_name, int32_t slot) {
    if (Off()) return;
    if (g_Legacy.music_file == file_name) {
        StopMusic();
        g_Legacy.music_file.reset();
    } else if (Slot* s = ValidSlot(slot); s != nullptr && s->hardware != nullptr) {
        Stop(*s->hardware);
    }
}

void Slot_StopAll() {
    if (Off()) return;
    for (Slot& s : g_Legacy.slots)
        if (s.hardware != nullptr) Stop(*s.hardware);
    StopMusic();
}

void Slot_SetVolume(int32_t slot, double volume, int32_t time) {
    if (Off()) return;
    Slot* s = ValidSlot(slot);
    if (s == nullptr) return;
    // Nothing is audible until the next tick. A call during a fade starts from the volume reached
    // so far, and steps is at least 1, so the divisions below are sound.
    const int32_t steps = FadeSteps(time);
    if (s->kind == kSoundMusic) {
        // All music slots share this one fade, so the latest call replaces the one before.
        SoundHardware& h = g_Legacy.hardware;
        h.music_increment = (float(volume) - h.music_volume) / float(steps);
        h.music_steps = steps;
    } else if (HardwareSound* sound = s->hardware.get()) {
        sound->fade_increment = (float(volume) - sound->volume) / float(steps);
        sound->fade_steps = steps;
    }
}

void Sound_SetMasterVolume(double volume) {
    // Only stored here; a playing source takes it over at its next fade step or play.
    g_Legacy.hardware.master_volume = float(volume);
}

void Slot_SetCurrentFileName(const std::string& name) {
    g_Legacy.current_file = name;
}

// ---- Queries --------------------------------------------------------------------------

int32_t Slot_Count() {
    // Counts free slots too, as the table keeps them.
    return int32_t(g_Legacy.slots.size());
}

float Slot_Volume(int32_t slot) {
    const Slot* s = ValidSlot(slot);
    return s != nullptr && s->hardware != nullptr ? s->hardware->volume : -1.0f;
}

uint32_t Slot_Source(int32_t slot, int32_t index) {
    const Slot* s = ValidSlot(slot);
    if (s == nullptr || s->hardware == nullptr || index < 0 || index >= kSources) return 0;
    return s->hardware->sources[index];
}

int32_t Slot_NextSource(int32_t slot) {
    const Slot* s = ValidSlot(slot);
    // A position among the four sources, not a mixer id; -1 without a hardware sound.
    return s != nullptr && s->hardware != nullptr ? s->hardware->next : -1;
}

float SoundHardware_MusicVolume() {
    return g_Legacy.hardware.music_volume;
}

const std::string& SoundHardware_MusicName() {
    // The name stays after a track has run out, until the music is stopped or replaced; the
    // reference follows those changes.
    return g_Legacy.hardware.music_name;
}
