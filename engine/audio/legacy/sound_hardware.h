// The legacy sound layer: a table of playback slots and the sound hardware
// behind them. A slot of a normal or 3D sound owns a hardware sound, one mixer
// buffer made from a WAV image and played on four mixer sources in turn, so
// that a fifth play cuts the first one off. Music (MP3, and MIDI through the
// .mp3 file of the same base name) goes to the music player instead.
// Volume changes are spread over frames by the per-frame tick.
//
// With "-noaudio" every operation does nothing (queries answer false). Mixer
// errors after each hardware step are printed as "AL Error : %08x(%d)" and
// otherwise ignored. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/legacy/legacy_sound.h"

// ---- The audio system's start, stop and frame update ----------------------------------
// Opens the output device (not with "-noaudio"), empties the slot table, then
// starts the sound manager.
void Sound_HardwareInit();
// Stops the sound manager, releases every slot and the music, closes the
// output device; true.
bool Sound_HardwareQuit();
// The legacy fades of one frame, then the sound manager's tick.
void Sound_Update();
// The legacy fades alone: every slot's volume steps toward its target and the
// sources that are playing take master volume x volume; the music volume steps
// likewise.
void SoundHardware_Tick();

// ---- Slots ----------------------------------------------------------------------------
// The first free slot, else a new one; no hardware sound. Slot kinds are the
// sound kinds; kSoundMediaPlayer is stored as kSoundMusic.
int32_t Slot_Alloc(int32_t kind);
// A slot playing the WAV image of an audio entry (u32 length, then the bytes;
// the image must outlive the slot). Music slots get no hardware sound. The
// slot exists even when the image cannot be loaded ("error on loading sfx").
int32_t Slot_CreateFromData(const uint8_t* entry, int32_t kind);
// A slot playing a WAV image held by the caller, for every kind.
int32_t Slot_CreateFromStream(const std::string& bytes, int32_t kind);
// Stops the slot's sources and frees them with its buffer; the slot becomes free.
void Slot_Release(int32_t slot);
void Slot_Play(const std::string& file_name, int32_t slot, bool loop);
bool Slot_IsPlaying(const std::string& file_name, int32_t slot);
void Slot_Stop(const std::string& file_name, int32_t slot);
void Slot_StopAll();
// The volume reaches `volume` over `time` milliseconds of frames (at least one
// frame); a music slot fades the music.
void Slot_SetVolume(int32_t slot, double volume, int32_t time);
void Sound_SetMasterVolume(double volume);
// The file name the next hardware sound's buffer is named after.
void Slot_SetCurrentFileName(const std::string& name);

// ---- Queries --------------------------------------------------------------------------
int32_t Slot_Count();
// The hardware sound's volume, or -1 for a slot without one.
float Slot_Volume(int32_t slot);
// The hardware sound's mixer source that the next play uses (0 when none), and
// its source number `index` (0-3).
uint32_t Slot_Source(int32_t slot, int32_t index);
int32_t Slot_NextSource(int32_t slot);
float SoundHardware_MusicVolume();
// The name the music player is playing (empty when none).
const std::string& SoundHardware_MusicName();
