// The synthesizer: effect and music readers with their errors, rendered
// lengths, pitch sweeps and envelopes, the seeded noise, tracker timing and
// the WAV image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tools/datapack/synth/sound_file.h"
#include "tools/datapack/synth/synth.h"

namespace {

using namespace datapack;

// Rising zero crossings per second over samples [from, to).
double Frequency(const std::vector<float>& s, size_t from, size_t to) {
    // Counting one crossing per cycle makes the result coarse in short windows: over a tenth of a
    // second each crossing is worth 10 Hz, over half a second 2 Hz. The tolerances in the tests
    // have to leave room for that.
    int crossings = 0;
    // Starts one past from because each sample is compared with the one before it, which must stay
    // inside the window.
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
    return crossings * double(kSynthRate) / double(to - from);
}

// Largest distance from zero in [from, to), in either direction; an empty range gives 0.
double Peak(const std::vector<float>& s, size_t from, size_t to) {
    double peak = 0;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(double(s[i])));
    return peak;
}

// Holds "gain" twice on purpose: before the first voice it sets the volume of the sound, after it
// the level of that voice.
constexpr const char* kSweep = R"(sound sndSweep
index 2
length 0.5
gain 0.8                 # the sound's volume
voice square duty 0.25
  pitch 200 -> 800 exp
  env a 0.01 d 0.05 s 0.5 r 0.1
  gain 0.5
)";

TEST(SynthTest, EffectSweepsItsPitchUnderItsEnvelope) {
    SoundEffect e;
    std::string error;
    ASSERT_TRUE(SoundEffect_Parse(kSweep, "sndSweep.sfx", &e, &error)) << error;
    EXPECT_EQ(e.name, "sndSweep");
    EXPECT_EQ(e.index, 2);
    EXPECT_DOUBLE_EQ(e.volume, 0.8);
    ASSERT_EQ(e.voices.size(), 1u);
    EXPECT_DOUBLE_EQ(e.voices[0].gain, 0.5) << "gain after a voice belongs to the voice";
    const std::vector<float> s = SoundEffect_Render(e);
    // Half a second of samples exactly: the release is fitted inside the length, not added after
    // it.
    ASSERT_EQ(s.size(), size_t(kSynthRate / 2));
    // exponential sweep: ~200 Hz at the start, ~400 in the middle, ~800 at the end
    EXPECT_NEAR(Frequency(s, 0, 2205), 200 * std::pow(4.0, 0.05), 25);
    // An exponential sweep passes the geometric middle halfway, 200 * sqrt(4) = 400 Hz. A
    // straight-line sweep would be at 500 there, outside this tolerance.
    EXPECT_NEAR(Frequency(s, 4410, 6615), 400 * std::pow(4.0, 0.05), 35);
    EXPECT_NEAR(Frequency(s, 8600, 11025), 800 * std::pow(4.0, -0.05), 60);
    // envelope: full level after the attack, the sustain level later, silence at the end
    EXPECT_NEAR(Peak(s, 200, 260), 0.5, 0.02);
    // Voice gain 0.5 times sustain 0.5 gives 0.25. The sound's volume of 0.8 is not multiplied
    // into the samples; it travels beside them, or the peaks would be lower by that factor.
    EXPECT_NEAR(Peak(s, 4000, 5000), 0.25, 0.01);
    EXPECT_LT(Peak(s, s.size() - 20, s.size()), 0.01);
    EXPECT_EQ(SoundEffect_Render(e), s) << "the same recipe gives the same samples";
}

TEST(SynthTest, NoiseIsSeededPerVoiceAndFiltered) {
    // If both voices of the first effect drew the same noise, their sum would equal the second
    // effect's single voice at gain 2, sample for sample.
    SoundEffect two, one, filtered;
    std::string error;
    ASSERT_TRUE(SoundEffect_Parse("sound n\nlength 0.2\nvoice noise\nvoice noise\n", "n.sfx", &two, &error))
        << error;
    ASSERT_TRUE(SoundEffect_Parse("sound n\nlength 0.2\nvoice noise gain 2\n", "n.sfx", &one, &error))
        << error;
    ASSERT_TRUE(
        SoundEffect_Parse("sound n\nlength 0.2\nvoice noise lowpass 500\n", "n.sfx", &filtered, &error))
        << error;
    const std::vector<float> a = SoundEffect_Render(two), b = SoundEffect_Render(one);
    EXPECT_NE(a, b) << "two voices of one seed would add up to one voice twice as loud";
    EXPECT_EQ(SoundEffect_Render(two), a) << "the seeds are fixed";
    // the low-passed voice crosses zero far less often than white noise
    EXPECT_LT(Frequency(SoundEffect_Render(filtered), 0, 4410) * 2, Frequency(b, 0, 4410));
}

