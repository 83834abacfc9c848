// Motion builtins that test where the instance may stand, called by name in
// a small running room of 16 x 16 blocks: moving into contact and out of
// other instances, bouncing, and moving to a random free place.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/script.h"
#include "engine/core/system/random.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/motion/motion_commands.h"
#include "engine/runner/rooms/room.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/runner/support/event_test_world.h"

namespace {

constexpr int32_t kBlock = 0;    // 16 x 16, origin at the top left
constexpr int32_t kPillar = 1;   // 16 x 256
constexpr int32_t kCentred = 2;  // 16 x 16, origin at its centre
constexpr int32_t kHalfRoom = 3; // 320 x 480

constexpr int32_t kMover = 0; // objects
constexpr int32_t kThing = 1;

RValue ContactN(double d) {
    return RValue(d);
}

// One running room with the real object table, the fake sprites and the
// builtins registered.
class Room {
  public:
    explicit Room(int32_t width = 640, int32_t height = 480) {
        sprites.AddSquare(kBlock, 16, kSpriteCollisionRectangle);
        sprites.Add(kPillar, std::vector<std::string>(256, std::string(16, '#')), kSpriteCollisionRectangle);
        sprites.AddSquare(kCentred, 16, kSpriteCollisionRectangle, 8);
        sprites.Add(kHalfRoom, std::vector<std::string>(480, std::string(320, '#')),
                    kSpriteCollisionRectangle);
        world.AddObject(kMover);
        world.AddObject(kThing);
        world.Prepare();
        InitGameFunctions();
        room.width = width;
        room.height = height;
    }
    ~Room() { Code_Function_Free(); }

    CInstance* Put(int32_t object, float x, float y, int32_t sprite = kBlock, bool solid = false) {
        CInstance* i = world.Place(object);
        i->SetSpriteIndex(sprite);
        i->SetPosition(x, y);
        i->xprevious = x;
        i->yprevious = y;
        if (solid) i->instance_flags |= kInstanceSolid;
        return i;
    }
    CInstance* Wall(float x, float y, int32_t sprite = kBlock) { return Put(kThing, x, y, sprite, true); }

    void Call(const char* name, std::vector<RValue> args, CInstance* self) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<RValue*> pointers;
        for (RValue& a : args)
            pointers.push_back(&a);
        RValue result;
        QbCallBuiltin(self, self, &result, int(args.size()), id, pointers.data());
    }

    events_test::World world;
    fake::Sprites sprites;
    CRoom& room = world.room; // the running room
};

TEST(MotionContactTest, MoveContactStopsBeforeTheFirstContact) {
    struct Case {
        const char* name;
        float direction, maxdist;
        float x_after;
    };
    // The mover starts at 0; a solid wall stands at 100 (contact at 84), a
    // non-solid block at 50 (contact at 34) and a solid wall at -100.
    const Case cases[] = {
        {"move_contact_solid", 0, 0, 84},   // non-solid instances do not stop it
        {"move_contact_all", 0, 0, 34},     // every instance does
        {"move_contact_solid", 0, 2.5f, 2}, // the limit rounds halves to even
        {"move_contact_solid", 0, 3.5f, 4},
        {"move_contact_solid", 0, 1000, 84}, // the limit is only a limit
        {"move_contact_solid", 180, -1, -84},
        {"move_contact", 0, 0, 84},
    };
    for (const Case& c : cases) {
        Room r;
        CInstance* mover = r.Put(kMover, 0, 0);
        r.Wall(100, 0);
        r.Put(kThing, 50, 0);
        r.Wall(-100, 0);
        if (std::string(c.name) == "move_contact")
            r.Call(c.name, {ContactN(c.direction)}, mover);
        else
            r.Call(c.name, {ContactN(c.direction), ContactN(c.maxdist)}, mover);
        EXPECT_EQ(mover->x, c.x_after) << c.name << " " << c.direction << " " << c.maxdist;
        EXPECT_NEAR(mover->y, 0.0f, 1e-4f) << c.name; // sin 180 is not exactly 0 in single precision
    }
}

