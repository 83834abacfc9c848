// The instance spatial index over a running room: entries follow the
// instances' boxes, who may have an entry, removal of stale entries, the
// query-mode decision with its lazy indexing, rebuild and reset.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/runner/collision/collision_pass.h"
#include "engine/runner/rooms/room.h"
#include "tests/runner/support/spatial_world.h"
#include "tests/support/scoped_hooks.h"

namespace {

using spatial_test::SpatialWorld;

// Gathers what the tree search reports for a rectangle. The callback has no captures, so the set
// travels through the context pointer. Because a set is returned, an instance reported twice would
// look the same as one reported once.
std::set<CInstance*> SearchIndex(const IntRect& r) {
    std::set<CInstance*> found;
    Spatial_Search(
        r,
        [](CInstance* i, void* context) {
            static_cast<std::set<CInstance*>*>(context)->insert(i);
            // Returning true lets the search go on; the tests below expect several instances from
            // one call.
            return true;
        },
        &found);
    return found;
}

// Edges are inclusive on both sides, so boxes sharing a single pixel column overlap: right 15
// meets left 15 but not left 16. The brute-force check below relies on this agreeing with the
// tree's own test at the borders.
bool Overlaps(const IntRect& a, const IntRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

class SpatialIndexTest : public ::testing::Test {
  protected:
    SpatialWorld w{true};
};

TEST_F(SpatialIndexTest, EntriesFollowMovingInstancesAndQueriesMatchTheBoxes) {
    // Object 0 takes part in a collision handler, object 1 is solid, object 2
    // is neither: its instances stay out of the tree.
    w.AddObject(0);
    w.AddObject(1, true);
    w.AddObject(2);
    w.LogCollision(0, 1);
    ASSERT_TRUE(w.world.Prepare());
    // A fixed seed keeps the sequence of moves repeatable, so a failing round number can be run
    // again.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-50, 400);
    std::vector<CInstance*> all;
    // k % 3 deals the 60 instances out evenly, 20 to each object.
    for (int k = 0; k < 60; ++k)
        all.push_back(w.Place(k % 3, pos(rng), pos(rng)));
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int m = 0; m < 5; ++m) {
            CInstance* i = all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)];
            // Rounds 0, 7, 14 and so on change the size instead of the position, since a box can
            // change without x or y changing. The scale toggles between 1 and 2, so boxes shrink
            // as well as grow.
            if (round % 7 == 0) {
                i->SetImageXscale(i->image_xscale == 1.0f ? 2.0f : 1.0f);
            } else {
                i->SetPosition(pos(rng), pos(rng));
            }
        }
        // Moves only queue an instance; the entries take the new boxes here. Without this call the
        // comparison below would read old rectangles.
        Spatial_RefreshMoved();
        const auto entries = SpatialWorld::TreeEntries();
        for (CInstance* i : all) {
            const bool expected = i->object_index != 2;
            ASSERT_EQ(entries.count(i) == 1, expected) << "instance of object " << i->object_index;
            // The instance's own flag must agree with the tree's contents, whichever way
            // eligibility falls.
            ASSERT_EQ((i->instance_flags & kInstanceInSpatialIndex) != 0, expected);
            if (expected) {
                ASSERT_EQ(entries.at(i), Spatial_InstanceRect(i));
            }
        }
        const float qx = pos(rng), qy = pos(rng);
        // The casts truncate towards zero, so a qx of -3.7 gives a query from -3 to 37.
        const IntRect q{int32_t(qx), int32_t(qy), int32_t(qx) + 40, int32_t(qy) + 25};
        // The expected answer comes from walking all instances without the tree, which makes it an
        // independent check of the search.
        std::set<CInstance*> expected;
        for (CInstance* i : all)
            if (i->object_index != 2 && Overlaps(Spatial_InstanceRect(i), q)) expected.insert(i);
        ASSERT_EQ(SearchIndex(q), expected);
    }
}

