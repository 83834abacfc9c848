// Collision and position builtins over the walk of their target's
// instances, called by name as scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/collision/collision_queries.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/event_test_world.h"

namespace {

using events_test::World;

// Runs the collision, placement, distance and list builtins against small hand-placed rooms and
// compares the ids, numbers or list contents they return. The fixture registers sprites, builtins
// and objects before a test places anything with Put. Call passes a builtin its arguments, caller
// and other instance, Number adds a check of the result type, and ListItems reads back what a list
// form stored. Many expectations depend on the order of the Put calls, since the first match in
// walk order is the one returned.
constexpr int32_t kBlock = 0; // 16 x 16, rectangle collisions
constexpr int32_t kRing = 1;  // 4 x 4 precise mask, the middle pixels clear
// Serves both as the answer of a search that found nothing and as a target that matches nothing.
constexpr int32_t kNoone = -4;

// Ids are 32-bit integers and fit a double exactly, so comparing them with == is sound.
RValue N(double d) {
    return RValue(d);
}

class CollisionQueriesTest : public ::testing::Test {
  protected:
    CollisionQueriesTest() {
        sprites.AddSquare(kBlock, 16, kSpriteCollisionRectangle);
        sprites.Add(kRing, {"####", "#..#", "#..#", "####"}, kSpriteCollisionPrecise);
        // Builtins are looked up by name, so they have to be registered before the first Call.
        InitGameFunctions();
        for (int32_t o = 0; o < 4; ++o)
            world.AddObject(o, o == 1 ? 0 : -1); // object 1 is a child of object 0
        world.Prepare();
    }

    // With the default sprite an instance at (x, y) covers x..x+15 and y..y+15, both ends
    // included. The box arithmetic in the tests rests on this.
    CInstance* Put(int32_t object, float x, float y, int32_t sprite = kBlock, bool solid = false) {
        CInstance* i = world.Place(object);
        i->SetSpriteIndex(sprite);
        i->SetPosition(x, y);
        if (solid) i->instance_flags |= kInstanceSolid;
        return i;
    }

    // Moves an instance in the room's depth order.
    void SetDepth(CInstance* i, float depth) {
        // The room's list is sorted by depth, so the instance is taken out before its depth
        // changes and put back at its new place. The list of its object is not touched, which lets
        // a test give the two lists different orders.
        InstanceList_Remove(&world.active, i);
        i->depth = depth;
        InstanceList_InsertByDepth(&world.active, i);
    }

    RValue Call(const char* name, test_support::Args args, CInstance* self = nullptr,
                CInstance* other = nullptr) {
        // A test that names no caller runs with the global self, which is not an instance in the
        // room.
        return test_support::CallBuiltin(name, std::move(args),
                                         self != nullptr ? self : Instance_GlobalSelf(), other);
    }
    double Number(const char* name, test_support::Args args, CInstance* self = nullptr,
                  CInstance* other = nullptr) {
        const RValue r = Call(name, std::move(args), self, other);
        // A mismatch is recorded but does not stop the test. Builtins that answer with a bool have
        // to go through Call instead.
        EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
        return r.real;
    }

    std::vector<double> ListItems(int32_t list) {
        std::vector<double> items;
        CDS_List* l = GetDsList(list);
        // A handle without a list gives an empty result here instead of a crash.
        for (int32_t k = 0; l != nullptr && k < l->Size(); ++k)
            items.push_back(l->GetItem(k)->real);
        return items;
    }

