// The running room: instance order, removal of marked instances, the move
// between the active and deactivated lists, room copies built from records,
// and the ids of instances in copied and assigned rooms.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/core/object/code.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/runner/support/event_test_world.h"
#include "tests/runner/support/room_test_support.h"

namespace {

constexpr int32_t kSquare = 0; // a 16 x 16 sprite, so that instances have boxes to index

// Entries in the instance spatial index, and whether one instance has one.
int32_t IndexedCount() {
    return Spatial_Search(
        {-100000, -100000, 100000, 100000}, [](CInstance*, void*) { return true; }, nullptr);
}
bool Indexed(CInstance* instance) {
    std::pair<CInstance*, bool> probe{instance, false};
    Spatial_Search(
        {-100000, -100000, 100000, 100000},
        [](CInstance* i, void* context) {
            auto* p = static_cast<std::pair<CInstance*, bool>*>(context);
            p->second |= i == p->first;
            return true;
        },
        &probe);
    return probe.second;
}

class RoomRunningTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_spatialState = g_SpatialIndex;
        m_lastId = g_LastInstanceId;
        Object_Init();
        Object_InstallHooks();
        m_sprites.AddSquare(kSquare, 16, kSpriteCollisionRectangle);
        m_installation = std::make_unique<RoomInstallation>();
        Spatial_Install();
        Spatial_Free();
        g_LastInstanceId = 100000;
        g_MarkedCount = 0;
        Step_Reset();
        AddObject(0);
        room = new CRoom();
        g_RunRoom = room;
    }
    void TearDown() override {
        g_RunRoom = nullptr;
        delete room;
        Room_FreeTables();
        Object_Free();
        Step_Reset();
        g_MarkedCount = 0;
        m_installation.reset();
        Spatial_Free();
        g_SpatialIndex = m_spatialState;
        g_LastInstanceId = m_lastId;
    }

    static CObject* AddObject(int32_t index) {
        auto* object = new CObject;
        object->index = index;
        object->flags |= kObjectCollisionsEnabled;
        object->sprite_index = kSquare;
        object->name = "obj" + std::to_string(index);
        Object_Enter(object);
        return object;
    }

    static std::vector<CInstance*> Members(const InstanceList& list) {
        std::vector<CInstance*> out;
        for (CInstance* i = list.head; i != nullptr; i = i->next)
            out.push_back(i);
        EXPECT_EQ(int32_t(out.size()), list.count);
        return out;
    }

    // Every instance of every room list is registered under its own id, and
    // no id is registered twice.
    static void ExpectIdsUnique(const std::vector<CRoom*>& rooms) {
        std::multiset<int32_t> keys;
        g_InstanceIdHash.ForEach([&](uint32_t key, CInstance*) { keys.insert(int32_t(key)); });
        size_t instances = 0;
        for (CRoom* r : rooms) {
            for (InstanceList* list : {&r->active, &r->deactivated}) {
                for (CInstance* i : Members(*list)) {
                    ++instances;
                    EXPECT_EQ(keys.count(i->id), 1u) << i->id;
                    EXPECT_EQ(Instance_FindById(i->id), i) << i->id;
                }
            }
        }
        EXPECT_EQ(keys.size(), instances);
    }

    CRoom* room = nullptr;

  private:
    fake::Sprites m_sprites;
    std::unique_ptr<RoomInstallation> m_installation;
    SpatialIndexState m_spatialState;
    int32_t m_lastId = 0;
};

TEST_F(RoomRunningTest, EqualDepthsKeepTheirCreationOrder) {
    g_SpatialIndex.enabled = true;
    g_SpatialIndex.holds_every_instance = true;
    CInstance* a = room->CreateInstanceDepth(0, 0, 10, 0);
    CInstance* b = room->CreateInstanceDepth(0, 0, 0, 0);
    CInstance* c = room->CreateInstanceDepth(0, 0, 10, 0);
    EXPECT_EQ(Members(room->active), (std::vector<CInstance*>{b, a, c}));
    EXPECT_EQ(a->id, 100001);
    EXPECT_EQ(c->id, 100003);
    EXPECT_EQ(g_LastInstanceId, 100003);
    EXPECT_EQ(Instance_FindById(b->id), b);
    EXPECT_EQ(IndexedCount(), 3) << "each enters the spatial index";
}

