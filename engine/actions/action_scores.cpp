// Legacy actions of the score, lives and health: set (added when relative),
// compare, draw with their captions, and the health bar.
#include <iterator>
#include <string>

#include "engine/actions/action_builtins.h"
#include "engine/actions/action_support.h"
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/text/text_utils.h"
#include "engine/core/value/value_text.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/input/scores/score_counters.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/text/layout/text_draw.h"

namespace {

// The fallback for colour numbers outside the table, and the health bar colour when no valid
// choice is given.
constexpr uint32_t kBlack = 0x000000;
// The colours the health bar arguments name, red in the low byte: black,
// gray, silver, white, maroon, green, olive, navy, purple, teal, red, lime,
// yellow, blue, fuchsia, aqua.
constexpr uint32_t kNamedColours[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000,
                                      0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00,
                                      0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
// Taken from the table itself, so adding a colour also widens the range NamedColour accepts.
constexpr int32_t kNamedColourCount = int32_t(std::size(kNamedColours));

uint32_t NamedColour(int32_t n) {
    return n >= 0 && n < kNamedColourCount ? kNamedColours[n] : kBlack;
}

// 1 less, 2 greater, any other operation equal.
bool Compares(double value, double against, int32_t operation) {
    // Score and lives arrive as whole numbers, which a double holds exactly. Health can carry
    // fractions, so the equal case fails for 99.99 against 100.
    switch (operation) {
    case 1:
        return value < against;
    case 2:
        return value > against;
    default:
        return value == against;
    }
}

// The caption argument's text with the count after it, at (x, y).
void DrawCounter(CInstance* self, const RValue* args, const std::string& count) {
    float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    Action_Relate(self, &x, &y);
    // The caption and the count are joined without a separator: "Score: " and 120 draw as "Score:
    // 120", so any space has to be in the caption. Hash marks are turned into line breaks in the
    // joined text, just before drawing.
    std::string text = RValue_TextForm(&args[2]) + count;
    String_HashToNewline(text);
    GR_Text_Draw(x, y, text.c_str(), -1, -1);
}

} // namespace

void F_ActionSetScore(ZR_BUILTIN_ARGS) {
    const int32_t value = QbGetInt32(args, 0);
    // When relative, a negative argument subtracts: a score of 150 and -200 pass -50 on, with no
    // limit applied here.
    Scores_SetScore(Action_Relative() ? Scores_Get().score + value : value);
}

void F_ActionIfScore(ZR_BUILTIN_ARGS) {
    // The first argument is the value to compare with and the second the operation, so 100 and 2
    // ask whether the score is above 100.
    QbSetTruth(result, Compares(Scores_Get().score, QbGetInt32(args, 0), QbGetInt32(args, 1)));
}

void F_ActionDrawScore(ZR_BUILTIN_ARGS) {
    DrawCounter(self, args, std::to_string(Scores_Get().score));
}

void F_ActionSetLife(ZR_BUILTIN_ARGS) {
    const int32_t value = QbGetInt32(args, 0);
    Scores_SetLives(Action_Relative() ? Scores_Get().lives + value : value);
}

void F_ActionIfLife(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Compares(Scores_Get().lives, QbGetInt32(args, 0), QbGetInt32(args, 1)));
}

void F_ActionDrawLife(ZR_BUILTIN_ARGS) {
    DrawCounter(self, args, std::to_string(Scores_Get().lives));
}

void F_ActionDrawLifeImages(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 2);
    CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    const int32_t lives = Scores_Get().lives;
    // A missing sprite or fewer than one life draws nothing, and no report is made.
    if (sprite == nullptr || lives < 1) return;
    float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    Action_Relate(self, &x, &y);
    // One copy of the first image per life, unscaled and opaque, set side by side at the sprite's
    // width. With x 10, width 32 and three lives they stand at 10, 42 and 74.
    for (int32_t k = 0; k < lives; ++k)
        sprite->Draw(0, x + float(k * sprite->width), y, 1, 1, 0, 0xFFFFFF, 1);
}

void F_ActionSetHealth(ZR_BUILTIN_ARGS) {
    const double value = QbGetReal(args, 0);
    // Health is kept as a real number, so relative changes such as -0.5 are not rounded away as
    // they would be for score or lives.
    Scores_SetHealth(Action_Relative() ? Scores_Get().health + value : value);
}

void F_ActionIfHealth(ZR_BUILTIN_ARGS) {
    // The value to compare with is read as a real, unlike for score and lives, so that fractions
    // of health can be tested.
    QbSetTruth(result, Compares(Scores_Get().health, QbGetReal(args, 0), QbGetInt32(args, 1)));
}

void F_ActionDrawHealth(ZR_BUILTIN_ARGS) {
    float x1 = QbGetFloat(args, 0), y1 = QbGetFloat(args, 1), x2 = QbGetFloat(args, 2),
          y2 = QbGetFloat(args, 3);
    // Both corners are moved by the caller's position, so the bar keeps its size when the action
    // is relative.
    Action_Relate(self, &x1, &y1);
    Action_Relate(self, &x2, &y2);
    const int32_t back = QbGetInt32(args, 4), bar = QbGetInt32(args, 5);
    // Back colours count from 1 (0: no background); bar colour 0 runs from
    // red through yellow to lime, 1 from black through gray to white, 2..17
    // is one named colour throughout.
    const uint32_t back_colour = back >= 1 ? NamedColour(back - 1) : kBlack;
    // Black stays in place for negative bar numbers, which none of the branches below handles.
    uint32_t low = kBlack, middle = kBlack, high = kBlack;
    if (bar == 0) {
        low = 0x0000FF, middle = 0x00FFFF, high = 0x00FF00;
    } else if (bar == 1) {
        low = 0x000000, middle = 0x808080, high = 0xFFFFFF;
    } else if (bar >= 2) {
        // Bar 12 gives entry 10, red. From 18 on the index leaves the table, and NamedColour
        // answers black.
        low = middle = high = NamedColour(bar - 2);
    }
    // The background is drawn for any back value except 0, so a negative one gives a black
    // background. The border is always drawn.
    GR_Draw_Healthbar(x1, y1, x2, y2, float(Scores_Get().health), back_colour, low, middle, high, 0,
                      back != 0, true);
}

void F_ActionSetCaption(ZR_BUILTIN_ARGS) {
    // The arguments alternate between a show flag and its caption, for score, lives and health in
    // turn: flags at 0, 2 and 4, captions at 1, 3 and 5.
    Scores_SetShowScore(QbGetBool(args, 0));
    Scores_SetShowLives(QbGetBool(args, 2));
    Scores_SetShowHealth(QbGetBool(args, 4));
    Scores_SetCaptions(RValue_TextForm(&args[1]), RValue_TextForm(&args[3]), RValue_TextForm(&args[5]));
}

void F_ActionHighscoreShow(ZR_BUILTIN_ARGS) {
    constexpr int32_t kHalfBox = 100;
    const int32_t width = g_RunRoom != nullptr ? g_RunRoom->width : 0;
    const int32_t height = g_RunRoom != nullptr ? g_RunRoom->height : 0;
    // Centres a box of 200 by 200 in the room: in a room of 640 by 480 it spans (220, 140) to
    // (420, 340). Without a current room both sizes count as 0, and the box lies around the
    // origin.
    const int32_t x1 = width / 2 - kHalfBox, y1 = height / 2 - kHalfBox;
    Action_CallBuiltin("draw_highscore", self, other,
                       {Action_Number(x1), Action_Number(y1), Action_Number(x1 + 2 * kHalfBox),
                        Action_Number(y1 + 2 * kHalfBox)});
}
