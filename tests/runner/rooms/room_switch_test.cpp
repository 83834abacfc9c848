// Starting the game, switching, restarting and ending rooms, run in-process
// through the harness on a data file written by datapack. Every event
// handler, instance creation code and room creation code of the test game is
// a row of the compiled code table, so the probe runs through the engine's
// own dispatch and code entries.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/random.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/frame/frame_loop.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_switch.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tools/datapack/datapack.h"

namespace fs = std::filesystem;

namespace {

using Log = std::vector<std::string>;
// ---- The probe game -------------------------------------------------------------------

constexpr int32_t kProbe = 0;  // logs its events
constexpr int32_t kKeeper = 1; // the same, persistent
constexpr int32_t kRunner = 2; // runs out of the room and back in
// Object and room numbers are positions in the data file: BuildGame pushes oProbe, oKeeper and
// oRunner, and lists the rooms as a, b, c, in this order. Reordering either means changing these
// constants too.
constexpr int32_t kRoomA = 0, kRoomB = 1, kRoomC = 2;

// Ids of the placed instances, with the letters the log shows them by. B
// places `q` with the id of A's persistent `p`.
constexpr int32_t kSwitchA = 100001, kP = 100002, kB = 100003, kC = 100004, kR = 100005;

// Maps by id alone, so B's `q` would also log as "p". A wrongly created `q` therefore shows up as
// extra creation lines for p, not as a letter of its own. A null instance or an unlisted id gives
// "?".
std::string Letter(const CInstance* self) {
    switch (self != nullptr ? self->id : 0) {
    case kSwitchA:
        return "a";
    case kP:
        return "p";
    case kB:
        return "b";
    case kC:
        return "c";
    case kR:
        return "r";
    default:
        return "?";
    }
}

// Each test gets a freshly built game whose code rows append to `log`. A test may alter `game` and
// call Rewrite, then calls Start, drives frames or commands, and compares what Take returns.
class RoomSwitchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log.clear();
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
        BuildGame();
        Rewrite();
    }
    // The harness is given the file, not the description, so a test that edits `game` after SetUp
    // has to call this before Start.
    void Rewrite() { probe.Write(); }
    void TearDown() override {
        // The harness goes first, while the hooks are still in place and the log its code rows
        // write to still exists.
        harness.reset();
        g_GameDataHooks = GameDataHooks{};
        RunnerHooks_Reset();
    }

    int32_t Code(const std::string& name, probe_game::Body body) { return probe.Code(name, std::move(body)); }
    // Returns the code index for an event row or a creation code slot. One row can serve several
    // instances, because the letter is taken from `self` at run time: Note("create") logs "create
    // a" for one and "create b" for another.
    int32_t Note(const std::string& what) {
        return Code("zal_" + what,
                    [this, what](CInstance* self) { log.push_back(what + " " + Letter(self)); });
    }

    void BuildGame() {
        game.header.game_name = "switch";
        game.header.display_name = "Switch";
        game.header.config_name = "Default";

        std::vector<datapack::ObjectEvent> events = {
            {ev_pre_create, 0, Note("pre-create")},
            {ev_create, 0, Note("create")},
            {ev_other, ev_game_start, Note("game start")},
            {ev_other, ev_room_start, Note("room start")},
            {ev_other, ev_room_end, Note("room end")},
            {ev_other, ev_game_end, Note("game end")},
            {ev_clean_up, 0, Note("clean-up")},
        };
        game.objects.push_back(datapack::ObjectWithEvents("oProbe", events));
        // The keeper moves in its create event, so that a copy of it shows.
        const int32_t keeper_create = Code("zal_keeper_create", [this](CInstance* self) {
            // Logs the same text as the plain create row, so expected logs read alike for both
            // objects.
            log.push_back("create " + Letter(self));
            self->SetPosition(42, 7);
        });
        std::vector<datapack::ObjectEvent> keeper = events;
        // Index 1 is the ev_create row of `events`; inserting or moving rows above it would
        // replace the wrong handler.
        keeper[1].code = keeper_create;
        game.objects.push_back({"oKeeper", -1, true, false, 0, true, -1, -1, keeper, {}});
        const int32_t outside = Code("zal_runner_outside", [this](CInstance* self) {
            log.push_back("outside " + Letter(self));
            self->SetHspeed(-self->hspeed);
        });
        game.objects.push_back(datapack::ObjectWithEvents("oRunner", {{ev_other, ev_outside, outside}}));

        const int32_t pre_code = Note("pre-create code");
        const int32_t creation_code = Note("creation code");
        // Takes a pointer to the goto field, not its value, so the target is read when the room
        // code runs. A test can set the field after the file is written, without a Rewrite.
        auto room_code = [this](const char* name, int32_t* go_to) {
            return Code(std::string("zal_Room_") + name, [this, name, go_to](CInstance* self) {
                log.push_back(std::string("room code ") + name);
                EXPECT_EQ(g_EventType, kEventTypeRoomCreation);
                EXPECT_EQ(g_EventObject, -1);
                EXPECT_EQ(g_EventSubtype, -1);
                EXPECT_EQ(self->id, 0) << "a stand-in instance is self while collection is off";
                // A negative target means stay. Otherwise the command only leaves a request in
                // g_NewRoom; the room code finishes before any switch is made.
                if (*go_to >= 0) Command_RoomGoto(*go_to);
            });
        };
        // A code index of -1 means the instance has no such code, and its log then lacks the
        // matching "code" line.
        auto place = [](int32_t object, int32_t id, int32_t x, int32_t creation, int32_t pre) {
            datapack::RoomInstance i;
            i.object = object;
            i.id = id;
            i.x = x;
            i.creation_code = creation;
            i.pre_create_code = pre;
            return i;
        };
        datapack::Room a;
        a.name = "rmA";
        a.creation_code = room_code("rmA", &goto_from_a);
        a.instances = {place(kProbe, kSwitchA, 10, creation_code, pre_code),
                       place(kKeeper, kP, 20, creation_code, -1)};
        datapack::Room b;
        b.name = "rmB";
        b.creation_code = room_code("rmB", &goto_from_b);
        // The second instance reuses p's id with another object, x = 99 and a pre-create code. If
        // B made it although p is already there, "pre-create code p" would appear in the log and x
        // would not be p's 42.
        b.instances = {place(kProbe, kB, 30, creation_code, -1),
                       place(kProbe, kP, 99, creation_code, pre_code)};
        datapack::Room c;
        c.name = "rmC";
        // Only C is persistent, so leaving C keeps its room object and instances, while leaving A
        // or B destroys theirs.
        c.persistent = true;
        c.creation_code = room_code("rmC", &goto_from_c);
        c.instances = {place(kProbe, kC, 40, creation_code, -1)};
        game.rooms = {a, b, c};
    }

    void Start() {
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{file, {}, 1, 1000000});
        ASSERT_TRUE(harness->Start());
    }
    // The log since the last call.
    Log Take() {
        // Swapping empties `log`, so events checked by one call can't satisfy or spoil the next
        // comparison.
        Log taken;
        taken.swap(log);
        return taken;
    }
    // ASSERT macros need a void function, and a failure returns from this helper only, not from
    // the calling test.
    void Frames(int32_t n) { ASSERT_EQ(harness->StepFrames(n), n); }

    // `game` and `file` are references into `probe`, so it must be declared, and thus constructed,
    // before them.
    probe_game::Game probe{"zr_room_switch"};
    datapack::GameDescription& game = probe.description;
    const std::string& file = probe.file;
    std::unique_ptr<RunnerHarness> harness;
    Log log;
    int32_t goto_from_a = -1, goto_from_b = -1, goto_from_c = -1;
};

