// The values of the game-wide score counters: the score, the lives and the
// health, with their display flags and captions. The input subsystem holds
// them (engine/input/scores/score_counters.h); saved games carry them.
#pragma once

#include <cstdint>
#include <string>

struct ScoreCounters {
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100;
    bool show_score = true;
    bool score_display_chosen = false; // show_score or the caption action set it
    bool show_lives = false;
    bool show_health = false;
    std::string caption_score, caption_lives, caption_health; // empty: none
};
