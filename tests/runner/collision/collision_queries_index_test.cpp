// The two roads of the collision queries agree: the same random rooms are
// asked the same questions with the spatial index off (walks of the
// instance lists) and on (index searches); the answers must be the same
// instances, only their order may differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_bbox.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/collision/collision_pass.h"
#include "engine/runner/collision/collision_queries.h"
#include "engine/runner/instances/spatial_index.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/runner/support/event_test_world.h"

namespace {

using events_test::World;

// Compares two ways of answering one question over one seeded room. IndexedRoom owns the world and
// borrows the global index state, Populate fills the world from a random generator, and Ask turns
// every reply into a line of text. The order is fixed: Populate, Ask with the index off,
// SwitchIndexOn, Ask again with the same seed. There is no way back to walking within a room. The
// remaining tests pin single cases by hand, among them two where walking and searching are
// expected to differ.
constexpr int32_t kSprites = 4;
// The highest object number, so the constructor's inclusive loop makes objects 0 to 4. Populate
// draws 0 to 3 for the others, which leaves the caller alone in its object.
constexpr int32_t kCallerObject = 4;

// The spatial index installed for the life of a room; the switch starts off.
class IndexedRoom {
  public:
    // Both globals are copied before the body installs anything, so the destructor can put back
    // what was there before this room.
    IndexedRoom() : m_savedSwitch(g_SpatialIndex), m_savedUpdate(g_SpatialIndexUpdateHook) {
        for (int32_t o = 0; o <= kCallerObject; ++o)
            world.AddObject(o, o == 1 ? 0 : -1);
        world.Prepare();
        Spatial_Install();
        // The reset drops options left by earlier code. It has to come before second_option is
        // set, or it would wipe that too.
        g_SpatialIndex = {};
        // Boxes are rounded the same way with the index on and off.
        g_SpatialIndex.second_option = true;
    }
    // The body runs before the members are destroyed, so the index is freed while the world and
    // its instances still exist.
    ~IndexedRoom() {
        Spatial_Free();
        Collision_ResetPassCount();
        g_SpatialIndex = m_savedSwitch;
        g_SpatialIndexUpdateHook = m_savedUpdate;
    }
    IndexedRoom(const IndexedRoom&) = delete;
    IndexedRoom& operator=(const IndexedRoom&) = delete;

    // Instances placed while the switch was off get into the index through this rebuild.
    void SwitchIndexOn() {
        g_SpatialIndex.enabled = true;
        Spatial_Rebuild(true);
    }

    World world;