// The events of a fresh room B entered while `p` travels along. The game
// data is version 2, so the instances left in a room that is not kept get
// their clean-up event when it goes.
const Log kEnterB = {"pre-create b",  "create b",     "creation code b",
                     "room code rmB", "room start b", "room start p"};
// `first` is taken by value, so the shared kEnterB can be appended to any prefix without being
// changed.
Log Then(Log first, const Log& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(RoomSwitchTest, TheFirstRoomRunsItsEventsInOrderAtGameStart) {
    Start();
    // Creation runs instance by instance: all of a's steps come before p's first. Game start, the
    // room code and room start follow only once both exist.
    EXPECT_EQ(Take(), (Log{"pre-create a", "pre-create code a", "create a", "creation code a", "pre-create p",
                           "create p", "creation code p", "game start a", "game start p", "room code rmA",
                           "room start a", "room start p"}));
    EXPECT_EQ(g_CurrentRoom, kRoomA);
    EXPECT_EQ(g_NewRoom, kRoomChangeNone);
    ASSERT_NE(g_RunRoom, nullptr);
    CInstance* a = Instance_FindById(kSwitchA);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->instance_flags & kInstanceCreated, 0u);
}

TEST_F(RoomSwitchTest, PersistentInstancesTravelAndKeepTheirState) {
    Start();
    Take();
    // The command only records the wish; the switch happens in the frame that follows.
    Command_RoomGoto(kRoomB);
    Frames(1);
    EXPECT_EQ(Take(), Then({"room end a", "room end p", "clean-up a"}, kEnterB))
        << "p gets no creation events in B, and B's own instance with p's id is p";
    EXPECT_EQ(g_CurrentRoom, kRoomB);
    CInstance* p = Instance_FindById(kP);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->object_index, kKeeper);
    // 42 comes from the keeper's create event in A. It is neither A's placed 20 nor B's placed 99,
    // so this is the instance that travelled.
    EXPECT_FLOAT_EQ(p->x, 42);
    EXPECT_EQ(Instance_FindById(kSwitchA), nullptr) << "A is not persistent: its instances are gone";
    int32_t with_p_id = 0;
    // Looking up the id gives one instance even if two shared it, so the list itself is walked to
    // count them.
    for (CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next)
        with_p_id += i->id == kP ? 1 : 0;
    EXPECT_EQ(with_p_id, 1);
}

