// Instances: defaults, setters and their side effects, object assignment and
// change, the depth-ordered room lists, copying and lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/variables.h"
#include "engine/core/system/error_report.h"
#include "tests/core/support/object_fake_world.h"

namespace {

// Gives a test fresh variable tables, an empty spatial index and a count of dirty marks. The world
// member is constructed before SetUp runs, so the hook set there overrides anything the world's
// constructor installed.
class InstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Variable_Init(8, 8);
        g_SpatialIndex = {};
        // Static so that the captureless hook can reach it; it outlives the fixture object, so it
        // is zeroed for each test.
        dirty_marks = 0;
        g_InstanceHooks.mark_spatial_dirty = [](CInstance*) { ++dirty_marks; };
    }
    void TearDown() override {
        // Done here so that a test ending early at a failed ASSERT can't leave the collector on
        // for the next one.
        g_GCEnabled = false;
        Variable_FreeNames();
        Variable_BuiltIn_Free();
    }

    static std::vector<float> Depths(const InstanceList& list) {
        std::vector<float> depths;
        for (CInstance* i = list.head; i != nullptr; i = i->next)
            depths.push_back(i->depth);
        return depths;
    }

    fake::World world;
    static inline int dirty_marks = 0;
};

TEST_F(InstanceTest, NewInstanceHasTheDocumentedDefaults) {
    CInstance i(12.5f, -3.0f, 100007, -1, false);
    EXPECT_EQ(i.object_kind, kObjectKindInstance);
    EXPECT_EQ(i.id, 100007);
    EXPECT_EQ(i.object_index, 0); // -1 is stored as 0
    EXPECT_EQ(i.object, nullptr);
    EXPECT_EQ(i.image_blend, 0xFFFFFFu);
    EXPECT_EQ(i.image_alpha, 1.0f);
    EXPECT_EQ(i.image_xscale, 1.0f);
    EXPECT_EQ(i.image_speed, 1.0f);
    EXPECT_EQ(i.gravity_direction, 270.0f);
    EXPECT_EQ(i.layer, -1);
    EXPECT_EQ(i.mouse_over, 2);
    EXPECT_EQ(i.frame_count_seen, -1.0f);
    EXPECT_EQ(i.collision_stamp, -1);
    for (float v : {i.x, i.xstart, i.xprevious})
        EXPECT_EQ(v, 12.5f);
    for (float v : {i.y, i.ystart, i.yprevious})
        EXPECT_EQ(v, -3.0f);
    for (int32_t a = 0; a < kInstanceAlarmCount; ++a)
        EXPECT_EQ(i.alarm[a], -1);
    // Clear although the x scale is 1: the image setters work this bit out when they store a
    // changed value, and none has run yet.
    EXPECT_EQ(i.instance_flags & kInstanceUntransformed, 0u);
    EXPECT_GE(i.table_index, 0);
    EXPECT_FALSE(i.with_link.IsLinked());
    // Variables live in the slot map; a never-assigned one reads unset.
    EXPECT_EQ(i.slots, nullptr);
    EXPECT_EQ(i.GetOrCreateSlot(0)->Kind(), VALUE_UNSET);
}

TEST_F(InstanceTest, DestroyedInstanceLeavesTheObjectTable) {
    auto* i = new CInstance(0, 0, 100001, -1, false);
    const int32_t index = i->table_index;
    ASSERT_EQ(g_ObjectTable.entries[index], i);
    delete i;
    EXPECT_EQ(g_ObjectTable.entries[index], nullptr);
}

TEST_F(InstanceTest, UntransformedBitFollowsTheImageSetters) {
    CInstance i(0, 0, 100001, -1, false);
    i.SetImageXscale(1.0f); // equal: nothing happens
    EXPECT_EQ(i.instance_flags & (kInstanceUntransformed | kInstanceBBoxDirty), 0u);
    EXPECT_EQ(dirty_marks, 0);

    // Each of the three calls changes a value and adds a mark. The untransformed bit is worked out
    // anew: clear at scale 2, set on the return to 1, clear again at angle 90.
    i.SetImageXscale(2.0f);
    EXPECT_EQ(i.instance_flags & kInstanceUntransformed, 0u);
    EXPECT_NE(i.instance_flags & kInstanceBBoxDirty, 0u);
    i.SetImageXscale(1.0f);
    EXPECT_NE(i.instance_flags & kInstanceUntransformed, 0u);
    i.SetImageAngle(90.0f);
    EXPECT_EQ(i.instance_flags & kInstanceUntransformed, 0u);
    EXPECT_EQ(dirty_marks, 3);

    // A NaN is never equal, so it is stored every time.
    i.SetImageYscale(NAN);
    i.SetImageYscale(NAN);
    EXPECT_EQ(dirty_marks, 5);
}

