// A character's script parsed into line records and labels, with the
// conditional lines rewritten into jumps: both worked examples record for
// record, the edges of splitting and labels, and unbalanced scripts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/ds/ds_handles.h"
#include "engine/runner/base/event_numbering.h"
#include "tests/game/dialogue/dialogue_run.h"

namespace {

using dialogue_test::DialogueRun;
using game_test::TestCode;
using namespace game_manifest;
using zal::Value;

using Records = std::vector<std::pair<std::string, std::string>>;
using Labels = std::map<std::string, double>;

// Parses whole scripts on a placed character and compares the resulting line records and label map
// with expected values. A test hands its lines to the parse helper, which joins them and fires the
// character's parsing event; two readers then copy the engine's list and map into standard
// containers. Throughout, a label's value is the index of its target record minus one, since the
// counter is advanced after a jump. The last test follows the list and map themselves through
// reparsing, room end and destruction.
class ScriptParse : public DialogueRun {
  protected:
    void SetUp() override {
        DialogueRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        npc = Place(kObject_oNPC, 100, 100);
    }
    // Parses the lines joined by "\r\n".
    void Parse(const std::vector<std::string>& lines) {
        std::string script;
        // The empty check puts a break before each line but the first. It relies on the first line
        // having some text, as it does in all scripts below.
        for (const std::string& line : lines)
            script += (script.empty() ? "" : "\r\n") + line;
        TestCode code(npc);
        code.var(kVar_script) = script;
        code.event_user(0);
    }
    // Copies the records in order, so a position in the result is the index that the label values
    // refer to.
    Records Lines() {
        TestCode code(npc);
        Value list = code.var(kVar_lines);
        Records out;
        const int n = Builtin("ds_list_size", {list}).i32();
        for (int k = 0; k < n; ++k) {
            Value record = Builtin("ds_list_find_value", {list, k});
            out.emplace_back(record.at(0).text(), record.at(1).text());
        }
        return out;
    }
    // Walks the engine's map key by key, each step asking for the key after the last one, until
    // undefined marks the end. The sorted copy makes comparisons independent of the engine's own
    // key order.
    Labels LabelMap() {
        TestCode code(npc);
        Value map = code.var(kVar_labels);
        Labels out;
        for (Value key = Builtin("ds_map_find_first", {map}); !key.is_undefined();
             key = Builtin("ds_map_find_next", {map, key}))
            out[key.text()] = Builtin("ds_map_find_value", {map, key}).real();
        return out;
    }
    CInstance* npc = nullptr;
};

// Conditional lines grow when rewritten: "!elif" becomes a jump to the end, an empty landing
// record and its own test, "!else" a jump and a landing record, and "!fi" only a landing record.
// Nine lines thus give twelve records. "_elif1_1" holds 3 because its landing record is number 4,
// and "_fi1_1" holds 9 for record 10.
TEST_F(ScriptParse, AChainWithElifAndElse) {
    Parse({"Hello there.", "!if global.hi", "You can jump high!", "!elif cat", "Meow.", "!else", "Nothing.",
           "!fi", "Bye."});
    EXPECT_EQ(Lines(), (Records{{"Hello", "there."},
                                {"!jumpf", "global.hi,_elif1_1"},
                                {"You", "can jump high!"},
                                {"!jump", "_fi1_1"},
                                {"", ""},
                                {"!jumpf", "cat,_else1_1"},
                                {"Meow.", ""},
                                {"!jump", "_fi1_1"},
                                {"", ""},
                                {"Nothing.", ""},
                                {"", ""},
                                {"Bye.", ""}}));
    EXPECT_EQ(LabelMap(), (Labels{{"_elif1_1", 3}, {"_else1_1", 7}, {"_fi1_1", 9}}));
    EXPECT_EQ(TestCode(npc).var(kVar_current_line).get().real(), 0);
    EXPECT_EQ(TakeReport(), "");
}

// In a label name the first number is the nesting level and the second counts the chains on that
// level. The inner chain is "_fi2_1", and the last "!if", back on level one, is the second there
// and gets "_fi1_2".
TEST_F(ScriptParse, NestedChains) {
    Parse({"!if a", "!if b", "X", "!fi", "!fi", "!if c", "Y", "!fi"});
    EXPECT_EQ(Lines(), (Records{{"!jumpf", "a,_fi1_1"},
                                {"!jumpf", "b,_fi2_1"},
                                {"X", ""},
                                {"", ""},
                                {"", ""},
                                {"!jumpf", "c,_fi1_2"},
                                {"Y", ""},
                                {"", ""}}));
    EXPECT_EQ(LabelMap(), (Labels{{"_fi2_1", 2}, {"_fi1_1", 3}, {"_fi1_2", 6}}));
}

// The count for a level must not restart with a new outer chain. Of two labels with the same name
// the later one wins, so a reused "_fi2_1" would send the first chain's jumps into the second
// chain.
TEST_F(ScriptParse, LevelTwoChainsAndElifNumbersRunOnAcrossLevelOneChains) {
    Parse({"!if a", "!if b", "!elif c", "!fi", "!fi", "!if d", "!if e", "!elif f", "!fi", "!fi"});
    const Records lines = Lines();
    Labels labels = LabelMap();
    EXPECT_EQ(labels.count("_fi2_1"), 1u);
    EXPECT_EQ(labels.count("_fi2_2"), 1u);
    EXPECT_EQ(labels.count("_elif2_1"), 1u);
    EXPECT_EQ(labels.count("_elif2_2"), 1u);
    // The second chain's test jumps to the second level-2 elif label.
    bool found = false;
    // Searches by content and not by index, so the check depends only on the label name the test
    // was given.
    for (const auto& [head, rest] : lines)
        found = found || (head == "!jumpf" && rest == "e,_elif2_2");
    EXPECT_TRUE(found);
}

// The outer test gets its target at "!else", before the inner chain opens. The inner "!fi" must
// then complete only the test of b, with "_fi2_1", and leave the outer chain open for the last
// "!fi", whose label holds 6 for record 7.
TEST_F(ScriptParse, AnIfInsideAnElseBranchClosesItsOwnTest) {
    Parse({"!if a", "A", "!else", "!if b", "B", "!fi", "!fi"});
    EXPECT_EQ(Lines(), (Records{{"!jumpf", "a,_else1_1"},
                                {"A", ""},
                                {"!jump", "_fi1_1"},
                                {"", ""},
                                {"!jumpf", "b,_fi2_1"},
                                {"B", ""},
                                {"", ""},
                                {"", ""}}));
    EXPECT_EQ(LabelMap(), (Labels{{"_else1_1", 2}, {"_fi2_1", 5}, {"_fi1_1", 6}}));
    EXPECT_EQ(TakeReport(), "");
}

TEST_F(ScriptParse, LinesAndLabelsAtTheEdges) {
    const struct {
        std::vector<std::string> lines;
        // Blank lines keep an empty record, so later indices still count them. "!iffy" and "!IF"
        // stay ordinary lines because a directive must match as a whole word and in lower case.
        // Extra blanks before the rest are dropped in "Hello  world", but after labels one of them
        // stays, giving " here".
        Records records;
        // A label on the first line holds -1. Several labels may stand before one text and share
        // its value, as a and b do. When a name is repeated the later line wins: "go" ends at 0,
        // for record 1, and not at -1.
        Labels labels;
    } cases[] = {
        {{"One line without breaks"}, {{"One", "line without breaks"}}, {}},
        {{"A", "", "   ", "B"}, {{"A", ""}, {"", ""}, {"", ""}, {"B", ""}}, {}},
        {{"first: Hi", "x"}, {{"Hi", ""}, {"x", ""}}, {{"first", -1}}},
        {{"Hi", "a: b:   text  here"}, {{"Hi", ""}, {"text", " here"}}, {{"a", 0}, {"b", 0}}},
        {{"go: one", "go: two"}, {{"one", ""}, {"two", ""}}, {{"go", 0}}},
        {{"   !if a", "X", "  !fi"}, {{"!jumpf", "a,_fi1_1"}, {"X", ""}, {"", ""}}, {{"_fi1_1", 1}}},
        {{"!iffy x", "!IF y"}, {{"!iffy", "x"}, {"!IF", "y"}}, {}},
        {{"!if a,b", "X", "!fi"}, {{"!jumpf", "a,_fi1_1"}, {"X", ""}, {"", ""}}, {{"_fi1_1", 1}}},
        {{"Hello  world"}, {{"Hello", "world"}}, {}},
    };
    // All cases are parsed on the same character, so each comparison also shows that no records or
    // labels remain from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        Parse(c.lines);
        EXPECT_EQ(Lines(), c.records);
        EXPECT_EQ(LabelMap(), c.labels);
    }
    EXPECT_EQ(TakeReport(), "");
}