    World world;
    fake::Sprites sprites;
};

TEST_F(CollisionQueriesTest, ShapeQueriesFindTheFirstInstanceOfTheTarget) {
    CInstance* a = Put(0, 0, 0);
    CInstance* b = Put(1, 8, 0); // child of object 0, overlapping a on x 8..15
    // The boxes are a 0..15, b 8..23 and c 100..115 on x, so (10, 5) lies in both a and b, and
    // (20, 5) in b alone.
    CInstance* c = Put(2, 100, 100);
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double expected;
    };
    // Edges count: a rectangle ending at 100 meets c, one ending at 99.5 does not. A circle of
    // radius 0 acts as a point. From (95, 95) the corner of c is 5 * sqrt(2), about 7.07, away, so
    // radius 7 misses. The self target is not resolved by these queries: a is the caller and
    // contains (10, 5), yet nothing is found.
    const std::vector<Case> cases = {
        {"collision_point", {N(10), N(5), N(0), N(0), N(0)}, double(a->id)},
        {"collision_point", {N(20), N(5), N(0), N(0), N(0)}, double(b->id)}, // descendants count
        {"collision_point", {N(20), N(5), N(2), N(0), N(0)}, kNoone},
        {"collision_point", {N(10), N(5), N(b->id), N(0), N(0)}, double(b->id)},
        {"collision_point", {N(10), N(5), N(0), N(0), N(1)}, double(b->id)}, // notme skips a
        {"collision_point", {N(10), N(5), N(kTargetSelf), N(0), N(0)}, kNoone},
        {"collision_rectangle", {N(90), N(90), N(100), N(100), N(kTargetAll), N(0), N(0)}, double(c->id)},
        {"collision_rectangle", {N(0), N(0), N(99.5f), N(99.5f), N(2), N(0), N(0)}, kNoone},
        {"collision_circle", {N(110), N(110), N(0), N(2), N(0), N(0)}, double(c->id)},
        {"collision_circle", {N(95), N(95), N(7), N(2), N(0), N(0)}, kNoone}, // off the corner
        {"collision_ellipse", {N(90), N(90), N(110), N(110), N(2), N(0), N(0)}, double(c->id)},
        {"collision_line", {N(-50), N(-50), N(150), N(150), N(2), N(0), N(0)}, double(c->id)},
        {"collision_line", {N(-50), N(50), N(150), N(50), N(kTargetAll), N(0), N(0)}, kNoone},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Number(k.name, k.args, a), k.expected) << k.name << " " << k.args[0].real;
}

TEST_F(CollisionQueriesTest, PreciseMasksAnswerOnlyWhenAsked) {
    CInstance* ring = Put(0, 0, 0, kRing);
    EXPECT_EQ(Number("collision_point", {N(1.5f), N(1.5f), N(0), N(0), N(0)}), ring->id);
    EXPECT_EQ(Number("collision_point", {N(1.5f), N(1.5f), N(0), N(1), N(0)}), kNoone);
    // The point has to be read in column 0. Rounding 0.5 up to column 1 would land in the hole and
    // find nothing.
    EXPECT_EQ(Number("collision_point", {N(0.5f), N(1.5f), N(0), N(1), N(0)}), ring->id);
    // instance_position and position_empty always test the mask.
    EXPECT_EQ(Number("instance_position", {N(1.5f), N(1.5f), N(0)}), kNoone);
    EXPECT_EQ(Number("instance_position", {N(0), N(3), N(kTargetAll)}), ring->id);
    // Without a target, every instance is considered. The point is inside the ring's box but in
    // its hole, so the position counts as empty.
    EXPECT_EQ(Number("position_empty", {N(1.5f), N(1.5f)}), 1.0);
    EXPECT_EQ(Number("position_empty", {N(3), N(0)}), 0.0);
}

TEST_F(CollisionQueriesTest, WalkOrderDecidesWhichInstanceIsFound) {
    CInstance* first = Put(1, 0, 0); // object 1 first in the room and in object 0's list
    CInstance* second = Put(0, 0, 0);
    SetDepth(second, -10); // but second comes first in depth order
    // A search over all follows the room's depth order, while a search over an object follows that
    // object's own list, so the same point gives two answers.
    EXPECT_EQ(Number("collision_point", {N(1), N(1), N(kTargetAll), N(0), N(0)}), second->id);
    EXPECT_EQ(Number("collision_point", {N(1), N(1), N(0), N(0), N(0)}), first->id);
    EXPECT_EQ(Number("instance_position", {N(1), N(1), N(kTargetAll)}), second->id);
}

TEST_F(CollisionQueriesTest, MarkedAndDeactivatedInstancesAreNotFound) {
    CInstance* gone = Put(0, 0, 0);
    CInstance* asleep = Put(0, 0, 0);
    CInstance* live = Put(0, 0, 0);
    // The two instances to be skipped were placed first, so a search that failed to pass over them
    // would return one of them before reaching live.
    gone->instance_flags |= kInstanceMarked;
    asleep->instance_flags |= kInstanceDeactivated;
    EXPECT_EQ(Number("collision_point", {N(1), N(1), N(0), N(0), N(0)}), live->id);
    EXPECT_EQ(Number("instance_nearest", {N(0), N(0), N(0)}), live->id);
    // Naming the instance by its id does not get around the deactivated flag.
    EXPECT_EQ(Number("collision_point", {N(1), N(1), N(asleep->id), N(0), N(0)}), kNoone);
    live->instance_flags |= kInstanceMarked;
    EXPECT_EQ(Number("instance_furthest", {N(0), N(0), N(kTargetAll)}), kNoone);
}