TEST_F(InstanceTest, SetPositionMarksOnlyRealMoves) {
    CInstance i(4, 5, 100001, -1, false);
    i.SetPosition(4, 5);
    EXPECT_EQ(dirty_marks, 0);
    i.SetPosition(4, 6);
    EXPECT_EQ(i.y, 6.0f);
    EXPECT_NE(i.instance_flags & kInstanceBBoxDirty, 0u);
    EXPECT_EQ(dirty_marks, 1);
}

TEST_F(InstanceTest, SpriteChangeResetsAnImageIndexPastTheLastFrame) {
    world.sprite_frames[3] = 4;
    CInstance i(0, 0, 100001, -1, false);
    // With 4 frames an index must stay below 4: 6.5 and 4.0 fall back to 0 rather than wrapping
    // (6.5 would give 2.5), while 3.9 is still in the last frame and is kept.
    struct Case {
        float image_index;
        float expected;
    } cases[] = {{6.5f, 0.0f}, {4.0f, 0.0f}, {3.9f, 3.9f}};
    for (const Case& c : cases) {
        // Written straight to the field, so that SetSpriteIndex(3) sees a change of sprite on
        // every pass and not a repeat.
        i.sprite_index = -1;
        i.image_index = c.image_index;
        i.SetSpriteIndex(3);
        EXPECT_EQ(i.image_index, c.expected) << c.image_index;
    }
    i.image_index = 2;
    i.SetSpriteIndex(99); // no such sprite: no frames
    EXPECT_EQ(i.image_index, 0.0f);
    EXPECT_EQ(i.GetImageNumber(), 0);
    i.SetSpriteIndex(3);
    EXPECT_EQ(i.GetImageNumber(), 4);
}

TEST_F(InstanceTest, AlarmsOutsideTheTwelveReadMinusOneAndIgnoreWrites) {
    CInstance i(0, 0, 100001, -1, false);
    // 11 is the last valid index. Since an unset alarm also reads -1, a caller can't tell it from
    // an index outside the range.
    i.SetAlarm(11, 30);
    i.SetAlarm(12, 5);
    i.SetAlarm(-1, 5);
    EXPECT_EQ(i.GetAlarm(11), 30);
    EXPECT_EQ(i.GetAlarm(12), -1);
    EXPECT_EQ(i.GetAlarm(-1), -1);
}

TEST_F(InstanceTest, PathPositionsAreKeptWithinZeroAndOne) {
    CInstance i(0, 0, 100001, -1, false);
    EXPECT_EQ(i.path_timeline, nullptr);
    // The path block doesn't exist until a setter needs it. SetPathPosition creates it with its
    // own defaults (path index -1, timeline speed 1) and stores the limited value, here 1.5 cut to
    // 1.
    i.SetPathPosition(1.5f);
    ASSERT_NE(i.path_timeline, nullptr);
    EXPECT_EQ(i.path_timeline->path_position, 1.0f);
    EXPECT_EQ(i.path_timeline->path_index, -1);
    EXPECT_EQ(i.path_timeline->timeline_speed, 1.0f);
    i.SetPathPositionPrevious(-2.0f);
    EXPECT_EQ(i.path_timeline->path_positionprevious, 0.0f);
    // A NaN compares false with both 0 and 1, so two plain range checks would let it through; the
    // setter has to turn it into 0.
    i.SetPathPosition(NAN);
    EXPECT_EQ(i.path_timeline->path_position, 0.0f);
}

TEST_F(InstanceTest, DepthInsertionKeepsEqualDepthsInInsertionOrder) {
    InstanceList list;
    std::vector<std::unique_ptr<CInstance>> made;
    for (float depth : {5.0f, 1.0f, 5.0f, 3.0f}) {
        made.push_back(std::make_unique<CInstance>(0, 0, 100001 + int32_t(made.size()), -1, false));
        made.back()->depth = depth;
        // The list grows as 5; 1 5; 1 5 5; 1 3 5 5: an instance goes in after those of equal depth
        // and before the first deeper one.
        InstanceList_InsertByDepth(&list, made.back().get());
    }
    EXPECT_EQ(Depths(list), (std::vector<float>{1, 3, 5, 5}));
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.tail, made[2].get()); // the second 5 after the first
    EXPECT_EQ(list.tail->previous, made[0].get());

    InstanceList_Remove(&list, made[3].get());
    EXPECT_EQ(Depths(list), (std::vector<float>{1, 5, 5}));
    InstanceList other;
    InstanceList_Remove(&other, made[0].get()); // not in that list: untouched
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(other.count, 0);
    // made[3] was taken out above, so this loop also removes an instance that is no longer in the
    // list. The list is emptied before the instances it points to are destroyed.
    for (auto& i : made)
        InstanceList_Remove(&list, i.get());
    EXPECT_EQ(list.head, nullptr);
}

