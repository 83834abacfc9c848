// A game with the collector on whose bytecode uses the library objects, run
// in-process through the harness: an array literal grown with push, sorted
// and joined through Array prototype members called as function values,
// Object.keys of an object literal, and the "resource" object naming the
// game's room, object and shaders.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tests/script/script_game_fixture.h"
#include "tests/support/bytecode_game.h"

namespace {

// oTester's create event. A method call pushes its arguments, the this
// object and the function value (read as a member of the object on the
// stack), then call.v.
const char* kCoreObjectsCreate = R"(
        ; a = [3, 10, 2]; a.push(1)
        push.e 2
        conv.i.v
        push.e 10
        conv.i.v
        push.e 3
        conv.i.v
        call.i @@NewArray@@ 3
        pop.v.v self.a
        push.e 1
        conv.i.v
        push.v self.a
        push.v self.a
        push.v value.push
        call.v 1
        pop.v.v self.pushed
        ; a.sort(); sorted = a.join("-")
        push.v self.a
        push.v self.a
        push.v value.sort
        call.v 0
        popz.v
        push.s "-"
        conv.s.v
        push.v self.a
        push.v self.a
        push.v value.join
        call.v 1
        pop.v.v self.sorted
        ; keys = Object.keys({alpha: 1, beta: 2}).join(",")
        push.e 2
        conv.i.v
        push.s "beta"
        conv.s.v
        push.e 1
        conv.i.v
        push.s "alpha"
        conv.s.v
        call.i @@NewObject@@ 4
        call.i @@GlobalScope@@ 0
        push.v value.Object
        call.i @@GlobalScope@@ 0
        push.v value.Object
        push.v value.keys
        call.v 1
        pop.v.v self.key_list
        push.s ","
        conv.s.v
        push.v self.key_list
        push.v self.key_list
        push.v value.join
        call.v 1
        pop.v.v self.keys
        ; room_index = resource.rmStart; object_index = resource.oTester
        call.i @@GlobalScope@@ 0
        push.v value.resource
        push.v value.rmStart
        pop.v.v self.room_index
        call.i @@GlobalScope@@ 0
        push.v value.resource
        push.v value.oTester
        pop.v.v self.object_index
        ; shader_index = resource.shGlow; shared = resource.oOther (a shader's name too)
        call.i @@GlobalScope@@ 0
        push.v value.resource
        push.v value.shGlow
        pop.v.v self.shader_index
        call.i @@GlobalScope@@ 0
        push.v value.resource
        push.v value.oOther
        pop.v.v self.shared
        exit.i
)";

class ScriptCoreObjectsGameTest : public ScriptGameTest {
  protected:
    ScriptCoreObjectsGameTest() : ScriptGameTest("zr_script_core_objects") {}

    static RValue Variable(const char* name) { return BytecodeGame::Variable(kTester, name); }

    static std::string Text(const char* name) { return BytecodeGame::VariableText(kTester, name); }
};

TEST_F(ScriptCoreObjectsGameTest, ArrayMembersObjectKeysAndResourceNamesRunThroughTheEngine) {
    data.UseScriptRuntime("library", "Library");
    data.game.objects.push_back(datapack::ObjectWithEvents("oOther", {}));
    data.game.objects.push_back(datapack::ObjectWithEvents(
        "oTester", {{ev_create, 0, data.Code("zal_Object_oTester_Create_0", kCoreObjectsCreate)}}));
    datapack::Room first;
    first.name = "rmFirst";
    datapack::Room start;
    start.name = "rmStart";
    datapack::RoomInstance tester;
    tester.object = 1;
    tester.id = kTester;
    first.instances = {tester};
    data.game.rooms = {first, start};
    // Shaders are the last kind the resource object names: the second one
    // shares object 0's name and takes its place. Neither needs to build.
    data.game.shaders.push_back({"shGlow", 0, "", "", std::string("line 1: not built"), {}, {}});
    data.game.shaders.push_back({"oOther", 0, "", "", std::string("line 1: not built"), {}, {}});
    ASSERT_TRUE(WriteAndStart());
    ASSERT_EQ(harness->StepFrames(1), 1);

    RValue pushed = Variable("pushed");
    EXPECT_EQ(pushed.Kind(), VALUE_REAL);
    EXPECT_EQ(pushed.real, 4) << "push gives the new length";
    EXPECT_EQ(Text("sorted"), "1-10-2-3") << "sorted by text";
    // Own names come in the slot map's order, which depends on the slot ids
    // that earlier games gave the names: both, once each.
    const std::string keys = Text("keys");
    EXPECT_TRUE(keys == "alpha,beta" || keys == "beta,alpha") << keys;
    RValue room = Variable("room_index");
    EXPECT_EQ(room.Kind(), VALUE_REAL);
    EXPECT_EQ(room.real, 1);
    EXPECT_EQ(Variable("object_index").real, 1);
    EXPECT_EQ(Variable("shader_index").real, 0);
    EXPECT_EQ(Variable("shared").real, 1) << "the shader's index, not object oOther's 0";
}

} // namespace
