// Particle systems on the running room's layers in version-2 data: the
// element a new system gets, depth changes applied with the Runner's pending
// changes, moving between layers, clearing, and carrying systems from one
// room's layers to the next.
#include "engine/particles/effects/effects.h"
#include "engine/particles/system/particle_layers.h"
#include "engine/particles/system/particles.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/instances/deferred_changes.h"
#include "tests/layers/support/layer_room.h"

namespace {

// Follows the layer element that stands for a particle system in a room. The fixture hooks
// ParticleSystem_ApplyDepthChange into the draw hooks, so a depth set by a test takes effect when
// it calls Run_FlushPendingChanges. The tests then look the layer up again by the system's id,
// because a move may remove the old layer. Room changes are played by hand: ParticleSystem_RoomEnd
// on the old room, then ParticleSystem_RoomStart on the next.
class ParticleLayersTest : public LayerRoomTest {
  protected:
    void SetUp() override {
        LayerRoomTest::SetUp();
        Particle_ResetAll();
        Effect_Reset();
        m_savedDepthHook = g_DrawHooks.apply_particle_depth;
        g_DrawHooks.apply_particle_depth = ParticleSystem_ApplyDepthChange;
    }
    void TearDown() override {
        // The particle state is reset before the base fixture takes its turn, the reverse of the
        // order in SetUp.
        Particle_ResetAll();
        Effect_Reset();
        g_DrawHooks.apply_particle_depth = m_savedDepthHook;
        LayerRoomTest::TearDown();
    }

    // The layer the system's element stands on, or null.
    CLayer* LayerOfSystem(int32_t system) {
        // This searches the fixture's room alone. A test that moves systems to another CRoom has
        // to look the element up in that room instead.
        return CLayerManager::GetLayerFromID(&room, ParticleSystem_GetLayer(system));
    }
    // Counts over all layers of the room, so an element left behind by a move would show up as a
    // second one.
    int32_t ElementCount() const {
        int32_t n = 0;
        for (const CLayer* l = room.layers.head; l != nullptr; l = l->next)
            for (const CLayerElement* e = l->first; e != nullptr; e = e->next)
                n += e->kind == kLayerElementParticleSystem;
        return n;
    }

  private:
    void (*m_savedDepthHook)(int32_t) = nullptr;
};

TEST_F(ParticleLayersTest, ANewSystemSitsOnAManagedLayerAndFollowsItsDepthAfterThePass) {
    const int32_t system = ParticleSystem_Create(-1, true);
    CLayer* layer = LayerOfSystem(system);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->managed);
    EXPECT_EQ(layer->depth, 0);

    // The fraction is dropped: 50.7 leads to a layer at depth 50. The call leaves the element
    // where it is until the flush below.
    ParticleSystem_SetDepth(system, 50.7f);
    EXPECT_EQ(LayerOfSystem(system)->depth, 0) << "moved only when the pending changes are applied";
    Run_FlushPendingChanges();
    // Looked up again, since the first pointer belongs to the managed layer at 0 that the flush
    // has removed.
    layer = LayerOfSystem(system);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->managed);
    EXPECT_EQ(layer->depth, 50);
    EXPECT_EQ(Depths(), std::vector<int32_t>{50}) << "the emptied managed layer went";
    EXPECT_EQ(ElementCount(), 1);
}

TEST_F(ParticleLayersTest, ASystemMadeOnALayerTakesItsDepthAndAMissingLayerMakesNone) {
    CLayer* named = CLayerManager::AddLayer(&room, -100, "Sparks");
    const int32_t system = ParticleSystem_Create(named->id, false);
    ASSERT_GE(system, 0);
    EXPECT_EQ(ParticleSystem_GetLayer(system), named->id);
    EXPECT_EQ(ParticleSystem_Get(system)->depth, -100);
    // The second argument of ParticleSystem_Create asks for persistence; the field holds the
    // opposite, so false is stored as 1.
    EXPECT_EQ(ParticleSystem_Get(system)->destroy_at_room_end, 1);

    // An id no layer has makes the call fail with -1 and leaves neither a system nor an element
    // behind, as the two counts show.
    EXPECT_EQ(ParticleSystem_Create(named->id + 1000, true), -1);
    EXPECT_EQ(ParticleSystem_Count(), 1);
    EXPECT_EQ(ElementCount(), 1);
}