TEST_F(InstanceTest, ObjectAssignmentTakesMaskDepthSpriteAndFlags) {
    fake::Object* wall = world.AddObject(4, "oWall");
    wall->flags = kObjectSolid | kObjectVisible | kObjectPersistent;
    wall->sprite = 7;
    wall->depth = 30;
    wall->mask = 2;
    world.sprite_frames[7] = 1;
    CInstance* i = world.Place(4);
    EXPECT_EQ(i->object, fake::World::ToC(wall));
    EXPECT_EQ(i->sprite_index, 7);
    EXPECT_EQ(i->mask_index, 2);
    EXPECT_EQ(i->depth, 30.0f);
    const uint32_t expected = kInstanceSolid | kInstanceVisible | kInstancePersistent | kInstanceBBoxDirty;
    EXPECT_EQ(i->instance_flags & expected, expected);
    EXPECT_EQ(wall->own.Count(), 1);
}

TEST_F(InstanceTest, ChangedInstanceStaysInTheOldListsUntilRelinked) {
    fake::Object* from = world.AddObject(1, "oFrom");
    fake::Object* to = world.AddObject(2, "oTo");
    to->depth = -5;
    CInstance* i = world.Place(1);
    // ChangeObject switches the object at once but leaves the list membership alone: object_index
    // says 2 while listed_object and the own lists still say 1. The move is queued in
    // deferred_changes, and LinkIntoRoom carries it out. Until then, code that needs the list
    // holding the instance must go by listed_object, not object_index.
    i->ChangeObject(2);
    EXPECT_EQ(i->object_index, 2);
    EXPECT_EQ(i->listed_object, fake::World::ToC(from));
    EXPECT_EQ(from->own.Count(), 1);
    EXPECT_EQ(to->own.Count(), 0);
    ASSERT_EQ(world.deferred_changes.size(), 1u);

    i->LinkIntoRoom();
    EXPECT_EQ(from->own.Count(), 0);
    EXPECT_EQ(to->own.Count(), 1);
    EXPECT_EQ(i->listed_object, fake::World::ToC(to));
    EXPECT_EQ(world.active.head, i);
}

TEST_F(InstanceTest, InstanceDeletedBeforeItsRelinkLeavesBothObjectsLists) {
    fake::Object* from = world.AddObject(1, "oFrom");
    fake::Object* to = world.AddObject(2, "oTo");
    CInstance* i = world.Place(1);
    i->ChangeObject(2);
    // The instance dies between the change and the relink, when object_index is 2 but the list
    // entry is still under object 1. Unlinking by object_index would leave a dangling pointer in
    // the first object's list.
    world.Delete(i);
    EXPECT_EQ(from->own.Count(), 0);
    EXPECT_EQ(to->own.Count(), 0);
    EXPECT_EQ(world.active.count, 0);
}

TEST_F(InstanceTest, CopyFromCarriesFieldsAndVariablesButNotRoomLinks) {
    world.AddObject(1, "oThing");
    CInstance* source = world.Place(1, 8);
    source->x = 3;
    source->image_angle = 45;
    source->alarm[2] = 9;
    source->SetPathSpeed(2.5f);
    RValue_SetString(source->GetOrCreateSlot(1), "carried");
    CInstance copy(0, 0, 100999, -1, false);
    // The id is copied too, so source and copy then carry the same id, while each keeps its own
    // object table entry and the copy belongs to no room list.
    copy.CopyFrom(source, false);
    EXPECT_EQ(copy.id, source->id);
    EXPECT_EQ(copy.x, 3.0f);
    EXPECT_EQ(copy.image_angle, 45.0f);
    EXPECT_EQ(copy.alarm[2], 9);
    EXPECT_EQ(copy.depth, 8.0f);
    ASSERT_NE(copy.path_timeline, nullptr);
    EXPECT_EQ(copy.path_timeline->path_speed, 2.5f);
    EXPECT_STREQ(RValue_GetRefString(copy.FindSlot(1)), "carried");
    EXPECT_EQ(copy.room_list, nullptr);
    EXPECT_NE(copy.table_index, source->table_index);
}

