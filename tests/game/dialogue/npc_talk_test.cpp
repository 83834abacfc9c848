// Characters talking in rmTemplate through the engine's run: the talk event
// opens a bubble for each text line, the bubble lives 180 steps, the
// conversation ends at the script's end or a "!stop"; the anchor and side
// of the bubble; and every text the game's rooms give their characters
// parsed, spoken and laid out without an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "tests/game/dialogue/textbox_run.h"

namespace {

using dialogue_test::TextboxRun;
using game_test::TestCode;
using namespace game_manifest;
using zal::Value;

// The texts of the characters placed in the world rooms, in room order, as
// the content design gives them.
const char* const kDesignTexts[] = {
#include "tests/game/dialogue/room_texts.inc"
};

// The texts the content's room files give the placed characters, once the
// world rooms carry them; until then the design's.
std::vector<std::string> RoomTexts() {
    std::vector<std::string> texts;
#define ZAL_ROW(n, row, fn, name, value, text)                                                               \
    if (std::string(name) == "script") texts.push_back(value);
    GAME_MANIFEST_INSTANCE_ASSIGNMENTS(ZAL_ROW)
#undef ZAL_ROW
    // until every world room is a room file, the design's own texts
    if (texts.size() < std::size(kDesignTexts))
        texts.assign(std::begin(kDesignTexts), std::end(kDesignTexts));
    return texts;
}

class Talk : public TextboxRun {
  protected:
    void SetUp() override {
        TextboxRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        harness->StepFrames(2); // the start-up goes on to its next room
        Builtin("room_goto", {kRoom_rmTemplate});
        harness->StepFrames(1);
        ASSERT_EQ(g_CurrentRoom, kRoom_rmTemplate);
        // The room's bounds, as every play room has them: the heroine's
        // collision checks ask for them.
        Place(kObject_oBounds, 0, 0);
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    // A character at (x, y) with the script, parsed as at room start.
    CInstance* Character(double x, double y, const std::string& script) {
        CInstance* npc = Place(kObject_oNPC, float(x), float(y));
        TestCode code(npc);
        code.var(kVar_script) = script;
        code.event_user(0);
        return npc;
    }
    void TalkTo(CInstance* npc) { TestCode(npc).event_user(1); }
    CInstance* Box(CInstance* npc) {
        const Value id = Var(npc, kVar_textbox);
        return Builtin("instance_exists", {id}).truth() ? InstanceOf(id) : nullptr;
    }
    double Count(int32_t object) { return Builtin("instance_number", {object}).real(); }
};

TEST_F(Talk, ABubbleShowsTheLineAndClosesAfterThreeSeconds) {
    CInstance* npc = Character(160, 120, "Hello there.\r\nBye.");
    TalkTo(npc);
    CInstance* box = Box(npc);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Var(box, kVar_text).text(), "Hello there.");
    // Spoken complete in the step it is said.
    EXPECT_EQ(Var(box, kVar_prefix).text(), "Hello there.");
    EXPECT_TRUE(Var(box, kVar_finished).truth());
    EXPECT_EQ(Var(npc, kVar_talking).real(), 1);
    harness->StepFrames(178);
    EXPECT_EQ(Count(kObject_oTextbox), 1);
    harness->StepFrames(1); // 180 steps finished
    EXPECT_EQ(Count(kObject_oTextbox), 0);
    // The speaker holds the deleted box by its id, which now names nothing
    // (an instance value would point at freed memory).
    EXPECT_TRUE(Var(npc, kVar_textbox).is_number());
    EXPECT_FALSE(Builtin("instance_exists", {Var(npc, kVar_textbox)}).truth());
    // The alarm, armed for 180 steps, shows the next line.
    harness->StepFrames(1);
    ASSERT_NE(Box(npc), nullptr);
    EXPECT_EQ(Var(Box(npc), kVar_text).text(), "Bye.");
    // A talk on a finished bubble closes it and, at the script's end, ends
    // the conversation; the next one starts again from the first line.
    TalkTo(npc);
    EXPECT_EQ(Count(kObject_oTextbox), 0);
    EXPECT_EQ(Var(npc, kVar_talking).real(), 0);
    EXPECT_EQ(Var(npc, kVar_current_line).real(), 0);
    TalkTo(npc);
    EXPECT_EQ(Var(Box(npc), kVar_text).text(), "Hello there.");
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(TakeReport(), "");
}

TEST_F(Talk, ABubbleTypesOneCharacterAStepAndATalkCompletesIt) {
    CInstance* npc = Character(160, 120, "Next.");
    CInstance* typing = Open(160, 100, "Typing", 1, npc);
    for (const char* shown : {"T", "Ty", "Typ"}) {
        harness->StepFrames(1);
        EXPECT_EQ(Var(typing, kVar_prefix).text(), shown);
    }
    TestCode code(npc);
    code.var(kVar_textbox) = double(typing->id);
    code.var(kVar_talking) = 1;
    TalkTo(npc);
    EXPECT_EQ(Box(npc), typing); // completed, not replaced
    EXPECT_EQ(Var(typing, kVar_prefix).text(), "Typing");
    EXPECT_TRUE(Var(typing, kVar_finished).truth());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A jump to a label the script does not define stops the game at the talk
// event's advance of the line counter, with the operator error for "++".
TEST_F(Talk, AJumpToAMissingLabelStopsTheGameAtTheCountersAdvance) {
    CInstance* npc = Character(160, 120, "!jump nowhere\r\nNever shown.");
    TalkTo(npc);
    bool increment = false;
    for (const std::string& e : errors)
        increment = increment || e.find("invalid type for ++ lhs=") != std::string::npos;
    EXPECT_TRUE(increment) << (errors.empty() ? "no error" : errors.back());
    errors.clear();
}

TEST_F(Talk, ConversationsEndAtTheEndOrAtAStop) {
    CInstance* commands = Character(100, 120, "!set global.hi,1\r\n!set talked,talked + 1");
    TalkTo(commands);
    EXPECT_EQ(Count(kObject_oTextbox), 0);
    EXPECT_EQ(Var(commands, kVar_talking).real(), 0);
    EXPECT_EQ(Var(commands, kVar_current_line).real(), 0);
    EXPECT_EQ(Var(commands, kVar_talked).real(), 1);

    CInstance* stopper = Character(200, 120, "One\r\n!stop\r\nTwo");
    TalkTo(stopper);
    TalkTo(stopper); // closes One, meets the stop
    EXPECT_EQ(Var(stopper, kVar_talking).real(), 0);
    EXPECT_EQ(Count(kObject_oTextbox), 0);
    TalkTo(stopper); // the next conversation goes on after the stop
    EXPECT_EQ(Var(Box(stopper), kVar_text).text(), "Two");

    // A choice: the first talk after the text opens it in the middle, the
    // next closes it and hands the answer back.
    CInstance* asker =
        Character(160, 60, "Pick\\ask{A}{B}{C}\r\n!jumpe answer\r\n1: First\r\n2: Second\r\n3: Third");
    TalkTo(asker);
    TalkTo(asker);
    EXPECT_EQ(Var(Box(asker), kVar_answer).real(), 1);
    TalkTo(asker);
    EXPECT_EQ(Var(asker, kVar_answer).real(), 2);
    EXPECT_EQ(Var(Box(asker), kVar_text).text(), "Second");
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(TakeReport(), "");
}

TEST_F(Talk, TheBubbleGoesAboveUnlessTheSpeakerIsInTheTopThird) {
    // view_height div 3 = 60: at y 60 the bubble is above, at 59 below.
    const struct {
        double y;
        double ori;
    } cases[] = {{60, 1}, {59, 0}, {150, 1}, {10, 0}};
    for (const auto& c : cases) {
        CInstance* npc = Character(160, c.y, "Hi");
        TalkTo(npc);
        CInstance* box = Box(npc);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Var(box, kVar_ori).real(), c.ori) << c.y;
        TestCode code(npc);
        const double expected_y = c.ori == 1 ? code.bvar(kBuiltinVar_bbox_top).get().real() - 4
                                             : code.bvar(kBuiltinVar_bbox_bottom).get().real();
        EXPECT_EQ(box->y, expected_y) << c.y;
        Command_DestroyInstance(box);
    }
}

TEST_F(Talk, EveryRoomTextIsSpokenAndLaidOut) {
    const std::vector<std::string> texts = RoomTexts();
    ASSERT_EQ(texts.size(), 145u);
    CInstance* heroine = StandIn(kObject_oChar, 40, 40);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        CInstance* npc = Character(160, 120, text);
        int talks = 0;
        do {
            TalkTo(npc);
            if (CInstance* box = Box(npc)) {
                EXPECT_GE(Var(box, kVar_width).real(), 0);
                EXPECT_LE(Var(box, kVar_width).real(), 320 - 18);
                EXPECT_GE(Var(box, kVar_bx1).real(), 6);
                EXPECT_LE(Var(box, kVar_bx2).real(), 314);
            }
        } while (Var(npc, kVar_talking).truth() && ++talks < 10);
        EXPECT_EQ(Var(npc, kVar_talking).real(), 0);
        EXPECT_EQ(TakeReport(), "");
        ASSERT_TRUE(errors.empty()) << errors.front();
        Command_DestroyInstance(npc);
    }
    // The three power-ups.
    EXPECT_EQ(Get(heroine, "spd").real(), 6.25);
    EXPECT_EQ(Get(heroine, "acc").real(), 2.5);
    EXPECT_EQ(Get(heroine, "fric").real(), 1.25);
    for (const char* flag : {"fast", "can_duck", "hi"})
        EXPECT_EQ(Builtin("variable_global_get", {flag}).real(), 1) << flag;
}

} // namespace