TEST(MotionContactTest, MoveContactLimitsAndBlockedStart) {
    Room r;
    CInstance* mover = r.Put(kMover, 0, 0);
    r.Wall(2000, 0);
    r.Call("move_contact_solid", {ContactN(0), ContactN(0)}, mover); // no limit given: 1000 pixels at most
    EXPECT_EQ(mover->x, 1000.0f);

    CInstance* stuck = r.Put(kMover, 1990, 0); // already overlapping the wall
    EXPECT_FALSE(Command_MoveContact(stuck, 0, 0, false));
    EXPECT_EQ(stuck->x, 1990.0f);

    // Answers the last free test: free when the limit ends the walk.
    CInstance* free_mover = r.Put(kMover, 0, 100);
    EXPECT_TRUE(Command_MoveContact(free_mover, 0, 10, false));
    EXPECT_EQ(free_mover->x, 10.0f);

    // A limit past a million pixels walks a million at most (each step is
    // a collision test; a limit of billions would hold the frame).
    CInstance* far = r.Put(kMover, 0, 200);
    r.Call("move_contact_all", {ContactN(0), ContactN(1e9)}, far);
    EXPECT_EQ(far->x, 1048576.0f);
}

TEST(MotionContactTest, MoveOutsideStopsAtTheFirstFreePlaceOrTheLimit) {
    struct Case {
        bool all;
        float direction, maxdist;
        float x_after;
        bool answer;
    };
    // The mover at 90 overlaps a non-solid block at 100 (x 100..115) and,
    // for the solid cases, a solid one at 95.
    const Case cases[] = {
        {true, 0, 0, 116, true},                             // first free place to the right
        {true, 180, 0, 79, true},                            // to the left, clear of the block at 95 as well
        {true, 0, 10, 100, false},                           // limit reached, still overlapping
        {false, 180, 0, 79, true}, {false, 0, 0, 111, true}, // only the solid block counts
    };
    for (const Case& c : cases) {
        Room r;
        CInstance* mover = r.Put(kMover, 90, 0);
        r.Put(kThing, 100, 0);
        r.Wall(95, 0);
        EXPECT_EQ(Command_MoveOutside(mover, c.direction, c.maxdist, c.all), c.answer)
            << c.all << " " << c.direction;
        EXPECT_EQ(mover->x, c.x_after) << c.all << " " << c.direction << " " << c.maxdist;
    }

    Room r;
    CInstance* mover = r.Put(kMover, 90, 0);
    r.Put(kThing, 100, 0); // not solid: the mover is already outside every solid instance
    r.Call("move_outside_solid", {ContactN(0), ContactN(0)}, mover);
    EXPECT_EQ(mover->x, 90.0f);
    r.Call("move_outside_all", {ContactN(180), ContactN(0)}, mover);
    EXPECT_EQ(mover->x, 84.0f);

    CInstance* inside = r.Put(kMover, 190, 0);
    r.Wall(200, 0);
    r.Call("move_contact", {ContactN(180)}, inside); // inside a solid instance: moves out
    EXPECT_EQ(inside->x, 184.0f);
}

TEST(MotionContactTest, PlainBounce) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> walls;
        float hspeed_after, vspeed_after;
    };
    // The mover at (0, 0) moves (4, 4).
    const Case cases[] = {
        {"open", {}, 4, 4},
        {"wall at the right", {{18, 0}}, -4, 4},
        {"floor", {{0, 18}}, 4, -4},
        {"outer corner", {{18, 18}}, -4, -4}, // both axis moves free, the diagonal blocked
        {"inner corner", {{18, 0}, {0, 18}}, -4, -4},
    };
    for (const Case& c : cases) {
        Room r;
        CInstance* mover = r.Put(kMover, 0, 0);
        mover->SetHspeed(4);
        mover->SetVspeed(4);
        for (const auto& [x, y] : c.walls)
            r.Wall(x, y);
        r.Call("move_bounce_solid", {ContactN(0)}, mover);
        EXPECT_EQ(mover->hspeed, c.hspeed_after) << c.what;
        EXPECT_EQ(mover->vspeed, c.vspeed_after) << c.what;
        EXPECT_EQ(mover->x, 0.0f) << c.what; // bouncing does not move
    }
}