  private:
    SpatialIndexState m_savedSwitch;
    void (*m_savedUpdate)(CInstance*, const IntRect&);
};

class CollisionRoadsTest : public ::testing::Test {
  protected:
    CollisionRoadsTest() {
        sprites.AddSquare(0, 16, kSpriteCollisionRectangle);
        // The last two numbers are the origin: at (12, 7) this 5 x 4 mask covers x 10..14 and y
        // 5..8.
        sprites.Add(1, {"#####", "#...#", "#...#", "#####"}, kSpriteCollisionPrecise, 2, 2);
        sprites.Add(2, {"##########", "##########", "##########"}, kSpriteCollisionRotatedRectangle, 5, 1);
        sprites.Add(3, {"###", "###", "###", "###", "###", "###", "###"}, kSpriteCollisionRectangle, 1, 3);
    }
    fake::Sprites sprites;
};

// Holds bare pointers into a World and must not outlive it. The caller is kept out of the vector,
// so Ask does not pick it as a target.
struct Room {
    std::vector<CInstance*> instances;
    CInstance* caller = nullptr;
};

Room Populate(World& world, std::mt19937& random) {
    // The count starts at 1 because Ask takes a remainder by the number of instances.
    std::uniform_int_distribution<int32_t> count(1, 60), object(0, 3), sprite(0, kSprites - 1),
        coordinate(0, 200), percent(0, 99);
    const float scales[] = {1.0f, 2.0f, -1.0f, 0.5f};
    // Zero is listed twice, so about half of the instances stay unrotated.
    const float angles[] = {0.0f, 0.0f, 45.0f, 90.0f};
    Room room;
    const int32_t n = count(random);
    for (int32_t k = 0; k < n; ++k) {
        CInstance* i = world.Place(object(random));
        i->SetSpriteIndex(sprite(random));
        i->SetImageXscale(scales[percent(random) % 4]);
        i->SetImageAngle(angles[percent(random) % 4]);
        i->SetPosition(float(coordinate(random)) + (percent(random) < 30 ? 0.5f : 0.0f),
                       float(coordinate(random)));
        if (percent(random) < 50) i->instance_flags |= kInstanceSolid;
        if (percent(random) < 5) i->instance_flags |= kInstanceMarked;
        room.instances.push_back(i);
    }
    room.caller = world.Place(kCallerObject);
    room.caller->SetSpriteIndex(sprite(random));
    room.caller->SetImageAngle(angles[percent(random) % 4]);
    return room;
}

std::vector<int32_t> SortedIds(const FoundInstances& found) {
    std::vector<int32_t> ids;
    for (const CInstance* i : found)
        ids.push_back(i->id);
    // Sorting removes the order but keeps duplicates, so an instance reported twice by one road
    // still shows up as a difference.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Every answer of one room, in a form that does not depend on the road's
// order: a line per question.
std::vector<std::string> Ask(const Room& room, uint32_t seed) {
    // A fresh generator from the same seed makes the second call repeat the first call's questions
    // exactly.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> coordinate(-20, 220), pick(0, 1 << 20);
    std::vector<std::string> answers;
    auto note = [&](const std::string& question, const std::vector<int32_t>& ids) {
        std::string line = question + ":";
        for (int32_t id : ids)
            line += " " + std::to_string(id);
        answers.push_back(line);
    };
    // Each round writes 1 line for place_free and 6 for each of 5 targets, so 31 lines, or 372 per
    // room.
    for (int q = 0; q < 12; ++q) {
        const float x = float(coordinate(random)), y = float(coordinate(random));
        const CInstance* some = room.instances[size_t(pick(random)) % room.instances.size()];
        const int32_t targets[] = {kTargetAll, 0, 1, 2, some->id};
        const std::string at = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        note("place_free " + at, {Command_PlaceFree(room.caller, x, y)});
        for (int32_t target : targets) {
            const std::string t = at + " target " + std::to_string(target);
            FoundInstances found;
            Command_InstancePlace(room.caller, x, y, target, &found);
            note("instance_place_list " + t, SortedIds(found));
            // Without a list the answer is one instance, and which one depends on the search
            // order. Only whether something was found is compared.
            note("instance_place " + t,
                 {Command_InstancePlace(room.caller, x, y, target, nullptr) != nullptr});
            note("place_empty " + t, {Command_PlaceEmpty(room.caller, x, y, target)});
            // Rectangles get fractional corners, negative ones included.
            const float x2 = float(coordinate(random)) + 0.25f * float(pick(random) % 4);
            const float y2 = float(coordinate(random)) - 0.25f * float(pick(random) % 4);
            const std::string box = t + " to (" + std::to_string(x2) + "," + std::to_string(y2) + ")";
            found.clear();
            Command_CollisionRectangle(room.caller, x, y, x2, y2, target, true, true, &found);
            note("collision_rectangle_list " + box, SortedIds(found));
            found.clear();
            // The line ends on whole pixels: floor takes 12.75 to 12 and -0.25 to -1. The label
            // keeps the corner before flooring.
            Command_CollisionLine(room.caller, x, y, std::floor(x2), std::floor(y2), target, true, false,
                                  &found);
            note("collision_line_list " + box, SortedIds(found));
            // x and y are whole here. With a fraction the two roads may read different pixels, as
            // the PositionMeeting test below shows.
            note("position_meeting " + t, {Command_PositionMeeting(x, y, target)});
        }
    }
    return answers;
}

TEST_F(CollisionRoadsTest, IndexAndWalkFindTheSameInstancesInRandomRooms) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        IndexedRoom indexed;
        std::mt19937 random(seed);
        const Room room = Populate(indexed.world, random);
        const std::vector<std::string> walked = Ask(room, seed);
        indexed.SwitchIndexOn();
        // This comparison also needs the first round of trial placements to have left the caller
        // and the room unchanged.
        const std::vector<std::string> searched = Ask(room, seed);
        ASSERT_EQ(walked.size(), searched.size());
        for (size_t k = 0; k < walked.size(); ++k)
            ASSERT_EQ(walked[k], searched[k]) << "room " << seed;
    }
}

