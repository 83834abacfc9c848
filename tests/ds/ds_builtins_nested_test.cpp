/*
 * Checks which structures take others with them when they are destroyed or cleared. Nestings
 * describes each way to put one structure's id into another as data plus a function; MakePair
 * creates the two structures, the function nests them, and the test ends the parent and looks for
 * the child. Further tests cover ids stored without a mark, and structures that own each other in
 * a circle. All of it works with fixed ids, so the tables must be emptied before a round creates
 * anything.
 */
#include <functional>
#include <string>

#include "engine/ds/ds_fillers.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "tests/ds/ds_builtins_test_support.h"

namespace {

using NestedBuiltinTest = DsBuiltinTest;

// One row of the table. The two types steer creation and the existence checks, while how only
// labels a failure.
struct Nesting {
    const char* how;
    int32_t parent_type;
    int32_t child_type;
    // Nests the child in the parent (both ids 0 of their kinds).
    std::function<void()> nest;
};

// Stands for whatever the argument position needs: a parent id, a child id or a list position, all
// of which are 0 in these tests.
Val Zero() {
    return Val(0.0);
}

// The functions capture nothing and rely on ids 0 and 1, so they work only right after ResetTables
// and MakePair.
std::vector<Nesting> Nestings() {
    return {
        {"ds_list_mark_as_list", DS_TYPE_LIST, DS_TYPE_LIST,
         [] {
             // list 0 holds list 1's id; the child list is list 1 here
             DsBuiltinTest::Call("ds_list_add", {Zero(), Val(1.0)});
             // The second argument is the position in list 0, not the child's id. The entry must
             // already be there, since marking a position outside the list does nothing.
             DsBuiltinTest::Call("ds_list_mark_as_list", {Zero(), Zero()});
         }},
        {"ds_list_mark_as_map", DS_TYPE_LIST, DS_TYPE_MAP,
         [] {
             // Here the second 0 is the stored value, the id of map 0; in the next call it is the
             // position of that entry.
             DsBuiltinTest::Call("ds_list_add", {Zero(), Zero()});
             DsBuiltinTest::Call("ds_list_mark_as_map", {Zero(), Zero()});
         }},
        {"ds_map_add_list", DS_TYPE_MAP, DS_TYPE_LIST,
         [] {
             DsBuiltinTest::Call("ds_map_add_list", {Zero(), Val::Str("k"), Zero()});
         }},
        {"ds_map_add_map", DS_TYPE_MAP, DS_TYPE_MAP,
         [] {
             DsBuiltinTest::Call("ds_map_add_map", {Zero(), Val::Str("k"), Val(1.0)});
         }},
        {"ds_map_replace_list", DS_TYPE_MAP, DS_TYPE_LIST,
         [] {
             // The key is filled first so that the replace overwrites a value. The
             // ds_map_replace_map row leaves its key absent and so covers the adding path.
             DsBuiltinTest::Call("ds_map_add", {Zero(), Val::Str("k"), Val::Str("plain")});
             DsBuiltinTest::Call("ds_map_replace_list", {Zero(), Val::Str("k"), Zero()});
         }},
        {"ds_map_replace_map", DS_TYPE_MAP, DS_TYPE_MAP,
         [] {
             DsBuiltinTest::Call("ds_map_replace_map", {Zero(), Val::Str("k"), Val(1.0)});
         }},
        {"DsMap_AddList", DS_TYPE_MAP, DS_TYPE_LIST, [] { DsMap_AddList(0, "results_list", 0); }},
        {"DsList_AddMap", DS_TYPE_LIST, DS_TYPE_MAP, [] { DsList_AddMap(0, 0); }},
    };
}

// Makes parent id 0 and child (id 0 of another kind, else id 1 of the same).
int32_t MakePair(const Nesting& n) {
    // The parent comes first and takes id 0. A child of the same type then gets 1, while one of
    // the other type is the first of its kind and also gets 0.
    for (int32_t type : {n.parent_type, n.child_type}) {
        if (type == DS_TYPE_LIST) DsList_Create();
        if (type == DS_TYPE_MAP) DsMap_Create();
    }
    return n.parent_type == n.child_type ? 1 : 0;
}

// Destroying or clearing a parent destroys the structure nested in it, for
// every way of nesting.
TEST_F(NestedBuiltinTest, NestedStructuresGoWithTheirParent) {
    // Two endings times eight ways of nesting make sixteen rounds.
    for (const char* end : {"destroy", "clear"}) {
        for (const Nesting& n : Nestings()) {
            SCOPED_TRACE(std::string(n.how) + " then " + end);
            // Without this, ids left over from the previous round would shift the new ones away
            // from 0 and 1.
            ResetTables();
            int32_t child = MakePair(n);
            n.nest();
            // If the child didn't exist at this point, its absence after the call would prove
            // nothing.
            ASSERT_TRUE(Exists(child, n.child_type));
            const char* kind = n.parent_type == DS_TYPE_LIST ? "list" : "map";
            // Builds a name such as ds_map_clear. The temporary string lives until the whole call
            // is finished, so the pointer from c_str() stays valid.
            Call(("ds_" + std::string(kind) + "_" + end).c_str(), {Zero()});
            EXPECT_FALSE(Exists(child, n.child_type));
            // Clearing keeps the parent's id in use, destroying gives it up; the child must go in
            // both cases.
            EXPECT_EQ(Exists(0, n.parent_type), std::string(end) == "clear");
            EXPECT_EQ(MissingReports(), 0);
            EXPECT_TRUE(Fatal().empty());
        }
    }
}

// Without a mark the parent holds a plain number and the child survives.
TEST_F(NestedBuiltinTest, UnmarkedIdsAreNotOwned) {
    // Gives lists 0 and 1 and maps 0 and 1. Both parents store the number 1, which is the id of an
    // existing structure of each kind.
    for (int i = 0; i < 2; ++i) {
        DsList_Create();
        DsMap_Create();
    }
    Call("ds_list_add", {Zero(), Val(1.0)});
    Call("ds_map_add", {Zero(), Val::Str("k"), Val(1.0)});
    Call("ds_list_destroy", {Zero()});
    Call("ds_map_destroy", {Zero()});
    EXPECT_TRUE(Exists(1, DS_TYPE_LIST));
    EXPECT_TRUE(Exists(1, DS_TYPE_MAP));
}

// Structures that own themselves or each other end once, without a loop and
// without destroying a structure twice (the sanitizer build checks the frees).
TEST_F(NestedBuiltinTest, CyclesOfOwnershipEnd) {
    struct Cycle {
        const char* name;
        std::function<void()> build;
    } cycles[] = {
        {"map in itself",
         [] {
             // Map 0 is given its own id. ds_map_add_map accepts this, while ds_map_replace_map
             // refuses the same map.
             Call("ds_map_add_map", {Zero(), Val::Str("self"), Zero()});
         }},
        {"two maps in each other",
         [] {
             Call("ds_map_add_map", {Zero(), Val::Str("b"), Val(1.0)});
             Call("ds_map_add_map", {Val(1.0), Val::Str("a"), Zero()});
         }},
        {"list marking its own id",
         [] {
             Call("ds_list_add", {Zero(), Zero()});
             Call("ds_list_mark_as_list", {Zero(), Zero()});
         }},
        {"list and map in each other",
         [] {
             Call("ds_list_add", {Zero(), Zero()});
             Call("ds_list_mark_as_map", {Zero(), Zero()});
             Call("ds_map_add_list", {Zero(), Val::Str("l"), Zero()});
         }},
    };
    for (const Cycle& c : cycles) {
        SCOPED_TRACE(c.name);
        ResetTables();
        // Each cycle gets list 0, map 0 and map 1, even where it uses fewer of them, so the three
        // destroy calls below suit every row.
        DsList_Create();
        DsMap_Create();
        DsMap_Create();
        c.build();
        // For two maps in each other, this call already removes map 1. The later destroy of map 1
        // then meets an emptied slot, which is silent, so no report is expected.
        Call("ds_map_destroy", {Zero()});
        Call("ds_list_destroy", {Zero()});
        Call("ds_map_destroy", {Val(1.0)});
        // Counts both kinds together, so a structure that survived its cycle shows up whichever
        // kind it is.
        EXPECT_EQ(DS_CountLists() + DS_CountMaps(), 0);
        EXPECT_EQ(MissingReports(), 0);
    }
}

} // namespace