TEST_F(SpatialIndexTest, SegmentSearchMeetsEveryInstanceTheLineTestAccepts) {
    // The segment search is the broad phase of collision_line: whatever the
    // instances' own line test accepts must be visited, in every direction.
    w.AddObject(0, true);
    ASSERT_TRUE(w.world.Prepare());
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(0, 300);
    std::vector<CInstance*> all;
    for (int k = 0; k < 120; ++k) {
        CInstance* i = w.Place(0, pos(rng), pos(rng));
        // Independent scales for the two axes give small, large, flat and narrow boxes, so a
        // segment can just graze some of them.
        i->SetImageXscale(std::uniform_real_distribution<float>(0.1f, 1.5f)(rng));
        i->SetImageYscale(std::uniform_real_distribution<float>(0.1f, 1.5f)(rng));
        all.push_back(i);
    }
    Spatial_RefreshMoved();
    // At this height the search has to pass through inner nodes. With a root that was itself a
    // leaf, wrong pruning on the way down would never show.
    ASSERT_GE(Spatial_Tree()->RootLevel(), 2);
    // The ends reach 20 beyond the range of placement on both sides, and nothing orders them, so
    // segments run left, right, up and down and may start outside every box.
    std::uniform_int_distribution<int32_t> end(-20, 320);
    int32_t hits = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int32_t x1 = end(rng), y1 = end(rng), x2 = end(rng), y2 = end(rng);
        std::set<CInstance*> expected;
        for (CInstance* i : all)
            if (i->CollisionLine(float(x1), float(y1), float(x2), float(y2), false)) expected.insert(i);
        std::set<CInstance*> visited;
        Spatial_SearchSegment(
            x1, y1, x2, y2,
            [](CInstance* i, void* context) {
                static_cast<std::set<CInstance*>*>(context)->insert(i);
                return true;
            },
            &visited);
        // Only misses count as failures. The search may visit instances that the line test
        // rejects, because a broad phase is allowed to be too generous but not too strict.
        for (CInstance* i : expected)
            ASSERT_EQ(visited.count(i), 1u)
                << "segment (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") misses box ["
                << i->bbox_left << "," << i->bbox_top << "," << i->bbox_right << "," << i->bbox_bottom << "]";
        hits += int32_t(expected.size());
    }
    // Guards against an empty proof: if the segments hardly ever hit anything, the loop above
    // would pass without testing much.
    EXPECT_GT(hits, 1000);
}

TEST_F(SpatialIndexTest, EligibilityDecidesWhoEntersTheTree) {
    CObject* disabled = w.AddObject(0, true);
    // The object stays solid, so what keeps its instance out is this flag alone. It is cleared
    // before any instance is placed.
    disabled->flags &= ~kObjectCollisionsEnabled;
    w.AddObject(1, true);
    w.AddObject(2);
    ASSERT_TRUE(w.world.Prepare());
    // All three instances stand on the same spot, so a difference in the search result comes from
    // eligibility and not from position.
    CInstance* off = w.Place(0, 0, 0);
    CInstance* solid = w.Place(1, 0, 0);
    CInstance* plain = w.Place(2, 0, 0);
    EXPECT_EQ(SearchIndex({0, 0, 15, 15}), (std::set<CInstance*>{solid}));
    EXPECT_EQ(off->instance_flags & kInstanceInSpatialIndex, 0u);
    EXPECT_EQ(plain->instance_flags & kInstanceInSpatialIndex, 0u);

    // Losing solidity on an object that is neither participant nor indexed
    // takes the instance out.
    solid->instance_flags &= ~kInstanceSolid;
    solid->RemoveFromSpatialIndex();
    EXPECT_TRUE(SearchIndex({0, 0, 15, 15}).empty());

    // Asking for every instance indexes every object, but one whose
    // collisions are off keeps out of the tree.
    EXPECT_EQ(Command_QueryMode(-3), 1);
    EXPECT_TRUE(g_SpatialIndex.holds_every_instance);
    // The formerly solid instance is back although its solid flag is still cleared: its object now
    // being indexed is enough.
    EXPECT_EQ(SearchIndex({0, 0, 15, 15}), (std::set<CInstance*>{solid, plain}));
    EXPECT_EQ(off->instance_flags & kInstanceInSpatialIndex, 0u);
}

