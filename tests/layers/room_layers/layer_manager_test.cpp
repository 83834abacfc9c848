// The layer manager on a real room: layer order by depth, managed layers
// made, merged and destroyed as instances change depth, element order with
// activation, moves, removal and tilemap resizing.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/layers/support/layer_room.h"
#include "tests/sprites/support/console_capture.h"

namespace {

using Ids = std::vector<int32_t>;

// Runs the static CLayerManager functions on the room that the base fixture holds, and reads the
// result back as lists of ids and depths in layer or element order. Place gives an instance that
// already stands on the managed layer of its depth; Make gives one on no layer yet, for tests that
// choose the layer themselves.
class LayerManagerTest : public LayerRoomTest {};

TEST_F(LayerManagerTest, LayersStandInDepthOrderWithEqualDepthsInCreationOrder) {
    CLayer* a = CLayerManager::AddLayer(&room, 100, "a");
    CLayer* b = CLayerManager::AddLayer(&room, 0, "b");
    CLayer* c = CLayerManager::AddLayer(&room, 100, "c");
    // The list runs from the lowest depth to the highest, so b at 0 leads, and a stays before c
    // because it was made first.
    EXPECT_EQ(LayerIds(), (Ids{b->id, a->id, c->id}));
    // Run-time ids count on from the highest loaded id.
    EXPECT_EQ((Ids{a->id, b->id, c->id}), (Ids{1, 2, 3}));
    CLayerManager::NoteLoadedLayerId(40);
    EXPECT_EQ(CLayerManager::AddLayer(&room, 5, nullptr)->id, 41);

    // Names match without regard to case, and a null name finds nothing.
    EXPECT_EQ(CLayerManager::GetLayerFromName(&room, "C"), c);
    EXPECT_EQ(CLayerManager::GetLayerFromName(&room, nullptr), nullptr);
    // Of several layers at one depth the first in the list is found. With the last argument true
    // only managed layers count, and AddLayer makes ordinary ones.
    EXPECT_EQ(CLayerManager::FindLayerAtDepth(&room, 100, false), a);
    EXPECT_EQ(CLayerManager::FindLayerAtDepth(&room, 100, true), nullptr);
}

TEST_F(LayerManagerTest, ChangingALayersDepthPlacesItAfterEqualsWhenGrownAndBeforeWhenShrunk) {
    CLayer* a = CLayerManager::AddLayer(&room, 0, nullptr);
    CLayer* b = CLayerManager::AddLayer(&room, 10, nullptr);
    CLayer* c = CLayerManager::AddLayer(&room, 20, nullptr);
    CLayerManager::SetLayerDepth(&room, a, 10, true); // grown: after b, no merge (not managed)
    EXPECT_EQ(LayerIds(), (Ids{b->id, a->id, c->id}));
    CLayerManager::SetLayerDepth(&room, c, 10, true); // shrunk: before both
    EXPECT_EQ(LayerIds(), (Ids{c->id, b->id, a->id}));
    // Taking b out from between c and a leaves those two in their order; 99 puts it last.
    CLayerManager::SetLayerDepth(&room, b, 99, false);
    EXPECT_EQ(LayerIds(), (Ids{c->id, a->id, b->id}));
    CLayerManager::SetLayerDepth(&room, b, -5, false);
    EXPECT_EQ(LayerIds(), (Ids{b->id, c->id, a->id}));
    EXPECT_EQ(Depths(), (Ids{-5, 10, 10}));
}

TEST_F(LayerManagerTest, InstancesAtOneDepthShareAManagedLayerNewestFirst) {
    CInstance* first = Place(100001, 10);
    CInstance* second = Place(100002, 10);
    // The depth is cut towards zero, so -3.7 gives layer -3 where rounding down would give -4, and
    // the instance's own depth is rewritten to match its layer.
    CInstance* low = Place(100003, -3.7f);
    ASSERT_EQ(room.layers.count, 2);
    CLayer* ten = LayerOf(first);
    ASSERT_NE(ten, nullptr);
    EXPECT_TRUE(ten->managed);
    EXPECT_EQ(LayerOf(second), ten);
    EXPECT_EQ(Order(ten), (Ids{100002, 100001}));
    EXPECT_EQ(LayerOf(low)->depth, -3);
    EXPECT_EQ(low->depth, -3.0f);
    EXPECT_NE(first->instance_flags & kInstanceOnLayer, 0u);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(&room, 100001), ten->id);

