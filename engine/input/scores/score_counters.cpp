/*
 * Holds the score, lives and health with their display settings in one static ScoreCounters, and
 * exposes them to the game as builtin variables. Scores_InstallVariables writes a getter and
 * setter pair into the foreign variable table for each. A script's assignment is converted to a
 * plain value and passed to the matching Scores_ setter, so it raises the same events as a call
 * from engine code; the caption variables write their field directly. The resets and
 * Scores_Restore bypass the setters and so raise no events.
 */
#include "engine/input/scores/score_counters.h"

#include "engine/core/builtins/builtin_results.h"
#include "engine/core/value/value_text.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/builtin_vars/builtin_vars_convert.h"
#include "engine/runner/objects/event_dispatch.h"

namespace {

ScoreCounters s_counters;

// A value that is not a string is kept as its text.
void SetCaption(std::string* caption, const RValue* value) {
    *caption = RValue_TextForm(value);
}

// The enum value is the row index in the table, and any pair already in that row is replaced.
void Install(ForeignVariable row, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    g_ForeignVariables[int32_t(row)] = {getter, setter};
}

} // namespace

const ScoreCounters& Scores_Get() {
    return s_counters;
}

void Scores_ResetRun() {
    s_counters = ScoreCounters{};
}

void Scores_ResetGame() {
    // Written directly rather than through Scores_SetLives, so going from 3 lives to -1 here does
    // not run the no-more-lives event. Health, flags and captions are kept.
    s_counters.score = 0;
    s_counters.lives = -1;
}

void Scores_SetScore(int32_t score) {
    s_counters.score = score;
}

void Scores_SetLives(int32_t lives) {
    const int32_t old = s_counters.lives;
    s_counters.lives = lives;
    // The new value is stored before the event runs, so handlers read it and may set lives again.
    // Only the crossing counts: 1 to 0 fires, but 0 to -1 or -1 to 0 does not.
    if (old >= 1 && lives < 1) PerformEventAll(ev_other, ev_no_more_lives);
}

void Scores_SetHealth(double health) {
    const double old = s_counters.health;
    s_counters.health = health;
    // Health is fractional, so the limit is 0 itself: going from 0.5 to 0 fires, going from 100 to
    // 0.5 does not.
    if (old > 0 && health <= 0) PerformEventAll(ev_other, ev_no_more_health);
}

void Scores_SetShowScore(bool show) {
    s_counters.show_score = show;
    // Set even when the display is turned off, which lets readers tell an explicit choice from the
    // default.
    s_counters.score_display_chosen = true;
}

void Scores_SetShowLives(bool show) {
    s_counters.show_lives = show;
}

void Scores_SetShowHealth(bool show) {
    s_counters.show_health = show;
}

void Scores_SetCaptions(const std::string& score, const std::string& lives, const std::string& health) {
    s_counters.caption_score = score;
    s_counters.caption_lives = lives;
    s_counters.caption_health = health;
}

void Scores_Restore(const ScoreCounters& counters) {
    s_counters = counters;
}

void Scores_InstallVariables() {
    Install(
        ForeignVariable::Score,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, s_counters.score); },
        [](CInstance*, int32_t, const RValue* v) {
            // Score and lives are whole numbers, so the assigned value is rounded before it is
            // stored.
            Scores_SetScore(BV_Rounded(v));
            return true;
        });
    Install(
        ForeignVariable::Lives,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, s_counters.lives); },
        [](CInstance*, int32_t, const RValue* v) {
            Scores_SetLives(BV_Rounded(v));
            return true;
        });
    Install(
        ForeignVariable::Health,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, s_counters.health); },
        [](CInstance*, int32_t, const RValue* v) {
            // Health keeps its fraction, so the number is taken unrounded.
            Scores_SetHealth(BV_Number(v));
            return true;
        });
    Install(
        ForeignVariable::ShowScore,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, s_counters.show_score ? 1 : 0); },
        [](CInstance*, int32_t, const RValue* v) {
            // A flag counts as on from 1 upward: 0.5 and -1 both turn it off. The getter answers
            // exactly 1 or 0, so a flag set to 5 reads back as 1.
            Scores_SetShowScore(BV_Number(v) >= 1);
            return true;
        });
    Install(
        ForeignVariable::ShowLives,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, s_counters.show_lives ? 1 : 0); },
        [](CInstance*, int32_t, const RValue* v) {
            Scores_SetShowLives(BV_Number(v) >= 1);
            return true;
        });
    Install(
        ForeignVariable::ShowHealth,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, s_counters.show_health ? 1 : 0); },
        [](CInstance*, int32_t, const RValue* v) {
            Scores_SetShowHealth(BV_Number(v) >= 1);
            return true;
        });
    Install(
        ForeignVariable::CaptionScore,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerText(r, s_counters.caption_score); },
        [](CInstance*, int32_t, const RValue* v) {
            // Goes through the text conversion, so assigning a number to a caption stores its text
            // instead of failing.
            SetCaption(&s_counters.caption_score, v);
            return true;
        });
    Install(
        ForeignVariable::CaptionLives,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerText(r, s_counters.caption_lives); },
        [](CInstance*, int32_t, const RValue* v) {
            SetCaption(&s_counters.caption_lives, v);
            return true;
        });
    Install(
        ForeignVariable::CaptionHealth,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerText(r, s_counters.caption_health); },
        [](CInstance*, int32_t, const RValue* v) {
            SetCaption(&s_counters.caption_health, v);
            return true;
        });
}