TEST(MotionContactTest, BounceFromAnOverlapGoesBackFirst) {
    Room r;
    CInstance* mover = r.Put(kMover, 20, 0);
    mover->xprevious = 0;
    mover->SetHspeed(4);
    r.Put(kThing, 18, 0); // not solid: only move_bounce_all sees it
    r.Call("move_bounce", {ContactN(0)}, mover);
    EXPECT_EQ(mover->x, 20.0f);
    EXPECT_EQ(mover->hspeed, 4.0f);

    r.Call("move_bounce_all", {ContactN(0)}, mover);
    EXPECT_EQ(mover->x, 0.0f); // back to the previous position
    EXPECT_EQ(mover->hspeed, -4.0f);
}

TEST(MotionContactTest, AdvancedBounce) {
    struct Case {
        const char* what;
        bool wall;
        float direction;
        float direction_after;
    };
    // The mover at (0, 0) moves at speed 4; the wall, when there, is a tall
    // pillar touching its right edge.
    const Case cases[] = {
        {"open space", false, 37, 37}, // d0 +- 10 free from a free start: unchanged
        {"straight at the wall", true, 0, 180},
        {"at 45 degrees (d0 40)", true, 45, 140},
        {"at 55 degrees (d0 60)", true, 55, 120},
    };
    for (const Case& c : cases) {
        Room r;
        CInstance* mover = r.Put(kMover, 0, 0);
        mover->SetDirection(c.direction);
        mover->SetSpeed(4);
        if (c.wall) r.Wall(16, -100, kPillar);
        r.Call("move_bounce_solid", {ContactN(1)}, mover);
        EXPECT_NEAR(mover->direction, c.direction_after, 0.0001f) << c.what;
        EXPECT_EQ(mover->speed, 4.0f) << c.what;
        EXPECT_EQ(mover->x, 0.0f) << c.what;
    }
}

TEST(MotionContactTest, MoveRandomPicksFreeSnappedPlacesInsideTheRoom) {
    Random_Seed(12345);
    Room r;
    CInstance* mover = r.Put(kMover, 600, 10);
    r.Wall(0, 0, kHalfRoom); // the left half of the room is taken
    std::set<std::pair<float, float>> seen;
    for (int k = 0; k < 60; ++k) {
        r.Call("move_random", {ContactN(32), ContactN(32)}, mover);
        const float x = mover->x, y = mover->y;
        seen.insert({x, y});
        EXPECT_EQ(std::fmod(x, 32.0f), 0.0f) << x;
        EXPECT_EQ(std::fmod(y, 32.0f), 0.0f) << y;
        EXPECT_GE(x, 320.0f); // never on the solid half
        EXPECT_LE(x + 15.0f, 639.0f);
        EXPECT_GE(y, 0.0f);
        EXPECT_LE(y + 15.0f, 479.0f);
    }
    EXPECT_GT(seen.size(), 20u);
}

TEST(MotionContactTest, MoveRandomEdges) {
    Random_Seed(7);
    {
        // A room exactly as wide as the box: the only x is the one that puts
        // the box's left edge on 0.
        Room r(16, 480);
        CInstance* mover = r.Put(kMover, 3, 3, kCentred);
        for (int k = 0; k < 20; ++k) {
            r.Call("move_random", {ContactN(0), ContactN(0)}, mover);
            EXPECT_EQ(mover->x, 8.0f);
            EXPECT_GE(mover->y, 8.0f);
        }
    }
    {
        // Nowhere free: after its attempts the instance stays.
        Room r(320, 480);
        CInstance* mover = r.Put(kMover, 700, 700);
        r.Wall(0, 0, kHalfRoom);
        r.Call("move_random", {ContactN(0), ContactN(0)}, mover);
        EXPECT_EQ(mover->x, 700.0f);
        EXPECT_EQ(mover->y, 700.0f);
    }
    {
        // Without a sprite the whole room is the range.
        Room r(10, 10);
        CInstance* mover = r.Put(kMover, 50, 50, -1);
        r.Call("move_random", {ContactN(0), ContactN(0)}, mover);
        EXPECT_LT(mover->x, 10.0f);
        EXPECT_LT(mover->y, 10.0f);
    }
}

} // namespace