TEST_F(CollisionQueriesTest, PlaceMeetingResolvesSelfOtherAndNoone) {
    CInstance* me = Put(3, 0, 0);
    CInstance* child = Put(1, 40, 0);
    CInstance* far = Put(2, 40, 0);
    // A trial at x = 30 covers 30..45 and meets the boxes at 40..55; a trial at x = 60 starts
    // beyond them.
    EXPECT_EQ(Number("place_meeting", {N(30), N(0), N(kNoone)}, me), 0.0);
    EXPECT_EQ(Number("place_meeting", {N(0), N(0), N(kTargetSelf)}, me), 0.0); // never meets itself
    EXPECT_EQ(Number("place_meeting", {N(30), N(0), N(kTargetOther)}, me, far), 1.0);
    EXPECT_EQ(Number("place_meeting", {N(30), N(0), N(0)}, me), 1.0); // the parent names its child
    EXPECT_EQ(Number("place_meeting", {N(60), N(0), N(0)}, me), 0.0);
    // Both candidates share one box; child wins because it was placed first.
    EXPECT_EQ(Number("instance_place", {N(30), N(0), N(kTargetAll)}, me), child->id);
    EXPECT_EQ(Number("instance_place", {N(30), N(0), N(2)}, me), far->id);
    // The caller stands where it stood, with its own box.
    EXPECT_EQ(me->x, 0.0f);
    // The box is worked out again before its fields are read. If the trial position had stuck,
    // they would hold 30 and 45.
    me->ComputeBoundingBox(false);
    EXPECT_EQ(me->bbox_left, 0);
    EXPECT_EQ(me->bbox_right, 15);
}

TEST_F(CollisionQueriesTest, PlaceFreeCountsSolidInstancesAndPlaceEmptyAll) {
    CInstance* me = Put(3, 0, 0);
    Put(0, 32, 0, kBlock, true);
    Put(2, 0, 32, kBlock, false);
    CInstance* gone = Put(2, 64, 0, kBlock, true);
    gone->instance_flags |= kInstanceMarked;
    // The trial box 20..35 reaches the solid block at 32..47. The later trial at (0, 20) overlaps
    // on y in the same way, but with a block that is not solid.
    EXPECT_EQ(Number("place_free", {N(20), N(0)}, me), 0.0);
    EXPECT_EQ(Number("place_free", {N(0), N(20)}, me), 1.0); // not solid
    EXPECT_EQ(Number("place_free", {N(60), N(0)}, me), 1.0); // marked
    EXPECT_EQ(Number("place_empty", {N(0), N(20)}, me), 0.0);
    // The block below belongs to object 2, so limiting the question to object 0 makes the place
    // empty.
    EXPECT_EQ(Number("place_empty", {N(0), N(20), N(0)}, me), 1.0);
    EXPECT_EQ(Number("place_empty", {N(20), N(0), N(0)}, me), 0.0);
    EXPECT_EQ(Number("place_empty", {N(0), N(0)}, me), 1.0); // itself does not count
    EXPECT_TRUE(Instance_PlaceFree(me, 0, 20));
    // The trial box is 17..32 and shares just column 32 with the block, which is enough to
    // collide.
    EXPECT_FALSE(Instance_PlaceFree(me, 17, 0));
}

TEST_F(CollisionQueriesTest, TrialAtTheCurrentPositionKeepsAnOutOfDateBoxMarked) {
    CInstance* me = Put(3, 0, 0);
    EXPECT_EQ(Number("place_free", {N(0), N(0)}, me), 1.0); // the box is up to date at (0, 0)
    me->SetPosition(100, 0);                                // out of date again
    // The trial happens where the instance already stands, but its stored box still describes
    // 0..15. If the trial marked that old box as current, the two point queries below would find
    // the instance at its former place.
    EXPECT_EQ(Number("place_free", {N(100), N(0)}, me), 1.0);
    EXPECT_EQ(Number("collision_point", {N(105), N(5), N(3), N(0), N(0)}), me->id);
    EXPECT_EQ(Number("collision_point", {N(5), N(5), N(3), N(0), N(0)}), kNoone);
}