// 251 removals in one pass drop the spatial index and rebuild it once; 250
// leave it to each instance. A rebuild enters every active instance again,
// so an instance made while the index was off shows which happened.
TEST_F(RoomRunningTest, RemovingMarkedInstancesRebuildsTheIndexFrom251) {
    for (int32_t marked : {250, 251}) {
        g_SpatialIndex.enabled = false;
        CInstance* kept = room->CreateInstance(0, 0, 0);
        g_SpatialIndex.enabled = true;
        g_SpatialIndex.holds_every_instance = true;
        for (int32_t i = 0; i < marked; ++i)
            room->CreateInstance(float(i), 0, 0)->instance_flags |= kInstanceMarked;
        g_MarkedCount = marked;
        room->RemoveMarked();
        EXPECT_EQ(Indexed(kept), marked == 251) << marked;
        EXPECT_EQ(IndexedCount(), marked == 251 ? 1 : 0) << marked;
        EXPECT_EQ(Members(room->active), std::vector<CInstance*>{kept});
        EXPECT_EQ(g_MarkedCount, 0);
        EXPECT_EQ(g_InstanceIdHash.Count(), 1);
        room->DeleteInstance(kept);
    }
}

TEST_F(RoomRunningTest, DeactivationMovesInstancesBetweenTheLists) {
    CObject* object = Object_Get(0);
    CInstance* a = room->CreateInstanceDepth(0, 0, 5, 0);
    CInstance* b = room->CreateInstanceDepth(0, 0, 1, 0);
    b->instance_flags |= kInstanceDeactivated;
    room->UpdateActiveLists();
    EXPECT_EQ(Members(room->active), std::vector<CInstance*>{a});
    EXPECT_EQ(Members(room->deactivated), std::vector<CInstance*>{b});
    EXPECT_EQ(object->own_instances.FindNode(b), nullptr);

    b->instance_flags &= ~kInstanceDeactivated;
    room->UpdateActiveLists();
    EXPECT_EQ(Members(room->active), (std::vector<CInstance*>{b, a})); // back in depth order
    EXPECT_TRUE(Members(room->deactivated).empty());
    EXPECT_NE(object->own_instances.FindNode(b), nullptr);

    // Deleting a deactivated instance takes it out of its list and the id map.
    b->instance_flags |= kInstanceDeactivated;
    room->UpdateActiveLists();
    const int32_t id = b->id;
    room->DeleteInstance(b);
    EXPECT_EQ(room->deactivated.count, 0);
    EXPECT_EQ(Instance_FindById(id), nullptr);
}

// Deleting every active instance leaves no pointer to them in the step's
// deferred-change lists.
TEST_F(RoomRunningTest, DeleteAllActiveForgetsDeferredChanges) {
    CInstance* a = room->CreateInstance(0, 0, 0);
    CInstance* b = room->CreateInstance(0, 0, 0);
    for (CInstance* changed : {a, b, a})
        Run_NoteActivationChange(changed);
    g_DeferredChanges.depth = {b};
    g_DeferredChanges.object = {a};
    room->DeleteAllActive();
    EXPECT_EQ(room->active.count, 0);
    EXPECT_TRUE(g_DeferredChanges.activation.empty());
    EXPECT_TRUE(g_InstancesReactivatedThisPass.empty());
    EXPECT_TRUE(g_DeferredChanges.depth.empty());
    EXPECT_TRUE(g_DeferredChanges.object.empty());
    EXPECT_EQ(g_InstanceIdHash.Count(), 0);
}

// Entering a room: instances from its records (with the records' ids, in
// record order, none for object -1), the plain-drawing flag, and the tiles.
TEST_F(RoomRunningTest, RunningCopyIsBuiltFromTheRecords) {
    CRoom* resource = Room_Data(Room_Add());
    const int32_t plain = resource->AddInstanceRecord(10, 20, 0);
    const int32_t none = resource->AddInstanceRecord(0, 0, -1);
    const int32_t faded = resource->AddInstanceRecord(30, 40, 0);
    resource->instance_records->records[2]->colour = 0x80FFFFFF;
    resource->AddTileRecord(2, 0, 16, 16, 8, 64, 32, 100, 1.0f, 2.0f, 0x40102030);

    CRoom running;
    running.CopyFrom(resource, false, true);
    EXPECT_EQ(running.creation_queue, (std::vector<int32_t>{plain, faded}));
    EXPECT_EQ(Instance_FindById(none), nullptr);
    CInstance* first = Instance_FindById(plain);
    CInstance* second = Instance_FindById(faded);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->x, 10.0f);
    EXPECT_EQ(first->y, 20.0f);
    EXPECT_NE(first->instance_flags & kInstanceUntransformed, 0u);
    EXPECT_FLOAT_EQ(second->image_alpha, 128.0f / 255.0f);
    EXPECT_EQ(second->image_blend, 0xFFFFFFu);
    EXPECT_EQ(second->instance_flags & kInstanceUntransformed, 0u);

    ASSERT_EQ(running.TileCount(), 1);
    const RoomTile& tile = running.tiles[0];
    EXPECT_EQ(tile.x, 64.0f);
    EXPECT_EQ(tile.depth, 100.0f);
    EXPECT_EQ(tile.yscale, 2.0f);
    EXPECT_EQ(tile.blend, 0x102030u);
    EXPECT_FLOAT_EQ(tile.alpha, 64.0f / 255.0f);
    EXPECT_EQ(tile.id, resource->tile_records->records[0]->id);
    // The running copy shares the resource's records.
    EXPECT_EQ(running.instance_records, resource->instance_records);
    EXPECT_EQ(running.source_record, resource->source_record);
}

