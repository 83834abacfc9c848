// A running room for the spatial index and collision pass tests: the event
// test world with 16 x 16 square sprites, the index's hooks installed, and
// helpers that place instances the way the room does and read the tree back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_bbox.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/collision/collision_pass.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/instances/spatial_lists.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/spatial/rtree.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/runner/support/event_test_world.h"

namespace spatial_test {

constexpr int32_t kBlock = 1;           // 16 x 16 rectangle, origin (0, 0)
constexpr int32_t kPreciseStill = 2;    // 16 x 16 precise, one frame
constexpr int32_t kPreciseAnimated = 3; // 16 x 16 precise, two frames

class SpatialWorld {
  public:
    explicit SpatialWorld(bool index_on) {
        m_savedIndex = g_SpatialIndex;
        g_SpatialIndex = {};
        g_SpatialIndex.enabled = index_on;
        RunnerHooks_Reset();
        Spatial_Free();
        Collision_ResetPassCount();
        Spatial_Install();
        sprites.AddSquare(kBlock, 16, kSpriteCollisionRectangle);
        sprites.AddSquare(kPreciseStill, 16, kSpriteCollisionPrecise);
        sprites.AddSquare(kPreciseAnimated, 16, kSpriteCollisionPrecise);
        sprites.sprites[kPreciseAnimated].shape.frame_count = 2;
    }
    ~SpatialWorld() {
        Spatial_Free();
        Collision_ResetPassCount();
        g_SpatialIndexUpdateHook = nullptr;
        RunnerHooks_Reset();
        g_SpatialIndex = m_savedIndex;
    }
    SpatialWorld(const SpatialWorld&) = delete;
    SpatialWorld& operator=(const SpatialWorld&) = delete;

    // An object showing the 16 x 16 block.
    CObject* AddObject(int32_t index, bool solid = false, int32_t sprite = kBlock) {
        CObject* o = world.AddObject(index);
        o->sprite_index = sprite;
        if (solid) o->flags |= kObjectSolid;
        return o;
    }

    // An instance entering the running room at (x, y), as the room adds it.
    CInstance* Place(int32_t object_index, float x, float y) {
        CInstance* i = world.Place(object_index);
        i->SetPosition(x, y);
        i->xprevious = x;
        i->yprevious = y;
        Spatial_AddInstance(i);
        return i;
    }

    // Records "self>other" ids for collision events of object_index with other_object.
    void LogCollision(int32_t object_index, int32_t other_object) {
        world.On(object_index, ev_collision, other_object, [this](CInstance* self, CInstance* other) {
            events.push_back(Name(self) + ">" + Name(other));
        });
    }

    std::string Name(const CInstance* i) const {
        auto it = names.find(i);
        return it != names.end() ? it->second : std::to_string(i->id);
    }

    // Every leaf entry of the tree with its rectangle.
    static std::map<CInstance*, IntRect> TreeEntries() {
        std::map<CInstance*, IntRect> entries;
        if (Spatial_Tree() != nullptr) Collect(Spatial_Tree()->Root(), &entries);
        return entries;
    }

    std::vector<CInstance*> ActiveInstances() const {
        std::vector<CInstance*> list;
        for (CInstance* i = world.active.head; i != nullptr; i = i->next)
            list.push_back(i);
        return list;
    }

    events_test::World world;
    fake::Sprites sprites;
    std::vector<std::string> events;
    std::map<const CInstance*, std::string> names;

  private:
    static void Collect(const InstanceRTree::Node* node, std::map<CInstance*, IntRect>* entries) {
        for (int32_t k = 0; k < node->count; ++k) {
            const auto& b = node->branch[k];
            if (node->IsInternal()) {
                Collect(b.child, entries);
            } else {
                EXPECT_TRUE(
                    entries->emplace(b.data, IntRect{b.rect.min_x, b.rect.min_y, b.rect.max_x, b.rect.max_y})
                        .second);
            }
        }
    }

    SpatialIndexState m_savedIndex;
};

} // namespace spatial_test