TEST_F(CollisionQueriesTest, PlaceEmptyRefusesAWrongArgumentCount) {
    CInstance* me = Put(3, 0, 0);
    Put(0, 0, 0);
    EXPECT_EQ(Number("place_empty", {N(0)}, me), 0.0);
    // An occupied place also answers 0, and one stands here, so the message is what tells a
    // refused call from a real answer.
    EXPECT_NE(Error_LastMessage().find("place_empty() - wrong number of arguments"), std::string::npos);
}

TEST_F(CollisionQueriesTest, CallerThatIsNoInstanceMeetsNothing) {
    // A solid block sits exactly at the tested place, so the free and empty answers below come
    // from the lack of a calling instance, not from an empty room.
    Put(0, 0, 0, kBlock, true);
    EXPECT_EQ(Number("place_free", {N(0), N(0)}), 1.0);
    EXPECT_EQ(Number("place_meeting", {N(0), N(0), N(kTargetAll)}), 0.0);
    EXPECT_EQ(Number("instance_place", {N(0), N(0), N(kTargetAll)}), kNoone);
    // One million is the answer when there is no distance to measure. An instance without a
    // counterpart to measure gets the same number.
    EXPECT_EQ(Number("distance_to_object", {N(kTargetAll)}), 1000000.0);
    EXPECT_EQ(Number("distance_to_point", {N(50), N(50)}), 0.0);
}

TEST_F(CollisionQueriesTest, PositionMeetingGivesABoolAndTestsTheGivenPoint) {
    CInstance* me = Put(0, 10, 5);
    // Unlike the shape queries, this builtin resolves the self target to the caller.
    const RValue hit = Call("position_meeting", {N(10.7), N(5.2), N(kTargetSelf)}, me);
    EXPECT_EQ(hit.Kind(), VALUE_BOOL);
    EXPECT_TRUE(hit.real == 1.0);
    // Without the index the point keeps its fraction: 9.7 lies left of the box.
    EXPECT_EQ(Call("position_meeting", {N(9.7), N(5.2), N(kTargetSelf)}, me).real, 0.0);
    // The point is inside the caller's box, so the 0 is due to the target alone.
    EXPECT_EQ(Call("position_meeting", {N(10.7), N(5.2), N(kNoone)}, me).real, 0.0);
}

TEST_F(CollisionQueriesTest, NearestAndFurthestKeepTheFirstOfEqualDistances) {
    CInstance* me = Put(3, 0, 0);
    CInstance* left = Put(0, -10, 0);
    Put(1, 10, 0);
    CInstance* far = Put(2, 0, 30);
    // Left and right are both 10 away, and the later one does not replace the first on a tie. The
    // same holds for the furthest search.
    EXPECT_EQ(Number("instance_nearest", {N(0), N(0), N(0)}), left->id);
    EXPECT_EQ(Number("instance_nearest", {N(0), N(0), N(kTargetAll)}), me->id); // the caller is not skipped
    EXPECT_EQ(Number("instance_nearest", {N(0), N(0), N(left->id)}), kNoone);   // ids find nothing
    // Distances go to the position, not the box. Measured by boxes, left would be at 0, because
    // its box covers the point, and right would be the furthest.
    EXPECT_EQ(Number("instance_furthest", {N(0), N(0), N(0)}), left->id);
    EXPECT_EQ(Number("instance_furthest", {N(0), N(0), N(kTargetAll)}), far->id);
    EXPECT_EQ(Number("instance_nearest", {N(0), N(0), N(kNoone)}), kNoone);
}

TEST_F(CollisionQueriesTest, DistancesMeasureFromTheBoundingBox) {
    CInstance* me = Put(3, 0, 0); // box 0..15
    EXPECT_EQ(Number("distance_to_point", {N(10), N(10)}, me), 0.0);
    // The gaps are 18 - 15 = 3 and 19 - 15 = 4, which gives 5. They are counted from the last
    // covered pixel, not from the one after it.
    EXPECT_EQ(Number("distance_to_point", {N(18), N(19)}, me), 5.0); // from the right and bottom edges
    EXPECT_EQ(Number("distance_to_point", {N(-3), N(4)}, me), 3.0);
    EXPECT_EQ(Number("distance_to_object", {N(kTargetAll)}, me), 1000000.0); // only itself
    Put(0, 19, 20);                                                          // gap 4 and 5
    // The gaps of 4 and 5 give the root of 16 + 25, which has no exact value, hence the tolerant
    // comparison.
    EXPECT_FLOAT_EQ(Number("distance_to_object", {N(0)}, me), std::sqrt(41.0f));
    Put(1, 10, -10); // overlapping
    EXPECT_EQ(Number("distance_to_object", {N(0)}, me), 0.0);
    EXPECT_EQ(Number("distance_to_object", {N(2)}, me), 1000000.0);
}

