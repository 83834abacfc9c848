/*
 * Checks how an event finds its handler and when it may run at all. The tests build a World,
 * register handlers as lambdas with On or Log, call Prepare, place instances and fire an event;
 * the handlers write to world.log or to captured variables, which are then compared. Covered are
 * the walk up the parent chain, the nesting limit, the filter for a pending room change or error,
 * and calls that find nothing to run. Control state lives in globals such as g_EventType,
 * g_NewRoom and g_CapturedError, so the tests set these by hand around the calls.
 */
#include <gtest/gtest.h>

#include "tests/runner/support/event_test_world.h"

namespace {

using events_test::World;

// Reads the event globals at the moment of the call, so a handler logs the object it belongs to,
// not the object of the instance: for an instance of object 2, B's handler logs obj=1.
std::string Describe(const char* tag) {
    return std::string(tag) + " obj=" + std::to_string(g_EventObject) +
           " type=" + std::to_string(g_EventType) + " sub=" + std::to_string(g_EventSubtype);
}

// A(0) <- B(1) <- C(2): B overrides the step event and calls the inherited
// handler; nobody below A defines user event 0.
class InheritanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world.AddObject(0);
        world.AddObject(1, 0);
        world.AddObject(2, 1);
        world.On(0, ev_step, 0, [this](CInstance*, CInstance*) { world.log.push_back(Describe("A step")); });
        // Logging on both sides of the inherited call shows that the event record returns to B's
        // (obj=1) once A's handler (obj=0) has finished.
        world.On(1, ev_step, 0, [this](CInstance* self, CInstance* other) {
            world.log.push_back(Describe("B step"));
            Event_Inherited(self, other);
            world.log.push_back(Describe("B after"));
        });
        world.On(0, ev_other, ev_user0, [this](CInstance* self, CInstance* other) {
            world.log.push_back(Describe("A user0"));
            Event_Inherited(self, other); // A has no parent: nothing
        });
        // A fatal failure in SetUp makes gtest skip the test body, so the tests don't run on
        // handlers that were not prepared.
        ASSERT_TRUE(world.Prepare());
    }
    World world;
};

TEST_F(InheritanceTest, NearestDefinerRunsAndEventInheritedMovesUp) {
    CInstance* c = world.Place(2);
    // Object 2 has no step handler of its own, so the search goes up one parent and stops at B.
    // A's handler runs just because B asks for it.
    PerformEventOnInstance(c, c, ev_step, 0);
    EXPECT_EQ(world.log, (std::vector<std::string>{"B step obj=1 type=3 sub=0", "A step obj=0 type=3 sub=0",
                                                   "B after obj=1 type=3 sub=0"}));
    EXPECT_EQ(g_EventType, 0) << "the caller's record is back";
    EXPECT_EQ(g_EventObject, 0);
}

TEST_F(InheritanceTest, GrandchildWithoutOwnHandlerRunsGrandparentsAndOwnHandlerHidesIt) {
    CInstance* c = world.Place(2);
    CInstance* a = world.Place(0);
    // User event 0 arrives as type 7, subtype 10. Neither C nor B defines it, so the search climbs
    // two levels to A.
    Event_User(c, c, 0);
    PerformEventOnInstance(a, a, ev_step, 0);
    EXPECT_EQ(world.log,
              (std::vector<std::string>{"A user0 obj=0 type=7 sub=10", "A step obj=0 type=3 sub=0"}));
    // GetEvent includes what was inherited, while GetOwnEvent returns just what the object itself
    // defines. That is why it gives null for object 2 on the same event.
    EXPECT_EQ(Object_Get(2)->GetEvent(ev_step, 0), Object_Get(1)->GetOwnEvent(ev_step, 0))
        << "the grandchild shares the child's handler, not the grandparent's";
    EXPECT_EQ(Object_Get(2)->GetOwnEvent(ev_step, 0), nullptr);
}

