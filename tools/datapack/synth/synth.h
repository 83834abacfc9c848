// The sound synthesizer of the data-file tool: sound-effect recipes (.sfx)
// and tracker music (.mus) rendered to 16-bit mono samples at 22,050 Hz.
// Every sample is a pure function of the recipe: noise comes from a
// fixed-seed xorshift32 per voice, and nothing reads a clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace datapack {

constexpr int32_t kSynthRate = 22050;

enum class Wave { kSquare, kTriangle, kSaw, kSine, kNoise };

// Attack, decay and release in seconds; sustain as a level 0..1. The release
// ends with the sound (or the note).
struct Envelope {
    double attack = 0.0, decay = 0.0, sustain = 1.0, release = 0.0;
};

// A voice of an effect, or a music instrument.
struct Voice {
    Wave wave = Wave::kSquare;
    double duty = 0.5;
    // Filter cutoffs in Hz (0: none); the low-pass cutoff may sweep.
    double lowpass = 0.0, lowpass_end = 0.0, highpass = 0.0;
    double pitch = 440.0, pitch_end = 440.0;
    bool pitch_exp = false;
    double vibrato_hz = 0.0, vibrato_cents = 0.0;
    std::vector<int32_t> arpeggio; // semitones, spread evenly over the length
    Envelope env;
    double gain = 1.0;
};

struct SoundEffect {
    std::string name;
    int32_t index = -1;
    double length = 0.0; // seconds
    double volume = 1.0; // the sound's volume word
    std::vector<Voice> voices;
};

struct MusicInstrument {
    std::string name;
    Voice voice;
};

// One cell of a channel: a note (MIDI number), a hold of the note before it,
// a rest, or a hit (a note of the instrument's own pitch).
struct MusicCell {
    enum Kind { kRest, kNote, kHold, kHit } kind = kRest;
    int32_t note = 0;
};

struct MusicChannel {
    int32_t instrument = 0;
    std::vector<MusicCell> cells;
};

struct MusicPattern {
    std::string name;
    int32_t steps = 0;
    std::vector<MusicChannel> channels;
};

struct MusicScore {
    std::string name;
    int32_t index = -1;
    double tempo = 120.0; // beats a minute
    int32_t steps = 4;    // steps a beat
    double volume = 1.0;
    bool placeholder = false; // stands in until the track is written
    std::vector<MusicInstrument> instruments;
    std::vector<MusicPattern> patterns;
    std::vector<int32_t> order; // pattern indexes
};

// Readers; `source` names the file in messages ("sndJump.sfx:4: ...").
bool SoundEffect_Parse(std::string_view text, const std::string& source, SoundEffect* out,
                       std::string* error);
bool MusicScore_Parse(std::string_view text, const std::string& source, MusicScore* out, std::string* error);

// Rendering, as samples -1..1 (clipped when written).
std::vector<float> SoundEffect_Render(const SoundEffect& effect);
std::vector<float> MusicScore_Render(const MusicScore& score);
// The score's length in seconds: its steps in play order at its tempo.
double MusicScore_Seconds(const MusicScore& score);

// A WAV file image: PCM, 16-bit, one channel, kSynthRate.
std::vector<uint8_t> Synth_EncodeWav(const std::vector<float>& samples);

// Compressed music: an Ogg Vorbis encoder the data-file command provides
// (the library itself links no Vorbis encoder, so programs that link the
// engine's decoder can link it). False with a message on failure.
using OggEncodeFn = bool (*)(const std::vector<float>& samples, int32_t rate, std::vector<uint8_t>* out,
                             std::string* error);
void Synth_SetOggEncoder(OggEncodeFn encode);
OggEncodeFn Synth_OggEncoder();

} // namespace datapack
