// The collision pass on both roads: through the spatial index (candidates
// search the tree) and through the objects' collision pair table.
#include <gtest/gtest.h>

#include "tests/runner/support/spatial_world.h"

namespace {

using spatial_test::SpatialWorld;
using Strings = std::vector<std::string>;

class CollisionPassTest : public ::testing::TestWithParam<bool> {
  protected:
    bool IndexOn() const { return GetParam(); }
    SpatialWorld w{GetParam()};

    CInstance* Named(const std::string& name, int32_t object_index, float x, float y) {
        CInstance* i = w.Place(object_index, x, y);
        w.names[i] = name;
        return i;
    }
};

INSTANTIATE_TEST_SUITE_P(Roads, CollisionPassTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Index" : "PairTable"; });

TEST_P(CollisionPassTest, BothInstancesOfAPairGetTheirEventInTheSameStep) {
    // Object 0 handles 1 and 2, object 1 handles 0, object 2 handles nothing.
    w.AddObject(0);
    w.AddObject(1);
    w.AddObject(2);
    w.LogCollision(0, 1);
    w.LogCollision(0, 2);
    w.LogCollision(1, 0);
    ASSERT_TRUE(w.world.Prepare());
    Named("a", 0, 0, 0);
    Named("b", 1, 8, 8);
    Named("c", 2, -10, 0);
    Named("far", 1, 200, 200);
    HandleCollision();
    // Each pair's two events run back to back, the first of the pair first.
    ASSERT_EQ(w.events.size(), 3u);
    Strings sorted = w.events;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Strings{"a>b", "a>c", "b>a"}));
    const auto ab = std::find(w.events.begin(), w.events.end(), "a>b") - w.events.begin();
    const auto ba = std::find(w.events.begin(), w.events.end(), "b>a") - w.events.begin();
    EXPECT_EQ(std::abs(ab - ba), 1);
}

TEST_P(CollisionPassTest, StillOverlappingInstancesMeetAgainEveryStep) {
    w.AddObject(0);
    w.AddObject(1);
    w.LogCollision(0, 1);
    w.LogCollision(1, 0);
    ASSERT_TRUE(w.world.Prepare());
    Named("a", 0, 0, 0);
    Named("b", 1, 4, 4);
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        w.events.clear();
        HandleCollision();
        std::sort(w.events.begin(), w.events.end());
        EXPECT_EQ(w.events, (Strings{"a>b", "b>a"}));
    }
}

TEST_P(CollisionPassTest, SameObjectPairs) {
    // The pair table meets two instances of one object in both orders; the
    // index records the pair once, by whichever searched first.
    w.AddObject(0);
    w.LogCollision(0, 0);
    ASSERT_TRUE(w.world.Prepare());
    Named("p", 0, 0, 0);
    Named("q", 0, 5, 0);
    HandleCollision();
    std::sort(w.events.begin(), w.events.end());
    if (IndexOn()) {
        EXPECT_EQ(w.events, (Strings{"p>q", "q>p"}));
    } else {
        EXPECT_EQ(w.events, (Strings{"p>q", "p>q", "q>p", "q>p"}));
    }
}

TEST_P(CollisionPassTest, SolidPairsAreMovedBackAroundTheirEvents) {
    struct Case {
        const char* name;
        bool bounce;    // the handler reverses both speeds
        float a_x, b_x; // where they end the step
    };
    // a came from 0 towards 12, b from 30 towards 18: they overlap. Both go
    // back, the events run, then both move by their speeds again: still
    // overlapping they go back once more; after a bounce they part. Each
    // case has its own pair of objects and its own row of the room.
    const Case cases[] = {
        {"keeps going", false, 0, 30},
        {"bounces", true, -12, 42},
    };
    std::vector<std::pair<CInstance*, CInstance*>> pairs;
    for (int32_t k = 0; k < 2; ++k) {
        w.AddObject(2 * k, true);
        w.AddObject(2 * k + 1);
        const bool bounce = cases[k].bounce;
        w.world.On(2 * k, ev_collision, 2 * k + 1, [this, bounce](CInstance* self, CInstance* other) {
            w.events.push_back(w.Name(self) + " hit at " + std::to_string(int(self->x)) + "," +
                               std::to_string(int(other->x)));
            if (bounce) {
                self->hspeed = -self->hspeed;
                other->hspeed = -other->hspeed;
            }
        });
    }
    ASSERT_TRUE(w.world.Prepare());
    for (int32_t k = 0; k < 2; ++k) {
        const float y = float(k) * 100;
        CInstance* a = Named(cases[k].name, 2 * k, 0, y);
        CInstance* b = w.Place(2 * k + 1, 30, y);
        a->hspeed = 12;
        b->hspeed = -12;
        a->SetPosition(12, y);
        b->SetPosition(18, y);
        pairs.emplace_back(a, b);
    }
    HandleCollision();
    // The events saw both instances already back where they came from.
    std::sort(w.events.begin(), w.events.end());
    EXPECT_EQ(w.events, (Strings{"bounces hit at 0,30", "keeps going hit at 0,30"}));
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_EQ(pairs[k].first->x, cases[k].a_x);
        EXPECT_EQ(pairs[k].second->x, cases[k].b_x);
    }
    if (IndexOn()) {
        // The moves went through the setters: the tree follows.
        Spatial_RefreshMoved();
        for (auto [a, b] : pairs) {
            EXPECT_EQ(SpatialWorld::TreeEntries().at(a), Spatial_InstanceRect(a));
            EXPECT_EQ(SpatialWorld::TreeEntries().at(b), Spatial_InstanceRect(b));
        }
    }
}