TEST_F(CollisionRoadsTest, ARectangleWithANegativeFractionalCornerMeetsTheBoxBesideIt) {
    IndexedRoom indexed;
    CInstance* left = indexed.world.Place(0);
    left->SetSpriteIndex(0);
    left->SetPosition(-16, -16); // box -16..-1 on both axes
    for (bool on : {false, true}) {
        if (on) indexed.SwitchIndexOn();
        // The point -0.5 lies in pixel -1, the last one of the box. Cutting the fraction toward
        // zero would give 0 and miss it on both axes.
        EXPECT_EQ(
            Command_CollisionRectangle(nullptr, -0.5f, -0.5f, 10, 10, kTargetAll, false, false, nullptr),
            left)
            << (on ? "index" : "walk");
        EXPECT_EQ(Command_CollisionLine(nullptr, -0.5f, -0.5f, 10, 10, 0, false, false, nullptr), left)
            << (on ? "index" : "walk");
        EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 10, 10, kTargetAll, false, false, nullptr),
                  nullptr);
    }
}

TEST_F(CollisionRoadsTest, PositionMeetingOnTheIndexTakesWholePixels) {
    IndexedRoom indexed;
    CInstance* ring = indexed.world.Place(0);
    ring->SetSpriteIndex(1);
    ring->SetPosition(12, 7); // box 10..14 x 5..8, the mask's hole 11..13 x 6..7
    // Walking, the mask is read at the rounded point (11, 6): the hole.
    EXPECT_FALSE(Command_PositionMeeting(10.7f, 6.2f, 0));
    indexed.SwitchIndexOn();
    // Searching the index, the point is (10, 6): the ring.
    EXPECT_TRUE(Command_PositionMeeting(10.7f, 6.2f, 0));
    // 11.7 becomes column 11, which is in the hole, so the index road still consults the mask and
    // not just the box.
    EXPECT_FALSE(Command_PositionMeeting(11.7f, 6.2f, 0));
}

TEST_F(CollisionRoadsTest, SolidInstancesOfAnObjectWithoutCollisionsAreNotInTheIndex) {
    IndexedRoom indexed;
    Object_Get(2)->flags &= ~kObjectCollisionsEnabled;
    CInstance* wall = indexed.world.Place(2);
    wall->SetSpriteIndex(0);
    wall->instance_flags |= kInstanceSolid;
    CInstance* me = indexed.world.Place(kCallerObject);
    me->SetSpriteIndex(0);
    me->SetPosition(100, 100);
    // The walk ignores the object's collision flag and meets the wall; the same question on the
    // index below finds the place free.
    EXPECT_FALSE(Command_PlaceFree(me, 8, 8));
    indexed.SwitchIndexOn();
    EXPECT_TRUE(Command_PlaceFree(me, 8, 8));
    EXPECT_EQ(me->x, 100.0f);
}

TEST_F(CollisionRoadsTest, InstancesThatMovedAreFoundWhereTheyAreNow) {
    IndexedRoom indexed;
    indexed.SwitchIndexOn();
    CInstance* me = indexed.world.Place(kCallerObject);
    me->SetSpriteIndex(0);
    CInstance* block = indexed.world.Place(0);
    block->SetSpriteIndex(0);
    block->instance_flags |= kInstanceSolid;
    block->SetPosition(50, 50);
    Spatial_Rebuild(false);
    EXPECT_FALSE(Command_PlaceFree(me, 45, 45));
    // No rebuild follows this move, so the index has to pick up the new position by itself.
    block->SetPosition(200, 200);
    EXPECT_TRUE(Command_PlaceFree(me, 45, 45));
    EXPECT_EQ(Command_InstancePlace(me, 195, 195, 0, nullptr), block);
    FoundInstances found;
    // With a list given, the matches go into the list and the return value is null even though
    // something was found.
    EXPECT_EQ(Command_InstancePlace(me, 195, 195, kTargetAll, &found), nullptr);
    EXPECT_EQ(found, FoundInstances{block});
}

} // namespace
