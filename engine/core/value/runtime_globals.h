// Program-load state that the runtime prepares before the Runner starts and
// that its owners find ready on first use: the high-score table's texts and
// the audio system's first sound-instance id. A relaunch inside the same
// process does not prepare them again; owners that need a fresh state reset
// what they change.
#pragma once

#include <cstdint>

struct RefString;

// Voice ids of sound instances start above this base.
constexpr int32_t kVoiceIdBase = 400000;

// The id the next sound instance receives; the first one gets 400001.
extern int32_t g_NextSoundInstanceId;

// The high-score table's texts, each a string record with one reference
// held here: "Top Ten Players", "press <Escape> to close", "Times New Roman"
// and "<nobody>" for an empty entry.
struct HighScoreTexts {
    RefString* caption;
    RefString* close_hint;
    RefString* font_name;
    RefString* empty_name;
};

HighScoreTexts& Runtime_HighScoreTexts();