    // A remembered layer id is honoured before the depth.
    CLayer* named = CLayerManager::AddLayer(&room, 500, "Named");
    // Depth 10 already has a managed layer, so only the remembered id can lead to Named. The
    // instance then takes that layer's depth, 500, in place of its own.
    CInstance* kept = Make(100004, 10);
    kept->layer = named->id;
    CLayerManager::AddInstance(&room, kept);
    EXPECT_EQ(LayerOf(kept), named);
    EXPECT_EQ(kept->depth, 500.0f);
}

// A depth past the integer range (or not a number) is the most negative
// integer, as the processor converts it, on placing and on moving.
TEST_F(LayerManagerTest, ADepthOutsideTheIntegerRangeIsTheMostNegativeLayerDepth) {
    CInstance* far = Place(100001, 3e9f);
    ASSERT_NE(LayerOf(far), nullptr);
    EXPECT_EQ(LayerOf(far)->depth, INT32_MIN);
    CInstance* near = Place(100002, 5);
    // This is below the lowest 32-bit integer, -2147483648, as 3e9 is above the highest. Both end
    // at the same depth, so near must join the layer far is on rather than get a second one there.
    near->depth = -3e9f;
    CLayerManager::UpdateInstanceDepth(&room, near);
    EXPECT_EQ(LayerOf(near), LayerOf(far));
    near->depth = std::nanf("");
    CLayerManager::UpdateInstanceDepth(&room, near);
    EXPECT_EQ(LayerOf(near)->depth, INT32_MIN);
}

TEST_F(LayerManagerTest, AnInstanceAloneOnItsManagedLayerFollowsItsDepth) {
    CInstance* i = Place(100001, 10);
    CLayer* layer = LayerOf(i);
    // This ordinary layer shows that a moved layer is sorted again: the depths go from 10, 20 to
    // 20, 25.
    CLayerManager::AddLayer(&room, 20, nullptr);
    i->depth = 25; // within 20: the layer itself moves
    CLayerManager::UpdateInstanceDepth(&room, i);
    EXPECT_EQ(LayerOf(i), layer);
    EXPECT_EQ(Depths(), (Ids{20, 25}));

    // The id is read now because the next update destroys the layer.
    const int32_t old_id = layer->id;
    i->depth = 60; // 35 away: a managed layer at 60, the empty one goes
    CLayerManager::UpdateInstanceDepth(&room, i);
    EXPECT_NE(i->layer, old_id);
    EXPECT_EQ(Depths(), (Ids{20, 60}));
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, old_id), nullptr);
}

// The mover is alone on its managed layer and only 5 away, so that layer would move to 15 itself;
// as a managed layer already stands there, the mover joins it and its old layer goes. It lands
// behind the instance already there, unlike a newly added one, which goes in front.
TEST_F(LayerManagerTest, ADepthChangeOntoAnotherManagedLayerMergesTheTwo) {
    CInstance* mover = Place(100001, 10);
    CInstance* other = Place(100002, 15);
    CLayer* target = LayerOf(other);
    mover->depth = 15;
    CLayerManager::UpdateInstanceDepth(&room, mover);
    EXPECT_EQ(room.layers.count, 1);
    EXPECT_EQ(LayerOf(mover), target);
    EXPECT_EQ(mover->layer, target->id);
    EXPECT_EQ(Order(target), (Ids{100002, 100001}));
}

TEST_F(LayerManagerTest, AddingABoundInstanceAgainReportsItAndChangesNothing) {
    CInstance* i = Place(100001, 0);
    CLayer* layer = LayerOf(i);
    CLayer* other = CLayerManager::AddLayer(&room, 5, nullptr);
    // With the flag cleared, the refusal cannot rest on it. The instance must stay on its first
    // layer, with nothing added to the other.
    i->instance_flags &= ~kInstanceOnLayer; // as if it had left, its element still bound
    test_support::ConsoleCapture capture;
    CLayerManager::AddInstanceToLayer(&room, other, i);
    EXPECT_EQ(capture.Text(), "Attempting to add instance 100001 multiple times to a layer\n");
    EXPECT_EQ(other->count, 0);
    EXPECT_EQ(layer->count, 1);
}