TEST_F(InheritanceTest, PerformEventObjectRunsAnotherObjectsHandlerForSelf) {
    world.AddObject(7); // unrelated, without handlers
    // SetUp has already prepared objects 0 to 2; adding object 7 calls for another Prepare before
    // an instance of it is placed.
    ASSERT_TRUE(world.Prepare());
    CInstance* stranger = world.Place(7);
    CInstance* seen = nullptr;
    world.On(0, ev_other, ev_user0 + 1, [&](CInstance* self, CInstance*) { seen = self; });
    // The handler comes from object 0, but self stays the stranger, although object 7 is not a
    // descendant of object 0.
    Event_PerformObject(stranger, stranger, 0, ev_other, ev_user0 + 1);
    Event_Perform(stranger, stranger, ev_step, 0); // object 7 has no step handler
    EXPECT_EQ(seen, stranger);
    EXPECT_TRUE(world.log.empty());
}

TEST(EventDepthTest, ThirtyTwoNestedHandlersRunAndTheThirtyThirdIsRefused) {
    World world;
    world.AddObject(0);
    int32_t deepest = 0;
    int32_t runs = 0;
    // The handler fires its own event again without a stopping condition, so the dispatcher's
    // limit has to end the recursion. The refused 33rd call never enters the lambda, which leaves
    // both counters at 32.
    world.On(0, ev_other, ev_user0, [&](CInstance* self, CInstance* other) {
        ++runs;
        deepest = std::max(deepest, Event_Depth());
        Event_User(self, other, 0);
    });
    ASSERT_TRUE(world.Prepare());
    CInstance* i = world.Place(0);
    // These values differ from what the user event itself sets (type 7, object 0, subtype 10), so
    // a record that was not put back after the 32 levels unwind would show.
    g_EventType = 5;
    g_EventObject = 9;
    g_EventSubtype = 65;
    Event_User(i, i, 0);
    EXPECT_EQ(runs, 32);
    EXPECT_EQ(deepest, 32);
    EXPECT_EQ(Event_Depth(), 0);
    EXPECT_NE(
        Error_LastMessage().find("PerformEvent recursion depth failure - check for infinite loops, check "
                                 "objects for parenting"),
        std::string::npos);
    EXPECT_NE(Error_LastMessage().find("FATAL"), std::string::npos);
    EXPECT_EQ(g_EventType, 5);
    EXPECT_EQ(g_EventObject, 9);
    EXPECT_EQ(g_EventSubtype, 65);
}

// One row of the filter table: the four flags are the situation, and runs is the expected outcome.
// The rows are filled by position, so the order of the fields matters.
struct FilterCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    int32_t type;
    bool change_pending;
    bool instance_persistent;
    bool room_persistent;
    bool runtime_error;
    bool runs;
};

class RoomChangeFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RoomChangeFilterTest, DecidesWhetherTheEventRuns) {
    const FilterCase& c = GetParam();
    World world;
    world.AddObject(0);
    world.Log(0, c.type, 0, "ran");
    ASSERT_TRUE(world.Prepare());
    CInstance* i = world.Place(0);
    if (c.instance_persistent) i->instance_flags |= kInstancePersistent;
    world.room.persistent = c.room_persistent;
    g_CapturedError = c.runtime_error;
    // Room 3 merely stands for a requested room; the test checks whether the event runs and never
    // enters that room.
    g_NewRoom = c.change_pending ? 3 : kRoomChangeNone;
    PerformEventOnInstance(i, i, c.type, 0);
    // Cleared before the check, since the flag is global and would otherwise reach the tests that
    // follow.
    g_CapturedError = false;
    EXPECT_EQ(!world.log.empty(), c.runs);
}

