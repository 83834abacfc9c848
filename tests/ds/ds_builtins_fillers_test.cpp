/*
 * Calls the C++ functions that fill maps and lists directly, then reads the stored values from the
 * tables g_DsMaps and g_DsLists. That view keeps the full kind word, including the mark for a
 * nested list or map, which a script reading the value sees as a plain number. The tests also fix
 * what happens with an existing key and with a missing structure. MissingReports() counts the
 * reports since it was last asked, so the order of the checks matters.
 */
#include <functional>
#include <string>

#include "engine/ds/ds_fillers.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "tests/ds/ds_builtins_test_support.h"

namespace {

using FillerTest = DsBuiltinTest;

// Returns null for an absent key, but the map itself must exist because the result of Get is used
// unchecked.
const RValue* ValueOf(int32_t map, const char* key) {
    const DsMapEntry* entry = g_DsMaps.Get(map)->Find(*Val::Str(key));
    return entry != nullptr ? &entry->value : nullptr;
}

// Each filler stores its kind of value under a string key, and a second add
// of the same key leaves the first value.
TEST_F(FillerTest, EachFillerStoresItsKindAndKeepsAnExistingKey) {
    int32_t map = DsMap_Create();
    // The first list made gets id 0, which is the number the results_list case expects to see.
    int32_t list = DsList_Create();
    // Larger than 2^53 and odd, so a double could not hold it exactly; passing through a real
    // would change the shown digits.
    const int64_t steam_id = 76561198000000001;
    struct Case {
        const char* key;
        std::function<void(const char* key)> add;
        uint32_t kind; // kind word, marks included
        std::string shown;
    } cases[] = {
        {"steamid", [&](const char* k) { DsMap_AddInt64(map, k, steam_id); }, VALUE_INT64,
         "i64:" + std::to_string(steam_id)},
        {"result", [&](const char* k) { DsMap_AddInt(map, k, 1); }, VALUE_REAL, Show(*Val(1.0))},
        {"size", [&](const char* k) { DsMap_AddReal(map, k, 2.5); }, VALUE_REAL, Show(*Val(2.5))},
        {"name", [&](const char* k) { DsMap_AddString(map, k, "text"); }, VALUE_STRING, "'text'"},
        {"results_list", [&](const char* k) { DsMap_AddList(map, k, list); }, kDsListMark, Show(*Val(0.0))},
        {"ip", [&](const char* k) { EXPECT_TRUE(DsMap_AddStringById(map, k, "127.0.0.1")); }, VALUE_STRING,
         "'127.0.0.1'"},
        {"port", [&](const char* k) { EXPECT_TRUE(DsMap_AddRealById(map, k, 6510)); }, VALUE_REAL,
         Show(*Val(6510.0))},
        {"held", [&](const char* k) { EXPECT_TRUE(DsMap_AddValueById(map, &*Val::Str(k), &*Val(3.0))); },
         VALUE_REAL, Show(*Val(3.0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.add(c.key);
        const RValue* stored = ValueOf(map, c.key);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->kind, c.kind);
        EXPECT_EQ(Show(*stored), c.shown);
        // A second add under the key, of another value, changes nothing.
        EXPECT_FALSE(DsMap_AddRealById(map, c.key, -1));
        EXPECT_FALSE(DsMap_AddValueById(map, &*Val::Str(c.key), &*Val(-1.0)));
        DsMap_AddString(map, c.key, "other");
        EXPECT_EQ(Show(*ValueOf(map, c.key)), c.shown);
    }
    // One entry per case shows that the repeated adds did not create duplicates.
    EXPECT_EQ(g_DsMaps.Get(map)->Size(), static_cast<int32_t>(std::size(cases)));
    EXPECT_EQ(MissingReports(), 0);
    EXPECT_TRUE(Fatal().empty());
}

TEST_F(FillerTest, ListFillersAndTheNestedMap) {
    int32_t list = DsList_Create();
    // Addresses the list by the literal id 0, so it must be the first list created. The two values
    // take positions 0 and 1, and the map goes to 2.
    Call("ds_list_add", {Val(0.0), Val(1.0), Val(2.0)});
    int32_t map = DsMap_Create();
    DsList_AddMap(list, map);
    ASSERT_EQ(g_DsLists.Get(list)->Size(), 3);
    EXPECT_EQ(g_DsLists.Get(list)->GetItem(2)->kind, kDsMapMark);
    // The script's view of the same item drops the mark and gives the map's id as a real.
    Val found = Call("ds_list_find_value", {Val(list), Val(2.0)});
    EXPECT_EQ(found.v.kind, VALUE_REAL);
    EXPECT_EQ(found.v.real, map);

    DsList_AddInt64(list, int64_t{1} << 40);
    EXPECT_EQ(g_DsLists.Get(list)->GetItem(3)->kind, VALUE_INT64);
    EXPECT_EQ(g_DsLists.Get(list)->GetItem(3)->v64, int64_t{1} << 40);

    DsList_Clear(list);
    EXPECT_EQ(g_DsLists.Get(list)->Size(), 0);
    EXPECT_FALSE(Exists(map, DS_TYPE_MAP)); // the list owned it

    // The same clearing check for a map: it empties the map but leaves it in the table.
    int32_t kept = DsMap_Create();
    DsMap_AddReal(kept, "a", 1);
    DsMap_Clear(kept);
    EXPECT_EQ(g_DsMaps.Get(kept)->Size(), 0);
    EXPECT_EQ(MissingReports(), 0);
}

// Missing structures: the fillers that go through builtins give the builtins'
// non-fatal report; the by-id adds answer false, and the value add is fatal.
TEST_F(FillerTest, MissingStructures) {
    // No structure exists yet, so id 4 is as missing as -1. Each call must give exactly one
    // report.
    const std::function<void()> reported[] = {
        [] { DsMap_AddReal(4, "k", 1); },  [] { DsMap_AddInt(4, "k", 1); },
        [] { DsMap_AddInt64(4, "k", 1); }, [] { DsMap_AddString(4, "k", "v"); },
        [] { DsMap_AddList(4, "k", 0); },  [] { DsMap_Clear(4); },
        [] { DsList_AddInt64(-1, 1); },    [] { DsList_AddMap(4, 0); },
        [] { DsList_Clear(4); },
    };
    for (const auto& call : reported) {
        call();
        EXPECT_EQ(MissingReports(), 1);
    }
    EXPECT_FALSE(DsMap_AddStringById(99, "ip", "x"));
    EXPECT_FALSE(DsMap_AddRealById(-1, "port", 1));
    EXPECT_EQ(MissingReports(), 0);
    EXPECT_TRUE(Fatal().empty());

    // The value add also returns false, but it raises a fatal error where the two adds above stay
    // silent.
    EXPECT_FALSE(DsMap_AddValueById(99, &*Val::Str("k"), &*Val(1.0)));
    EXPECT_EQ(Fatal(), (std::vector<std::string>{"Data structure with index 99, does not exist"}));
}

} // namespace