TEST_F(SpatialIndexTest, StaleEntryIsRemovedThroughTheWholeTree) {
    w.AddObject(0, true);
    ASSERT_TRUE(w.world.Prepare());
    for (int k = 0; k < 40; ++k)
        w.Place(0, float(k * 20), 0);
    CInstance* i = w.Place(0, 100, 100);
    // The box is recomputed without telling the index: the entry still
    // holds the old rectangle.
    i->x = 700;
    i->y = 700;
    i->ComputeBoundingBox(false);
    // The entry lies around (100, 100) while the box is now around (700, 700). Looking only in
    // nodes that touch the current box could miss it, so the removal must not depend on the two
    // agreeing.
    i->RemoveFromSpatialIndex();
    EXPECT_EQ(SpatialWorld::TreeEntries().count(i), 0u);
    EXPECT_EQ(i->instance_flags & kInstanceInSpatialIndex, 0u);
    // The 40 neighbours remain, so exactly one entry went.
    EXPECT_EQ(SpatialWorld::TreeEntries().size(), 40u);
}

TEST_F(SpatialIndexTest, QueryModeChoosesTheRoadAndIndexesLazily) {
    CObject* parent = w.AddObject(0);
    CObject* child = w.world.AddObject(1, 0);
    child->sprite_index = spatial_test::kBlock;
    w.AddObject(2, true);
    w.AddObject(3);
    w.AddObject(4); // no instances
    ASSERT_TRUE(w.world.Prepare());
    // Enough solid instances for a tree whose root stands at level 2.
    for (int k = 0; k < 80; ++k)
        w.Place(2, float(k % 10) * 30, float(k / 10) * 30);
    ASSERT_GE(Spatial_Tree()->RootLevel(), 2);
    CInstance* p = w.Place(0, 500, 500);
    CInstance* c1 = w.Place(1, 520, 500);
    CInstance* c2 = w.Place(1, 540, 500);
    CInstance* lone = w.Place(3, 600, 600);

    // An answer of 1 sends the query to the tree and 2 to the instance lists; -1 comes back where
    // there is nothing to look for, as with object 4, which has no instances, and 77, which was
    // never added.
    EXPECT_EQ(Command_QueryMode(kInstanceIdBase + 5), 2);
    EXPECT_EQ(Command_QueryMode(4), -1);
    EXPECT_EQ(Command_QueryMode(77), -1);
    EXPECT_EQ(Command_QueryMode(-1), -1);
    // One instance under a root of level 2: the list is walked and the
    // object is left unindexed.
    EXPECT_EQ(Command_QueryMode(3), 2);
    EXPECT_EQ(Object_Get(3)->flags & kObjectSpatialIndexed, 0u);
    EXPECT_EQ(lone->instance_flags & kInstanceInSpatialIndex, 0u);
    // The parent counts its children's instances: indexed with them.
    EXPECT_EQ(Command_QueryMode(0), 1);
    EXPECT_NE(parent->flags & kObjectSpatialIndexed, 0u);
    EXPECT_NE(child->flags & kObjectSpatialIndexed, 0u);
    EXPECT_EQ(SearchIndex({500, 500, 560, 515}), (std::set<CInstance*>{p, c1, c2}));
    // Moving an indexed instance now moves its entry.
    c2->SetPosition(900, 900);
    Spatial_RefreshMoved();
    EXPECT_EQ(SearchIndex({900, 900, 901, 901}), (std::set<CInstance*>{c2}));

    g_SpatialIndex.enabled = false;
    // Object 0 is still flagged as indexed, but the switch takes precedence.
    EXPECT_EQ(Command_QueryMode(0), 2);
}