TEST_F(RoomSwitchTest, RoomGotoInTheFirstRoomsCodeIsHonouredBeforeTheFirstFrame) {
    goto_from_a = kRoomB;
    goto_from_b = kRoomC;
    Start();
    // The room change pending after A's code holds back A's room-start events.
    Log expected = {"pre-create a", "pre-create code a", "create a",        "creation code a",
                    "pre-create p", "create p",          "creation code p", "game start a",
                    "game start p", "room code rmA",     "room end a",      "room end p",
                    "clean-up a",   "pre-create b",      "create b",        "creation code b",
                    "room code rmB"};
    // B's room start lines are missing as well, because its own code has already asked for C. They
    // don't come later either: the next frame goes straight to B's room end.
    EXPECT_EQ(Take(), expected);
    EXPECT_EQ(g_CurrentRoom, kRoomB) << "the second request waits for the first frame";
    EXPECT_EQ(g_NewRoom, kRoomC);
    Frames(1);
    EXPECT_EQ(g_CurrentRoom, kRoomC);
    EXPECT_EQ(Take(), (Log{"room end b", "room end p", "clean-up b", "pre-create c", "create c",
                           "creation code c", "room code rmC", "room start c", "room start p"}));
}

TEST_F(RoomSwitchTest, RoomRestartRunsTheCreationCodeAgain) {
    Start();
    Command_RoomGoto(kRoomB);
    Frames(1);
    Take();
    Command_RoomRestart();
    // A restart is an ordinary request for the current room, so B is torn down and entered afresh
    // while p passes through.
    EXPECT_EQ(g_NewRoom, kRoomB);
    Frames(1);
    EXPECT_EQ(Take(), Then({"room end b", "room end p", "clean-up b"}, kEnterB));
    EXPECT_EQ(g_CurrentRoom, kRoomB);
}

TEST_F(RoomSwitchTest, APersistentRoomIsResumedWithoutCreationEvents) {
    Start();
    Command_RoomGoto(kRoomC);
    Frames(1);
    Take();
    CInstance* c = Instance_FindById(kC);
    ASSERT_NE(c, nullptr);
    // C places the instance at x = 40, so finding 77 later proves that it was resumed and not
    // created again.
    c->SetPosition(77, 5);
    CRoom* kept = g_RunRoom;

    Command_RoomGoto(kRoomB);
    Frames(1);
    Take();
    EXPECT_EQ(Instance_FindById(kC), nullptr) << "a kept room's instances are out of the game";
    // While the game is elsewhere, the slot holds the very room object that was running.
    EXPECT_EQ(RoomSlot_Get(kRoomC), kept);

    Command_RoomGoto(kRoomC);
    Frames(1);
    EXPECT_EQ(Take(), (Log{"room end b", "room end p", "clean-up b", "room start c", "room start p"}));
    EXPECT_EQ(g_RunRoom, kept);
    c = Instance_FindById(kC);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->x, 77);
}

TEST_F(RoomSwitchTest, GameRestartStartsEveryRoomAfreshAndGameEndRunsTheEndEvents) {
    Start();
    Command_RoomGoto(kRoomC);
    Frames(1);
    // A nonzero seed makes the later check for 0 meaningful.
    Random_Seed(1234);
    Take();
    Command_GameRestart();
    Frames(1);
    Log restarted = Take();
    const Log game_end = {"room end c", "room end p", "clean-up p", "game end c", "game end p"};
    ASSERT_GE(restarted.size(), game_end.size());
    // Only the start and the end of the restart log are pinned; what lies between is checked just
    // for a's game start.
    EXPECT_EQ(Log(restarted.begin(), restarted.begin() + game_end.size()), game_end);
    EXPECT_EQ(Log(restarted.end() - 2, restarted.end()), (Log{"room start a", "room start p"}));
    EXPECT_NE(std::find(restarted.begin(), restarted.end(), "game start a"), restarted.end());
    EXPECT_EQ(RoomSlot_Get(kRoomC), nullptr) << "even the persistent room starts fresh";
    EXPECT_EQ(g_CurrentRoom, kRoomA);
    EXPECT_EQ(Random_GetSeed(), 0u) << "every game start replays the same random sequence";

    harness->End();
    harness.reset();
    // The two clean-ups fall at different moments: p, being persistent, gets its event before game
    // end, while a gets its own when the room is destroyed.
    EXPECT_EQ(Take(),
              (Log{"room end a", "room end p", "clean-up p", "game end a", "game end p", "clean-up a"}));
}

