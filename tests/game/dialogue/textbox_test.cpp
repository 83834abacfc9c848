// Textbox layout (inline commands, wrapping, the box in the view and clear
// of other bubbles), the typewriter, the choice and the answer handed back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/ds/ds_handles.h"
#include "game/input/input_constants.h"
#include "tests/game/dialogue/textbox_run.h"
#include "tests/game/input/input_run.h"

namespace {

using dialogue_test::TextboxRun;
using game_test::TestCode;
using namespace game_manifest;
using zal::Value;

class Textbox : public TextboxRun {
  protected:
    std::vector<double> Breaks(CInstance* box) {
        Value queue = Var(box, kVar_linebreaks);
        std::vector<double> out;
        const int n = Builtin("ds_queue_size", {queue}).i32();
        for (int k = 0; k < n; ++k) {
            Value v = Builtin("ds_queue_dequeue", {queue});
            out.push_back(v.real());
            Builtin("ds_queue_enqueue", {queue, v});
        }
        return out;
    }
    std::string RevealAll(CInstance* box) {
        TestCode(box).event_user(0);
        return Var(box, kVar_prefix).text();
    }
};

TEST_F(Textbox, InlineCommandsAreExpandedOnce) {
    TestCode code(Instance_GlobalSelf());
    code.global(kVar_hi) = 4;
    Builtin("variable_global_set", {"loop", "\\print{global.loop}"});
    const struct {
        std::string text, expanded;
    } cases[] = {
        {"Ready?\\n Go", "Ready?\n Go"},
        {"\\\\", "\\"}, // one backslash, shown, not run again
        {"a\\\\nb", "a\\nb"},
        {"A\\print{'\\n'}B", "A\nB"}, // a printed command runs in turn
        {"Hi \\print{global.hi}!", "Hi 4!"},
        {"\\foo{a}{b}\\bar x", "x"},
        {"end\\", "end\\"}, // a trailing backslash is a character
        {"  spaced  ", "spaced"},
        // A value that prints itself stops after 64 expansions of its output.
        {"\\print{global.loop}", "\\print{global.loop}"},
    };
    for (const auto& c : cases) {
        CInstance* box = Open(100, 100, c.text);
        EXPECT_EQ(Var(box, kVar_text).text(), c.expanded) << c.text;
        EXPECT_EQ(RevealAll(box), c.expanded) << c.text;
    }
    // Outputs that hold no command are never capped: a long text of line
    // breaks and plain commands is expanded whole.
    std::string many = "x", expanded = "x";
    for (int k = 0; k < 100; ++k) {
        many += "\\n\\foo ";
        expanded += "\n ";
    }
    CInstance* box = Open(100, 100, many + "y");
    EXPECT_EQ(Var(box, kVar_text).text(), expanded + "y");
    EXPECT_EQ(TakeReport(), "");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Textbox, AskAndColourLeaveNothingInTheText) {
    CInstance* box = Open(100, 100, "Go?\\ask{Yes}{No}{Maybe} \\color{255}red");
    EXPECT_EQ(Var(box, kVar_text).text(), "Go? red");
    EXPECT_EQ(Builtin("ds_list_size", {Var(box, kVar_questions)}).real(), 3);
    Value effect = Builtin("ds_map_find_value", {Var(box, kVar_effects), 5});
    ASSERT_TRUE(effect.is_array());
    EXPECT_EQ(effect.at(1).real(), 255);
}

TEST_F(Textbox, WrappingAtRuns) {
    const double line = LineHeight();
    const struct {
        std::string text;
        double wrap; // the wrap width
        std::vector<double> breaks;
        double width, height;
        std::string revealed;
    } cases[] = {
        {"aaaa bbbb", Width("aaaa bbbb"), {}, Width("aaaa bbbb"), line, "aaaa bbbb"},
        // The second word does not fit: the blank stays with the first line.
        {"aaaa bbbb", Width("aaaa "), {6}, Width("aaaa "), 2 * line, "aaaa \nbbbb"},
        // The blank does not fit: dropped, and skipped by the typewriter.
        {"aaaa  bbbb", Width("aaaa"), {5}, Width("aaaa"), 2 * line, "aaaa\nbbbb"},
        // A word wider than the wrap width gets a line of its own, the first
        // one included.
        {"wwwwwwwwww x", Width("x "), {11}, Width("wwwwwwwwww"), 2 * line, "wwwwwwwwww\nx"},
        {"x wwwwwwwwww", Width("x "), {3}, Width("wwwwwwwwww"), 2 * line, "x \nwwwwwwwwww"},
        // A line feed is a blank run that stays in its line.
        {"ab\ncd", Width("ab\ncd"), {}, Width("ab\ncd"), 2 * line, "ab\ncd"},
        {"", 100, {}, 0, 0, ""},
        {"   ", 100, {}, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.wrap));
        CInstance* box = Command_CreateInstance(kObject_oTextbox, 160, 100);
        TestCode code(box);
        code.var(kVar_max_width) = c.wrap + 18;
        code.var(kVar_ori) = 1;
        code.var(kVar_text) = c.text;
        code.event_user(1);
        EXPECT_EQ(Breaks(box), c.breaks);
        EXPECT_EQ(Var(box, kVar_width).real(), c.width);
        EXPECT_EQ(Var(box, kVar_height).real(), c.height);
        EXPECT_EQ(RevealAll(box), c.revealed);
    }
}

