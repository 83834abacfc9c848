/*
 * Checks how objects find the handler for an event: the table keyed by type and subtype,
 * inheritance from parents, collision handlers widened to the target's descendants, and the global
 * event lists and collision pairs built from them. Apart from the bare table test, each test adds
 * objects and handlers to a World, calls Prepare to link and merge them, and then reads the global
 * object tables. Instances are placed only after Prepare, since the later tests look at the linked
 * objects' instance lists. Those tests cover how instances enter and leave these lists and how an
 * iterator walks them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/core/object/with_iterator.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/objects/object_instance_iterator.h"
#include "tests/runner/support/event_test_world.h"

namespace {

using events_test::World;

// The defining object of the handler an object runs for (type, subtype), or
// -1 when it has none.
int32_t Definer(int32_t object, int32_t type, int32_t subtype) {
    const EventHandler* handler = Object_Get(object)->GetEvent(type, subtype);
    return handler != nullptr ? handler->object_index : -1;
}

TEST(EventTableTest, KeysOfEveryTypeAndNegativeSubtypesStayApartThroughGrowthAndErasure) {
    CEventTable table;
    // Sized once, so the addresses given to the table stay valid while it grows.
    std::vector<EventHandler> handlers(300);
    std::vector<int64_t> keys;
    for (int32_t i = 0; i < 300; ++i) {
        const int32_t type = i % kEventTypeCount;
        // Even i gives subtype i and odd i gives -i, so no subtype occurs twice. That matters for
        // the negative ones: their sign bits cover the type, so two types with the same negative
        // subtype would share a key.
        const int32_t subtype = i % 2 == 0 ? i : -i;
        keys.push_back(Event_Key(type, subtype));
        table.Insert(keys.back(), &handlers[size_t(i)]);
    }
    EXPECT_EQ(Event_Key(3, -1), int64_t(-1)) << "a negative subtype sets the whole upper half";
    ASSERT_EQ(table.Count(), 300);
    // Erases the 150 even entries; the odd ones must still be found in a table with that many
    // gaps.
    for (size_t i = 0; i < keys.size(); i += 2)
        ASSERT_TRUE(table.Erase(keys[i]));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(table.Find(keys[i]), i % 2 == 0 ? nullptr : &handlers[i]) << "key " << i;
    // Key 1 is odd and so survived the erasure: the insert swaps its handler and the count stays
    // at 150.
    table.Insert(keys[1], &handlers[0]);
    EXPECT_EQ(table.Find(keys[1]), &handlers[0]) << "a second insert replaces";
    EXPECT_EQ(table.Count(), 150);
}

// A(0) collides with X(1). X's descendants: D(2) <- E(3), and F(4). A also
// has its own handler for D. G(5) is A's child with a handler for Y(6) only.
class CollisionWideningTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world.AddObject(0);
        world.AddObject(1);
        world.AddObject(2, 1);
        world.AddObject(3, 2);
        world.AddObject(4, 1);
        world.AddObject(5, 0);
        world.AddObject(6);
        world.Log(0, ev_collision, 1, "A with X");
        world.Log(0, ev_collision, 2, "A with D");
        world.Log(5, ev_collision, 6, "G with Y");
        ASSERT_TRUE(world.Prepare());
    }
    World world;
};

TEST_F(CollisionWideningTest, HandlersReachTargetDescendantsUnlessOverridden) {
    // GetOwnEvent gives the handlers registered on object 0 itself. The checks below compare
    // pointers, so a widened entry must be the very same handler and not a copy.
    const EventHandler* with_x = Object_Get(0)->GetOwnEvent(ev_collision, 1);
    const EventHandler* with_d = Object_Get(0)->GetOwnEvent(ev_collision, 2);
    EXPECT_EQ(Object_Get(0)->GetEvent(ev_collision, 4), with_x) << "F, a child of X";
    EXPECT_EQ(Object_Get(0)->GetEvent(ev_collision, 2), with_d) << "A's own handler for D wins";
    // Object 3's parent is 2 and 2's parent is 1, so both handlers could apply; the nearer
    // ancestor decides.
    EXPECT_EQ(Object_Get(0)->GetEvent(ev_collision, 3), with_d) << "E is reached through D, not through X";
}

// Object 5 registers only a handler for 6, yet it must answer for 1 to 4 just as its parent does.
// Widening therefore has to show in the child's table too, whether the parent's entry was
// registered or widened.
TEST_F(CollisionWideningTest, ChildTakesParentsWidenedHandlersBesideItsOwn) {
    const CObject* g = Object_Get(5);
    EXPECT_EQ(g->GetEvent(ev_collision, 1), Object_Get(0)->GetEvent(ev_collision, 1));
    EXPECT_EQ(g->GetEvent(ev_collision, 4), Object_Get(0)->GetEvent(ev_collision, 1));
    EXPECT_EQ(g->GetEvent(ev_collision, 3), Object_Get(0)->GetEvent(ev_collision, 2));
    EXPECT_EQ(Definer(5, ev_collision, 6), 5);
    EXPECT_EQ(Object_EventListCount(ev_collision, 1), 0) << "collision lists stay empty";
}

TEST(CollisionPairTest, MutualHandlersGiveOnePairAndSelfHandlerGivesItsOwn) {
    World world;
    for (int32_t i = 0; i < 4; ++i)
        world.AddObject(i);
    world.Log(0, ev_collision, 1, "0-1");
    world.Log(1, ev_collision, 0, "1-0");
    world.Log(2, ev_collision, 2, "2-2");
    // Object 9 does not exist, so this handler yields no pair and leaves object 3 without the pair
    // flag.
    world.Log(3, ev_collision, 9, "3-missing");
    ASSERT_TRUE(world.Prepare());
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const CollisionPair& p : g_CollisionPairs)
        pairs.emplace_back(p.first_index, p.second_index);
    // Handlers 0-1 and 1-0 fold into {0, 1}, lower index first; object 2 against itself stays a
    // pair of its own.
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {2, 2}}));
    EXPECT_NE(Object_Get(1)->flags & kObjectInCollisionPair, 0u);
    EXPECT_EQ(Object_Get(3)->flags & kObjectInCollisionPair, 0u);
}

TEST(EventListTest, ListsHoldObjectsInIndexOrderAndKeyListsStopAt128) {
    World world;
    // Added out of order on purpose: the lists must come out as 2, 5, 9 whatever the order of
    // creation.
    world.AddObject(5);
    world.AddObject(2);
    world.AddObject(9, 2); // inherits 2's handlers
    for (int32_t key : {128, 200}) {
        world.Log(5, ev_keyboard, key, "key");
        world.Log(2, ev_keyboard, key, "key");
    }
    world.Log(5, ev_step, ev_step_begin, "begin");
    world.Log(2, ev_draw, ev_draw_post, "post-draw");
    ASSERT_TRUE(world.Prepare());
    EXPECT_EQ(Object_EventList(ev_keyboard, 128).objects, (std::vector<int32_t>{2, 5, 9}));
    EXPECT_EQ(Object_EventListCount(ev_keyboard, 200), 0) << "key codes above 128 have empty lists";
    EXPECT_EQ(Object_EventList(ev_step, ev_step_begin).objects, (std::vector<int32_t>{5}));
    EXPECT_EQ(Object_EventList(ev_draw, ev_draw_post).objects, (std::vector<int32_t>{2, 9}));
    // A subtype or type outside the lists' range counts as empty, so callers may ask without
    // checking first.
    EXPECT_EQ(Object_EventListCount(ev_keyboard, 256), 0);
    EXPECT_EQ(Object_EventListCount(-1, 0), 0);
}

TEST(ObjectPrepareTest, CyclicParentChainIsRefusedWithTheObjectNamed) {
    World world;
    // Objects 0, 2 and 1 form a loop (0 to 2 to 1 to 0), and object 3 is its own parent, the
    // shortest loop there is.
    world.AddObject(0, 2);
    world.AddObject(1, 0);
    world.AddObject(2, 1);
    world.AddObject(3, 3);
    std::string error;
    EXPECT_FALSE(world.Prepare(&error));
    EXPECT_NE(error.find("cyclic parent chain"), std::string::npos) << error;
    EXPECT_EQ(Object_Get(1)->parent, nullptr) << "nothing is linked";
    // Index 7 is no object, so no match can end the walk early; it has to stop by itself.
    EXPECT_FALSE(Object_Get(0)->IsAncestor(7)) << "walks stay bounded on a loop";
}

TEST(ObjectTableTest, LookupsByNameIndexAndAncestry) {
    World world;
    world.AddObject(0)->name = "oPlayer";
    world.AddObject(1, 0);
    world.AddObject(2, 1);
    ASSERT_TRUE(world.Prepare());
    EXPECT_EQ(Object_Find("oPlayer"), 0);
    EXPECT_EQ(Object_Find("oplayer"), -1);
    EXPECT_EQ(Object_Name(7), "<undefined>");
    EXPECT_TRUE(Object_Get(2)->IsAncestor(0));
    EXPECT_FALSE(Object_Get(2)->IsAncestor(2));
    // Ancestry runs one way: 1 is a child of 0, not above it. An object is not its own ancestor
    // either.
    EXPECT_FALSE(Object_Get(0)->IsAncestor(1));
    // With objects 0 to 2 in the table the new one gets index 3, which also ends its default name.
    const int32_t added = Object_Add();
    EXPECT_EQ(added, 3);
    EXPECT_EQ(Object_Name(added), "__newobject3");
}

// Children hold the handlers they inherit: freeing the table deletes every
// handler once, whichever of parent and child goes first (the sanitizer
// build catches a handler read after its parent deleted it).
TEST(ObjectTableTest, FreeingParentsAndChildrenDeletesEachHandlerOnce) {
    World world;
    for (int32_t index = 0; index < 16; ++index) {
        // Builds four chains of four: 0, 4, 8 and 12 are roots, and each other object is the child
        // of the index before it.
        world.AddObject(index, index % 4 == 0 ? -1 : index - 1);
        world.On(index, ev_step, ev_step_normal, [](CInstance*, CInstance*) {});
    }
    // Only object 0 has an alarm handler, so objects 1 to 3 hold a pointer to a handler they do
    // not own.
    world.On(0, ev_alarm, 0, [](CInstance*, CInstance*) {});
    ASSERT_TRUE(world.Prepare());
    ASSERT_NE(Object_Get(3)->events.Find(ev_alarm, 0), nullptr) << "inherited";
    Object_Free();
    EXPECT_EQ(Object_Get(0), nullptr);
    EXPECT_EQ(g_ObjectCount, 0);
}

TEST(ObjectTableTest, InstancesJoinTheListsOfEveryAncestorAndLeaveWithTheirObject) {
    World world;
    world.AddObject(0);
    world.AddObject(1, 0);
    world.AddObject(2, 1);
    world.Log(0, ev_step, 0, "step");
    ASSERT_TRUE(world.Prepare());
    // This instance counts for objects 2, 1 and 0, the next one for 1 and 0. Hence two in all for
    // objects 0 and 1, but one own instance for object 2.
    CInstance* c = world.Place(2);
    CInstance* b = world.Place(1);
    EXPECT_EQ(Object_Get(0)->all_instances.Count(), 2);
    EXPECT_EQ(Object_Get(1)->all_instances.Count(), 2);
    EXPECT_EQ(Object_Get(2)->own_instances.Count(), 1);

    // Removing the middle object cuts the chain: object 2 becomes a root, so its instance no
    // longer counts for object 0, and the step list shrinks to object 0 alone.
    Object_Delete(1);
    EXPECT_EQ(Object_Get(0)->all_instances.Count(), 0) << "B's and C's instances left A's list";
    EXPECT_EQ(b->object, nullptr);
    EXPECT_EQ(Object_Get(2)->parent, nullptr);
    EXPECT_EQ(Object_Get(2)->GetEvent(ev_step, 0), nullptr) << "inherited handlers went with the link";
    EXPECT_EQ(Object_EventList(ev_step, 0).objects, (std::vector<int32_t>{0}));
    CInstanceIterator it(1, c, c);
    EXPECT_EQ(it.Current(), nullptr) << "a deleted object's index yields nothing";
}

TEST(InstanceIteratorTest, TargetsYieldTheirInstancesThenDeferredChangesOfTheExactObject) {
    World world;
    world.AddObject(0);
    world.AddObject(1, 0);
    ASSERT_TRUE(world.Prepare());
    CInstance* a = world.Place(0);
    CInstance* b = world.Place(1);
    CInstance* moved = world.Place(1);
    // Only the index changes here; the instance still sits in the lists of object 1 and, through
    // the parent, of object 0.
    moved->object_index = 0; // changed during the pass, not yet relinked
    g_DeferredChanges.object = {moved};

    auto collect = [](int32_t target, CInstance* self, CInstance* other) {
        std::vector<CInstance*> seen;
        for (CInstanceIterator it(target, self, other); it.Current() != nullptr; it.Next())
            seen.push_back(it.Current());
        return seen;
    };
    EXPECT_EQ(collect(kTargetSelf, a, b), std::vector<CInstance*>{a});
    EXPECT_EQ(collect(kTargetOther, a, b), std::vector<CInstance*>{b});
    EXPECT_EQ(collect(kTargetAll, a, b), (std::vector<CInstance*>{a, b, moved}));
    EXPECT_EQ(collect(b->id, a, a), std::vector<CInstance*>{b});
    // The moved instance comes twice: once from object 0's list, which holds its child's
    // instances, and once from the deferred changes, where its new index equals the target. Code
    // run per instance must allow for that.
    EXPECT_EQ(collect(0, a, a), (std::vector<CInstance*>{a, b, moved, moved}));
    // Object 1's list still holds the moved instance, but its deferred index is now 0, so it is
    // not added a second time.
    EXPECT_EQ(collect(1, a, a), (std::vector<CInstance*>{b, moved}));
    EXPECT_TRUE(collect(12, a, a).empty());
    // The deferred list is global and outlives this test's World, so it must not keep a pointer to
    // the instance.
    g_DeferredChanges.object.clear();
}

} // namespace
