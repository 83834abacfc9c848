// Script lines run on a character, the label words, and the inline text
// commands with their effects on a textbox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/dialogue/dialogue_run.h"

namespace {

using dialogue_test::DialogueRun;
using game_test::TestCode;
using namespace game_manifest;
using zal::Value;

// Feeds single script lines and inline text commands to the game's dialogue scripts and checks
// both the returned text and what changed on the instance. The first fixture places a character
// with a hand-made label map, so no script has to be parsed: a line goes in as a word and its
// rest, and any jump shows in the character's line counter. The second does the same for commands
// inside a textbox's text, addressed by position. Both keep their instance between calls within a
// test, so later checks build on the state that earlier ones left.
class LineInterpreter : public DialogueRun {
  protected:
    // GoogleTest still comes back here after a skip or fatal failure in the base set-up, hence the
    // early return before anything is placed; the test body is then not run, so the null pointer
    // is never used.
    void SetUp() override {
        DialogueRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        npc = Place(kObject_oNPC, 100, 100);
        TestCode code(npc);
        code.var(kVar_labels) = Builtin("ds_map_create", {});
        // A label holds the index just before its target, because the counter is advanced after a
        // line has run. "start" at -1 therefore means record 0, and "done" at 7 means record 8.
        for (auto [label, line] : {std::pair{"done", 7}, {"1", 3}, {"start", -1}})
            Builtin("ds_map_set", {code.var(kVar_labels).get(), label, line});
        code.var(kVar_current_line) = 2;
        code.var(kVar_stop) = 0;
    }
    // Builds the same two-piece record that the parser stores for a line. The result is the text
    // to show, which is empty when the line was a command.
    Value Run(const char* word, const char* rest) {
        TestCode code(npc);
        return Call(zal_Script_execute_line, npc, {code.array(word, rest)});
    }
    double Line() { return TestCode(npc).var(kVar_current_line).get().real(); }

