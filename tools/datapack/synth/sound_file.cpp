/*
 * Turns the text of one sound file into a sound for the data file. The ending of the source name
 * picks a parser and its renderer, and the rendered samples give the length in seconds. Music goes
 * to the registered encoder if there is one. Whatever has neither data nor a stream by the end is
 * stored as WAV, so that last step serves effects and unencoded music alike.
 */
#include "tools/datapack/synth/sound_file.h"

#include "tools/datapack/synth/synth.h"

namespace datapack {

namespace {

// The size test must come first: for a text shorter than the tail the subtraction would wrap
// around.
bool EndsWith(const std::string& text, const char* tail) {
    const std::string t(tail);
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

} // namespace

bool SoundFile_Load(std::string_view text, const std::string& source, SoundFile* out, std::string* error) {
    *out = SoundFile{};
    Sound& s = out->sound;
    std::vector<float> samples;
    if (EndsWith(source, ".sfx")) {
        SoundEffect effect;
        if (!SoundEffect_Parse(text, source, &effect, error)) return false;
        samples = SoundEffect_Render(effect);
        s.name = effect.name;
        s.volume = float(effect.volume);
        out->index = effect.index;
    } else if (EndsWith(source, ".mus")) {
        MusicScore score;
        if (!MusicScore_Parse(text, source, &score, error)) return false;
        samples = MusicScore_Render(score);
        s.name = score.name;
        s.volume = float(score.volume);
        out->index = score.index;
        out->placeholder = score.placeholder;
        // Music is streamed from its own file: it costs the player its
        // decoding buffers, not its length.
        if (OggEncodeFn encode = Synth_OggEncoder()) {
            s.kind = 100;
            s.type = ".ogg";
            s.file = s.name + ".ogg";
            // The encoder is given no file name, so the source is put in front of its message
            // here.
            if (!encode(samples, kSynthRate, &s.stream_file, error)) {
                *error = source + ": " + *error;
                return false;
            }
        }
    } else {
        *error = source + ": a sound file is NAME.sfx (an effect) or NAME.mus (music)";
        return false;
    }
    out->seconds = double(samples.size()) / kSynthRate;
    if (s.data.empty() && s.stream_file.empty()) {
        s.kind = 102;
        s.type = ".wav";
        s.data = Synth_EncodeWav(samples);
    }
    return true;
}

} // namespace datapack