TEST_F(Textbox, TheBoxSitsBesideTheAnchorInsideTheView) {
    const double w = Width("Hi"), h = LineHeight();
    const double half = double(int64_t(w / 2));
    const struct {
        double x, y, ori;
        double left, top, right, bottom;
    } cases[] = {
        {100, 100, 1, 100 - half - 6, 100 - h - 18, 100 + half + 6, 94},
        {100, 100, 0, 100 - half - 6, 106, 100 + half + 6, 100 + h + 18},
        {318, 100, 1, 314 - 2 * half - 12, 100 - h - 18, 314, 94},        // pushed left
        {1, 100, 1, 6, 100 - h - 18, 6 + 2 * half + 12, 94},              // pushed right
        {100, 3, 1, 100 - half - 6, 6, 100 + half + 6, 6 + h + 12},       // pushed down
        {100, 178, 0, 100 - half - 6, 174 - h - 12, 100 + half + 6, 174}, // pushed up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        CInstance* box = Open(c.x, c.y, "Hi", c.ori);
        EXPECT_EQ(Var(box, kVar_bx1).real(), c.left);
        EXPECT_EQ(Var(box, kVar_by1).real(), c.top);
        EXPECT_EQ(Var(box, kVar_bx2).real(), c.right);
        EXPECT_EQ(Var(box, kVar_by2).real(), c.bottom);
        Command_DestroyInstance(box);
    }
}