TEST_F(ParticleLayersTest, MovingAndClearingASystem) {
    CLayer* named = CLayerManager::AddLayer(&room, 30, "Front");
    const int32_t system = ParticleSystem_Create(-1, true);
    // Unlike a depth change, this move needs no flush. The system takes over the layer's depth of
    // 30, and the managed layer it came from goes because it is empty.
    ParticleSystem_SetLayer(system, named->id);
    EXPECT_EQ(ParticleSystem_GetLayer(system), named->id);
    EXPECT_EQ(ParticleSystem_Get(system)->depth, 30);
    EXPECT_EQ(Depths(), std::vector<int32_t>{30});

    // A layer that does not exist: a managed layer at the system's depth.
    ParticleSystem_SetLayer(system, 9999);
    CLayer* layer = LayerOfSystem(system);
    ASSERT_NE(layer, nullptr);
    // "Front" has the same depth of 30, so the managed flag is what tells the new layer from it.
    EXPECT_TRUE(layer->managed);
    EXPECT_EQ(layer->depth, 30);

    // Clearing takes the element off its layer but keeps the system, which can still be read and
    // has to be destroyed separately.
    ParticleSystem_Clear(system);
    EXPECT_EQ(ParticleSystem_GetLayer(system), -1);
    EXPECT_EQ(ElementCount(), 0);
    EXPECT_EQ(ParticleSystem_Get(system)->element_id, -1);
    ParticleSystem_Destroy(system);
    EXPECT_EQ(ParticleSystem_GetLayer(system), -1);
}

TEST_F(ParticleLayersTest, RoomChangesCarryPersistentSystemsToTheirLayersAndDropTheOthers) {
    CLayer* named = CLayerManager::AddLayer(&room, -100, "Sparks");
    const int32_t on_named = ParticleSystem_Create(named->id, true);
    const int32_t passing = ParticleSystem_Create(named->id, false);
    const int32_t managed = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(managed, 20);
    // Puts the third system on its layer at 20 before the room ends, so no depth change is still
    // pending.
    Run_FlushPendingChanges();

    ParticleSystem_RoomEnd(&room);
    EXPECT_FALSE(ParticleSystem_Exists(passing));
    EXPECT_EQ(ElementCount(), 0);
    // A persistent system outlives the room without an element; -1 marks that it stands on no
    // layer until the next room starts.
    EXPECT_EQ(ParticleSystem_Get(on_named)->element_id, -1);

    // The next room: a layer named "sparks" (names ignore case) at another
    // depth is used; the managed system goes to a managed layer at 20.
    CRoom next;
    CLayer* other = CLayerManager::AddLayer(&next, 5, "sparks");
    ParticleSystem_RoomStart(&next);
    CLayer* layer = nullptr;
    ASSERT_NE(CLayerManager::GetElementFromID(&next, ParticleSystem_Get(on_named)->element_id, &layer),
              nullptr);
    EXPECT_EQ(layer, other);
    ASSERT_NE(CLayerManager::GetElementFromID(&next, ParticleSystem_Get(managed)->element_id, &layer),
              nullptr);
    EXPECT_TRUE(layer->managed);
    EXPECT_EQ(layer->depth, 20);

    // A room without the name gets a layer of that name at the system's depth.
    ParticleSystem_RoomEnd(&next);
    CRoom third;
    ParticleSystem_RoomStart(&third);
    ASSERT_NE(CLayerManager::GetElementFromID(&third, ParticleSystem_Get(on_named)->element_id, &layer),
              nullptr);
    EXPECT_FALSE(layer->managed);
    EXPECT_TRUE(layer->name.Equals("Sparks"));
    // The depth is -100 and not 5: the stay on the second room's "sparks" layer did not replace
    // the depth the system carries along.
    EXPECT_EQ(layer->depth, -100);
    // The systems leave the third room before its layers are freed. The two local rooms are not
    // the fixture's, so the test frees their layers itself.
    ParticleSystem_RoomEnd(&third);
    CLayerManager::FreeAllLayers(&next);
    CLayerManager::FreeAllLayers(&third);
}

TEST_F(ParticleLayersTest, ASystemMadeBeforeTheFirstRoomJoinsItsLayersWhenItStarts) {
    g_RunRoom = nullptr;
    // With no running room the system still gets a valid id, but there is no layer to put an
    // element on, so element_id stays -1 until the room starts.
    const int32_t early = ParticleSystem_Create(-1, true);
    ASSERT_GE(early, 0);
    EXPECT_EQ(ParticleSystem_Get(early)->element_id, -1);
    g_RunRoom = &room;
    ParticleSystem_RoomStart(&room);
    CLayer* layer = LayerOfSystem(early);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->managed);
    EXPECT_EQ(layer->depth, 0);
}

TEST_F(ParticleLayersTest, EffectSystemsSitAtFiftyBelowAndMinusFifteenThousandAbove) {
    // One effect makes both systems, so both depths can be checked although the particles go to
    // the lower one.
    Effect_Create(true, 0, 10, 10, 1, 0xFFFFFF);
    Run_FlushPendingChanges();
    EXPECT_EQ(LayerOfSystem(Effect_BelowSystem())->depth, 50);
    EXPECT_EQ(LayerOfSystem(Effect_AboveSystem())->depth, -15000);
    EXPECT_TRUE(LayerOfSystem(Effect_AboveSystem())->managed);
}

} // namespace