TEST_F(SpatialIndexTest, RebuildEntersTheRoomAgainAndResetForgetsTheLists) {
    CObject* indexed = w.AddObject(0);
    w.AddObject(1, true);
    w.AddObject(2);
    w.LogCollision(2, 1);
    ASSERT_TRUE(w.world.Prepare());
    CInstance* a = w.Place(0, 0, 0);
    CInstance* b = w.Place(1, 50, 0);
    CInstance* c = w.Place(2, 100, 0);
    // A single instance is enough here, unlike in the test above, where the tree had grown to
    // level 2.
    ASSERT_EQ(Command_QueryMode(0), 1);
    ASSERT_NE(a->instance_flags & kInstanceInSpatialIndex, 0u);
    // A deactivated instance waiting in the deactivated list.
    auto* gone = new CInstance(0, 0, 999999, 1, false);
    // The index flag is set by hand, to give the rebuild a stale one to clear.
    gone->instance_flags |= kInstanceInSpatialIndex | kInstanceDeactivated;
    InstanceList_InsertByDepth(&w.world.room.deactivated, gone);

    // Without clearing, the indexed object keeps its flag and its instance.
    Spatial_DeleteTree();
    EXPECT_EQ(Spatial_Tree(), nullptr);
    Spatial_Rebuild(false);
    // The three are a, b and c; the deactivated instance must not be among them.
    EXPECT_EQ(SpatialWorld::TreeEntries().size(), 3u);
    EXPECT_EQ(gone->instance_flags & kInstanceInSpatialIndex, 0u);

    // Clearing drops the indexed flag: only the solid instance and the
    // collision participant return.
    Spatial_Rebuild(true);
    EXPECT_EQ(indexed->flags & kObjectSpatialIndexed, 0u);
    auto entries = SpatialWorld::TreeEntries();
    EXPECT_EQ(entries.size(), 2u);
    // Each count is 0 or 1, so a sum of 2 means both are present.
    EXPECT_EQ(entries.count(b) + entries.count(c), 2u);
    EXPECT_TRUE(g_SpatialCandidates.Contains(&c->collision_link));

    Spatial_Reset();
    EXPECT_TRUE(SpatialWorld::TreeEntries().empty());
    // Reset leaves an empty tree, whereas Spatial_DeleteTree above left none.
    EXPECT_NE(Spatial_Tree(), nullptr);
    EXPECT_TRUE(g_SpatialMoved.IsEmpty());
    EXPECT_TRUE(g_SpatialCandidates.IsEmpty());

    // Unlinked before the delete, or the room's list would keep a pointer to a destroyed instance.
    InstanceList_Remove(&w.world.room.deactivated, gone);
    delete gone;
}

TEST_F(SpatialIndexTest, DeletedInstanceLeavesTheTreeAndBothLists) {
    w.AddObject(0, true);
    w.AddObject(1);
    w.LogCollision(0, 1);
    ASSERT_TRUE(w.world.Prepare());
    auto* i = new CInstance(0, 0, 555555, 0, true);
    i->SetPosition(10, 10);
    Spatial_AddInstance(i);
    i->SetPosition(20, 20); // on the moved list again, and a candidate
    // Both memberships are asserted first; otherwise the empty lists after the delete would prove
    // nothing.
    ASSERT_TRUE(g_SpatialMoved.Contains(&i->moved_link));
    ASSERT_TRUE(g_SpatialCandidates.Contains(&i->collision_link));
    // The list links are members of the instance, so any list still holding one afterwards would
    // point into freed memory.
    delete i;
    EXPECT_TRUE(g_SpatialMoved.IsEmpty());
    EXPECT_TRUE(g_SpatialCandidates.IsEmpty());
    EXPECT_TRUE(SpatialWorld::TreeEntries().empty());
    // The refresh and the collision pass run once more, to show that neither trips over the
    // deleted instance.
    Spatial_RefreshMoved();
    HandleCollision();
}