TEST(SynthTest, ArpeggioStepsThroughItsNotes) {
    SoundEffect e;
    std::string error;
    ASSERT_TRUE(
        SoundEffect_Parse("sound a\nlength 0.4\nvoice sine\n  pitch 400\n  arp 0 12\n", "a.sfx", &e, &error))
        << error;
    const std::vector<float> s = SoundEffect_Render(e);
    // The two notes share the effect's length equally, so each half is measured alone. The steps
    // are semitones: 12 of them make an octave, from 400 to 800 Hz.
    EXPECT_NEAR(Frequency(s, 0, s.size() / 2), 400, 10);
    EXPECT_NEAR(Frequency(s, s.size() / 2, s.size()), 800, 15);
}

// The bar after the lead's eight cells is not a step of its own, since nine would not divide the
// pattern's 8 and the song would be refused. "--" holds a note and ".." is a rest.
constexpr const char* kSong = R"(music bgmTest
index 1
tempo 120
steps 4                      # 8 steps a second
instrument lead square 0.5 env 0.001 0.01 1 0.001 gain 0.5
instrument hat noise hp 6000 env 0.001 0.01 0 0.001 gain 0.2
pattern A 8
  lead A4 -- -- -- .. .. .. .. | 
  hat  x. ..
pattern B 4
  lead A5 .. .. ..
order A B A
)";

TEST(SynthTest, MusicFollowsItsTempoOrderAndHolds) {
    MusicScore m;
    std::string error;
    ASSERT_TRUE(MusicScore_Parse(kSong, "bgmTest.mus", &m, &error)) << error;
    EXPECT_EQ(m.index, 1);
    // The order is stored as indexes into the patterns as they were declared, A being 0 and B 1.
    EXPECT_EQ(m.order, (std::vector<int32_t>{0, 1, 0}));
    // Tempo 120 is two beats a second, and at 4 steps a beat that makes 8 steps a second. The
    // order A B A has 8 + 4 + 8 = 20 steps, hence 2.5 seconds.
    EXPECT_DOUBLE_EQ(MusicScore_Seconds(m), 20 / 8.0);
    ASSERT_EQ(m.patterns[0].channels.size(), 2u);
    EXPECT_EQ(m.patterns[0].channels[1].cells.size(), 2u) << "a short channel repeats";
    // Must come before the render: the hat's noise would spoil both the crossing counts and the
    // silence measured in the rests.
    m.instruments[1].voice.gain = 0; // the lead alone
    const std::vector<float> s = MusicScore_Render(m);
    ASSERT_EQ(s.size(), size_t(kSynthRate * 2.5));
    const size_t step = kSynthRate / 8;
    EXPECT_NEAR(Frequency(s, 0, 4 * step), 440, 10) << "A4 held for four steps";
    // The 100 samples skipped let the lead's release of 0.001 seconds run out before silence is
    // demanded.
    EXPECT_LT(Peak(s, 4 * step + 100, 8 * step), 0.001) << "rests are silent";
    // Pattern A fills steps 0 to 7, so B's first note is step 8. An eighth of a second makes each
    // crossing worth 8 Hz, hence the wider tolerance.
    EXPECT_NEAR(Frequency(s, 8 * step, 9 * step), 880, 30) << "pattern B's A5";
}

