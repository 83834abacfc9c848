// Rendering of effects and music: oscillators with pitch sweeps, vibrato and
// arpeggios, envelopes, one-pole filters and seeded noise, mixed in double
// precision; WAV images of the result.
#include <algorithm>
#include <cmath>

#include "tools/datapack/synth/synth.h"

namespace datapack {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The seed of a voice's noise: fixed, different per voice.
uint32_t NoiseSeed(uint32_t voice) {
    // The product is taken before the exclusive or. A seed of 0 has to be replaced because
    // xorshift would stay at 0 for good.
    const uint32_t seed = 0x2545F491u ^ (voice + 1) * 0x9E3779B9u;
    return seed == 0 ? 1 : seed;
}

// The release is timed back from the end of the sound and scales the level held when it begins, so
// there is no jump. With length 1, release 0.25 and sustain 0.5 reached by then, the level at t =
// 0.875 is 0.5 * 0.5 = 0.25. An attack or decay of 0 never reaches its division, because the
// comparison before it is false.
double EnvelopeLevel(const Envelope& e, double t, double length) {
    auto held = [&](double at) {
        if (at < e.attack) return at / e.attack;
        if (at < e.attack + e.decay) return 1.0 - (1.0 - e.sustain) * (at - e.attack) / e.decay;
        return e.sustain;
    };
    const double release_start = std::max(0.0, length - e.release);
    if (t < release_start || e.release <= 0) return held(t);
    return held(release_start) * std::max(0.0, 1.0 - (t - release_start) / e.release);
}

double PitchAt(const Voice& v, double pitch, double pitch_end, double t, double length) {
    const double f = length > 0 ? t / length : 0.0;
    double hz = v.pitch_exp ? pitch * std::pow(pitch_end / pitch, f) : pitch + (pitch_end - pitch) * f;
    if (!v.arpeggio.empty()) {
        // Splits the length evenly among the entries: with three of them, f = 0.5 gives step 1.
        // The minimum keeps the index inside the list if f reaches 1.
        const size_t step = std::min(v.arpeggio.size() - 1, size_t(f * double(v.arpeggio.size())));
        hz *= std::pow(2.0, v.arpeggio[step] / 12.0);
    }
    if (v.vibrato_hz > 0 && v.vibrato_cents > 0)
        hz *= std::pow(2.0, v.vibrato_cents / 1200.0 * std::sin(2 * kPi * v.vibrato_hz * t));
    return hz;
}

// Adds `count` samples of the voice into out[start..], the pitch sweeping
// from pitch to pitch_end.
void AddVoice(const Voice& v, double pitch, double pitch_end, uint32_t seed, size_t start, size_t count,
              std::vector<float>* out) {
    const double length = double(count) / kSynthRate;
    // The phase counts cycles, from 0 up to but not including 1. It and both filter states start
    // afresh for each call, so notes don't influence one another.
    double phase = 0.0, low = 0.0, high_low = 0.0;
    uint32_t noise = seed;
    // The start and the count of a note are rounded separately, so together they may pass the end
    // of the buffer; the second test drops the excess.
    for (size_t i = 0; i < count && start + i < out->size(); ++i) {
        const double t = double(i) / kSynthRate;
        double s = 0.0;
        switch (v.wave) {
        case Wave::kSquare:
            s = phase < v.duty ? 1.0 : -1.0;
            break;
        case Wave::kTriangle:
            // Rises from -1 to 1 over the first half cycle and falls back over the second; both
            // formulas give 1 at phase 0.5.
            s = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
            break;
        case Wave::kSaw:
            s = 2.0 * phase - 1.0;
            break;
        case Wave::kSine:
            s = std::sin(2 * kPi * phase);
            break;
        case Wave::kNoise:
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Maps the 32-bit state onto -1..1 by dividing by 2^31.
            s = double(noise) / 2147483648.0 - 1.0;
            break;
        }
        // The phase is summed up sample by sample, not computed from t, so a change of pitch bends
        // the wave without a break in it.
        phase += PitchAt(v, pitch, pitch_end, t, length) / kSynthRate;
        phase -= std::floor(phase);
        if (v.lowpass > 0) {
            const double f = length > 0 ? t / length : 0.0;
            // The cutoff moves by equal ratios: from 4000 to 1000 Hz it is 2000 Hz halfway.
            const double cutoff = v.lowpass * std::pow(v.lowpass_end / v.lowpass, f);
            low += (1.0 - std::exp(-2 * kPi * cutoff / kSynthRate)) * (s - low);
            s = low;
        }
        if (v.highpass > 0) {
            // high_low follows the slow part of the signal, and subtracting it leaves the high
            // part. This runs after the low-pass, on its output.
            high_low += (1.0 - std::exp(-2 * kPi * v.highpass / kSynthRate)) * (s - high_low);
            s -= high_low;
        }
        (*out)[start + i] += float(s * EnvelopeLevel(v.env, t, length) * v.gain);
    }
}

size_t Samples(double seconds) {
    return size_t(std::llround(seconds * kSynthRate));
}

double NoteHz(int32_t note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

} // namespace

std::vector<float> SoundEffect_Render(const SoundEffect& effect) {
    std::vector<float> out(Samples(effect.length), 0.0f);
    // The voices all start at 0, last the whole effect and are added together, so the sum may go
    // beyond -1..1. The position in the list gives each its own noise.
    for (size_t i = 0; i < effect.voices.size(); ++i) {
        const Voice& v = effect.voices[i];
        AddVoice(v, v.pitch, v.pitch_end, NoiseSeed(uint32_t(i)), 0, out.size(), &out);
    }
    return out;
}

double MusicScore_Seconds(const MusicScore& score) {
    int64_t steps = 0;
    for (int32_t p : score.order)
        steps += score.patterns[size_t(p)].steps;
    // At tempo 120 with 4 steps a beat a step lasts 60 / 480 = 0.125 s, so 32 steps take 4 s.
    return double(steps) * 60.0 / (score.tempo * score.steps);
}

std::vector<float> MusicScore_Render(const MusicScore& score) {
    const double step_seconds = 60.0 / (score.tempo * score.steps);
    std::vector<float> out(Samples(MusicScore_Seconds(score)), 0.0f);
    int64_t first_step = 0;
    // Counts on through the whole score, so repeated notes get different noise while the same
    // score still gives the same samples.
    uint32_t note_count = 0;
    for (int32_t p : score.order) {
        const MusicPattern& pattern = score.patterns[size_t(p)];
        for (const MusicChannel& channel : pattern.channels) {
            const Voice& voice = score.instruments[size_t(channel.instrument)].voice;
            const int32_t cells = int32_t(channel.cells.size());
            for (int32_t step = 0; step < pattern.steps; ++step) {
                const MusicCell& cell = channel.cells[size_t(step % cells)];
                if (cell.kind != MusicCell::kNote && cell.kind != MusicCell::kHit) continue;
                int32_t length = 1;
                // A note takes in the holds that follow it, but only up to the end of its pattern.
                // The loop over steps meets those holds again and skips them, as it does a hold
                // with no note before it.
                while (step + length < pattern.steps &&
                       channel.cells[size_t((step + length) % cells)].kind == MusicCell::kHold)
                    ++length;
                const double hz = cell.kind == MusicCell::kNote ? NoteHz(cell.note) : voice.pitch;
                const double hz_end = cell.kind == MusicCell::kNote ? hz : voice.pitch_end;
                // The start is worked out from the step number in the whole score, not by adding
                // rounded note lengths, so rounding errors don't build up.
                AddVoice(voice, hz, hz_end, NoiseSeed(note_count++),
                         Samples(double(first_step + step) * step_seconds), Samples(length * step_seconds),
                         &out);
            }
        }
        first_step += pattern.steps;
    }
    return out;
}

std::vector<uint8_t> Synth_EncodeWav(const std::vector<float>& samples) {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(v >> (8 * k)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(t[k]));
    };
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    tag("RIFF");
    // The RIFF size counts what follows this field: 36 bytes of header and then the samples.
    u32(36 + data_bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // one channel
    u32(kSynthRate);
    u32(kSynthRate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(data_bytes);
    // Mixed voices can go beyond -1..1, so each sample is clamped before scaling; otherwise the
    // 16-bit cast could wrap a loud peak to the opposite sign. -1 becomes -32767.
    for (float s : samples)
        u16(uint16_t(int16_t(std::lround(std::clamp(double(s), -1.0, 1.0) * 32767.0))));
    return out;
}

namespace {
// One encoder for the whole program, null until it is set. SoundFile_Load looks it up for each
// music file, so it must be set before music is loaded.
OggEncodeFn g_oggEncoder = nullptr;
}

void Synth_SetOggEncoder(OggEncodeFn encode) {
    g_oggEncoder = encode;
}

OggEncodeFn Synth_OggEncoder() {
    return g_oggEncoder;
}

} // namespace datapack