// A layer's list holds active instances first, then other elements, then deactivated instances.
// Newcomers go to the front of their group, so the tile, added after the sprite, stands before it.
TEST_F(LayerManagerTest, ElementsOfOtherKindsFollowTheActiveInstancesAndDeactivatedOnesGoLast) {
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "L");
    CInstance* a = Make(100001);
    CInstance* b = Make(100002);
    CLayerManager::AddInstanceToLayer(&room, layer, a);
    CLayerManager::AddInstanceToLayer(&room, layer, b);
    const int32_t sprite = CLayerManager::AddNewElement(&room, layer, CLayerManager::NewSprite(), true);
    const int32_t tile = CLayerManager::AddNewElement(&room, layer, CLayerManager::NewTile(), true);
    EXPECT_EQ(Order(layer), (Ids{100002, 100001, tile, sprite}));

    // The place depends on the active state, so the state is changed before the reorder.
    a->SetDeactivated(true);
    CLayerManager::ReorderInstanceElement(&room, a);
    EXPECT_EQ(Order(layer), (Ids{100002, tile, sprite, 100001}));
    // A new element goes after the leading active instances only.
    const int32_t more = CLayerManager::AddNewElement(&room, layer, CLayerManager::NewSprite(), true);
    EXPECT_EQ(Order(layer), (Ids{100002, more, tile, sprite, 100001}));
    a->SetDeactivated(false);
    CLayerManager::ReorderInstanceElement(&room, a);
    // On return the instance goes to the very front, not back to its old place behind 100002.
    EXPECT_EQ(Order(layer), (Ids{100001, 100002, more, tile, sprite}));
}

TEST_F(LayerManagerTest, RemovingTheLastElementLeavesAnOrdinaryLayerButNotAManagedOne) {
    CLayer* made = CLayerManager::AddLayer(&room, 0, nullptr);
    const int32_t s = CLayerManager::AddNewElement(&room, made, CLayerManager::NewSprite(), true);
    CLayerManager::RemoveElement(&room, s, true, false);
    EXPECT_NE(CLayerManager::GetLayerFromID(&room, made->id), nullptr);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, s), nullptr);

    // No layer stands at depth 40, and the last argument lets the call make a managed one. With
    // false, as at 41 below, it makes none and returns -1.
    const int32_t t = CLayerManager::AddNewElementAtDepth(&room, 40, CLayerManager::NewTile(), true, true);
    CLayer* managed = CLayerManager::FindLayerAtDepth(&room, 40, true);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(CLayerManager::AddNewElementAtDepth(&room, 41, CLayerManager::NewTile(), true, false), -1);
    CLayerManager::RemoveElement(&room, t, true, false);
    // The search takes ordinary layers too, so finding nothing means the layer itself is gone, not
    // just its managed mark.
    EXPECT_EQ(CLayerManager::FindLayerAtDepth(&room, 40, false), nullptr);
}

TEST_F(LayerManagerTest, MovingAnElementCarriesItsInstanceAndTheIdsStayFindable) {
    CLayer* from = CLayerManager::AddLayer(&room, 0, nullptr);
    CLayer* to = CLayerManager::AddLayer(&room, 7, nullptr);
    CInstance* i = Make(100001);
    CLayerManager::AddInstanceToLayer(&room, from, i);
    // Element ids start at 0 in this room and the instance's element is the first made. If the
    // lookup fails, -1 stops the test before the move uses a null element.
    const int32_t element = CLayerManager::GetElementFromID(&room, 0) != nullptr ? 0 : -1;
    ASSERT_EQ(element, 0);
    CLayerManager::MoveElement(&room, CLayerManager::GetElementFromID(&room, element), to);
    // The optional third argument receives the layer that holds the element. It, the instance's
    // own layer id and the lookup by instance id must all agree after the move.
    CLayer* found = nullptr;
    EXPECT_NE(CLayerManager::GetElementFromID(&room, element, &found), nullptr);
    EXPECT_EQ(found, to);
    EXPECT_EQ(i->layer, to->id);
    EXPECT_EQ(from->count, 0);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(&room, 100001), to->id);
}

TEST_F(LayerManagerTest, ResizingATilemapKeepsTheOverlappingCells) {
    CLayerTilemapElement* t = CLayerManager::NewTilemap();
    t->AllocateCells(3, 2);
    for (uint32_t i = 0; i < 6; ++i)
        t->cells[i] = i + 1; // rows {1 2 3} {4 5 6}
    // A width of 0 is raised to 1. Cells lie row by row, so the one column kept holds 1 and 4, the
    // first cell of each old row, and the three new rows are 0.
    CLayerManager::ResizeTilemap(t, 0, 5);
    EXPECT_EQ(t->width, 1);
    EXPECT_EQ(t->height, 5);
    EXPECT_EQ(std::vector<uint32_t>(t->cells, t->cells + 5), (std::vector<uint32_t>{1, 4, 0, 0, 0}));
    CLayerManager::ResizeTilemap(t, 2, 2);
    // Each row is copied to its new start: 4 moves from index 1 to index 2 as the width grows to
    // 2, and the new column is 0.
    EXPECT_EQ(std::vector<uint32_t>(t->cells, t->cells + 4), (std::vector<uint32_t>{1, 0, 4, 0}));
    // The tilemap was never put on a layer, so the test has to free it itself.
    CLayerManager::FreeElement(t);
}

} // namespace
