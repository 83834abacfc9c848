/*
 * Switches room instances on and off through the script commands and checks two things that change
 * at different times: the instance's own flag, which flips during the call, and its place in the
 * room's active or deactivated list, which changes at EndPass. Between the two, counts, searches,
 * `with` and the gather functions must already answer by the new state. The changes of a pass are
 * recorded in g_DeferredChanges.activation, whose size some tests use to see which instances a
 * command touched. Other tests cover how targets, regions and object arrays pick instances.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/object/with_iterator.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "tests/runner/support/instance_command_test_world.h"

namespace {

using instance_test::Args;
using instance_test::Num;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// kChild has kA as its parent, so a command aimed at kA must reach it too, while kB is unrelated
// to both. kBare gets no sprite and so has no box to test against a region.
constexpr int32_t kA = 0, kB = 1, kChild = 2, kBare = 3;

class InstanceActivationTest : public instance_test::RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Object(kA);
        Object(kB);
        Object(kChild, kA);
        Object(kBare, -1, false);
        // Called once the last object is declared, before a test places instances.
        world.Prepare();
    }

    // Asks the script command instead of reading a list's length, so the answer reflects switches
    // that the room's lists do not show yet.
    double Count(int32_t target) { return Number("instance_number", {Num(target)}); }

    // An array value whose first row holds the numbers.
    static RValue Row(std::initializer_list<double> numbers) {
        RValue array;
        int32_t k = 0;
        // With no numbers the loop never runs and the value goes back as it was constructed,
        // without an element set; the {} case of ObjectArrayMatching relies on that matching
        // nothing.
        for (double n : numbers) {
            RValue element(n);
            Array_SetValue(&array, &element, k++);
        }
        // The caller owns the array and releases it with RValue_Free.
        return array;
    }
};

TEST_F(InstanceActivationTest, ChangesWaitForTheEndOfThePass) {
    CInstance* a = Place(kA);
    Call("instance_deactivate_object", {Num(kA)});
    EXPECT_TRUE(a->IsDeactivated());
    // The flag is already set, but the instance keeps its place in the active list until EndPass,
    // so code that walks that list within the pass has to check the flag.
    EXPECT_TRUE(InList(room.active, a));
    EXPECT_EQ(Count(kA), 0);
    EXPECT_EQ(Count(kTargetAll), 0);

    EndPass();
    EXPECT_TRUE(InList(room.deactivated, a));
    EXPECT_EQ(Count(kA), 0);

    Call("instance_activate_object", {Num(kA)});
    EXPECT_TRUE(InList(room.deactivated, a));
    // Counted at once, by its object, within the same pass.
    EXPECT_EQ(Count(kA), 1);
    EXPECT_EQ(Number("instance_find", {Num(kA), Num(0)}), a->id);
    EndPass();
    EXPECT_TRUE(InList(room.active, a));
    EXPECT_EQ(Count(kA), 1);
}

// Repeated switches in one pass could list an instance twice, once from the room and once from the
// recorded changes. Two instances exist, so index 2 must already be past the end and answer -4.
TEST_F(InstanceActivationTest, AnInstanceSwitchedBackAndForthInOnePassCountsOnce) {
    CInstance* a = Place(kA);
    Place(kA);
    EndPass();
    for (int k = 0; k < 3; ++k) {
        Call("instance_deactivate_object", {Num(a->id)});
        Call("instance_activate_object", {Num(a->id)});
    }
    EXPECT_EQ(Count(kA), 2);
    EXPECT_EQ(Number("instance_find", {Num(kA), Num(2)}), -4);

    // Asleep at the end of the pass, re-activated in the next one while the
    // room still holds it among the deactivated.
    Call("instance_deactivate_object", {Num(a->id)});
    EndPass();
    Call("instance_activate_object", {Num(a->id)});
    Call("instance_deactivate_object", {Num(a->id)});
    Call("instance_activate_object", {Num(a->id)});
    EXPECT_EQ(Count(kA), 2);
    // The instance that stayed in the active list comes first; the re-activated one, still held
    // among the deactivated, follows it at index 1.
    EXPECT_EQ(Number("instance_find", {Num(kA), Num(1)}), a->id);
    EXPECT_EQ(Number("instance_find", {Num(kA), Num(2)}), -4);

    // `with` over the object sees the re-activated instance as well.
    WithIterator it;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    // With_Begin answers how many instances it will visit, here 2, and is paired with With_End on
    // the same iterator.
    EXPECT_EQ(With_Begin(&it, &self, &other, kA), 2);
    With_End(&it, &self, &other);
}

TEST_F(InstanceActivationTest, DeactivateAllKeepsTheCaller) {
    CInstance* caller = Place(kA);
    CInstance* b = Place(kB);
    Call("instance_deactivate_all", {Num(1)}, caller);
    EXPECT_FALSE(caller->IsDeactivated());
    EXPECT_TRUE(b->IsDeactivated());
    EndPass();
    EXPECT_TRUE(InList(room.active, caller));
    EXPECT_TRUE(InList(room.deactivated, b));

    // With 0 the caller gets no exception and goes to sleep like the others.
    Call("instance_deactivate_all", {Num(0)}, caller);
    EXPECT_TRUE(caller->IsDeactivated());
}

TEST_F(InstanceActivationTest, GatherSeesChangesOfTheSamePass) {
    CInstance* a = Place(kA);
    CInstance* b = Place(kB);
    Call("instance_deactivate_all", {Num(0)});
    EndPass();

    // Activated in this pass, it still sits in the room's deactivated list,
    // yet a later deactivate_all of the same pass reaches it.
    Call("instance_activate_object", {Num(kA)});
    // b was not activated, so the gather must pick a alone out of the two that the deactivated
    // list still holds.
    EXPECT_THAT(Instance_GatherActive(), ElementsAre(a));
    Call("instance_deactivate_all", {Num(0)});
    EXPECT_TRUE(a->IsDeactivated());

    // Created in this pass: gathered too.
    CInstance* fresh = Command_CreateInstance(kB, 0, 0);
    // The second deactivate_all put a back to sleep, which leaves the new instance as the only one
    // awake.
    EXPECT_THAT(Instance_GatherActive(), ElementsAre(fresh));
    Call("instance_activate_all", {});
    EXPECT_FALSE(a->IsDeactivated());
    EXPECT_FALSE(b->IsDeactivated());
    EndPass();
    EXPECT_EQ(room.deactivated.count, 0);
    // a, b and fresh: the one created in the pass ends in the active list beside the two that were
    // woken.
    EXPECT_EQ(room.active.count, 3);
}

TEST_F(InstanceActivationTest, ActivateObjectTargets) {
    CInstance* a = Place(kA);
    CInstance* child = Place(kChild);
    CInstance* b = Place(kB);
    CInstance* gone = Place(kB);
    Call("instance_deactivate_all", {Num(0)});
    // Destroyed while already deactivated, so this instance is both marked and asleep when it is
    // later named by its id.
    Command_DestroyInstance(gone);
    EndPass();

    Call("instance_activate_object", {Num(kA)}); // with descendants
    EXPECT_FALSE(a->IsDeactivated());
    EXPECT_FALSE(child->IsDeactivated());
    EXPECT_TRUE(b->IsDeactivated());
    // 77 is no declared object and -4 is what a failed search answers; both calls have to pass
    // without finding a target.
    Call("instance_activate_object", {Num(77)});
    Call("instance_activate_object", {Num(-4)});
    Call("instance_activate_object", {Num(gone->id)}); // marked: stays as it is
    EXPECT_TRUE(gone->IsDeactivated());
    // Target -1 is the calling instance, so even a deactivated instance can wake itself when it is
    // the self of the call.
    Call("instance_activate_object", {Num(-1)}, b);
    EXPECT_FALSE(b->IsDeactivated());
}

// Both ends of a box and of the region belong to them: a box at 85 covers 85..100 and shares
// column 100 with the region, one at 200 shares column 200, and one at 201 misses by a single
// unit.
TEST_F(InstanceActivationTest, RegionEdgesCountAsInside) {
    // Boxes of 16 x 16 at these positions; the region runs 100..200.
    CInstance* touching_left = Place(kA, 85, 150);   // box 85..100
    CInstance* touching_right = Place(kA, 200, 150); // box 200..215
    CInstance* apart = Place(kA, 201, 150);          // box 201..216
    CInstance* inside = Place(kA, 150, 150);
    CInstance* caller = Place(kB, 500, 500);

    Call("instance_deactivate_region", {Num(100), Num(100), Num(100), Num(100), Num(1), Num(1)}, caller);
    EXPECT_TRUE(touching_left->IsDeactivated());
    EXPECT_TRUE(touching_right->IsDeactivated());
    EXPECT_TRUE(inside->IsDeactivated());
    EXPECT_FALSE(apart->IsDeactivated());
    EXPECT_FALSE(caller->IsDeactivated());
    EXPECT_EQ(g_DeferredChanges.activation.size(), 3u); // the caller was never touched
    EndPass();

    // Outside instead: everything not touching the region, and the caller,
    // which notme brings back only because it ended deactivated.
    Call("instance_deactivate_region", {Num(100), Num(100), Num(100), Num(100), Num(0), Num(1)}, caller);
    EXPECT_TRUE(apart->IsDeactivated());
    EXPECT_FALSE(caller->IsDeactivated());
    // EndPass emptied the three records of the first call, and the instances it put to sleep are
    // not recorded again, so these three all come from the second call.
    EXPECT_EQ(g_DeferredChanges.activation.size(), 3u); // apart, caller, caller again
}

TEST_F(InstanceActivationTest, ActivateRegionPlacesInstancesWithoutSpriteByPosition) {
    // Without a box the position itself is tested: 100 lies on the edge and counts as inside, 99
    // does not.
    CInstance* bare_in = Place(kBare, 100, 150); // on the region's left edge
    CInstance* bare_out = Place(kBare, 99, 150);
    // Its position, 90, is left of the region, so only the box can bring it in.
    CInstance* boxed = Place(kA, 90, 150); // box 90..105 overlaps the region
    Call("instance_deactivate_all", {Num(0)});
    EndPass();

    Call("instance_activate_region", {Num(100), Num(100), Num(100), Num(100), Num(1)});
    EXPECT_FALSE(bare_in->IsDeactivated());
    EXPECT_TRUE(bare_out->IsDeactivated());
    EXPECT_FALSE(boxed->IsDeactivated());

    // A last argument of 0 picks what lies outside, which is how the instance at 99 wakes.
    Call("instance_activate_region", {Num(100), Num(100), Num(100), Num(100), Num(0)});
    EXPECT_FALSE(bare_out->IsDeactivated());
}

TEST_F(InstanceActivationTest, DeactivateAllStillWorksAfterARegionThatTouchedNothing) {
    CInstance* a = Place(kA, 0, 0);
    CInstance* b = Place(kB, 0, 0);
    EXPECT_EQ(Instance_GatherActive().size(), 2u); // the cache is now built
    // The region spans 1000..1010, far from both boxes at 0..15. A call that changes nothing must
    // still leave the cached gather usable for the deactivate_all that follows.
    Call("instance_deactivate_region", {Num(1000), Num(1000), Num(10), Num(10), Num(1), Num(0)});
    EXPECT_FALSE(a->IsDeactivated());
    Call("instance_deactivate_all", {Num(0)});
    EXPECT_TRUE(a->IsDeactivated());
    EXPECT_TRUE(b->IsDeactivated());
}

TEST_F(InstanceActivationTest, CachedGatherNeverHandsOutARemovedInstance) {
    CInstance* a = Place(kA);
    CInstance* b = Place(kB);
    EXPECT_EQ(Instance_GatherActive().size(), 2u);
    // Removed behind the commands' back (a room edit, a load).
    room.DeleteInstance(b);
    // No command announced the removal, so the gather has to notice it by itself and not answer
    // from the cache built above.
    EXPECT_THAT(Instance_GatherActive(), ElementsAre(a));
}

TEST_F(InstanceActivationTest, RegionSpecialKeepsAndForces) {
    CInstance* in_kept = Place(kA, 150, 150);
    CInstance* in_plain = Place(kB, 150, 150);
    CInstance* out_forced = Place(kChild, 900, 900);
    CInstance* out_plain = Place(kB, 900, 900);

    // keep: object kA (which also names the child); deactivate: the child's id.
    Call("instance_deactivate_region_special",
         Args({100, 100, 100, 100, 1, 0}).Row({kA}).Row({double(out_forced->id)}).Take());
    EXPECT_FALSE(in_kept->IsDeactivated());
    EXPECT_TRUE(in_plain->IsDeactivated());
    // The child matches both lists, as kA names it as well, and the list that deactivates wins
    // over the one that keeps.
    EXPECT_TRUE(out_forced->IsDeactivated());
    EXPECT_FALSE(out_plain->IsDeactivated());

    // Values that are not arrays name nothing.
    Call("instance_activate_all", {});
    Call("instance_deactivate_region_special",
         {Num(100), Num(100), Num(100), Num(100), Num(1), Num(0), Num(kA), Num(out_plain->id)});
    // As a plain number kA keeps nothing, so this instance is treated like the others inside;
    // likewise the plain id below forces nothing outside to sleep.
    EXPECT_TRUE(in_kept->IsDeactivated());
    EXPECT_FALSE(out_plain->IsDeactivated());
}

// A row matches by the instance's own object, by an ancestor or by its id, and one matching
// element is enough: {kB, kA} holds through its second entry. An id one too high, or -3, matches
// nothing.
TEST_F(InstanceActivationTest, ObjectArrayMatching) {
    CInstance* child = Place(kChild);
    struct Case {
        std::initializer_list<double> row;
        bool expected;
    };
    const Case cases[] = {
        {{kChild}, true},
        {{kA}, true},
        {{kB}, false},
        {{double(child->id)}, true},
        {{kB, kA}, true},
        {{}, false},
        {{double(child->id) + 1}, false},
        {{-3}, false},
    };
    for (const Case& c : cases) {
        RValue array = Row(c.row);
        EXPECT_EQ(Instance_InObjectArray(&array, child), c.expected);
        RValue_Free(&array);
    }
    RValue unset;
    RValue_SetUnset(&unset);
    EXPECT_FALSE(Instance_InObjectArray(&unset, child));
}

// An instance destroyed in its sleep must not come back: it is left out of the gather, and
// activating everything neither clears its flag nor records a change.
TEST_F(InstanceActivationTest, DestroyedInstancesAreNeitherGatheredNorActivated) {
    CInstance* a = Place(kA);
    Call("instance_deactivate_all", {Num(0)});
    EndPass();
    Command_DestroyInstance(a);
    EXPECT_THAT(Instance_GatherDeactivated(), IsEmpty());
    Call("instance_activate_all", {});
    EXPECT_TRUE(a->IsDeactivated());
    EXPECT_TRUE(g_DeferredChanges.activation.empty());
}

} // namespace