// Assigning or duplicating a room never gives two live instances one id:
// the instances the copy makes take fresh ids.
TEST_F(RoomRunningTest, AssignedAndDuplicatedRoomsTakeFreshIds) {
    const int32_t source = Room_Add();
    const int32_t target = Room_Add();
    Room_Data(source)->AddInstanceRecord(1, 2, 0);
    Room_Data(source)->AddInstanceRecord(3, 4, 0);
    Room_Data(source)->AddTileRecord(0, 0, 0, 16, 16, 0, 0, 10, 1.0f, 1.0f, 0xFFFFFFFF);
    // The source room runs, holding the records' ids.
    room->CopyFrom(Room_Data(source), false, true);
    ASSERT_EQ(room->active.count, 2);

    ASSERT_TRUE(Room_Assign(target, source));
    CRoom* assigned = Room_Data(target);
    ASSERT_EQ(assigned->active.count, 2);
    EXPECT_EQ(assigned->creation_queue.size(), 2u);
    EXPECT_STREQ(Room_Name(target), "__newroom1");
    ExpectIdsUnique({room, assigned});

    const int32_t copy = Room_Duplicate(target);
    ASSERT_EQ(copy, 2);
    CRoom* duplicate = Room_Data(copy);
    EXPECT_EQ(duplicate->active.count, 2);
    EXPECT_TRUE(duplicate->owns_records);
    ASSERT_NE(duplicate->instance_records, nullptr);
    EXPECT_NE(duplicate->instance_records, assigned->instance_records); // private copies
    EXPECT_EQ(duplicate->instance_records->Count(), 2);
    ExpectIdsUnique({room, assigned, duplicate});

    // Entering the assigned room copies its live instances (fresh ids too) and
    // makes its tiles.
    CRoom second;
    second.CopyFrom(assigned, false, true);
    ExpectIdsUnique({room, assigned, duplicate, &second});
    EXPECT_EQ(second.TileCount(), 1);
}

TEST_F(RoomRunningTest, ClearingAResourceLeavesTheRunningIndexAlone) {
    g_SpatialIndex.enabled = true;
    g_SpatialIndex.holds_every_instance = true;
    room->CreateInstance(0, 0, 0);
    CRoom resource; // constructing clears it
    resource.Clear();
    EXPECT_EQ(IndexedCount(), 1) << "the running room's index is untouched";
    EXPECT_TRUE(g_SpatialIndex.holds_every_instance);
    room->Clear();
    EXPECT_EQ(IndexedCount(), 0) << "rebuilt over the emptied room";
    EXPECT_FALSE(g_SpatialIndex.holds_every_instance);
    EXPECT_EQ(room->active.count, 0);
}

} // namespace

namespace {

// Clean-up events: the persistent instances at game end, and every plain
// active instance when a room goes away in version-2 data.
TEST(RoomCleanUpTest, CleanUpEventsReachTheRightInstances) {
    events_test::World world;
    world.AddObject(0);
    std::vector<int32_t> cleaned;
    world.On(0, ev_clean_up, 0, [&](CInstance* self, CInstance*) { cleaned.push_back(self->id); });
    ASSERT_TRUE(world.Prepare());
    const bool version2 = g_Version2Mode;
    g_Version2Mode = true;

    auto* room = new CRoom();
    CInstance* plain = room->CreateInstance(0, 0, 0);
    room->CreateInstance(0, 0, 0)->instance_flags |= kInstanceMarked;
    room->CreateInstance(0, 0, 0)->instance_flags |= kInstanceDeactivated;
    CInstance* kept = room->CreateInstance(0, 0, 0);
    kept->instance_flags |= kInstancePersistent;
    room->CleanUpPersistent();
    EXPECT_EQ(cleaned, std::vector<int32_t>{kept->id});

    cleaned.clear();
    const int32_t plain_id = plain->id;
    delete room;
    EXPECT_EQ(cleaned, std::vector<int32_t>{plain_id});
    EXPECT_EQ(Instance_FindById(plain_id), nullptr);

    g_Version2Mode = version2;
}

} // namespace