TEST_F(RoomSwitchTest, TheOutsideEventLatchesWhileTheInstanceStaysOut) {
    game.rooms[kRoomA].instances.push_back(datapack::RoomInstance{600, 10, kRunner, kR});
    Rewrite();
    Start();
    CInstance* r = Instance_FindById(kR);
    ASSERT_NE(r, nullptr);
    r->SetHspeed(30);
    Take();
    // 600 -> 630 -> 660 (out: the event turns it round) -> 630 -> ... -> 0 -> -30 (out again).
    Frames(3);
    EXPECT_EQ(Take(), Log{"outside r"});
    Frames(21);
    // After the first three frames x is 630 and the speed is -30, so 21 more steps end at exactly
    // 0, still inside. The next step reaches -30 and fires the event again.
    EXPECT_EQ(Take(), Log{});
    Frames(1);
    EXPECT_EQ(Take(), Log{"outside r"});
}

TEST_F(RoomSwitchTest, AGameWithoutRoomsRunsWithoutARunningRoom) {
    game.rooms.clear();
    Rewrite();
    Start();
    EXPECT_EQ(g_RunRoom, nullptr);
    Frames(3);
    EXPECT_EQ(Take(), Log{});
    Command_GameRestart();
    Frames(1);
    EXPECT_EQ(g_RunRoom, nullptr);
}

// ---- The pending room change at the end of a frame ---------------------------------

// The seams of the subsystems a restart reaches write into the same log.
void ProbeRestartSeams(Log* log) {
    static Log* target;
    target = log;
    g_AudioHooks.stop_all = [] { target->push_back("stop audio"); };
    g_InputHooks.announce_gamepads = [] { target->push_back("gamepads"); };
}

TEST_F(RoomSwitchTest, PendingChangeIsActedOnAfterTheFrame) {
    Start();
    ProbeRestartSeams(&log);
    Take();
    g_NewRoom = kRoomChangeNone;
    // True tells the caller to carry on with the game, whether or not there was a change to make.
    EXPECT_TRUE(Run_ActOnRoomChange());
    EXPECT_EQ(Take(), Log{});

    g_NewRoom = kRoomB;
    EXPECT_TRUE(Run_ActOnRoomChange());
    EXPECT_EQ(g_NewRoom, kRoomChangeNone);
    EXPECT_EQ(g_CurrentRoom, kRoomB);
    EXPECT_EQ(Take(), Then({"room end a", "room end p", "clean-up a"}, kEnterB));

    // A restart ends the game (room end and game end events, the rooms
    // destroyed, audio stopped, a full collection), announces the gamepads
    // and starts the game again in the first room.
    g_NewRoom = kRoomChangeRestart;
    EXPECT_TRUE(Run_ActOnRoomChange());
    EXPECT_TRUE(g_GameRunning);
    Log restarted = Take();
    // The clean-up of b follows the game end events because b goes with its room, which is
    // destroyed after them.
    const Log ending = {"room end b", "room end p", "clean-up p", "game end b",
                        "game end p", "clean-up b", "stop audio", "gamepads"};
    ASSERT_GE(restarted.size(), ending.size());
    EXPECT_EQ(Log(restarted.begin(), restarted.begin() + ending.size()), ending);
    EXPECT_EQ(Log(restarted.end() - 2, restarted.end()), (Log{"room start a", "room start p"}));
    EXPECT_EQ(g_CurrentRoom, kRoomA);

    for (int32_t change : {kRoomChangeEndGame, kRoomChangeRelaunch}) {
        SCOPED_TRACE(change);
        // Each pass clears the flag, so it is raised again to show that the second kind of change
        // clears it too.
        g_GameRunning = true;
        g_NewRoom = change;
        EXPECT_FALSE(Run_ActOnRoomChange());
        EXPECT_FALSE(g_GameRunning);
    }
    g_GameRunning = true;
}

TEST_F(RoomSwitchTest, FrameDoesNotPresentWhileARoomSwitchIsPending) {
    Start();
    static Log* target;
    target = &log;
    g_DrawHooks.end_frame = [](bool present) { target->push_back(present ? "present" : "no present"); };
    Take();
    Command_RoomGoto(kRoomB);
    Frames(1);
    Log switched = Take();
    ASSERT_FALSE(switched.empty());
    // The frame decides about presenting before the switch runs, so this entry precedes B's
    // events.
    EXPECT_EQ(switched.front(), "no present");
    EXPECT_EQ(g_CurrentRoom, kRoomB) << "the switch follows the frame";
    Frames(1);
    EXPECT_EQ(Take(), Log{"present"});
}

} // namespace