TEST_F(CollisionQueriesTest, ListFormsAppendAndCountWhatTheyFound) {
    CInstance* near = Put(0, 20, 0);
    CInstance* far = Put(0, 60, 0);
    CInstance* mid = Put(1, 40, 0);
    const int32_t list = DsList_Create();
    // An item already in the list shows that the query appends to it and does not count it in its
    // result.
    GetDsList(list)->Add(RValue(-7.0));
    // Unordered: found order (the room's); ordered: by distance from (0, 0).
    EXPECT_EQ(Number("collision_rectangle_list",
                     {N(0), N(0), N(100), N(10), N(kTargetAll), N(0), N(0), N(list), N(0)}),
              3.0);
    EXPECT_EQ(ListItems(list), (std::vector<double>{-7, double(near->id), double(far->id), double(mid->id)}));
    GetDsList(list)->Clear();
    EXPECT_EQ(Number("collision_line_list", {N(0), N(5), N(100), N(5), N(0), N(0), N(0), N(list), N(1)}),
              3.0);
    EXPECT_EQ(ListItems(list), (std::vector<double>{double(near->id), double(mid->id), double(far->id)}));
    GetDsList(list)->Clear();
    // The circle spans x 37..87. It contains part of far and of mid, but near ends at 35, two
    // pixels short of it.
    EXPECT_EQ(Number("collision_circle_list", {N(62), N(5), N(25), N(0), N(0), N(0), N(list), N(1)}), 2.0);
    EXPECT_EQ(ListItems(list), (std::vector<double>{double(far->id), double(mid->id)}));
    GetDsList(list)->Clear();
    EXPECT_EQ(Number("instance_position_list", {N(45), N(5), N(kTargetAll), N(list), N(0)}), 1.0);
    EXPECT_EQ(Number("collision_point_list", {N(100), N(100), N(kTargetAll), N(0), N(0), N(list), N(0)}),
              0.0);
    EXPECT_EQ(
        Number("collision_ellipse_list", {N(0), N(0), N(1), N(1), N(kTargetAll), N(0), N(0), N(list), N(0)}),
        0.0);
    // One check covers three calls: the first added mid, and the two that found nothing left the
    // list as it was.
    EXPECT_EQ(ListItems(list), (std::vector<double>{double(mid->id)}));
    DsList_Destroy(list);
}

TEST_F(CollisionQueriesTest, InstancePlaceListFindsEveryMeetingInstance) {
    CInstance* me = Put(3, 0, 0);
    CInstance* a = Put(0, 100, 0);
    CInstance* b = Put(1, 110, 0);
    Put(2, 110, 0);
    const int32_t list = DsList_Create();
    // The trial box is 112..127 and meets both a and b. Sorted by distance from (112, 0), b is 2
    // away and a 12, the reverse of the order they were placed in. The third instance belongs to
    // object 2 and does not count.
    EXPECT_EQ(Number("instance_place_list", {N(112), N(0), N(0), N(list), N(1)}, me), 2.0);
    EXPECT_EQ(ListItems(list), (std::vector<double>{double(b->id), double(a->id)}));
    DsList_Destroy(list);
}

TEST_F(CollisionQueriesTest, AMissingListIsReportedAndNothingIsSearched) {
    CInstance* me = Put(3, 0, 0, kRing); // precise masks: a search would consult them
    Put(0, 0, 0, kRing);
    // The counter of mask reads reveals whether a search took place. It must stand still for both
    // failing calls and rise once a real list is supplied.
    const int calls = sprites.mask_calls;
    const RValue r = Call("instance_place_list", {N(0), N(0), N(kTargetAll), N(42), N(0)}, me);
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    EXPECT_NE(Error_LastMessage().find(kDsMissingMessage), std::string::npos);
    EXPECT_EQ(Call("collision_point_list", {N(0), N(0), N(kTargetAll), N(1), N(0), N(-1), N(0)}).Kind(),
              VALUE_UNDEFINED);
    EXPECT_EQ(sprites.mask_calls, calls);
    const int32_t list = DsList_Create(); // with a list the same query does consult the masks
    EXPECT_EQ(Number("instance_place_list", {N(0), N(0), N(kTargetAll), N(list), N(0)}, me), 1.0);
    EXPECT_GT(sprites.mask_calls, calls);
    DsList_Destroy(list);
}

} // namespace
