// Readers of sound-effect recipes (.sfx) and tracker music (.mus);
// content/README.md describes both forms.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include "tools/datapack/synth/synth.h"

namespace datapack {

namespace {

using WordList = std::vector<std::string>;

// Splits a line into words; a word that starts with '#' starts a comment.
WordList SplitWords(std::string_view line) {
    WordList words;
    size_t i = 0;
    while (i < line.size()) {
        // A carriage return counts as blank, so files with CRLF line ends read the same as those
        // with LF.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Only a '#' that begins a word starts a comment, which is what lets notes such as "F#5"
        // through.
        if (line[start] == '#') break;
        words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// The line-by-line reader both forms share: numbers, failures naming the
// file and line.
class SynthReader {
  public:
    SynthReader(const std::string& source, std::string* error) : m_source(source), m_error(error) {}

    bool Fail(const std::string& message) {
        *m_error = m_source + ":" + std::to_string(m_line) + ": " + message;
        return false;
    }
    // strtod stops at the first character it can't use, so the end pointer must reach the end of
    // the word: "12x" fails. errno catches an overflow such as "1e999", and isfinite refuses "inf"
    // and "nan", which strtod itself accepts.
    bool Real(const std::string& word, double* out) {
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(word.c_str(), &end);
        if (word.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
            return Fail("\"" + word + "\" is not a number");
        *out = v;
        return true;
    }
    // The range test is needed where long is wider than 32 bits; without it the cast would
    // silently change the value. The base is fixed at 10, so "010" is ten and "0x10" fails.
    bool Int(const std::string& word, int32_t* out) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
            return Fail("\"" + word + "\" is not a whole number");
        *out = int32_t(v);
        return true;
    }
    // The value is stored before its sign is tested, so after a failure *out may hold the negative
    // number.
    bool NonNegative(const std::string& word, double* out) {
        if (!Real(word, out)) return false;
        return *out >= 0 || Fail("\"" + word + "\" must not be negative");
    }
    // The keyword is w[0], so a line holds w.size() - 1 values. The subtraction relies on w not
    // being empty, which holds because Lines passes on only lines with words.
    bool Count(const WordList& w, size_t least, size_t most) {
        if (w.size() - 1 >= least && w.size() - 1 <= most) return true;
        return Fail(
            "\"" + w[0] + "\" takes " +
            (least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most)) +
            " values");
    }
    // Calls line(words) for every line with words.
    template <typename F> bool Lines(std::string_view text, F line) {
        size_t start = 0;
        // With <= a text ending in a newline yields one more, empty line: "a\n" counts two lines.
        // Once no newline is left, start becomes text.size() + 1 and ends the loop. m_line keeps
        // its last value, so a Fail after Lines names the end of the text.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            ++m_line;
            const WordList words = SplitWords(text.substr(start, end - start));
            start = end + 1;
            if (!words.empty() && !line(words)) return false;
        }
        return true;
    }

    bool WaveName(const std::string& word, Wave* out) {
        static const std::map<std::string, Wave> kWaves = {{"square", Wave::kSquare},
                                                           {"triangle", Wave::kTriangle},
                                                           {"saw", Wave::kSaw},
                                                           {"sine", Wave::kSine},
                                                           {"noise", Wave::kNoise}};
        const auto found = kWaves.find(word);
        if (found == kWaves.end())
            return Fail("\"" + word + "\" is not a wave (square, triangle, saw, sine, noise)");
        *out = found->second;
        return true;
    }

    // Voice settings written as KEY VALUES... from w[at]; `at` moves past
    // what was read. Shared by effect voices and music instruments.
    bool VoiceSetting(const WordList& w, size_t* at, Voice* v) {
        const std::string& key = w[*at];
        // Tests that the n-th word after the key exists: with the key at index 2 and n = 1, the
        // line needs at least 4 words. It must run before any w[*at + k] is read.
        auto need = [&](size_t n) { return *at + n < w.size() || Fail("\"" + key + "\" needs more values"); };
        if (key == "duty") {
            if (!need(1) || !Real(w[*at + 1], &v->duty)) return false;
            if (v->duty <= 0 || v->duty >= 1) return Fail("a duty lies between 0 and 1");
            *at += 2;
        } else if (key == "lowpass" || key == "lp") {
            if (!need(1) || !NonNegative(w[*at + 1], &v->lowpass)) return false;
            // The end follows the start unless an arrow changes it. Without this line a plain
            // cutoff would sweep towards the default 0, or towards the end left by an earlier
            // setting of the same voice.
            v->lowpass_end = v->lowpass;
            *at += 2;
            // The arrow is taken only when a word follows it. A "->" that ends the line stays
            // unread, and the caller's next round refuses it as an unknown setting.
            if (*at + 1 < w.size() && w[*at] == "->") {
                if (!NonNegative(w[*at + 1], &v->lowpass_end)) return false;
                *at += 2;
            }
        } else if (key == "highpass" || key == "hp") {
            if (!need(1) || !NonNegative(w[*at + 1], &v->highpass)) return false;
            *at += 2;
        } else if (key == "gain") {
            if (!need(1) || !NonNegative(w[*at + 1], &v->gain)) return false;
            *at += 2;
        } else if (key == "vibrato") {
            if (!need(2) || !NonNegative(w[*at + 1], &v->vibrato_hz) ||
                !NonNegative(w[*at + 2], &v->vibrato_cents))
                return false;
            *at += 3;
        } else if (key == "env") {
            // env A D S R, or env a A d D s S r R
            Envelope& e = v->env;
            // The order of these fields must match both the positional form and the letters "adsr"
            // tested below.
            double* fields[4] = {&e.attack, &e.decay, &e.sustain, &e.release};
            // The letter "a" right after the key tells the two forms apart, since the positional
            // form has a number there.
            const bool named = *at + 1 < w.size() && w[*at + 1] == "a";
            if (!need(named ? 8 : 4)) return false;
            for (int k = 0; k < 4; ++k) {
                // In the named form values sit at every second word. For k = 2 that is *at + 6,
                // with its letter "s" at *at + 5; in the positional form it is *at + 3.
                const size_t value = *at + 1 + (named ? size_t(2 * k + 1) : size_t(k));
                if (named && w[value - 1] != std::string(1, "adsr"[k]))
                    return Fail("\"env\" is written a A d D s S r R");
                if (!NonNegative(w[value], fields[k])) return false;
            }
            // Only the sustain is a level and needs an upper bound; the other three are times.
            if (e.sustain > 1) return Fail("a sustain level lies between 0 and 1");
            *at += named ? 9 : 5;
        } else if (key == "pitch") {
            // pitch HZ [-> HZ [lin|exp]]
            if (!need(1) || !Real(w[*at + 1], &v->pitch)) return false;
            // Both ends of a sweep must be above zero because an exponential sweep divides one by
            // the other and raises the ratio to a power.
            if (v->pitch <= 0) return Fail("a pitch is above 0 Hz");
            // A pitch without an arrow stays constant, whatever sweep an earlier line gave the
            // voice.
            v->pitch_end = v->pitch;
            *at += 2;
            if (*at + 1 < w.size() && w[*at] == "->") {
                if (!Real(w[*at + 1], &v->pitch_end)) return false;
                if (v->pitch_end <= 0) return Fail("a pitch is above 0 Hz");
                *at += 2;
                // The curve word is optional and is read only after an arrow. When it is left out,
                // pitch_exp keeps its value: linear by default, or what an earlier pitch setting
                // chose.
                if (*at < w.size() && (w[*at] == "lin" || w[*at] == "exp"))
                    v->pitch_exp = w[(*at)++] == "exp";
            }
        } else if (key == "arp") {
            if (!need(1)) return false;
            v->arpeggio.clear();
            // An arpeggio takes every word left on the line, so it has to be the last setting
            // there: in "arp 0 4 7 gain 1" the word "gain" fails as a whole number. A second "arp"
            // replaces the first because the list is cleared.
            for (++*at; *at < w.size(); ++*at) {
                int32_t semitones = 0;
                if (!Int(w[*at], &semitones)) return false;
                v->arpeggio.push_back(semitones);
            }
        } else {
            return Fail("unknown setting \"" + key + "\"");
        }
        return true;
    }

  private:
    std::string m_source;
    std::string* m_error;
    int m_line = 0;
};

// "C4", "F#5", "Bb3": MIDI note numbers (C4 = 60).
bool NoteNumber(const std::string& word, int32_t* out) {
    // Semitones above C. A and B have the largest offsets because an octave number changes at C,
    // not at A.
    static const int kOffsets[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (word.size() < 2 || word[0] < 'A' || word[0] > 'G') return false;
    int note = kOffsets[word[0] - 'A'];
    size_t at = 1;
    if (word[at] == '#')
        ++note, ++at;
    else if (word[at] == 'b')
        --note, ++at;
    // Exactly one octave digit must remain, which also refuses a bare "C#" before word[at] is
    // read. "F#5" gives 12 * 6 + 6 = 78 and "Bb3" gives 12 * 4 + 10 = 58. An accidental may cross
    // the octave: "Cb4" is 59.
    if (at + 1 != word.size() || word[at] < '0' || word[at] > '9') return false;
    *out = 12 * (word[at] - '0' + 1) + note;
    return true;
}

// The position of the entry with that name, or -1.
template <typename T> int32_t IndexByName(const std::vector<T>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return int32_t(i);
    return -1;
}

} // namespace

// Reads line by line with the name first. Settings written after a "voice" line go to the voice
// begun last, so the order of lines matters. *out is reset at the start and filled along the way;
// after a failure it holds whatever had been read, so use it only when the result is true.
bool SoundEffect_Parse(std::string_view text, const std::string& source, SoundEffect* out,
                       std::string* error) {
    *out = SoundEffect{};
    SynthReader r(source, error);
    bool named = false;
    const bool ok = r.Lines(text, [&](const WordList& w) {
        const std::string& key = w[0];
        if (!named) {
            if (key != "sound" || w.size() != 2) return r.Fail("an effect file starts with \"sound NAME\"");
            out->name = w[1];
            named = true;
            return true;
        }
        if (key == "index") return r.Count(w, 1, 1) && r.Int(w[1], &out->index);
        if (key == "length") {
            if (!r.Count(w, 1, 1) || !r.Real(w[1], &out->length)) return false;
            return (out->length > 0 && out->length <= 60) ||
                   r.Fail("an effect lasts more than 0 and at most 60 s");
        }
        // "gain" has two meanings by position. Before the first voice it sets the volume of the
        // whole effect; later it falls through to VoiceSetting and sets the gain of the latest
        // voice.
        if (key == "gain" && out->voices.empty())
            return r.Count(w, 1, 1) && r.NonNegative(w[1], &out->volume);
        if (key == "voice") {
            if (!r.Count(w, 1, 16)) return false;
            Voice v;
            if (!r.WaveName(w[1], &v.wave)) return false;
            // The loop has no step of its own: each successful VoiceSetting moves `at` past at
            // least the key, so it ends.
            for (size_t at = 2; at < w.size();)
                if (!r.VoiceSetting(w, &at, &v)) return false;
            out->voices.push_back(v);
            return true;
        }
        if (out->voices.empty()) return r.Fail("\"" + key + "\" belongs to a voice; none has begun");
        // Here the key itself is the first setting, so reading starts at word 0, and one line may
        // hold several settings.
        for (size_t at = 0; at < w.size();)
            if (!r.VoiceSetting(w, &at, &out->voices.back())) return false;
        return true;
    });
    if (!ok) return false;
    // Reached when the text has no words at all, since then the line callback never ran.
    if (!named) return r.Fail("an effect file starts with \"sound NAME\"");
    // The "length" line refuses 0, so a length still at its default 0 means that the line is
    // absent.
    if (out->length <= 0) return r.Fail("the effect has no \"length\"");
    if (out->voices.empty()) return r.Fail("the effect has no voice");
    return true;
}

// Reads in one pass, so a name must be defined before it is used: instruments before the channels
// that play them, patterns before the order that lists them. Names become positions in the
// vectors, which only grow at the end, so an index stays valid. As with effects, *out is partly
// filled after a failure.
bool MusicScore_Parse(std::string_view text, const std::string& source, MusicScore* out, std::string* error) {
    *out = MusicScore{};
    SynthReader r(source, error);
    bool named = false;
    int32_t pattern = -1; // the pattern whose channels follow
    auto instrument_index = [&](const std::string& name) { return IndexByName(out->instruments, name); };
    auto pattern_index = [&](const std::string& name) { return IndexByName(out->patterns, name); };
    const bool ok = r.Lines(text, [&](const WordList& w) {
        const std::string& key = w[0];
        if (!named) {
            if (key != "music" || w.size() != 2) return r.Fail("a music file starts with \"music NAME\"");
            out->name = w[1];
            named = true;
            return true;
        }
        if (key == "index") return r.Count(w, 1, 1) && r.Int(w[1], &out->index);
        if (key == "tempo") {
            if (!r.Count(w, 1, 1) || !r.Real(w[1], &out->tempo)) return false;
            return (out->tempo >= 10 && out->tempo <= 1000) || r.Fail("a tempo is 10 to 1000 beats a minute");
        }
        if (key == "steps") {
            if (!r.Count(w, 1, 1) || !r.Int(w[1], &out->steps)) return false;
            return (out->steps >= 1 && out->steps <= 64) || r.Fail("a beat has 1 to 64 steps");
        }
        if (key == "gain") return r.Count(w, 1, 1) && r.NonNegative(w[1], &out->volume);
        if (key == "placeholder") {
            out->placeholder = true;
            return r.Count(w, 0, 0);
        }
        if (key == "instrument") {
            // instrument NAME WAVE [DUTY] SETTINGS...
            if (!r.Count(w, 2, 32)) return false;
            // Channel lines find their instrument by name, and IndexByName returns the first
            // match, so a second one of the same name could never be reached.
            if (instrument_index(w[1]) >= 0) return r.Fail("instrument \"" + w[1] + "\" given twice");
            MusicInstrument ins{w[1], Voice{}};
            if (!r.WaveName(w[2], &ins.voice.wave)) return false;
            size_t at = 3;
            // A bare duty is taken only for a square wave and only if the word starts with a
            // digit. In "instrument lead square 0.25 gain 0.5" the duty is 0.25; in "instrument
            // lead square gain 0.5" the word "gain" goes on to VoiceSetting and the duty stays
            // 0.5.
            if (at < w.size() && ins.voice.wave == Wave::kSquare &&
                std::isdigit(static_cast<unsigned char>(w[at][0]))) {
                if (!r.Real(w[at], &ins.voice.duty)) return false;
                if (ins.voice.duty <= 0 || ins.voice.duty >= 1) return r.Fail("a duty lies between 0 and 1");
                ++at;
            }
            while (at < w.size())
                if (!r.VoiceSetting(w, &at, &ins.voice)) return false;
            out->instruments.push_back(ins);
            return true;
        }
        if (key == "pattern") {
            MusicPattern p{"", 0, {}};
            if (!r.Count(w, 2, 2) || !r.Int(w[2], &p.steps)) return false;
            if (p.steps < 1 || p.steps > 4096) return r.Fail("a pattern has 1 to 4096 steps");
            if (pattern_index(w[1]) >= 0) return r.Fail("pattern \"" + w[1] + "\" given twice");
            p.name = w[1];
            out->patterns.push_back(p);
            // The new pattern is now the open one: channel lines go to it until another "pattern"
            // or an "order" line.
            pattern = int32_t(out->patterns.size() - 1);
            return true;
        }
        if (key == "order") {
            if (!r.Count(w, 1, 100000)) return false;
            // Several "order" lines add up, each continuing the play order where the last one
            // ended. Patterns listed twice are played twice.
            for (size_t i = 1; i < w.size(); ++i) {
                const int32_t p = pattern_index(w[i]);
                if (p < 0) return r.Fail("\"" + w[i] + "\" is not a pattern");
                out->order.push_back(p);
            }
            // Closes the open pattern, so a channel line after the order fails unless a new
            // pattern begins first.
            pattern = -1;
            return true;
        }
        // A line that matches no keyword above is a channel, and its first word names the
        // instrument. Keywords are tried first and so win over an instrument of the same name.
        const int32_t ins = instrument_index(key);
        if (ins < 0) return r.Fail("unknown line \"" + key + "\"");
        if (pattern < 0) return r.Fail("channel \"" + key + "\" stands outside a pattern");
        MusicChannel channel{ins, {}};
        for (size_t i = 1; i < w.size(); ++i) {
            const std::string& t = w[i];
            MusicCell cell;
            // Bars are only for the eye: they add no cell and don't count as steps.
            if (t == "|") continue;
            if (t == "--")
                cell.kind = MusicCell::kHold;
            else if (t == "..")
                cell.kind = MusicCell::kRest;
            else if (t == "x.")
                cell.kind = MusicCell::kHit;
            else if (NoteNumber(t, &cell.note))
                cell.kind = MusicCell::kNote;
            else
                return r.Fail("\"" + t + "\" is not a note (C#4), -- (hold), .. (rest) or x. (hit)");
            channel.cells.push_back(cell);
        }
        MusicPattern& p = out->patterns[size_t(pattern)];
        // A channel shorter than its pattern is repeated by the renderer, so its cells must fit a
        // whole number of times: 4 cells in 16 steps play four times, while 6 cells are refused.
        // The empty test comes first because it keeps the remainder from dividing by zero.
        if (channel.cells.empty() || p.steps % int32_t(channel.cells.size()) != 0)
            return r.Fail("a channel of pattern " + p.name + " holds " +
                          std::to_string(channel.cells.size()) + " steps, which do not divide its " +
                          std::to_string(p.steps));
        p.channels.push_back(channel);
        return true;
    });
    if (!ok) return false;
    if (!named) return r.Fail("a music file starts with \"music NAME\"");
    if (out->order.empty()) return r.Fail("the music has no \"order\"");
    return true;
}

} // namespace datapack