    CInstance* npc = nullptr;
};

// Word and rest are joined by one blank, so a rest that begins with a blank gives two, and an
// empty rest adds none. Commands match whole and by case: "!foo" and "!STOP" are plain text, and
// the counter stays at 2.
TEST_F(LineInterpreter, TextLinesAreShownAsTheyStand) {
    const struct {
        const char *word, *rest, *shown;
    } cases[] = {
        {"Hello", " world", "Hello  world"}, {"Hi", "", "Hi"},       {"", "", ""},
        {"!foo", "bar", "!foo bar"},         {"!STOP", "", "!STOP"}, {"Pop,", "pop, pop.", "Pop, pop, pop."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.word, c.rest).text(), c.shown) << c.word;
    EXPECT_EQ(Line(), 2);
    EXPECT_EQ(TakeReport(), "");
}

TEST_F(LineInterpreter, Commands) {
    // The piece before the comma names the variable and the piece after it is evaluated, so the
    // character's own x goes from 100 to 3.
    EXPECT_EQ(Run("!set", "x, 1 + 2").text(), "");
    EXPECT_EQ(npc->x, 3);
    Run("!set", "global.hi,1");
    EXPECT_EQ(Builtin("variable_global_get", {"hi"}).real(), 1);
    Run("!set", "note,'a\\, b'"); // an escaped comma stays in its piece
    EXPECT_EQ(Get(npc, "note").text(), "a, b");

    // The condition holds, so the jump-if-false is not taken and the counter keeps its 2.
    Run("!jumpf", "global.hi = 1,done");
    EXPECT_EQ(Line(), 2);
    // Here the blanks around the label are trimmed, unlike with "!jump", so " done " finds 7.
    Run("!jumpt", "global.hi = 1, done ");
    EXPECT_EQ(Line(), 7);
    // The number 1 is looked up as the text "1", whose entry is 3.
    Set(npc, "answer", 1);
    Run("!jumpe", "answer");
    EXPECT_EQ(Line(), 3);
    Run("!jump", "start");
    EXPECT_EQ(Line(), -1);
    EXPECT_EQ(Run("!stop", "whatever").text(), "");
    EXPECT_EQ(Get(npc, "stop").real(), 1);
    EXPECT_EQ(TakeReport(), "");
    EXPECT_TRUE(errors.empty());
}

// A jump to a label the script does not define leaves the line counter
// undefined and reports nothing itself; "!jump" and "!jumpe" look the label
// up as it stands, so spaces around it are part of the name and " start "
// is no label of the script.
TEST_F(LineInterpreter, AJumpToAMissingLabelLeavesTheCounterUndefined) {
    for (const char* rest : {"nowhere", " start", "start ", " start "}) {
        // Set afresh on each pass: the previous one left the counter undefined, and a jump that
        // did nothing would otherwise go unnoticed.
        TestCode(npc).var(kVar_current_line) = 2;
        EXPECT_EQ(Run("!jump", rest).text(), "") << "'" << rest << "'";
        EXPECT_TRUE(TestCode(npc).var(kVar_current_line).get().is_undefined()) << "'" << rest << "'";
    }
    TestCode(npc).var(kVar_current_line) = 2;
    Set(npc, "answer", Value(" 1"));
    Run("!jumpe", "answer");
    EXPECT_TRUE(TestCode(npc).var(kVar_current_line).get().is_undefined())
        << "the string ' 1' names no label";
    // The same answer without its blank does jump, which shows that the blank alone caused the
    // miss above.
    Set(npc, "answer", Value("1"));
    Run("!jumpe", "answer");
    EXPECT_EQ(Line(), 3);
    EXPECT_EQ(Get(npc, "stop").real(), 0);
    EXPECT_EQ(TakeReport(), "");
}

// With outer blanks ignored, a word is a label when its only colon is its last character. So
// "a:b:" is refused, while ":" passes with an empty name.
TEST_F(LineInterpreter, LabelWords) {
    const struct {
        const char* word;
        double is_label;
    } cases[] = {{"start:", 1}, {"  start: ", 1}, {"a:b:", 0}, {"start", 0}, {"", 0}, {":", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Call(zal_Script_is_label, npc, {c.word}).real(), c.is_label) << "'" << c.word << "'";
    EXPECT_EQ(Call(zal_Script_get_label, npc, {" start: "}).text(), "start");
}

class TextCommands : public DialogueRun {
  protected:
    void SetUp() override {
        DialogueRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        box = Place(kObject_oTextbox, 0, 0);
        Builtin("variable_global_set", {"hi", 4});
    }
    // The last argument of the call selects the result: 0 gives the name, 1 a list of arguments, 2
    // the text without the command. Mode 1 hands over a new list, so the strings are copied out
    // and the list is destroyed here.
    std::vector<std::string> Arguments(const std::string& text, int i) {
        Value list = Call(zal_Script_process_command, box, {text, i, 1});
        std::vector<std::string> out;
        const int n = Builtin("ds_list_size", {list}).i32();
        for (int k = 0; k < n; ++k)
            out.push_back(Builtin("ds_list_find_value", {list, k}).text());
        Builtin("ds_list_destroy", {list});
        return out;
    }
    CInstance* box = nullptr;
};

TEST_F(TextCommands, NamesArgumentsAndRemoval) {
    const struct {
        std::string text;
        // One-based position of the backslash, as the engine counts characters: in "Ready?\\n Go"
        // it is the 7th, the doubled backslash being a single character at run time.
        int i;
        // "n" ends after its one letter, so "\\nothing" leaves "othing", whereas "foo" is read up
        // to the blank. A backslash at the very end has an empty name and is not removed.
        std::string name;
        // Argument groups must follow each other directly: in "\\foo{a} {b}" the blank ends the
        // command and "{b}" stays text. Braces within an argument are kept as part of it.
        std::vector<std::string> arguments;
        std::string removed;
    } cases[] = {
        {"a\\\\b", 2, "\\", {}, "ab"},
        {"Ready?\\n Go", 7, "n", {}, "Ready? Go"},
        {"\\nothing", 1, "n", {}, "othing"},
        {"\\print{1 + 2}!", 1, "print", {"1 + 2"}, "!"},
        {"\\ask{Yes}{No} x", 1, "ask", {"Yes", "No"}, " x"},
        {"\\print{'{x}'}", 1, "print", {"'{x}'"}, ""},
        {"\\foo bar", 1, "foo", {}, " bar"},
        {"\\foo{a} {b}", 1, "foo", {"a"}, " {b}"},
        {"end\\", 4, "", {}, "end\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Call(zal_Script_process_command, box, {c.text, c.i, 0}).text(), c.name);
        EXPECT_EQ(Arguments(c.text, c.i), c.arguments);
        EXPECT_EQ(Call(zal_Script_process_command, box, {c.text, c.i, 2}).text(), c.removed);
    }
    EXPECT_EQ(TakeReport(), "");
}

TEST_F(TextCommands, OutputsAndEffects) {
    const struct {
        std::string text;
        int i;
        // The text that takes the command's place. "print" evaluates its argument, so "1 + 2"
        // becomes "3"; an unknown command yields nothing, whatever its arguments.
        std::string output;
    } cases[] = {
        {"\\\\", 1, "\\"},
        {"\\n", 1, "\n"},
        {"x\\print{1 + 2}", 2, "3"},
        {"\\print{global.hi}", 1, "4"},
        {"\\print{'{x}'}", 1, "{x}"},
        {"\\foo{a}{b}", 1, ""},
        {"\\bar", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(zal_Script_execute_text_command, box, {c.text, c.i}).text(), c.output) << c.text;

    TestCode code(box);
    // "ask" works only through its side effect: the options are put in the box's question list in
    // the order written, so index 1 is "No".
    EXPECT_EQ(Call(zal_Script_execute_text_command, box, {"Go \\ask{Yes}{No}", 4}).text(), "");
    Value questions = code.var(kVar_questions);
    ASSERT_EQ(Builtin("ds_list_size", {questions}).real(), 2);
    EXPECT_EQ(Builtin("ds_list_find_value", {questions, 1}).text(), "No");

    EXPECT_EQ(Call(zal_Script_execute_text_command, box, {"ab\\color{255}c", 3}).text(), "");
    // The effect is stored under the position of the backslash, 3 in this text, with the command's
    // argument as the second element.
    Value effect = Builtin("ds_map_find_value", {code.var(kVar_effects).get(), 3});
    ASSERT_TRUE(effect.is_array());
    EXPECT_EQ(effect.at(0).real(), 0);
    EXPECT_EQ(effect.at(1).real(), 255);
    EXPECT_EQ(TakeReport(), "");
    EXPECT_TRUE(errors.empty());
}

TEST_F(TextCommands, AnUnclosedBraceTakesTheRestAndIsReported) {
    // With no closing brace the argument runs to the end of the text, so "1" is still returned
    // along with the report.
    EXPECT_EQ(Arguments("\\print{1", 1), std::vector<std::string>{"1"});
    EXPECT_NE(TakeReport().find("Text command syntax error in \\print{1"), std::string::npos);
    EXPECT_EQ(Call(zal_Script_process_command, box, {"\\print{1", 1, 2}).text(), "");
    EXPECT_NE(TakeReport().find("Text command syntax error"), std::string::npos);
}

} // namespace