TEST_F(InstanceTest, DeactivationNotesTheChangeOnlyWhenTheBitFlips) {
    static int changes;
    changes = 0;
    g_InstanceHooks.note_activation_change = [] { ++changes; };
    g_SpatialIndex.enabled = true;
    CInstance i(0, 0, 100001, -1, false);
    // Traced: already active, no change; true flips the bit, 1; true again, still 1; false flips
    // it back, 2.
    i.SetDeactivated(false);
    EXPECT_EQ(changes, 0);
    i.SetDeactivated(true);
    i.SetDeactivated(true);
    EXPECT_TRUE(i.IsDeactivated());
    EXPECT_EQ(changes, 1);
    i.SetDeactivated(false);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(dirty_marks, 1); // re-activated with the index on
}

TEST_F(InstanceTest, LookupByIdFindsOnlyLiveIds) {
    world.AddObject(1, "o");
    CInstance* i = world.Place(1);
    EXPECT_EQ(Instance_FindById(i->id), i);
    EXPECT_EQ(Instance_FindById(-1), nullptr);
    EXPECT_EQ(Instance_FindById(i->id + 1000), nullptr);
}

TEST_F(InstanceTest, WithTheCollectorOnInstanceVariablesBecomeAccessorMembers) {
    static std::vector<int32_t> asked;
    static QbObjectBase* accessor;
    asked.clear();
    auto getter = [](CInstance*, int32_t, RValue*) { return true; };
    Variable_BuiltIn_Add("x", getter, nullptr);
    Variable_BuiltIn_Add("room", getter, nullptr); // global: no member
    ObjectModelHooks saved = g_ObjectModelHooks;
    g_ObjectModelHooks.instance_accessor = [](int32_t variable) {
        asked.push_back(variable);
        return accessor;
    };
    // The members are added while the instance is being constructed, so the collector, the hook
    // and the accessor must all be in place first. Construction asks for "x" alone, once.
    g_GCEnabled = true;
    accessor = QbObjectBase::Alloc(0, VALUE_UNSET, false);
    {
        // Lives in an inner block so that it is gone before the accessor its member refers to is
        // freed.
        CInstance i(0, 0, 100001, -1, false);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_STREQ(Variable_BuiltIn_Entry(asked[0])->name, "x");
        const RValue* x = i.FindVariable("x");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->Kind(), VALUE_OBJECT);
        EXPECT_EQ(x->obj, accessor);
        EXPECT_EQ(x->flags & kPropertyFlagsAll, RVALUE_FLAG_ENUMERABLE);
        EXPECT_FALSE(i.IsVariableSet("room"));
    }
    Object_Free(accessor, false);
    g_ObjectModelHooks = saved;
}

// ---- Physics fixtures ------------------------------------------------------------

struct MadeBody {
    PhysicsFixtureTemplate fixture;
    int count = 0;
};
// Also lends its address as the physics world and the body handed out by the fake hooks. The hooks
// never read through those pointers, so they serve as non-null tokens that a test can compare.
MadeBody g_Body;

// Adds a physics world with a scale of 0.5, a hook that records the requested body, and object 9
// with a one-frame sprite. Error dialogs are off because the tests cause errors on purpose; the
// flag is global, so TearDown puts its old value back.
class PhysicsFixtureTest : public InstanceTest {
  protected:
    void SetUp() override {
        InstanceTest::SetUp();
        g_Body = {};
        g_ErrorOccurred = false;
        m_noDialogs = g_NoErrorDialogs;
        g_NoErrorDialogs = true;
        g_InstanceHooks.room_physics_world = [](CRoom*) { return reinterpret_cast<CPhysicsWorld*>(&g_Body); };
        g_InstanceHooks.physics_world_scale = [](const CPhysicsWorld*) { return 0.5f; };
        g_InstanceHooks.physics_create_body = [](CPhysicsWorld*, CInstance*,
                                                 const PhysicsFixtureTemplate& f) {
            g_Body.fixture = f;
            ++g_Body.count;
            return reinterpret_cast<CPhysicsObject*>(&g_Body);
        };
        world.sprite_frames[1] = 1;
        body = world.AddObject(9, "oCrate");
        body->sprite = 1;
        body->physics.uses_physics = true;
        body->physics.density = 0.8f;
    }
    void TearDown() override {
        g_ErrorOccurred = false;
        g_NoErrorDialogs = m_noDialogs;
        Error_ClearAborting();
        InstanceTest::TearDown();
    }

    fake::Object* body = nullptr;
    bool m_noDialogs = false;
};

