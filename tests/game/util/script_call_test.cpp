// Script calls held as arrays, through the engine's call by index on the
// game's own scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/system/error_report.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;
using zal::Value;

// Runs game scripts through script_execute_array, which takes either an array, with the script
// index first and that script's arguments after it, or a bare index. Array builds such a call and
// Execute hands it over as one argument and returns what the script returned. A call that is too
// long shows up in Error_LastMessage and leaves the errors list empty, while an index that names
// no script lands in that list.
class ScriptCall : public game_test::LenientGameRun {
  protected:
    CInstance* Self() { return Instance_GlobalSelf(); }
    Value Execute(const Value& call) { return Call(zal_Script_script_execute_array, Self(), {call}); }
    Value Array(std::vector<Value> elements) {
        TestCode code(Self());
        // Starts at length 0 and is extended by the writes below, so an empty element list stays
        // an empty array.
        Value array = code.call(kBuiltin_array_create, 0);
        for (size_t i = 0; i < elements.size(); ++i)
            array.set_at(int32_t(i), elements[i]);
        return array;
    }
};

TEST_F(ScriptCall, RunsTheScriptOfElementZeroWithTheRestAsArguments) {
    TestCode code(Self());
    code.global(kVar_view_width) = 320;
    // An index alone, in an array or as a plain number (the fraction dropped).
    EXPECT_EQ(Execute(Array({kScript_room_get_width})).real(), 960);
    EXPECT_EQ(Execute(kScript_room_get_width).real(), 960);
    EXPECT_EQ(Execute(kScript_room_get_width + 0.7).real(), 960);

    Value parts = Execute(Array({kScript_string_split_once, "set x,1", " "}));
    ASSERT_TRUE(parts.is_array());
    EXPECT_EQ(parts.at(0).text(), "set");
    EXPECT_EQ(parts.at(1).text(), "x,1");

    // Sixteen elements: fifteen arguments, passed in order.
    std::vector<Value> elements = {kScript_list_create};
    for (int k = 0; k < 15; ++k)
        elements.push_back(k * 10);
    Value list = Execute(Array(elements));
    ASSERT_EQ(code.call(kBuiltin_ds_list_size, list).real(), 15);
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(code.call(kBuiltin_ds_list_find_value, list, k).real(), k * 10);
    code.call(kBuiltin_ds_list_destroy, list);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptCall, AnEmptyOrTooLongArrayRunsNothing) {
    TestCode code(Self());
    // A marker thue_morse cannot leave behind by running, since its terms are 0 or 1.
    code.var(kVar_value) = 7;
    EXPECT_EQ(Execute(Array({})).real(), 0);

    std::vector<Value> elements = {kScript_thue_morse};
    // One index and sixteen arguments make 17 elements, one more than the longest call that runs
    // above; the message counts the index too.
    for (int k = 0; k < 16; ++k)
        elements.push_back(2);
    EXPECT_EQ(Execute(Array(elements)).real(), 0);
    EXPECT_EQ(code.var(kVar_value).get().real(), 7); // thue_morse did not run
    EXPECT_NE(Error_LastMessage().find("17 arguments passed to script_execute_array"), std::string::npos)
        << Error_LastMessage();
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptCall, AnIndexThatNamesNoScriptIsTheRuntimeError) {
    Execute(Array({kScriptCount + 5}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Script index " + std::to_string(kScriptCount + 5) + " does not name a script");
    // Emptied so that the next size check counts only the error of the bare -1.
    errors.clear();
    Execute(-1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Script index -1 does not name a script");
}

} // namespace