TEST_F(SpatialIndexTest, SwitchedOffIndexKeepsNothing) {
    g_SpatialIndex.enabled = false;
    w.AddObject(0, true);
    ASSERT_TRUE(w.world.Prepare());
    CInstance* i = w.Place(0, 0, 0);
    i->SetPosition(30, 30);
    EXPECT_TRUE(SpatialWorld::TreeEntries().empty());
    EXPECT_TRUE(g_SpatialMoved.IsEmpty());
    // Rebuild and reset still leave an empty tree behind.
    Spatial_Rebuild(true);
    EXPECT_NE(Spatial_Tree(), nullptr);
    EXPECT_TRUE(SpatialWorld::TreeEntries().empty());
}

} // namespace

// ---- Through a running CRoom ---------------------------------------------------------

namespace {

class RoomSpatialTest : public ::testing::Test {
  protected:
    RoomSpatialTest() {
        saved_index = g_SpatialIndex;
        g_SpatialIndex = {};
        g_SpatialIndex.enabled = true;
        Object_Init();
        Object_InstallHooks();
        Room_InstallCoreHooks();
        Spatial_Free();
        Collision_ResetPassCount();
        Spatial_Install();
        sprites.AddSquare(spatial_test::kBlock, 16, kSpriteCollisionRectangle);
        auto* o = new CObject;
        o->index = 0;
        o->sprite_index = spatial_test::kBlock;
        o->flags |= kObjectSolid;
        Object_Enter(o);
        room = new CRoom();
        g_RunRoom = room;
    }
    ~RoomSpatialTest() override {
        // The room goes first, while the index, the objects and the hooks its instances may need
        // are still in place.
        delete room;
        g_RunRoom = nullptr;
        Spatial_Free();
        Collision_ResetPassCount();
        Object_Free();
        g_SpatialIndexUpdateHook = nullptr;
        RunnerHooks_Reset();
        g_SpatialIndex = saved_index;
        g_MarkedCount = 0;
    }

    // The tree holds exactly the room's active instances, each at its box.
    void ExpectTreeMatchesRoom() {
        Spatial_RefreshMoved();
        const auto entries = SpatialWorld::TreeEntries();
        size_t count = 0;
        for (CInstance* i = room->active.head; i != nullptr; i = i->next, ++count) {
            ASSERT_EQ(entries.count(i), 1u);
            ASSERT_EQ(entries.at(i), Spatial_InstanceRect(i));
        }
        // Every active instance was found above, so equal sizes rule out leftover entries.
        EXPECT_EQ(entries.size(), count);
    }

    // Declared first, so it is built before the constructor body installs any hooks and destroyed
    // last, after the destructor body has reset them.
    ScopedHooks<InstanceHooks, RunnerHooks> guard{g_InstanceHooks, g_RunnerHooks};
    fake::Sprites sprites;
    CRoom* room = nullptr;
    SpatialIndexState saved_index;
};

TEST_F(RoomSpatialTest, RemovingMarkedInstancesKeepsTheTreeExactOnBothSidesOfTheRebuildThreshold) {
    for (int32_t marked : {250, 251}) {
        SCOPED_TRACE(testing::Message() << marked << " marked");
        std::vector<CInstance*> made;
        // A grid of 20 columns and 15 rows, 10 apart. The sprite is 16 wide, so neighbouring boxes
        // overlap and entries cannot be told apart by region alone.
        for (int32_t k = 0; k < 300; ++k)
            made.push_back(room->CreateInstance(float(k % 20) * 10, float(k / 20) * 10, 0));
        ExpectTreeMatchesRoom();
        for (int32_t k = 0; k < marked; ++k)
            made[size_t(k)]->instance_flags |= kInstanceMarked;
        // The flags were set directly, so the global count has to be brought into line by hand
        // before the removal.
        g_MarkedCount = marked;
        room->RemoveMarked();
        EXPECT_EQ(room->active.count, 300 - marked);
        ExpectTreeMatchesRoom();
        // Empties the room so that the second pass starts afresh, and checks that this kind of
        // deletion clears the tree too.
        room->DeleteAllActive();
        EXPECT_TRUE(SpatialWorld::TreeEntries().empty());
    }
}

} // namespace
