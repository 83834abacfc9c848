/*
 * Runs the passes of a step one at a time, without Runner_Step: step events, alarms, keyboard,
 * mouse, joystick and async requests. Handlers registered on a World log what reaches them, and
 * the tests compare that log with the expected order. Input comes through g_StepInputHooks, which
 * FakeInput or the test itself fills with lambdas, so the state of keys, buttons and pads can be
 * changed between two passes. The async test instead puts real request records into the global
 * list and follows them until they are cleaned up.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/ds/ds_services.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/rooms/room.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/runner/support/event_test_world.h"

namespace {

using events_test::World;

TEST(PassStampTest, InstanceMadeByAStepHandlerWaitsForTheNextPass) {
    World world;
    world.AddObject(0);
    CInstance* made = nullptr;
    world.On(0, ev_step, ev_step_normal, [&](CInstance* self, CInstance*) {
        world.log.push_back("step " + std::to_string(self->id));
        // The guard keeps it to one new instance. It joins the room while the walk is under way,
        // yet logs no "step" entry; its first entry comes from the end pass.
        if (made == nullptr) made = world.Place(0);
    });
    world.On(0, ev_step, ev_step_end,
             [&](CInstance* self, CInstance*) { world.log.push_back("end " + std::to_string(self->id)); });
    ASSERT_TRUE(world.Prepare());
    CInstance* first = world.Place(0);
    Run_StepEvents(ev_step_normal);
    Run_StepEvents(ev_step_end);
    ASSERT_NE(made, nullptr);
    const std::string f = std::to_string(first->id), m = std::to_string(made->id);
    EXPECT_EQ(world.log, (std::vector<std::string>{"step " + f, "end " + f, "end " + m}));
}

TEST(PassStampTest, MarkedAndDeactivatedInstancesAreSkipped) {
    World world;
    world.AddObject(0);
    world.On(0, ev_step, ev_step_begin,
             [&](CInstance* self, CInstance*) { world.log.push_back(std::to_string(self->id)); });
    ASSERT_TRUE(world.Prepare());
    // The two flags are tested on separate instances, so either one alone must be enough to skip
    // an instance.
    world.Place(0)->instance_flags |= kInstanceMarked;
    world.Place(0)->instance_flags |= kInstanceDeactivated;
    CInstance* live = world.Place(0);
    Run_StepEvents(ev_step_begin);
    EXPECT_EQ(world.log, std::vector<std::string>{std::to_string(live->id)});
}

// Example: a start of 5 goes 4, 3, 2 in three passes and does not fire, while a start of 2 reaches
// 0 and fires in the second pass. Starts of 0 and -1 never fire and end at -1.
struct AlarmCase {
    int32_t start;
    int32_t fires_on_step; // 0: never
    int32_t after_three;   // the alarm after three passes
};

class AlarmTest : public ::testing::TestWithParam<AlarmCase> {};

TEST_P(AlarmTest, CountsDownAndFiresOnReachingZero) {
    const AlarmCase& c = GetParam();
    World world;
    world.AddObject(0);
    int32_t step = 0, fired_on = 0;
    // step is captured by reference and is also the loop counter below, so the handler records the
    // pass it fired in. Without a firing, fired_on keeps its 0, which is how the table writes
    // "never".
    world.On(0, ev_alarm, 3, [&](CInstance*, CInstance*) { fired_on = step; });
    ASSERT_TRUE(world.Prepare());
    CInstance* i = world.Place(0);
    i->alarm[3] = c.start;
    for (step = 1; step <= 3; ++step)
        Run_Alarms();
    EXPECT_EQ(fired_on, c.fires_on_step);
    EXPECT_EQ(i->alarm[3], c.after_three);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmTest,
                         ::testing::Values(AlarmCase{1, 1, -1}, AlarmCase{0, 0, -1}, AlarmCase{-1, 0, -1},
                                           AlarmCase{2, 2, -1}, AlarmCase{5, 0, 2}));

TEST(AlarmPassTest, OnlyObjectsWithTheAlarmHandlerCountDown) {
    World world;
    world.AddObject(0);
    world.AddObject(1);
    world.Log(0, ev_alarm, 0, "alarm");
    ASSERT_TRUE(world.Prepare());
    CInstance* with = world.Place(0);
    CInstance* without = world.Place(1);
    // Equal starts make the handler the one difference: object 0 counts down to 3, object 1 stays
    // at 4.
    with->alarm[0] = without->alarm[0] = 4;
    Run_Alarms();
    EXPECT_EQ(with->alarm[0], 3);
    EXPECT_EQ(without->alarm[0], 4);
}

// Input of one step for the keyboard and mouse passes. The instances of the
// running room are 16 x 16 squares at the origin; the mouse points inside
// them while `over` holds and far away otherwise.
struct FakeInput {
    // The hooks look into these sets when they are called, so a test can change them between two
    // passes without installing anything again.
    std::set<int32_t> keys_held, keys_pressed, keys_released;
    std::set<int32_t> buttons_held, buttons_pressed, buttons_released;
    bool over = true;
    fake::Sprites sprites;
    // The hook lambdas capture nothing and reach the input through this pointer, which the latest
    // FakeInput takes over. The object must therefore outlive the passes that call the hooks.
    static inline FakeInput* current = nullptr;

    FakeInput() {
        current = this;
        sprites.AddSquare(0, 16, kSpriteCollisionRectangle);
        // Gives the sprite to the instances that exist now, so a test has to place its instances
        // before it creates the FakeInput.
        for (CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next)
            i->SetSpriteIndex(0);
        StepInputHooks& h = g_StepInputHooks;
        // 8 falls inside the 16 x 16 square at the origin, 500 well outside it.
        h.mouse_room_x = [] { return current->over ? 8 : 500; };
        h.mouse_room_y = [] { return current->over ? 8 : 500; };
        h.key_held = [](int32_t k) { return current->keys_held.count(k) > 0; };
        h.key_pressed = [](int32_t k) { return current->keys_pressed.count(k) > 0; };
        h.key_released = [](int32_t k) { return current->keys_released.count(k) > 0; };
        h.mouse_held = [](int32_t b) { return current->buttons_held.count(b) > 0; };
        h.mouse_pressed = [](int32_t b) { return current->buttons_pressed.count(b) > 0; };
        h.mouse_released = [](int32_t b) { return current->buttons_released.count(b) > 0; };
    }
};

// Object 0 logs "type,subtype" for each of the subtypes.
void LogEvents(World& world, int32_t type, std::initializer_list<int32_t> subtypes) {
    for (int32_t s : subtypes)
        world.Log(0, type, s, std::to_string(type) + "," + std::to_string(s));
    // Prepares again after each batch, so a test may call this several times for different event
    // types. Object 0 must have been added before.
    EXPECT_TRUE(world.Prepare());
}

TEST(KeyboardPassTest, KeysAbove128FireNothingButAnyKeyFollows) {
    World world;
    world.AddObject(0);
    // Key 200 has handlers for held and pressed, so its absence from the log comes from the pass
    // and not from a missing handler.
    LogEvents(world, ev_keyboard, {200, 65, vk_anykey, vk_nokey});
    LogEvents(world, ev_keypress, {200, vk_anykey, vk_nokey});
    LogEvents(world, ev_keyrelease, {65, vk_anykey, vk_nokey});
    world.Place(0);
    FakeInput input;
    input.keys_pressed = {200};
    input.keys_released = {65};
    Run_KeyboardEvents();
    // The released key 65 comes first, then the any-key events (subtype 1) for held, pressed and
    // released. "5,1" fires although keys_held is empty.
    EXPECT_EQ(world.log, (std::vector<std::string>{"10,65", "5,1", "9,1", "10,1"}));
    world.log.clear();
    input.keys_pressed.clear();
    input.keys_released.clear();
    Run_KeyboardEvents();
    // Without input, all three types fall back to their no-key event, subtype 0.
    EXPECT_EQ(world.log, (std::vector<std::string>{"5,0", "9,0", "10,0"}));
}

TEST(MousePassTest, TwoHeldButtonsAndTwoPresses) {
    World world;
    world.AddObject(0);
    LogEvents(world, ev_mouse, {0, 1, 3, 4, 5, 12, 50, 51, 53, 54});
    world.Place(0);
    FakeInput input;
    input.buttons_held = {1, 2};
    Run_MouseEvents();
    // Each button gives a pair: 0 and 50 for button 1, then 1 and 51 for button 2.
    EXPECT_EQ(world.log, (std::vector<std::string>{"6,0", "6,50", "6,1", "6,51"}));

    world.log.clear();
    input.buttons_held.clear();
    input.buttons_pressed = {1, 2};
    Run_MouseEvents();
    // buttons_held is empty, yet the held events 0, 50, 1 and 51 still fire, so a press counts as
    // held too. The presses then add 4, 12, 53 for button 1 and 5, 12, 54 for button 2, which is
    // why 12 appears twice.
    EXPECT_EQ(world.log, (std::vector<std::string>{"6,0", "6,50", "6,1", "6,51", "6,4", "6,12", "6,53", "6,5",
                                                   "6,12", "6,54"}));

    world.log.clear();
    // The input stays as it was, so the flag alone accounts for the new order. It is global and is
    // switched off again right after the pass.
    g_Version2Mode = true;
    Run_MouseEvents();
    g_Version2Mode = false;
    EXPECT_EQ(world.log, (std::vector<std::string>{"6,4", "6,12", "6,53", "6,5", "6,12", "6,54", "6,0",
                                                   "6,50", "6,1", "6,51"}))
        << "version-2 data runs the presses before the held buttons";

    world.log.clear();
    input.buttons_pressed.clear();
    input.over = false;
    Run_MouseEvents();
    EXPECT_TRUE(world.log.empty()) << "no button held, but the mouse is not over the instance";
}

TEST(MousePassTest, EnterOnFirstCheckUnderTheMouseAndLeaveOnceItMovesAway) {
    World world;
    world.AddObject(0);
    LogEvents(world, ev_mouse, {ev_mouse_enter, ev_mouse_leave});
    CInstance* i = world.Place(0);
    FakeInput input;
    std::vector<std::string> per_step;
    // Clearing the log for every position keeps the steps apart; "-" marks a step without an
    // event. Enter and leave fire on a change, so the repeated true and the repeated false give
    // nothing.
    for (bool over : {true, true, false, false, true}) {
        input.over = over;
        world.log.clear();
        Run_MouseEvents();
        per_step.push_back(world.log.empty() ? "-" : world.log.front());
    }
    EXPECT_EQ(per_step, (std::vector<std::string>{"6,10", "-", "6,11", "-", "6,10"}));
    // The last position entered the instance again, which leaves 1 in the low two bits; the mask
    // ignores the rest of the field.
    EXPECT_EQ(i->mouse_over & 3, 1);
}

TEST(JoystickPassTest, HeldButtonsAndDirectionsFireTheirSubtypes) {
    World world;
    world.AddObject(0);
    LogEvents(world, ev_mouse, {16, 17, 18, 19, 21, 22, 23, 24, 31, 36});
    world.Place(0);
    // Static, so that the hook below can read it without a capture.
    static JoystickState pad1;
    // 0x5 has bits 0 and 2 set, which gives subtypes 21 and 23, and the down direction gives 19.
    // Down is reported before the buttons.
    pad1 = {30000, 50000, 0x5}; // centred left-right, down, buttons 1 and 3
    g_StepInputHooks.joystick_present = [](int32_t pad) { return pad == 0; };
    g_StepInputHooks.joystick_read = [](int32_t pad, JoystickState* s) {
        *s = pad1;
        return pad == 0;
    };
    Run_JoystickEvents();
    EXPECT_EQ(world.log, (std::vector<std::string>{"6,19", "6,21", "6,23"}));
}

// The ids of the request records whose clean-up ran, in order.
std::vector<int32_t> g_CleanedRequests;

TEST(AsyncPassTest, ProgressEveryStepThenResultAndOnlyAsyncSubtypesReachTheGame) {
    World world;
    world.AddObject(0);
    std::vector<std::string> seen;
    world.On(0, ev_other, ev_async, [&](CInstance*, CInstance*) {
        // Looking the map up inside the handler shows that it exists while the event runs; the
        // checks further down show that the result maps are gone after the pass.
        CDS_Map* map = GetDsMap(g_AsyncLoadMap);
        seen.push_back(map != nullptr ? "map" : "none");
    });
    world.Log(0, ev_other, ev_networking, "networking");
    ASSERT_TRUE(world.Prepare());
    world.Place(0);

    // Real records, linked in creation order by their constructors.
    Async_Reset();
    g_CleanedRequests.clear();
    // Static, so that make_map can record into it without a capture; it is therefore emptied by
    // hand before use.
    static std::vector<int32_t> maps_made;
    maps_made.clear();
    // The result's subtype is the request id.
    const AsyncProcessFn make_map = [](HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
        *map = DsMap_CreateFromPairs({{"id", double(r->id), nullptr}});
        maps_made.push_back(*map);
        return r->id;
    };
    const AsyncCleanupFn note_cleanup = [](HTTP_REQ_CONTEXT* r) { g_CleanedRequests.push_back(r->id); };
    auto* in_progress = new AsyncRequest(
        "http://127.0.0.1/x", 0, [](HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; }, note_cleanup, nullptr,
        true);
    auto* finished_low = new AsyncRequest(nullptr, 0, make_map, note_cleanup, nullptr, true);
    auto* finished_http = new AsyncRequest(nullptr, 0, make_map, note_cleanup, nullptr, true);
    in_progress->status = kAsyncStatusInProgress;
    // The id is overwritten after construction because make_map returns it as the event's subtype.
    finished_low->id = 50; // below 60: no event
    finished_low->status = kAsyncStatusFinished;
    // Matches the subtype of the handler above, so this result does reach the game.
    finished_http->id = ev_async;
    finished_http->status = kAsyncStatusFinished;

    Run_AsyncEvents();
    // Each request handed back starts the walk again at the head, where the
    // request in progress is reported once more: progress, (the first result
    // raises no event), progress, the second result, progress.
    EXPECT_EQ(seen, (std::vector<std::string>{"map", "map", "map", "map"}));
    // The request with id 50 is cleaned up as well, although its result raised no event.
    EXPECT_EQ(g_CleanedRequests, (std::vector<int32_t>{50, ev_async}));
    // Both finished requests have left the list, and the one in progress stays as its sole entry.
    EXPECT_EQ(*Async_RequestList(), in_progress);
    EXPECT_EQ(in_progress->next, nullptr);
    EXPECT_EQ(g_AsyncLoadMap, -1);
    ASSERT_EQ(maps_made.size(), 2u);
    for (int32_t id : maps_made)
        EXPECT_EQ(GetDsMap(id), nullptr) << "every result map is destroyed, the one without an event too";

    Run_AsyncEvents();
    EXPECT_EQ(seen.size(), 5u) << "the request still in progress reports again";

    EXPECT_TRUE(world.log.empty());
    // A networking handler is registered on object 0, so the empty log shows that this call holds
    // the event back.
    Event_FireAsync(ev_networking);
    EXPECT_TRUE(world.log.empty()) << "networking events reach the game elsewhere";

    *Async_RequestList() = nullptr;
    // The list head is emptied first, so the global list does not keep a pointer to the freed
    // request.
    delete in_progress;
}

} // namespace