TEST_F(ScriptParse, UnbalancedConditionalsAreReportedByLine) {
    const struct {
        std::vector<std::string> lines;
        const char* message;
    } cases[] = {
        {{"Hi", "!fi"}, "!fi has no open !if (line 2)"},
        {{"!elif x"}, "!elif has no open !if (line 1)"},
        {{"!if a", "!else", "!else", "!fi"}, "!else follows !else (line 3)"},
        {{"Hi", "!if a", "X"}, "!if is never closed (line 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Parse(c.lines);
        // Only part of the report is matched, so text around the message does not matter.
        EXPECT_NE(TakeReport().find(c.message), std::string::npos);
    }
}

TEST_F(ScriptParse, CleanUpReleasesTheScriptOnceWhateverRunsIt) {
    Parse({"A"});
    Parse({"B", "C"}); // the first parse's list and map go back to the pool
    EXPECT_EQ(Lines().size(), 2u);
    TestCode code(npc);
    // The handles are read before the event runs, because the checks after it ask about these very
    // structures and not about what the variables hold by then.
    const int32_t list = code.var(kVar_lines).get().i32();
    const int32_t map = code.var(kVar_labels).get().i32();
    // A room end runs only Clean-Up.
    code.event_perform(ev_clean_up, 0);
    // The type goes with the handle because lists and maps are numbered separately, so the same
    // number can name one of each.
    EXPECT_FALSE(DS_Exists(list, DS_TYPE_LIST));
    EXPECT_FALSE(DS_Exists(map, DS_TYPE_MAP));
    // Destroy after a parse: Destroy frees, the Clean-Up that follows finds
    // nothing left to free (no report of a missing structure).
    Parse({"D"});
    // The new parse made a new list, so its handle has to be read again. It is a plain number and
    // stays usable once the character is destroyed on the next line; the character's pointer does
    // not.
    const int32_t again = code.var(kVar_lines).get().i32();
    Command_DestroyInstance(npc);
    EXPECT_FALSE(DS_Exists(again, DS_TYPE_LIST));
    EXPECT_EQ(TakeReport(), "");
    EXPECT_TRUE(errors.empty());
}

} // namespace
