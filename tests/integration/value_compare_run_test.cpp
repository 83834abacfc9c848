// The value comparison as a tool-built game meets it through the structure
// builtins: a struct, a NaN and an unparsable string are found by no search
// and equal no element, while the sorts still put them in one place each.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/value/rvalue.h"
#include "engine/script/object/js_object.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using test_support::CallBuiltin;
using test_support::Str;

// Runs a captureless probe as the create event of a one-object game, calling the list, map and
// array builtins there and checking their answers once the harness has started. The answers travel
// through static locals, which the probe can write without capturing them. Searches and equality
// come first, then a sort of numbers mixed with NaN.
TEST(ValueCompareRunTest, StructuresFindAndSortByTheComparison) {
    static double struct_index = 0, nan_index = 0, near_index = 0, text_index = 0, struct_key = 0,
                  number_key = 0, nan_arrays = 0, same_arrays = 0, first = 0, second = 0, third_nan = 0,
                  fourth_nan = 0;
    probe_game::Game game("zr_value_compare_run");
    game.description.header.game_name = "compare";
    const int32_t create = game.Code("zal_value_compare_run", [](CInstance* self) {
        // The number (or truth) a builtin answers.
        const auto Number = [](const char* name, test_support::Args args, CInstance* target) {
            // Only the numeric field is copied out, and it is read before the answer is freed.
            RValue answer = CallBuiltin(name, std::move(args), target);
            const double number = answer.real; // numbers and truths hold a double
            RValue_Free(&answer);
            return number;
        };
        RValue object;
        JS_NewPlainObject(&object);
        const RValue nan(std::nan(""));
        RValue text = Str("x");
        const double list = Number("ds_list_create", {}, self);
        // The indices are 2.0 at 0, the struct at 1, "x" at 2, NaN at 3 and 1.0 at 4, which the
        // searches below are checked against.
        Number("ds_list_add", {RValue(list), RValue(2.0), object, text, nan, RValue(1.0)}, self);
        struct_index = Number("ds_list_find_index", {RValue(list), object}, self);
        nan_index = Number("ds_list_find_index", {RValue(list), nan}, self);
        // This differs from the stored 1.0 by only 1e-9, so the search should stop at index 4.
        near_index = Number("ds_list_find_index", {RValue(list), RValue(1.000000001)}, self);
        text_index = Number("ds_list_find_index", {RValue(list), Str("x")}, self);

        const double map = Number("ds_map_create", {}, self);
        // The struct goes in as a key yet is expected to be missing on lookup; the key 3.0 is the
        // control that shows the map itself works.
        Number("ds_map_add", {RValue(map), object, RValue(5.0)}, self);
        Number("ds_map_add", {RValue(map), RValue(3.0), RValue(6.0)}, self);
        struct_key = Number("ds_map_exists", {RValue(map), object}, self);
        number_key = Number("ds_map_exists", {RValue(map), RValue(3.0)}, self);

        RValue with_nan = CallBuiltin("array_create", {RValue(2.0), nan}, self);
        // The same array is passed on both sides, so a shortcut that compared only identity would
        // answer 1 here instead of 0.
        nan_arrays = Number("array_equals", {with_nan, with_nan}, self);
        RValue ones = CallBuiltin("array_create", {RValue(2.0), RValue(1.0)}, self);
        same_arrays = Number("array_equals", {ones, ones}, self);
        RValue_Free(&with_nan);
        RValue_Free(&ones);

        const double numbers = Number("ds_list_create", {}, self);
        // Sorting NaN, 2, NaN, 1 in ascending order should give 1, 2, NaN, NaN.
        Number("ds_list_add", {RValue(numbers), nan, RValue(2.0), nan, RValue(1.0)}, self);
        Number("ds_list_sort", {RValue(numbers), RValue(1.0)}, self);
        first = Number("ds_list_find_value", {RValue(numbers), RValue(0.0)}, self);
        second = Number("ds_list_find_value", {RValue(numbers), RValue(1.0)}, self);
        // NaN fails every equality check, so the test keeps the truth of isnan, stored as 1 or 0,
        // instead of the value.
        third_nan = std::isnan(Number("ds_list_find_value", {RValue(numbers), RValue(2.0)}, self));
        fourth_nan = std::isnan(Number("ds_list_find_value", {RValue(numbers), RValue(3.0)}, self));
        RValue_Free(&text);
        RValue_Free(&object);
    });
    game.description.objects.push_back(datapack::ObjectWithEvents("oCompare", {{ev_create, 0, create}}));
    datapack::Room room;
    room.name = "rmCompare";
    // Places instance 100001 of object 0, oCompare, in the room; creating it is what runs the
    // probe.
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    game.description.rooms = {room};
    game.Write();
    RunnerHarness harness({game.file, {}});
    // The checks below read what the create event stored, so the event has to run within Start.
    ASSERT_TRUE(harness.Start());

    EXPECT_EQ(struct_index, -1) << "structs are never found";
    EXPECT_EQ(nan_index, -1) << "NaN equals nothing";
    EXPECT_EQ(near_index, 4) << "numbers within the tolerance";
    EXPECT_EQ(text_index, 2);
    EXPECT_EQ(struct_key, 0) << "a struct key is never found";
    EXPECT_EQ(number_key, 1);
    EXPECT_EQ(nan_arrays, 0) << "an array holding NaN is not equal to itself";
    EXPECT_EQ(same_arrays, 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third_nan, 1) << "NaN sorts after the numbers";
    EXPECT_EQ(fourth_nan, 1);
}

} // namespace