TEST_F(Textbox, ALaterBubbleMovesAwayFromItsSpeakerUntilClear) {
    CInstance* first = Open(100, 100, "Hello");
    CInstance* second = Open(100, 100, "Hello");
    const double tall = Var(first, kVar_by2).real() - Var(first, kVar_by1).real();
    const double moves = std::ceil(tall / 6);
    EXPECT_EQ(Var(second, kVar_by2).real(), Var(first, kVar_by2).real() - 6 * moves);
    EXPECT_EQ(Var(second, kVar_bx1).real(), Var(first, kVar_bx1).real());
    Command_DestroyInstance(first);
    Command_DestroyInstance(second);
    // Below the speaker they move down; the moves stop after the 17th.
    CInstance* tall_one = Open(100, 20, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm", 0);
    CInstance* blocked = Open(100, 20, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm", 0);
    EXPECT_EQ(Var(blocked, kVar_by1).real(), Var(tall_one, kVar_by1).real() + 6 * 17);
}

TEST_F(Textbox, TheTypewriterRevealsACharacterAStepThenTheBubbleWaitsAndGoes) {
    CInstance* speaker = Place(kObject_oBounds, 50, 50);
    CInstance* box = Open(100, 100, "Hi you", 1, speaker);
    TestCode code(box);
    code.var(kVar_time) = 4;
    const char* shown[] = {"H", "Hi", "Hi ", "Hi y", "Hi yo", "Hi you"};
    for (const char* text : shown) {
        Step(box);
        EXPECT_EQ(Var(box, kVar_prefix).text(), text);
        EXPECT_FALSE(Var(box, kVar_finished).truth());
    }
    Step(box); // finds the whole text revealed
    EXPECT_TRUE(Var(box, kVar_finished).truth());
    EXPECT_EQ(Var(box, kVar_finished_for).real(), 1);
    Step(box);
    Step(box);
    EXPECT_EQ(Builtin("instance_exists", {double(box->id)}).real(), 1);
    Step(box); // the fourth finished step
    EXPECT_EQ(Builtin("instance_exists", {double(box->id)}).real(), 0);
    EXPECT_EQ(Get(speaker, "answer").real(), 0); // no option chosen

    // Reveal all on a finished bubble still counts one step.
    CInstance* done = Open(100, 100, "ok");
    TestCode(done).event_user(0);
    EXPECT_EQ(Var(done, kVar_finished_for).real(), 1);
    TestCode(done).event_user(0);
    EXPECT_EQ(Var(done, kVar_finished_for).real(), 2);
}

TEST_F(Textbox, DestroyHandsTheAnswerPlusOneToTheSpeaker) {
    CInstance* speaker = Place(kObject_oBounds, 50, 50);
    CInstance* box = Open(100, 100, "Pick", 1, speaker);
    TestCode(box).var(kVar_answer) = 1;
    Command_DestroyInstance(box);
    EXPECT_EQ(Get(speaker, "answer").real(), 2);
    // A speaker gone first gets nothing and nothing is reported.
    CInstance* gone = Place(kObject_oBounds, 50, 50);
    CInstance* orphan = Open(100, 100, "Pick", 1, gone);
    Command_DestroyInstance(gone);
    Command_DestroyInstance(orphan);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Textbox, ARoomEndReleasesAnOpenBubblesStructuresOnce) {
    CInstance* box = Open(100, 100, "Still talking?\\ask{Yes}{No}");
    const int32_t breaks = Var(box, kVar_linebreaks).i32();
    const int32_t questions = Var(box, kVar_questions).i32();
    const int32_t effects = Var(box, kVar_effects).i32();
    // A room end runs only the Clean-Up of the room's instances.
    Builtin("room_goto", {kRoom_rmSpare});
    harness->StepFrames(1);
    ASSERT_EQ(g_CurrentRoom, kRoom_rmSpare);
    EXPECT_FALSE(DS_Exists(breaks, DS_TYPE_QUEUE));
    EXPECT_FALSE(DS_Exists(questions, DS_TYPE_LIST));
    EXPECT_FALSE(DS_Exists(effects, DS_TYPE_MAP));
    // Destroyed in play, Destroy frees them and the Clean-Up after it finds
    // nothing left to free (no report of a missing structure).
    CInstance* again = Open(100, 100, "Bye");
    const int32_t map = Var(again, kVar_effects).i32();
    Command_DestroyInstance(again);
    EXPECT_FALSE(DS_Exists(map, DS_TYPE_MAP));
    EXPECT_EQ(TakeReport(), "");
    EXPECT_TRUE(errors.empty());
}

class TextboxChoice : public dialogue_test::TextboxRunOf<game_test::InputRun> {
  protected:
    void SetUp() override {
        TextboxRunOf::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A room of its own: the start-up's room changes are behind it.
        Builtin("room_goto", {kRoom_rmSpare});
        harness->StepFrames(1);
        ASSERT_EQ(g_CurrentRoom, kRoom_rmSpare);
    }
};

TEST_F(TextboxChoice, LeftAndRightWrapAroundTheOptionsOnceFinished) {
    CInstance* box = Open(100, 100, "Which?\\ask{A}{B}{C}");
    TestCode(box).var(kVar_time) = 1000;
    auto press = [&](double key) {
        Keys({key});
        BeginStep();
        Step(box);
        EndStep();
        Keys({}, {key});
        BeginStep();
        EndStep();
    };
    // Before the text is finished the actions do nothing.
    press(game_input::kVk_left);
    EXPECT_EQ(Var(box, kVar_answer).real(), -1);
    TestCode(box).event_user(0);
    const struct {
        double key, answer;
    } presses[] = {{game_input::kVk_left, 0},  {game_input::kVk_left, 2},  {game_input::kVk_right, 0},
                   {game_input::kVk_right, 1}, {game_input::kVk_right, 2}, {game_input::kVk_right, 0}};
    for (const auto& p : presses) {
        press(p.key);
        EXPECT_EQ(Var(box, kVar_answer).real(), p.answer);
    }
    TestCode(box).var(kVar_answer) = -1;
    press(game_input::kVk_right);
    EXPECT_EQ(Var(box, kVar_answer).real(), 2);
}

} // namespace