TEST_P(CollisionPassTest, NonSolidPairsStayWhereTheyAre) {
    w.AddObject(0);
    w.AddObject(1);
    w.LogCollision(0, 1);
    ASSERT_TRUE(w.world.Prepare());
    CInstance* a = Named("a", 0, 0, 0);
    a->hspeed = 12;
    a->SetPosition(12, 0);
    Named("b", 1, 18, 0);
    HandleCollision();
    EXPECT_EQ(w.events, (Strings{"a>b"}));
    EXPECT_EQ(a->x, 12);
}

TEST_P(CollisionPassTest, InstanceCreatedByACollisionEventWaitsForTheNextStep) {
    w.AddObject(0);
    w.AddObject(1);
    bool made = false;
    w.world.On(0, ev_collision, 1, [&](CInstance* self, CInstance* other) {
        w.events.push_back(w.Name(self) + ">" + w.Name(other));
        if (made) return;
        made = true;
        Named("new", 1, 2, 2);
    });
    ASSERT_TRUE(w.world.Prepare());
    Named("a", 0, 0, 0);
    Named("b", 1, 4, 0);
    HandleCollision();
    EXPECT_EQ(w.events, (Strings{"a>b"}));
    w.events.clear();
    HandleCollision();
    std::sort(w.events.begin(), w.events.end());
    EXPECT_EQ(w.events, (Strings{"a>b", "a>new"}));
}

TEST_P(CollisionPassTest, MarkedAndDeactivatedInstancesAreLeftOut) {
    w.AddObject(0);
    w.AddObject(1);
    w.LogCollision(0, 1);
    ASSERT_TRUE(w.world.Prepare());
    Named("a", 0, 0, 0);
    CInstance* marked = Named("marked", 1, 4, 0);
    CInstance* asleep = Named("asleep", 1, 0, 4);
    marked->instance_flags |= kInstanceMarked;
    asleep->instance_flags |= kInstanceDeactivated;
    HandleCollision();
    EXPECT_TRUE(w.events.empty());
}

// ---- The index road only ----------------------------------------------------------

class IndexedCollisionPassTest : public ::testing::Test {
  protected:
    SpatialWorld w{true};
};

TEST_F(IndexedCollisionPassTest, OnlyAnimatedPreciseMasksStayCandidatesWithoutMoving) {
    struct Case {
        int32_t sprite;
        bool stays;
    };
    const Case cases[] = {
        {spatial_test::kBlock, false},
        {spatial_test::kPreciseStill, false},
        {spatial_test::kPreciseAnimated, true},
    };
    int32_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.sprite);
        w.AddObject(index, false, c.sprite);
        w.LogCollision(index, index);
        ASSERT_TRUE(w.world.Prepare());
        CInstance* i = w.Place(index, float(index) * 100, 0);
        ASSERT_TRUE(g_SpatialCandidates.Contains(&i->collision_link));
        HandleCollision();
        EXPECT_EQ(g_SpatialCandidates.Contains(&i->collision_link), c.stays);
        EXPECT_EQ(i->collision_stamp, Collision_PassCount() - 1);
        g_SpatialCandidates.Clear();
        ++index;
    }
}

TEST_F(IndexedCollisionPassTest, PairsNeedACollisionEventInEitherDirection) {
    // Object 2 takes part (object 0 handles it), but 1 and 2 have no handler
    // for each other: overlapping instances of 1 and 2 make no pair.
    w.AddObject(0);
    w.AddObject(1);
    w.AddObject(2);
    w.LogCollision(0, 2);
    w.LogCollision(1, 0);
    ASSERT_TRUE(w.world.Prepare());
    w.Place(1, 0, 0);
    w.Place(2, 4, 4);
    HandleCollision();
    EXPECT_TRUE(w.events.empty());
}

} // namespace
