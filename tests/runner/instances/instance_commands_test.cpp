/*
 * Runs the commands that create, copy, change, destroy, count and find instances against a small
 * room, and checks both the instances and the events those commands fire. Events append to a
 * shared log, so the order of its entries shows what ran and in which sequence. Creation and
 * change must show in counts and searches at once, while destruction only marks an instance and
 * leaves it in the room's list. Several tests also feed in missing objects, missing layers or a
 * self that is no instance.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/object/with_iterator.h"
#include "tests/runner/support/instance_command_test_world.h"

namespace {

using instance_test::Args;
using instance_test::Num;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr int32_t kObjectA = 0, kObjectB = 1, kObjectChild = 2;

// Three objects, the third a child of the first, each logging its four lifecycle events. An entry
// is the text followed by the object's index, so "destroy 0" is the destroy event of kObjectA.
class InstanceCommandsTest : public instance_test::RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Object(kObjectA);
        Object(kObjectB);
        Object(kObjectChild, kObjectA);
        for (int32_t o : {kObjectA, kObjectB, kObjectChild}) {
            Log(o, ev_pre_create, "pre");
            Log(o, ev_create, "create");
            Log(o, ev_destroy, "destroy");
            Log(o, ev_clean_up, "cleanup");
        }
        // Prepare follows the event registrations, and a test that adds a handler afterwards calls
        // it again before using the object.
        world.Prepare();
    }
};

// ---- Creation and copy ----------------------------------------------------------------

TEST_F(InstanceCommandsTest, CreationRunsPreCreateThenCreateOnTheNewInstance) {
    CInstance* seen_self = nullptr;
    CInstance* seen_other = nullptr;
    // This handler takes the place of the logging one for kObjectB, so the number it writes is the
    // count of instances and not an object index. In the expected log, "pre 1" therefore names
    // object 1, while "create 1" says that one instance was counted.
    world.On(kObjectB, ev_create, 0, [&](CInstance* self, CInstance* other) {
        seen_self = self;
        seen_other = other;
        log.push_back("create " + std::to_string(Command_InstanceCount(kObjectB)));
    });
    world.Prepare();

    const double id = Number("instance_create_depth", {Num(5), Num(6), Num(-3), Num(kObjectB)});
    CInstance* made = Instance_FindById(int32_t(id));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, g_LastInstanceId);
    EXPECT_EQ(made->depth, -3.0f);
    EXPECT_EQ(made->x, 5.0f);
    EXPECT_EQ(seen_self, made);
    // With no calling instance, the new one serves as both self and other in its create event.
    EXPECT_EQ(seen_other, made);
    // The instance is already counted while its create event runs.
    EXPECT_THAT(log, ElementsAre("pre 1", "create 1"));
    EXPECT_NE(made->instance_flags & kInstanceCreated, 0u);
    EXPECT_TRUE(InList(room.active, made));
}

// With the collector on, a successful creation answers a reference instead of an id, and
// Instance_From leads from that reference back to the instance.
TEST_F(InstanceCommandsTest, CreationWithTheCollectorOnGivesTheInstanceAsAnObject) {
    g_GCEnabled = true;
    RValue made = Call("instance_create", {Num(0), Num(0), Num(kObjectA)});
    ASSERT_EQ(made.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(Instance_From(made.obj)->id, g_LastInstanceId);
    // A failure stays a number, never an object that refers to nothing.
    EXPECT_EQ(Number("instance_create", {Num(0), Num(0), Num(77)}), -1);
}

// The failure values differ by form: instance_create and instance_create_depth answer -1,
// instance_create_layer answers -4. Scripts can tell the cases apart only by the form they called.
TEST_F(InstanceCommandsTest, MissingObjectsAreReportedAndChangeNothing) {
    EXPECT_EQ(Number("instance_create", {Num(0), Num(0), Num(77)}), -1);
    EXPECT_THAT(Error_LastMessage(), HasSubstr("Creating instance for non-existing object: 77"));
    EXPECT_EQ(Number("instance_create_depth", {Num(0), Num(0), Num(0), Num(-5)}), -1);
    EXPECT_THAT(Error_LastMessage(), HasSubstr("Creating instance for non-existing object: -5"));
    EXPECT_EQ(Number("instance_create_layer", {Num(0), Num(0), Num(1), Num(77)}), -4);
    EXPECT_EQ(room.active.count, 0);

    CInstance* a = Place(kObjectA);
    Call("instance_change", {Num(77), Num(1)}, a);
    EXPECT_THAT(Error_LastMessage(), HasSubstr("Asking to change into non-existing object: 77"));
    Call("position_change", {Num(1), Num(1), Num(77), Num(1)});
    EXPECT_EQ(a->object_index, kObjectA);
    // Place runs no events itself, so an empty log proves that neither change command started the
    // end of the old object before finding the new one missing.
    EXPECT_TRUE(log.empty());
    // An undeclared object, the value for no instance, and an id that no instance holds: each has
    // to count as zero and destroy nothing.
    for (int32_t target : {77, -4, 100999}) {
        EXPECT_EQ(Number("instance_number", {Num(target)}), 0) << target;
        EXPECT_EQ(Number("instance_exists", {Num(target)}), 0) << target;
        Call("instance_destroy", {Num(target)});
    }
    EXPECT_FALSE(a->IsMarked());
}

// A layer given by number fails with a console line and no fatal error, one given by name raises a
// fatal error that quotes the name. Both still answer -4 and create nothing.
TEST_F(InstanceCommandsTest, LayerLookupsFailAsTheirFormSays) {
    instance_test::DebugConsoleText console;
    EXPECT_EQ(Number("instance_create_layer", {Num(0), Num(0), Num(3), Num(kObjectA)}), -4);
    EXPECT_THAT(console.Text(), HasSubstr("Specified layer does not exist"));
    EXPECT_TRUE(instance_test::FatalErrors().empty());

    EXPECT_EQ(Number("instance_create_layer", Args({0, 0}).Text("Walls").Num(kObjectA).Take()), -4);
    EXPECT_THAT(instance_test::FatalErrors(),
                ElementsAre("instance_create_layer :: specified layer \"Walls\" does not exist"));
    EXPECT_EQ(room.active.count, 0);
}

TEST_F(InstanceCommandsTest, LayerCreationPlacesTheInstanceOnTheFoundLayer) {
    // The lambdas below capture nothing, so what they are asked for is passed out through these
    // statics.
    static int layer_token;
    static int32_t asked_id;
    static std::string asked_name;
    g_LayerHooks.get_layer_from_id = [](CRoom*, int32_t id) {
        asked_id = id;
        // Only the address matters here: there is no CLayer behind it, so nothing may read through
        // the pointer. The depth comes from the layer_depth hook, which ignores its argument and
        // answers 250.
        return reinterpret_cast<CLayer*>(&layer_token);
    };
    g_LayerHooks.get_layer_from_name = [](CRoom*, const char* name) {
        asked_name = name;
        return reinterpret_cast<CLayer*>(&layer_token);
    };
    g_LayerHooks.layer_depth = [](const CLayer*) { return 250; };

    CInstance* by_id =
        Instance_FindById(int32_t(Number("instance_create_layer", {Num(1), Num(2), Num(9), Num(kObjectA)})));
    CInstance* by_name = Instance_FindById(
        int32_t(Number("instance_create_layer", Args({1, 2}).Text("Back").Num(kObjectB).Take())));
    ASSERT_NE(by_id, nullptr);
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(asked_id, 9);
    EXPECT_EQ(asked_name, "Back");
    EXPECT_EQ(by_id->depth, 250.0f);
    EXPECT_THAT(log, ElementsAre("pre 0", "create 0", "pre 1", "create 1"));
}

TEST_F(InstanceCommandsTest, CopyTakesANewIdAndRunsEventsOnlyWhenAsked) {
    CInstance* a = Place(kObjectA, 30, 40);
    // Set to show what a copy does not take over: speed and alarms are carried across, but the
    // copy must not claim to be on a layer.
    a->instance_flags |= kInstanceOnLayer;
    a->speed = 3;
    a->SetAlarm(2, 9);

    const double quiet = Number("instance_copy", {Num(0)}, a);
    EXPECT_TRUE(log.empty());
    const double loud = Number("instance_copy", {Num(1)}, a);
    EXPECT_THAT(log, ElementsAre("pre 0", "create 0"));

    // Each copy takes the next id, so the second is one above the first and is also the last id
    // handed out.
    EXPECT_EQ(loud, quiet + 1);
    EXPECT_EQ(loud, g_LastInstanceId);
    CInstance* copy = Instance_FindById(int32_t(quiet));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, a);
    EXPECT_EQ(copy->object_index, kObjectA);
    EXPECT_EQ(copy->x, 30.0f);
    EXPECT_EQ(copy->speed, 3.0f);
    EXPECT_EQ(copy->GetAlarm(2), 9);
    EXPECT_EQ(copy->instance_flags & kInstanceOnLayer, 0u);
    // The original and its two copies, counted without waiting for the end of the pass.
    EXPECT_EQ(Command_InstanceCount(kObjectA), 3);
    EXPECT_EQ(Instance_FindById(a->id), a);
}

// ---- Change ---------------------------------------------------------------------------

TEST_F(InstanceCommandsTest, ChangeRunsTheOldEndAndTheNewStartWhenAsked) {
    CInstance* a = Place(kObjectA);
    Call("instance_change", {Num(kObjectB), Num(1)}, a);
    // The old object's destroy and clean-up run before the new object's pre-create and create, all
    // on the same instance.
    EXPECT_THAT(log, ElementsAre("destroy 0", "cleanup 0", "pre 1", "create 1"));
    // The instance lives on as another object, so it must not keep the flag that says its destroy
    // event has run.
    EXPECT_EQ(a->instance_flags & kInstanceDestroyRun, 0u);

    log.clear();
    Call("instance_change", {Num(kObjectB), Num(1)}, a); // already of that object
    // This one does change the object; the log stays empty because the second argument asks for no
    // events.
    Call("instance_change", {Num(kObjectA), Num(0)}, a);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a->object_index, kObjectA);
}

TEST_F(InstanceCommandsTest, ChangedInstanceIsCountedAtOnceAndOnlyOnce) {
    CInstance* a = Place(kObjectA);
    Place(kObjectB);
    Call("instance_change", {Num(kObjectB), Num(0)}, a);
    EXPECT_EQ(Number("instance_number", {Num(kObjectB)}), 2);
    // The changed instance comes after the one that was kObjectB from the start, and finding
    // nothing at index 2 shows that it is not listed twice.
    EXPECT_EQ(Instance_Find(nullptr, nullptr, kObjectB, 1), a);
    EXPECT_EQ(Instance_Find(nullptr, nullptr, kObjectB, 2), nullptr);

    // `with` over the new object sees it within the same pass too.
    WithIterator it;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    EXPECT_EQ(With_Begin(&it, &self, &other, kObjectB), 2);
    With_End(&it, &self, &other);

    EndPass();
    // The same count as before EndPass: settling the deferred change must neither lose the
    // instance nor add it again.
    EXPECT_EQ(Number("instance_number", {Num(kObjectB)}), 2);
    EXPECT_EQ(Number("instance_number", {Num(kObjectA)}), 0);
}

// ---- Destruction ------------------------------------------------------------------------

TEST_F(InstanceCommandsTest, DestroyRunsItsEventsOnceAndOnlyMarks) {
    CInstance* a = Place(kObjectA);
    Call("instance_destroy", {}, a);
    Call("instance_destroy", {}, a);
    Command_DestroyInstance(a);
    EXPECT_THAT(log, ElementsAre("destroy 0", "cleanup 0"));
    EXPECT_TRUE(a->IsMarked());
    EXPECT_EQ(g_MarkedCount, 1);
    EXPECT_TRUE(InList(room.active, a)); // removed by the step's removal pass
    EXPECT_EQ(Number("instance_exists", {Num(a->id)}), 0);
    EXPECT_EQ(Number("instance_number", {Num(kObjectA)}), 0);
    EXPECT_EQ(Number("instance_number", {Num(-1)}, a), 0);
}

TEST_F(InstanceCommandsTest, DestroyWithoutTheEventRunsOnlyTheCleanUp) {
    CInstance* a = Place(kObjectA);
    // The second argument, 0, skips the destroy event; the clean-up still runs and the instance is
    // still marked.
    Call("instance_destroy", {Num(a->id), Num(0)});
    EXPECT_THAT(log, ElementsAre("cleanup 0"));
    EXPECT_TRUE(a->IsMarked());
    EXPECT_EQ(a->instance_flags & kInstanceDestroyRun, 0u);
    EXPECT_EQ(g_MarkedCount, 1);
}

TEST_F(InstanceCommandsTest, DestroyByObjectReachesDescendantsButNotDeactivated) {
    CInstance* a = Place(kObjectA);
    CInstance* child = Place(kObjectChild);
    CInstance* asleep = Place(kObjectA);
    CInstance* b = Place(kObjectB);
    Instance_Deactivate(asleep);
    Call("instance_destroy", {Num(kObjectA)});
    EXPECT_TRUE(a->IsMarked());
    EXPECT_TRUE(child->IsMarked());
    EXPECT_FALSE(asleep->IsMarked());
    EXPECT_FALSE(b->IsMarked());
    // Two marks, for the parent and the child. The deactivated kObjectA is passed over although
    // its object matches.
    EXPECT_EQ(g_MarkedCount, 2);
}

TEST_F(InstanceCommandsTest, DestroyLeavesWhatItsEventsCreate) {
    // Every destroyed instance leaves another of its kind behind: the walk
    // must end, and the newcomers must live.
    world.On(kObjectA, ev_destroy, 0,
             [](CInstance* self, CInstance*) { Command_CreateInstance(kObjectA, self->x, 0); });
    world.Prepare();
    Place(kObjectA);
    Place(kObjectA);
    Call("instance_destroy", {Num(kObjectA)});
    // The two originals are marked and their two replacements live. Destroying everything next
    // marks those two, which makes 4, and leaves two more behind.
    EXPECT_EQ(g_MarkedCount, 2);
    EXPECT_EQ(Command_InstanceCount(kObjectA), 2);

    Call("instance_destroy", {Num(kTargetAll)});
    EXPECT_EQ(g_MarkedCount, 4);
    EXPECT_EQ(Command_InstanceCount(kTargetAll), 2);
}

TEST_F(InstanceCommandsTest, PositionCommandsTouchOnlyInstancesCoveringThePoint) {
    CInstance* hit = Place(kObjectA, 0, 0);   // covers 0..15
    CInstance* miss = Place(kObjectA, 20, 0); // covers 20..35
    Object(9, -1, false);
    CInstance* no_sprite = Place(9, 5, 5);

    // Column and row 15 are the last ones that the first box, 0..15, covers. The last argument, 0,
    // keeps this change out of the log checked at the end.
    Call("position_change", {Num(15), Num(15), Num(kObjectB), Num(0)});
    EXPECT_EQ(hit->object_index, kObjectB);
    EXPECT_EQ(miss->object_index, kObjectA);
    // It sits at (5, 5), but without a sprite it covers no point.
    EXPECT_EQ(no_sprite->object_index, 9);

    // 16 is one past the first box and the second starts at 20, so nothing is hit.
    Call("position_destroy", {Num(16), Num(3)}); // between the two
    EXPECT_EQ(g_MarkedCount, 0);
    Call("position_destroy", {Num(20), Num(3)});
    EXPECT_TRUE(miss->IsMarked());
    EXPECT_FALSE(hit->IsMarked());
    EXPECT_THAT(log, ElementsAre("destroy 0", "cleanup 0"));
}

// The compiled form takes a count and an array of argument pointers. With a count of 0 it destroys
// self and runs both events; with an id and 0 it destroys that target with the clean-up alone,
// hence the lone "cleanup 1".
TEST_F(InstanceCommandsTest, CompiledDestroyFormTakesTheBuiltinsDefaults) {
    CInstance* a = Place(kObjectA);
    CInstance* b = Place(kObjectB);
    Instance_Destroy(a, a, 0, nullptr);
    RValue target(double(b->id));
    RValue execute(0.0);
    RValue* args[] = {&target, &execute};
    Instance_Destroy(a, a, 2, args);
    EXPECT_THAT(log, ElementsAre("destroy 0", "cleanup 0", "cleanup 1"));
    EXPECT_FALSE(Instance_Exists(a, b, kTargetAll));
}

// ---- Counts and search --------------------------------------------------------------------

TEST_F(InstanceCommandsTest, FindWalksLiveInstancesInOrder) {
    CInstance* first = Place(kObjectA);
    CInstance* marked = Place(kObjectA);
    CInstance* child = Place(kObjectChild);
    // Marked by hand, so no event runs and the instance keeps its place between the other two. A
    // search has to step over it: index 1 of kObjectA is the child.
    marked->instance_flags |= kInstanceMarked;

    struct Case {
        double target, n, expected;
    };
    // Indexes below zero or past the last match answer -4. An id as target finds its own instance
    // at index 0, unless that instance is marked.
    const Case cases[] = {
        {kObjectA, 0, double(first->id)},
        {kObjectA, 1, double(child->id)},
        {kObjectA, 2, -4},
        {kObjectA, -1, -4},
        {kObjectChild, 0, double(child->id)},
        {kTargetAll, 1, double(child->id)},
        {77, 0, -4},
        {double(first->id), 0, double(first->id)},
        {double(marked->id), 0, -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Number("instance_find", {Num(c.target), Num(c.n)}), c.expected) << c.target << " " << c.n;
}

TEST_F(InstanceCommandsTest, NumberOfSelfAndOther) {
    CInstance* a = Place(kObjectA);
    EXPECT_EQ(Number("instance_number", {Num(-1)}, a), 1);
    // The instance given to the call answers for both self and other.
    EXPECT_EQ(Number("instance_number", {Num(-2)}, a), 1);
    Instance_Deactivate(a);
    EXPECT_EQ(Number("instance_number", {Num(-1)}, a), 0);
    // Room creation code runs with a plain object (the global one) as self.
    QbObjectBase plain(0, VALUE_UNSET);
    // The plain object is passed where an instance is expected, so each command that uses its self
    // must first find out that it is not one. Counting and existence answer 0, and destroying or
    // keeping the caller has to pass it over.
    CInstance* global_self = Instance_AsSelf(&plain);
    EXPECT_EQ(Number("instance_number", {Num(-1)}, global_self), 0);
    EXPECT_EQ(Number("instance_exists", {Num(-1)}, global_self), 0);
    Call("instance_destroy", {}, global_self);
    Call("instance_deactivate_all", {Num(1)}, global_self);
    EXPECT_FALSE(Instance_Exists(global_self, nullptr, kTargetSelf));
}

// The list is ordered by depth, lowest first, and not by creation: the instance at -10 is made
// second but has index 0. Indexes outside the list answer -4.
TEST_F(InstanceCommandsTest, IdGetReadsTheActiveListInDepthOrder) {
    CInstance* deep = room.CreateInstanceDepth(0, 0, 10, kObjectA);
    CInstance* shallow = room.CreateInstanceDepth(0, 0, -10, kObjectA);
    EXPECT_EQ(Number("instance_id_get", {Num(0)}), shallow->id);
    EXPECT_EQ(Number("instance_id_get", {Num(1)}), deep->id);
    EXPECT_EQ(Number("instance_id_get", {Num(2)}), -4);
    EXPECT_EQ(Number("instance_id_get", {Num(-1)}), -4);
}

// Needs no room, so it uses no fixture. A null text counts as an empty one and leaves just the
// number.
TEST(InstanceCommandMessages, NumberFollowsTheText) {
    EXPECT_EQ(Command_MessageWithNumber("n: ", -12), "n: -12");
    EXPECT_EQ(Command_MessageWithNumber(nullptr, 7), "7");
}

} // namespace