TEST_F(PhysicsFixtureTest, BoxPointsAreScaledAndReversedWhenMirrored) {
    body->physics.shape = kPhysicsShapeBox;
    body->physics.points = {0, 0, 4, 0, 4, 2};
    CInstance* i = world.Place(9);
    i->image_xscale = -1;
    i->image_yscale = 2;
    i->CreatePhysicsFixtures(g_RunRoom);
    ASSERT_EQ(g_Body.count, 1);
    EXPECT_EQ(i->physics_object, reinterpret_cast<CPhysicsObject*>(&g_Body));
    // Each x is multiplied by -1 x 0.5 and each y by 2 x 0.5, turning (0,0), (4,0), (4,2) into
    // (-0,0), (-2,0), (-2,2). Mirroring along one axis reverses the winding, so the points are
    // stored last to first. -0.0 equals 0.0 in the comparison.
    EXPECT_EQ(g_Body.fixture.points, (std::vector<float>{-2, 2, -2, 0, -0.0f, 0}));
    EXPECT_EQ(g_Body.fixture.density, 0.8f);
}

TEST_F(PhysicsFixtureTest, CircleNeedsTwoPointsAndOneScale) {
    body->physics.shape = kPhysicsShapeCircle;
    body->physics.points = {3}; // a corrupt shape: no second point
    CInstance* i = world.Place(9);
    ::testing::internal::CaptureStdout();
    i->CreatePhysicsFixtures(g_RunRoom);
    EXPECT_EQ(g_Body.count, 0);
    EXPECT_EQ(Error_LastMessage(), "Corrupt shape data for oCrate\n");

    g_ErrorOccurred = false;
    body->physics.points = {1, 2, 8, 0};
    // Unequal scales are reported but don't stop the body: it is built with a scale of 1 in place
    // of 2 or 3.
    i->image_xscale = 2;
    i->image_yscale = 3;
    i->CreatePhysicsFixtures(g_RunRoom);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Error_LastMessage(),
              "Image scale for physics object using circle collision should not vary across axes: oCrate\n");
    ASSERT_EQ(g_Body.count, 1);
    EXPECT_EQ(g_Body.fixture.radius, 4.0f); // 8 x world scale 0.5 x scale 1
    EXPECT_EQ(g_Body.fixture.offset_x, -1.0f);
    EXPECT_EQ(g_Body.fixture.offset_y, -2.0f);
}

TEST_F(InstanceTest, SkeletonImageIndexFollowsAChangedAnimationLength) {
    static float skeleton_frame;
    static int32_t animation_frames;
    skeleton_frame = 6;
    animation_frames = 10;
    world.sprite_frames[2] = 1;
    g_InstanceHooks.sprite_is_skeleton = [](int32_t sprite) { return sprite == 2; };
    g_InstanceHooks.skeleton_create = [](int32_t) {
        return reinterpret_cast<CSkeletonInstance*>(&skeleton_frame);
    };
    g_InstanceHooks.skeleton_animation_frames = [](int32_t, CSkeletonInstance*) { return animation_frames; };
    g_InstanceHooks.skeleton_frame = [](const CSkeletonInstance*) { return skeleton_frame; };
    g_InstanceHooks.skeleton_set_frame = [](CSkeletonInstance*, float f) { skeleton_frame = f; };
    CInstance i(0, 0, 100001, -1, false);
    i.SetSpriteIndex(2);
    ASSERT_NE(i.skeleton, nullptr);
    i.image_index = 5;
    EXPECT_EQ(i.GetImageIndex(), 5.0f); // first look: the length is noted
    EXPECT_EQ(i.GetImageNumber(), 10);
    // The length doubles from the noted 10 to 20, so the next GetImageIndex rescales the position:
    // 5 x 20 / 10 = 10, and the skeleton's frame 6 x 20 / 10 = 12. The getter therefore writes to
    // the skeleton as well.
    animation_frames = 20;
    EXPECT_EQ(i.GetImageIndex(), 10.0f);
    EXPECT_EQ(skeleton_frame, 12.0f);
    // The pointer is the address of a static float, so it is taken away before the instance is
    // destroyed and could try to release it.
    i.skeleton = nullptr;
}

TEST_F(InstanceTest, DeleteAllEmptiesTheIdLookup) {
    // Entered in the id lookup by hand, without world.Place. No smart pointer owns them, so their
    // deletion is left to Instance_DeleteAll.
    for (int32_t id = 200001; id <= 200003; ++id)
        g_InstanceIdHash.Insert(uint32_t(id), new CInstance(0, 0, id, -1, false));
    EXPECT_NE(Instance_FindById(200002), nullptr);
    Instance_DeleteAll();
    EXPECT_EQ(g_InstanceIdHash.Count(), 0);
    EXPECT_EQ(Instance_FindById(200002), nullptr);
}

} // namespace
