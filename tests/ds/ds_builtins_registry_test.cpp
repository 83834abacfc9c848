/*
 * Holds the data-structure builtins to a written list of names, argument counts and order, and to
 * the way they answer a missing structure. The expected table serves two tests: one compares it
 * row by row with kDsBuiltinRows and the function registry, the other uses its counts to build a
 * call for each builtin that takes a structure id. A builtin added, dropped or moved therefore
 * needs the same change in the table and in the totals checked here. The last test covers
 * ds_exists and the comparison precision.
 */
#include <set>
#include <string>

#include "engine/core/object/script.h"
#include "tests/ds/ds_builtins_test_support.h"

namespace {

using DsBuiltinRegistryTest = DsBuiltinTest;

// One expected row; its place in the array matters as much as its contents.
struct Registered {
    const char* name;
    int32_t count;
};

// Every data-structure builtin with its registered argument count, in the
// order of registration (handles, stacks, queues, lists, maps, priority
// queues, grids). -1: any number of values, or an optional last argument.
const Registered kExpected[] = {
    {"ds_set_precision", 1},
    {"ds_exists", 2},

    {"ds_stack_create", 0},
    {"ds_stack_destroy", 1},
    {"ds_stack_clear", 1},
    {"ds_stack_copy", 2},
    {"ds_stack_size", 1},
    {"ds_stack_empty", 1},
    {"ds_stack_push", -1},
    {"ds_stack_pop", 1},
    {"ds_stack_top", 1},
    {"ds_stack_write", 1},
    {"ds_stack_read", -1},

    {"ds_queue_create", 0},
    {"ds_queue_destroy", 1},
    {"ds_queue_clear", 1},
    {"ds_queue_copy", 2},
    {"ds_queue_size", 1},
    {"ds_queue_empty", 1},
    {"ds_queue_enqueue", -1},
    {"ds_queue_dequeue", 1},
    {"ds_queue_head", 1},
    {"ds_queue_tail", 1},
    {"ds_queue_write", 1},
    {"ds_queue_read", -1},

    {"ds_list_create", 0},
    {"ds_list_destroy", 1},
    {"ds_list_clear", 1},
    {"ds_list_copy", 2},
    {"ds_list_size", 1},
    {"ds_list_empty", 1},
    {"ds_list_add", -1},
    {"ds_list_insert", 3},
    {"ds_list_replace", 3},
    {"ds_list_delete", 2},
    {"ds_list_find_index", 2},
    {"ds_list_find_value", 2},
    {"ds_list_mark_as_list", 2},
    {"ds_list_mark_as_map", 2},
    {"ds_list_sort", 2},
    {"ds_list_shuffle", 1},
    {"ds_list_write", 1},
    {"ds_list_read", -1},
    {"ds_list_set", 3},
    {"ds_list_set_post", 3},
    {"ds_list_set_pre", 3},

    {"ds_map_create", -1},
    {"ds_map_destroy", 1},
    {"ds_map_clear", 1},
    {"ds_map_copy", 2},
    {"ds_map_size", 1},
    {"ds_map_empty", 1},
    {"ds_map_add", 3},
    {"ds_map_set", 3},
    {"ds_map_set_post", 3},
    {"ds_map_set_pre", 3},
    {"ds_map_add_list", 3},
    {"ds_map_add_map", 3},
    {"ds_map_replace", 3},
    {"ds_map_replace_list", 3},
    {"ds_map_replace_map", 3},
    {"ds_map_delete", 2},
    {"ds_map_exists", 2},
    {"ds_map_find_value", 2},
    {"ds_map_find_first", 1},
    {"ds_map_find_last", 1},
    {"ds_map_find_next", 2},
    {"ds_map_find_previous", 2},
    {"ds_map_write", 1},
    {"ds_map_read", -1},
    {"ds_map_secure_save", 2},
    {"ds_map_secure_load", 1},
    {"ds_map_secure_save_buffer", 2},
    {"ds_map_secure_load_buffer", 1},

    {"ds_priority_create", 0},
    {"ds_priority_destroy", 1},
    {"ds_priority_clear", 1},
    {"ds_priority_copy", 2},
    {"ds_priority_size", 1},
    {"ds_priority_empty", 1},
    {"ds_priority_add", 3},
    {"ds_priority_change_priority", 3},
    {"ds_priority_find_priority", 2},
    {"ds_priority_delete_value", 2},
    {"ds_priority_delete_min", 1},
    {"ds_priority_delete_max", 1},
    {"ds_priority_find_min", 1},
    {"ds_priority_find_max", 1},
    {"ds_priority_write", 1},
    {"ds_priority_read", -1},

    {"ds_grid_create", 2},
    {"ds_grid_destroy", 1},
    {"ds_grid_copy", 2},
    {"ds_grid_resize", 3},
    {"ds_grid_width", 1},
    {"ds_grid_height", 1},
    {"ds_grid_clear", 2},
    {"ds_grid_set", 4},
    {"ds_grid_set_pre", 4},
    {"ds_grid_set_post", 4},
    {"ds_grid_add", 4},
    {"ds_grid_multiply", 4},
    {"ds_grid_set_region", 6},
    {"ds_grid_add_region", 6},
    {"ds_grid_multiply_region", 6},
    {"ds_grid_set_disk", 5},
    {"ds_grid_add_disk", 5},
    {"ds_grid_multiply_disk", 5},
    {"ds_grid_set_grid_region", 8},
    {"ds_grid_add_grid_region", 8},
    {"ds_grid_multiply_grid_region", 8},
    {"ds_grid_get", 3},
    {"ds_grid_get_sum", 5},
    {"ds_grid_get_max", 5},
    {"ds_grid_get_min", 5},
    {"ds_grid_get_mean", 5},
    {"ds_grid_get_disk_sum", 4},
    {"ds_grid_get_disk_max", 4},
    {"ds_grid_get_disk_min", 4},
    {"ds_grid_get_disk_mean", 4},
    {"ds_grid_value_exists", 6},
    {"ds_grid_value_x", 6},
    {"ds_grid_value_y", 6},
    {"ds_grid_value_disk_exists", 5},
    {"ds_grid_value_disk_x", 5},
    {"ds_grid_value_disk_y", 5},
    {"ds_grid_shuffle", 1},
    {"ds_grid_write", 1},
    {"ds_grid_read", -1},
    {"ds_grid_sort", 3},
};

TEST_F(DsBuiltinRegistryTest, EveryBuiltinIsRegisteredInOrderWithItsArgumentCount) {
    // The literal makes a change in the number of rows deliberate. It has to agree with the 130 in
    // the total at the end of the next test.
    ASSERT_EQ(std::size(kExpected), 130u);
    // Must stop the test on a mismatch, because the loop indexes kDsBuiltinRows up to the size of
    // the expected table.
    ASSERT_EQ(kDsBuiltinRowCount, std::size(kExpected));
    // Lies below any valid id, so the first builtin passes the ordering check even if its id is 0.
    int32_t previous_id = -1;
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        const Registered& row = kExpected[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(kDsBuiltinRows[i].name, row.name);
        int32_t id = kFunctionIdNone;
        // The id is used for the next lookup, so a name that isn't found ends the test here.
        ASSERT_TRUE(Code_Function_Find(row.name, &id));
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        // -1 is a real count in this table, so -2 is what shows that the call didn't fill the
        // value in.
        int32_t count = -2;
        Code_Function_GetInfo(id, &name, &function, &count);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(function, kDsBuiltinRows[i].function);
        EXPECT_NE(function, nullptr);
        // Ids have to rise from row to row but needn't be consecutive.
        EXPECT_GT(id, previous_id);
        previous_id = id;
    }
    // A set drops repeats, so one function registered under two names would leave it with fewer
    // than 130 entries.
    std::set<BuiltinFunction> distinct;
    for (size_t i = 0; i < kDsBuiltinRowCount; ++i)
        distinct.insert(kDsBuiltinRows[i].function);
    EXPECT_EQ(distinct.size(), kDsBuiltinRowCount); // no two names share an implementation

    int32_t id = kFunctionIdNone;
    // load_csv has no row in kDsBuiltinRows, so the loop above doesn't reach it and its single
    // argument is checked separately.
    ASSERT_TRUE(Code_Function_Find("load_csv", &id));
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t count = -2;
    Code_Function_GetInfo(id, &name, &function, &count);
    EXPECT_EQ(count, 1);
}

// Every builtin that takes a structure id, given -1 and given an id past the
// table: one missing-structure report, and the result the builtin stores
// before its lookup (undefined, the caller's preset, for the others).
TEST_F(DsBuiltinRegistryTest, MissingStructuresAreReportedOnceWithTheFamilyDefault) {
    // Twelve names are left out: those that create a structure, and those whose first argument
    // isn't the id of a structure to look up with a report. Holding them as std::string makes the
    // search compare text rather than pointers.
    const std::set<std::string> without_id = {
        "ds_set_precision",   "ds_exists",          "ds_stack_create",           "ds_queue_create",
        "ds_list_create",     "ds_map_create",      "ds_priority_create",        "ds_grid_create",
        "ds_map_secure_save", "ds_map_secure_load", "ds_map_secure_save_buffer", "ds_map_secure_load_buffer"};
    // Lists the exceptions; a builtin with no entry here must leave its result undefined.
    struct Default {
        const char* name;
        double number;
    };
    // ds_list_set_pre is absent on purpose for its result: on a missing list it gives undefined,
    // whereas ds_map_set_pre returns its value argument even without a map.
    const Default defaults[] = {
        {"ds_grid_width", 0},        {"ds_grid_height", 0},     {"ds_map_add", 0},
        {"ds_map_add_list", 0},      {"ds_map_add_map", 0},     {"ds_map_replace", 0},
        {"ds_map_replace_list", 0},  {"ds_map_replace_map", 0}, {"ds_list_mark_as_list", -1},
        {"ds_list_mark_as_map", -1}, {"ds_map_set_pre", 7}, // the value argument
    };
    int checked = 0;
    for (const Registered& row : kExpected) {
        if (without_id.count(row.name) != 0) continue;
        // This test creates nothing, so 5 lies past every table. An emptied slot inside a table
        // would be a different case, as destroying one again makes no report.
        for (int32_t id : {-1, 5}) {
            SCOPED_TRACE(std::string(row.name) + " id " + std::to_string(id));
            // A builtin with a variable count gets two arguments, the id and one value, so it
            // can't fail merely for lack of a value.
            int argc = row.count >= 0 ? row.count : 2;
            std::vector<Val> values(static_cast<size_t>(argc), Val(0.0));
            values[0] = Val(id);
            // The guard keeps the id intact when there is only one argument. With four, as for
            // ds_grid_set, the call gets id, 0, 0, 7, and the 7 is what ds_map_set_pre should
            // return.
            if (argc > 1) values.back() = Val(7.0);
            std::vector<RValue*> pointers;
            // The pointers refer to elements of values, so that vector must not grow between here
            // and the call.
            for (Val& v : values)
                pointers.push_back(&v.v);
            int32_t fn = kFunctionIdNone;
            ASSERT_TRUE(Code_Function_Find(row.name, &fn));
            Val result;
            // Called directly with a result made here, so an untouched result is seen as the
            // undefined it started as.
            QbCallBuiltin(nullptr, nullptr, &result.v, argc, fn, pointers.data());
            // The copy builtins get two missing ids, such as -1 and 7, and must still report once:
            // they stop at the first failed lookup. Reading the count also resets it for the next
            // round.
            EXPECT_EQ(MissingReports(), 1);
            EXPECT_TRUE(Fatal().empty());
            const Default* expected = nullptr;
            for (const Default& d : defaults)
                if (row.name == std::string(d.name)) expected = &d;
            if (expected != nullptr) {
                // The number is meaningful only for a real, so the kind is settled before it is
                // read.
                ASSERT_EQ(result.v.Kind(), VALUE_REAL);
                EXPECT_EQ(result.v.real, expected->number);
            } else {
                EXPECT_EQ(result.v.Kind(), VALUE_UNDEFINED) << Show(*result);
            }
            ++checked;
        }
    }
    // Comes to 236, two ids for each of 118 builtins. A misspelt name among the twelve exclusions
    // would skip nothing and push the total higher.
    EXPECT_EQ(checked, 2 * (130 - 12));
}

TEST_F(DsBuiltinRegistryTest, ExistsAndPrecision) {
    // The first map and the first list both get 0: each kind numbers its own structures, so an id
    // means nothing without its type.
    EXPECT_EQ(Number("ds_map_create", {}), 0);
    EXPECT_EQ(Number("ds_list_create", {}), 0);
    // Type 1 is the map and type 2 the list, both with id 0. The remaining rows ask for a type
    // with no structure 0, a type number such as 7 or 0, or a negative id, and get 0.
    struct Case {
        double id, type, exists;
    } cases[] = {{0, 1, 1}, {0, 2, 1}, {0, 3, 0}, {0, 7, 0}, {-1, 2, 0}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Number("ds_exists", {Val(c.id), Val(c.type)}), c.exists) << c.id << " " << c.type;
    Call("ds_map_destroy", {Val(0.0)});
    EXPECT_EQ(Number("ds_exists", {Val(0.0), Val(1.0)}), 0);
    // The list with the same id outlives the map, so the type does select the table.
    EXPECT_EQ(Number("ds_exists", {Val(0.0), Val(2.0)}), 1);
    // Asking about a structure that doesn't exist is a normal question and prints nothing, unlike
    // using one.
    EXPECT_EQ(NewOutput(), "");

    Val preset = Call("ds_set_precision", {Val(-0.5)});
    EXPECT_EQ(preset.v.Kind(), VALUE_UNDEFINED);
    // The sign is dropped before storing, so -0.5 becomes 0.5. That value is exact in binary,
    // which makes the plain equality check sound.
    EXPECT_EQ(g_DsEpsilon, 0.5);
}

} // namespace
