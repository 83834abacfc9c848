/*
 * Drives the list and map builtins by their script names through the fixture's Call and Number,
 * then checks results, console text and the live tables g_DsLists and g_DsMaps. The tests name
 * structures by literal ids, so they count on a new test's first list and first map both getting
 * id 0. MissingReports and NewOutput cover what happened since the previous read, so a check
 * placed between two calls also separates their reports. Items renders a whole list as text,
 * letting one comparison cover contents and order.
 */
#include <string>
#include <vector>

#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "tests/ds/ds_builtins_test_support.h"

namespace {

using ListBuiltinTest = DsBuiltinTest;
using MapBuiltinTest = DsBuiltinTest;

// Reads the table directly, so a fault in the find builtins can't hide a wrong list. A missing
// list gives an empty vector, just as an empty list does; use Exists where that difference
// matters.
std::vector<std::string> Items(int32_t list) {
    std::vector<std::string> out;
    const CDS_List* l = g_DsLists.Get(list);
    // The null test has to stay ahead of l->Size(), since a missing id leaves l null.
    for (int32_t i = 0; l != nullptr && i < l->Size(); ++i)
        out.push_back(Show(*l->GetItem(i)));
    return out;
}

TEST_F(ListBuiltinTest, AddTakesEveryValueAndReportsAMissingValue) {
    Val l(Number("ds_list_create", {}));
    Call("ds_list_add", {l, Val(1.0), Val::Str("two"), Val(3.0)});
    // The expected numbers pass through Show as well, so the test doesn't depend on how a real is
    // formatted; strings come out in single quotes.
    EXPECT_EQ(Items(0), (std::vector<std::string>{Show(*Val(1.0)), "'two'", Show(*Val(3.0))}));
    EXPECT_EQ(MissingReports(), 0);
    Call("ds_list_add", {l}); // the list exists, yet no value is the missing-structure report
    EXPECT_EQ(MissingReports(), 1);
    // The call without a value left the three entries as they were.
    EXPECT_EQ(Number("ds_list_size", {l}), 3);
}

// The behaviours the game relies on: positions are 0-based, find_index gives
// the first equal entry or -1, a destroyed id is the next one handed out.
TEST_F(ListBuiltinTest, FindsSizesAndReusesDestroyedIds) {
    Val a(Number("ds_list_create", {}));
    Val b(Number("ds_list_create", {}));
    // Ids count up from 0, so a is list 0. The existence check below uses that literal 0.
    EXPECT_EQ(b.v.real, 1);
    Call("ds_list_add", {a, Val::Str("x"), Val(4.0), Val::Str("x")});
    // The list is x, 4, x. Searching for x gives 0 although position 2 matches too, and
    // 4.000000001 finds the 4 at position 1 because reals compare within a tolerance; 5 is too far
    // off and gives -1.
    struct Case {
        Val value;
        double index;
    } cases[] = {
        {Val::Str("x"), 0}, {Val(4.0), 1}, {Val(4.000000001), 1}, {Val::Str("y"), -1}, {Val(5.0), -1}};
    for (const Case& c : cases)
        EXPECT_EQ(Number("ds_list_find_index", {a, c.value}), c.index) << Show(*c.value);
    EXPECT_EQ(Number("ds_list_find_value", {a, Val(1.0)}), 4);
    // With three entries the last position is 2, so 3 is the first one past the end. Reading
    // there, or at -1, yields undefined.
    EXPECT_EQ(Call("ds_list_find_value", {a, Val(3.0)}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_find_value", {a, Val(-1.0)}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Number("ds_list_size", {a}), 3);
    EXPECT_EQ(Number("ds_list_empty", {b}), 1);

    Call("ds_list_destroy", {a});
    EXPECT_FALSE(Exists(0, DS_TYPE_LIST));
    Call("ds_list_destroy", {a}); // an emptied slot inside the table: silent
    EXPECT_EQ(MissingReports(), 0);
    // Slot 0 is free while b still holds slot 1, so the new list takes 0 rather than 2.
    EXPECT_EQ(Number("ds_list_create", {}), 0);
    // The old value in a now names the new, empty list: an id kept after a destroy can silently
    // refer to another structure.
    EXPECT_EQ(Number("ds_list_size", {a}), 0);
}

// Traced through: 1,2 becomes 1,2,3 by the insert at 2, then 5,2,3 by the replace at 0, then 5,3
// by the delete at 1. The calls in between use positions outside the list and change nothing.
TEST_F(ListBuiltinTest, InsertReplaceDeleteIgnorePositionsOutsideTheList) {
    Val l(Number("ds_list_create", {}));
    Call("ds_list_add", {l, Val(1.0), Val(2.0)});
    Call("ds_list_insert", {l, Val(2.0), Val(3.0)}); // at the end
    // The size is 3 here, so position 4 would leave a gap; insert ignores it, whereas ds_list_set
    // grows the list.
    Call("ds_list_insert", {l, Val(4.0), Val(9.0)});
    Call("ds_list_replace", {l, Val(0.0), Val(5.0)});
    // Position 3 equals the size. Insert accepts such a position as an append, but replace needs
    // an existing entry.
    Call("ds_list_replace", {l, Val(3.0), Val(9.0)});
    Call("ds_list_delete", {l, Val(1.0)});
    Call("ds_list_delete", {l, Val(-1.0)});
    EXPECT_EQ(Items(0), (std::vector<std::string>{Show(*Val(5.0)), Show(*Val(3.0))}));
    // A true flag sorts in ascending order, so 5,3 becomes 3,5 and position 0 reads 3.
    Call("ds_list_sort", {l, Val::Bool(true)});
    EXPECT_EQ(Number("ds_list_find_value", {l, Val(0.0)}), 3);
}

// Covers writes past the end, which grow the list, and writes at negative positions, which are
// refused. The set, set_post and set_pre forms differ in what they return and in how they report
// the refusal.
TEST_F(ListBuiltinTest, SetFormsAtTheEdges) {
    Val l(Number("ds_list_create", {}));
    Val pre = Call("ds_list_set_pre", {l, Val(10.0), Val::Str("a")});
    EXPECT_STREQ(RValue_TextOrEmpty(*pre), "a");
    // Writing at position 10 of an empty list creates positions 0 to 10, hence 11 entries.
    EXPECT_EQ(Number("ds_list_size", {l}), 11);

    Val m(Number("ds_list_create", {}));
    Call("ds_list_add", {m, Val(7.0)});
    // The _post form returns the value that was there before, 7, while the list now holds 3.
    EXPECT_EQ(Number("ds_list_set_post", {m, Val(0.0), Val(3.0)}), 7);
    EXPECT_EQ(Items(1), (std::vector<std::string>{Show(*Val(3.0))}));

    // ds_list_set: a negative position is a console line, nothing else.
    Call("ds_list_set", {l, Val(-1.0), Val(5.0)});
    EXPECT_EQ(NewOutput(), "LIST 0 index is negative (-1)\n");
    EXPECT_EQ(Number("ds_list_size", {l}), 11);
    // The plain form must not reach the runtime error that the other two forms raise further down.
    EXPECT_TRUE(Fatal().empty());
    // The list m has one entry, so writing at 2 grows it to three. The size check at the end of
    // the test relies on this.
    Call("ds_list_set", {m, Val(2.0), Val(8.0)});
    EXPECT_EQ(Number("ds_list_find_value", {m, Val(2.0)}), 8);

    // The _post and _pre forms meet the list's runtime error; _pre still
    // hands the value back.
    Val post = Call("ds_list_set_post", {m, Val(-2.0), Val(1.0)});
    EXPECT_EQ(post.v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Number("ds_list_set_pre", {m, Val(-3.0), Val(4.0)}), 4);
    // Fatal holds the messages of both calls in call order, so one comparison proves that each
    // raised exactly one error.
    EXPECT_EQ(Fatal(), (std::vector<std::string>{"DS_LIST index is negative (-2)\n",
                                                 "DS_LIST index is negative (-3)\n"}));
    EXPECT_EQ(Number("ds_list_size", {m}), 3);
}

// A mark is kept in the element's kind field next to its number. The checks read kind directly, so
// a mark that leaked into a result would make them fail.
TEST_F(ListBuiltinTest, MarksAreStoredButNeverHandedOut) {
    Val l(Number("ds_list_create", {}));
    Call("ds_list_add", {l, Val(4.0), Val(5.0), Val(6.0)});
    // Position 99 doesn't exist: the result is -1, and the loop confirms that no entry was marked
    // by mistake.
    EXPECT_EQ(Number("ds_list_mark_as_list", {l, Val(99.0)}), -1);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(g_DsLists.Get(0)->GetItem(i)->kind, VALUE_REAL);

    Val marked = Call("ds_list_mark_as_list", {l, Val(0.0)});
    EXPECT_EQ(marked.v.kind, VALUE_REAL);
    EXPECT_EQ(marked.v.real, 4);
    // A marked real has exactly the mark as its kind, so comparing with the mark alone is enough
    // here.
    EXPECT_EQ(g_DsLists.Get(0)->GetItem(0)->kind, kDsListMark);
    Call("ds_list_mark_as_map", {l, Val(1.0)});
    EXPECT_EQ(g_DsLists.Get(0)->GetItem(1)->kind, kDsMapMark);
    // The stored element still carries its list mark, but the copy handed to the script is a plain
    // 4.
    Val found = Call("ds_list_find_value", {l, Val(0.0)});
    EXPECT_EQ(found.v.kind, VALUE_REAL);
    EXPECT_EQ(found.v.real, 4);
    // The set_post form hands the previous element back as it was stored.
    Val previous = Call("ds_list_set_post", {l, Val(1.0), Val(0.5)});
    EXPECT_EQ(previous.v.kind, kDsMapMark);
}

// A copy needs two lists, and the order of the lookups decides which missing id is reported.
TEST_F(ListBuiltinTest, CopyLooksTheDestinationUpFirst) {
    Val a(Number("ds_list_create", {}));
    Call("ds_list_add", {a, Val(1.0), Val(2.0)});
    // List 9 doesn't exist, so the call ends with one report before the string in the source
    // position matters.
    Call("ds_list_copy", {Val(9.0), Val::Str("not read")});
    EXPECT_EQ(MissingReports(), 1);
    Call("ds_list_copy", {a, Val(9.0)});
    EXPECT_EQ(MissingReports(), 1);
    // The missing source is noticed before the destination is emptied, so a keeps its two entries.
    EXPECT_EQ(Number("ds_list_size", {a}), 2);
    Val b(Number("ds_list_create", {}));
    Call("ds_list_copy", {b, a});
    EXPECT_EQ(Items(1), Items(0));
}

// The two results have different meanings: add gives 1 if the key was new and 0 if it was taken,
// while replace gives 1 if the key existed and 0 if it had to be added.
TEST_F(MapBuiltinTest, AddKeepsTheFirstValueAndReplaceAddsOrReplaces) {
    Val m(Number("ds_map_create", {}));
    EXPECT_EQ(Number("ds_map_add", {m, Val::Str("k"), Val(1.0)}), 1);
    EXPECT_EQ(Number("ds_map_add", {m, Val::Str("k"), Val(2.0)}), 0);
    EXPECT_EQ(Number("ds_map_find_value", {m, Val::Str("k")}), 1);
    EXPECT_EQ(Number("ds_map_replace", {m, Val::Str("new"), Val(1.0)}), 0);
    EXPECT_EQ(Number("ds_map_replace", {m, Val::Str("new"), Val(2.0)}), 1);
    EXPECT_EQ(Number("ds_map_find_value", {m, Val::Str("new")}), 2);
    EXPECT_EQ(Number("ds_map_size", {m}), 2);
    EXPECT_EQ(Number("ds_map_exists", {m, Val::Str("k")}), 1);
    Call("ds_map_delete", {m, Val::Str("k")});
    EXPECT_EQ(Number("ds_map_exists", {m, Val::Str("k")}), 0);
    EXPECT_EQ(Call("ds_map_find_value", {m, Val::Str("k")}).v.Kind(), VALUE_UNDEFINED);
}

// ds_map_set overwrites, unlike ds_map_add. The _post form returns the old value and the _pre form
// the value just passed in.
TEST_F(MapBuiltinTest, SetFormsAndTheirResults) {
    Val m(Number("ds_map_create", {}));
    Call("ds_map_set", {m, Val::Str("a"), Val(1.0)});
    Call("ds_map_set", {m, Val::Str("a"), Val(2.0)});
    EXPECT_EQ(Number("ds_map_find_value", {m, Val::Str("a")}), 2);
    EXPECT_EQ(Number("ds_map_set_post", {m, Val::Str("a"), Val(3.0)}), 2);
    EXPECT_EQ(Number("ds_map_set_post", {m, Val::Str("b"), Val(4.0)}), 4); // absent: the new value
    EXPECT_EQ(Number("ds_map_set_pre", {m, Val::Str("c"), Val(5.0)}), 5);
    EXPECT_EQ(Number("ds_map_find_value", {m, Val::Str("c")}), 5);
    // Reading the count here also resets it, so the 1 expected below belongs to the call on map 99
    // alone.
    EXPECT_EQ(MissingReports(), 0);
    // Even without a map, the _pre form hands back its value argument, 5, besides making the
    // report.
    EXPECT_EQ(Number("ds_map_set_pre", {Val(99.0), Val::Str("k"), Val(5.0)}), 5);
    EXPECT_EQ(MissingReports(), 1);
}

// The game clears a map it keeps: every key goes, the id stays valid.
TEST_F(MapBuiltinTest, ClearEmptiesAMapThatStaysUsable) {
    Val m(Number("ds_map_create", {}));
    Call("ds_map_set", {m, Val::Str("x"), Val::Str("text")});
    // A numeric key beside a string key shows that clearing doesn't depend on the key's type.
    Call("ds_map_set", {m, Val(3.0), Val(4.0)});
    Call("ds_map_clear", {m});
    EXPECT_EQ(Number("ds_map_empty", {m}), 1);
    EXPECT_TRUE(Exists(0, DS_TYPE_MAP));
    EXPECT_EQ(Call("ds_map_find_value", {m, Val::Str("x")}).v.Kind(), VALUE_UNDEFINED);
    Call("ds_map_set", {m, Val::Str("x"), Val(1.0)});
    EXPECT_EQ(Number("ds_map_find_value", {m, Val::Str("x")}), 1);
}

// Walks the keys in both directions. Undefined marks the end of a walk, and it is also what an
// empty map gives for its first and last key.
TEST_F(MapBuiltinTest, IterationOverKeys) {
    Val m(Number("ds_map_create", {}));
    EXPECT_EQ(Call("ds_map_find_first", {m}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_find_last", {m}).v.Kind(), VALUE_UNDEFINED);
    for (const char* key : {"one", "two", "three"})
        Call("ds_map_add", {m, Val::Str(key), Val(1.0)});
    std::vector<std::string> forward, backward;
    for (Val k = Call("ds_map_find_first", {m}); k.v.Kind() != VALUE_UNDEFINED;
         k = Call("ds_map_find_next", {m, k}))
        forward.push_back(RValue_TextOrEmpty(*k));
    // Each key goes in at the front, so a correct backward walk ends up in forward order. The test
    // compares the two walks and assumes no particular key order.
    for (Val k = Call("ds_map_find_last", {m}); k.v.Kind() != VALUE_UNDEFINED;
         k = Call("ds_map_find_previous", {m, k}))
        backward.insert(backward.begin(), RValue_TextOrEmpty(*k));
    ASSERT_EQ(forward.size(), 3u);
    EXPECT_EQ(forward, backward);
    // A key that isn't in the map has no successor, so a walk ends if its current key has been
    // deleted.
    EXPECT_EQ(Call("ds_map_find_next", {m, Val::Str("absent")}).v.Kind(), VALUE_UNDEFINED);
}

TEST_F(MapBuiltinTest, CreateTakesAnOptionalBucketCount) {
    EXPECT_EQ(Number("ds_map_create", {Val(16.0)}), 0);
    EXPECT_EQ(g_DsMaps.Get(0)->BucketCount(), 16);
    EXPECT_EQ(Number("ds_map_create", {}), 1);
    EXPECT_EQ(g_DsMaps.Get(1)->BucketCount(), CDS_Map::kDefaultBuckets);
}

// The rows run in order on map 0 and build on each other. List 0, map 0 and map 1 exist; the
// string "0" is refused by ds_map_add_list but accepted by ds_map_replace_list.
TEST_F(MapBuiltinTest, NestingBuiltinsCheckTheIdTheyAreGiven) {
    Val list(Number("ds_list_create", {}));
    Val m(Number("ds_map_create", {}));
    Val other(Number("ds_map_create", {}));
    struct Case {
        const char* builtin;
        Val key;
        Val id;
        // A 0 can mean a refused id, a taken key or, for the replace forms, a key that was added;
        // the message column tells a refusal from the rest.
        double result;
        const char* message; // null: none
    } cases[] = {
        {"ds_map_add_list", Val::Str("k"), Val::Str("0"), 0, "Invalid list index for value"}, // not a number
        {"ds_map_add_list", Val::Str("k"), Val(3.0), 0, "Invalid list index for value"},      // no list 3
        {"ds_map_add_list", Val::Str("k"), Val(-1.0), 0, "Invalid list index for value"},
        {"ds_map_add_list", Val::Str("k"), list, 1, nullptr},
        {"ds_map_add_list", Val::Str("k"), list, 0, nullptr}, // the key is taken
        {"ds_map_add_map", Val::Str("m"), Val(5.0), 0, "Invalid map index for value"},
        {"ds_map_add_map", Val::Str("m"), other, 1, nullptr},
        {"ds_map_replace_list", Val::Str("k"), Val::Str("0"), 1, nullptr}, // any convertible id
        {"ds_map_replace_list", Val::Str("r"), Val(2.0), 0, "Invalid list index for value"},
        {"ds_map_replace_map", Val::Str("m"), m, 0, "Unable to use same map for replace"},
        {"ds_map_replace_map", Val::Str("m"), Val(7.0), 0, "Invalid map index for value"},
        {"ds_map_replace_map", Val::Str("n"), other, 0, nullptr}, // absent key: added, result 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + Show(*c.id));
        EXPECT_EQ(Number(c.builtin, {m, c.key, c.id}), c.result);
        // Taken once per row, because reading the output consumes it and both branches need the
        // same text.
        std::string output = NewOutput();
        if (c.message != nullptr) {
            EXPECT_EQ(Count(output, c.message), 1);
        } else {
            EXPECT_EQ(output, "");
        }
    }
    // The stored values carry their marks; a find hands back a plain number.
    const CDS_Map* map = g_DsMaps.Get(0);
    EXPECT_EQ(map->Find(*Val::Str("m"))->value.kind, kDsMapMark);
    // ds_map_replace_list stored the string "0" unconverted, so the mark sits beside VALUE_STRING
    // in the kind.
    EXPECT_EQ(map->Find(*Val::Str("k"))->value.kind, kDsListMark | VALUE_STRING);
    // The keys are k, m and n. The refused replace on r must not have added it.
    EXPECT_EQ(map->Size(), 3);
    Val found = Call("ds_map_find_value", {m, Val::Str("m")});
    EXPECT_EQ(found.v.kind, VALUE_REAL);
    // Still map 1: the two refused replaces on m left the earlier value in place.
    EXPECT_EQ(found.v.real, 1);
}

} // namespace
