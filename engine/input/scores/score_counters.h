// The game-wide counters of the classic arcade loop: the score, the lives
// and the health, with their display flags and captions. Setting the lives
// from 1 or more to below 1 runs the no-more-lives event on every instance;
// setting the health from above 0 to 0 or below runs the no-more-health
// event. The variables score, lives, health, show_score, show_lives,
// show_health and the three caption variables read and write them.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/base/score_values.h"

const ScoreCounters& Scores_Get();
// Run start: score 0, lives -1, health 100, the score shown and not yet
// chosen, lives and health hidden, no captions.
void Scores_ResetRun();
// Game start and restart: score 0, lives -1.
void Scores_ResetGame();

void Scores_SetScore(int32_t score);
void Scores_SetLives(int32_t lives);
void Scores_SetHealth(double health);
// Also marks the score display as chosen.
void Scores_SetShowScore(bool show);
void Scores_SetShowLives(bool show);
void Scores_SetShowHealth(bool show);
void Scores_SetCaptions(const std::string& score, const std::string& lives, const std::string& health);
// Everything at once, as a saved game brings it back (no events run).
void Scores_Restore(const ScoreCounters& counters);

// Fills the rows of the score, lives, health, show and caption variables.
void Scores_InstallVariables();