TEST(SynthTest, BrokenRecipesNameFileAndLine) {
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    };
    // The file name chooses the reader as well as appearing in the message. Messages are matched
    // as fragments, and those for a missing "length" or "order" expect no line, because the fault
    // belongs to the whole file.
    const Case cases[] = {
        {"a.sfx", "voice sine\n", "a.sfx:1: an effect file starts with \"sound NAME\""},
        {"a.sfx", "sound a\nlength 0.1\n  pitch 300\n", "a.sfx:3: \"pitch\" belongs to a voice"},
        {"a.sfx", "sound a\nlength 0.1\nvoice hum\n", "a.sfx:3: \"hum\" is not a wave"},
        {"a.sfx", "sound a\nlength 0.1\nvoice square duty 1.5\n", "a.sfx:3: a duty lies between 0 and 1"},
        {"a.sfx", "sound a\nlength 0.1\nvoice sine\n  env a 1 d 1 s 2 r 0\n", "a.sfx:4: a sustain level"},
        {"a.sfx", "sound a\nvoice sine\n", "the effect has no \"length\""},
        {"a.sfx", "sound a\nlength 0\nvoice sine\n", "a.sfx:2: an effect lasts more than 0"},
        {"m.mus", "music m\npattern A 4\n  lead C4\n", "m.mus:3: unknown line \"lead\""},
        {"m.mus", "music m\ninstrument lead sine\npattern A 4\n  lead C4 H4 -- --\n",
         "m.mus:4: \"H4\" is not a note"},
        {"m.mus", "music m\ninstrument lead sine\npattern A 4\n  lead C4 -- --\n",
         "m.mus:4: a channel of pattern A holds 3 steps, which do not divide its 4"},
        {"m.mus", "music m\npattern A 4\norder A B\n", "m.mus:3: \"B\" is not a pattern"},
        {"m.mus", "music m\npattern A 4\n", "the music has no \"order\""},
    };
    for (const Case& c : cases) {
        SoundFile f;
        std::string error;
        EXPECT_FALSE(SoundFile_Load(c.text, c.file, &f, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    SoundFile f;
    std::string error;
    EXPECT_FALSE(SoundFile_Load("sound a\n", "a.ogg", &f, &error));
    EXPECT_NE(error.find("NAME.sfx"), std::string::npos) << error;
}

// Copies the bytes instead of casting the pointer, so at needs no alignment. The value is read in
// the machine's byte order, which fits WAV's little-endian fields on a little-endian machine. The
// four bytes must lie inside b.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(SynthTest, SoundFilesBecomeWavUnlessMusicHasAnEncoder) {
    SoundFile f;
    std::string error;
    ASSERT_TRUE(SoundFile_Load(kSweep, "sndSweep.sfx", &f, &error)) << error;
    EXPECT_EQ(f.sound.kind, 102);
    EXPECT_EQ(f.sound.type, ".wav");
    EXPECT_FLOAT_EQ(f.sound.volume, 0.8f);
    EXPECT_DOUBLE_EQ(f.seconds, 0.5);
    const std::vector<uint8_t>& wav = f.sound.data;
    // A 44-byte header, then half a second of mono samples at 2 bytes each, which comes to
    // kSynthRate bytes. The size is asserted before the header fields are read at fixed offsets:
    // 24 holds the sample rate and 40 the length of the data.
    ASSERT_EQ(wav.size(), 44u + kSynthRate);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(U32At(wav, 24), uint32_t(kSynthRate));
    EXPECT_EQ(U32At(wav, 40), uint32_t(kSynthRate)) << "data bytes: 2 a sample";

    // Music: WAV without an encoder; with one, a streamed sound (kind 100)
    // whose file, the encoder's bytes, goes beside the data file.
    ASSERT_TRUE(SoundFile_Load(kSong, "bgmTest.mus", &f, &error)) << error;
    EXPECT_EQ(f.sound.kind, 102);
    Synth_SetOggEncoder(
        [](const std::vector<float>& s, int32_t rate, std::vector<uint8_t>* out, std::string*) {
            *out = {uint8_t(s.size() / 1000), uint8_t(rate / 1000)};
            return true;
        });
    ASSERT_TRUE(SoundFile_Load(kSong, "bgmTest.mus", &f, &error)) << error;
    EXPECT_EQ(f.sound.kind, 100);
    EXPECT_EQ(f.sound.type, ".ogg");
    EXPECT_EQ(f.sound.file, "bgmTest.ogg");
    EXPECT_TRUE(f.sound.data.empty()) << "nothing of it in the data file";
    EXPECT_EQ(f.sound.stream_file, (std::vector<uint8_t>{55, 22}));
    Synth_SetOggEncoder([](const std::vector<float>&, int32_t, std::vector<uint8_t>*, std::string* e) {
        *e = "no room";
        return false;
    });
    // A failing encoder fails the load, with the file's name put before its message; the music
    // does not fall back to WAV.
    EXPECT_FALSE(SoundFile_Load(kSong, "bgmTest.mus", &f, &error));
    EXPECT_EQ(error, "bgmTest.mus: no room");
    // The encoder stays set between loads, so it is cleared here; otherwise music loaded later in
    // this process would still meet the failing one.
    Synth_SetOggEncoder(nullptr);
}

} // namespace