// Read together, the rows give these rules during a change: step events stop even for a persistent
// instance, while destroy, create and pre-create pass for one. A persistent room lets alarm and
// other events through, but not draw. Clean-up passes during a change, yet it is stopped by a
// pending error, which a step event ignores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomChangeFilterTest,
    ::testing::Values(FilterCase{"StepWithoutChange", ev_step, false, false, false, false, true},
                      FilterCase{"StepDuringChange", ev_step, true, false, false, false, false},
                      FilterCase{"StepOfPersistentDuringChange", ev_step, true, true, false, false, false},
                      FilterCase{"DestroyDuringChange", ev_destroy, true, false, false, false, false},
                      FilterCase{"DestroyOfPersistentDuringChange", ev_destroy, true, true, false, false,
                                 true},
                      FilterCase{"AlarmInPersistentRoom", ev_alarm, true, false, true, false, true},
                      FilterCase{"OtherInPersistentRoom", ev_other, true, false, true, false, true},
                      FilterCase{"CreateOfPersistent", ev_create, true, true, false, false, true},
                      FilterCase{"PreCreateOfPersistent", ev_pre_create, true, true, false, false, true},
                      FilterCase{"DrawInPersistentRoom", ev_draw, true, false, true, false, false},
                      FilterCase{"CleanUpDuringChange", ev_clean_up, true, false, false, false, true},
                      FilterCase{"CleanUpWithErrorPending", ev_clean_up, false, false, false, true, false},
                      FilterCase{"StepWithErrorPending", ev_step, false, false, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PerformEventAllTest, RoomChangeMidWalkLeavesOnlyFilteredEvents) {
    World world;
    world.AddObject(0);
    world.On(0, ev_other, ev_user0, [&](CInstance* self, CInstance*) {
        world.log.push_back("user " + std::to_string(self->id));
        g_NewRoom = 2; // the first instance asks for a room change
    });
    world.On(0, ev_step, 0, [&](CInstance* self, CInstance*) {
        world.log.push_back("step " + std::to_string(self->id));
        g_NewRoom = 2;
    });
    ASSERT_TRUE(world.Prepare());
    CInstance* first = world.Place(0);
    CInstance* second = world.Place(0);
    // The persistent instance sits between two ordinary ones, so the logs show whether a walk
    // ended or merely passed over some instances.
    second->instance_flags |= kInstancePersistent;
    world.Place(0);

    // The first handler requests the change. Step events are then filtered even for the persistent
    // second instance, so one entry remains.
    PerformEventAll(ev_step, 0);
    EXPECT_EQ(world.log, (std::vector<std::string>{"step " + std::to_string(first->id)}));

    world.log.clear();
    // g_NewRoom is still 2 from the step walk. Even the persistent instance gets nothing here,
    // unlike in the next walk, where the change is requested after the walk has begun.
    PerformEventAll(ev_other, ev_user0);
    EXPECT_TRUE(world.log.empty()) << "a walk started while a change is pending runs nothing";

    g_NewRoom = kRoomChangeNone;
    PerformEventAll(ev_other, ev_user0);
    EXPECT_EQ(world.log, (std::vector<std::string>{"user " + std::to_string(first->id),
                                                   "user " + std::to_string(second->id)}))
        << "after the change request only the persistent instance gets the other event";
}

TEST(PerformEventTest, UnknownObjectMissingHandlerAndNullInstanceDoNothing) {
    World world;
    world.AddObject(0);
    world.Log(0, ev_step, 0, "step");
    ASSERT_TRUE(world.Prepare());
    CInstance* i = world.Place(0);
    // The instance is valid and object 0 does handle step 0, so in these calls the one unusable
    // argument is what prevents a run: an unknown object, a negative one, a subtype without
    // handler, a null instance.
    PerformEvent(i, i, 42, ev_step, 0);
    PerformEvent(i, i, -1, ev_step, 0);
    PerformEvent(i, i, 0, ev_step, 1);
    PerformEventOnInstance(nullptr, i, ev_step, 0);
    EXPECT_TRUE(world.log.empty());
    EXPECT_EQ(Event_Depth(), 0);
}

TEST(EventHandlerTest, HandlersStartOutsideRelativeModeAndRestoreIt) {
    World world;
    world.AddObject(0);
    // Starts as true, so the later check for false also proves that the handler ran.
    bool seen_relative = true;
    world.On(0, ev_step, 0, [&](CInstance*, CInstance*) {
        seen_relative = g_ArgumentRelative;
        g_ArgumentRelative = true;
    });
    ASSERT_TRUE(world.Prepare());
    CInstance* i = world.Place(0);
    g_ArgumentRelative = true;
    PerformEventOnInstance(i, i, ev_step, 0);
    EXPECT_FALSE(seen_relative);
    EXPECT_TRUE(g_ArgumentRelative);
    // The flag is global, so it is put back for the tests that follow.
    g_ArgumentRelative = false;
}

} // namespace
