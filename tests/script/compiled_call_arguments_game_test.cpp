// Builtins reached the way compiled code calls them (QbCallBuiltin, values
// passed by pointer) in a game with the script runtime.
#include <gtest/gtest.h>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/script.h"
#include "engine/core/value/ref_string.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/script/script_game_fixture.h"

namespace {

class CompiledCallArgumentsTest : public ScriptGameTest {
  protected:
    CompiledCallArgumentsTest() : ScriptGameTest("zr_compiled_call_arguments") {}
};

// @@delete@@ releases its argument in place: the caller's value is left
// undefined and the reference it held is gone, exactly once.
TEST_F(CompiledCallArgumentsTest, DeleteReleasesTheCallersValueOnce) {
    data.UseScriptRuntime("calls", "Calls");
    game.rooms.push_back(datapack::Room{});
    game.rooms[0].name = "rmStart";
    ASSERT_TRUE(WriteAndStart());

    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("@@delete@@", &id));
    RValue text = test_support::Str("kept by the test");
    RValue argument(text); // a second reference
    ASSERT_EQ(text.str->m_RefCount, 2);
    RValue* pointers[] = {&argument};
    RValue result;
    QbCallBuiltin(nullptr, nullptr, &result, 1, id, pointers);
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(argument.Kind(), uint32_t(VALUE_UNDEFINED)) << "the caller sees its value deleted";
    EXPECT_EQ(text.str->m_RefCount, 1) << "one reference released, the test's own left";
    // Without the release reaching the caller, its value still names the
    // string whose reference the builtin dropped: it is not released again.
    if (argument.Kind() == VALUE_UNDEFINED) RValue_Free(&argument);
    RValue_Free(&text);
}

} // namespace
