// Object instance lists across activation, changes of object and the room
// changes that free instances, in a game built by the data-file tool and run
// through the engine's own frames. An instance activated and changed into
// another object in one step, or deactivated and changed in one event and
// activated later, used to be put into its new object's lists twice; the
// room change (or a destroy) then freed it with one entry left, and the next
// step pass over that object read the freed instance (under the asan preset
// the report ends the run). A persistent room's last events could likewise
// leave a kept instance in the running room's lists. After every frame the
// object lists must hold exactly the running room's live instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using test_support::CallBuiltin;

constexpr int32_t kA = 0, kKit = 1, kCtrl = 2;
constexpr int32_t kObjectCount = 3;
constexpr int32_t kSecondRoom = 1;

double Call(const char* name, test_support::Args args, CInstance* self) {
    RValue result = CallBuiltin(name, std::move(args), self);
    const double n = result.Kind() == VALUE_REAL ? result.real : 0;
    RValue_Free(&result);
    return n;
}

// The kit the controller made (global.inst2 of the reports).
int32_t s_kit = -1;
int32_t s_draws = 0;

CInstance* Kit() {
    return Instance_FindById(s_kit);
}

// with (global.inst2) { instance_change(obj_a, 1); image_index = 2 }
void ChangeKit() {
    if (CInstance* kit = Kit()) {
        Call("instance_change", {RValue::Real(kA), RValue::Real(1)}, kit);
        kit->image_index = 2;
    }
}

// How the controller's events treat the kit: its Draw and End Step, told how
// many Draw events have run; its Room End.
struct Way {
    const char* name;
    bool persistent_first_room;
    std::function<void(CInstance* self)> draw;
    std::function<void(CInstance* self, int32_t draws)> end_step;
    std::function<void(CInstance* self)> room_end;
};

void PrintTo(const Way& way, std::ostream* out) {
    *out << way.name;
}

void DeactivateKit(CInstance* self) {
    Call("instance_deactivate_object", {RValue::Real(s_kit)}, self);
}

const Way kWays[] = {
    {"activated and changed in one step, then the room changes", false,
     [](CInstance* self) { DeactivateKit(self); },
     [](CInstance* self, int32_t draws) {
         if (draws == 0) return;
         Call("instance_activate_all", {}, self);
         ChangeKit();
         Call("room_goto", {RValue::Real(kSecondRoom)}, self);
     },
     nullptr},
    {"activated and changed in one step, then destroyed", false, [](CInstance* self) { DeactivateKit(self); },
     [](CInstance* self, int32_t draws) {
         if (draws != 1) return;
         Call("instance_activate_all", {}, self);
         ChangeKit();
         Call("instance_destroy", {RValue::Real(s_kit)}, self);
     },
     nullptr},
    {"activated and changed in one step, then the game restarts", false,
     [](CInstance* self) { DeactivateKit(self); },
     [](CInstance* self, int32_t draws) {
         if (draws != 1) return;
         Call("instance_activate_all", {}, self);
         ChangeKit();
         Call("game_restart", {}, self);
     },
     nullptr},
    {"deactivated and changed in one event, activated later, then the room changes", false, nullptr,
     [](CInstance* self, int32_t draws) {
         if (draws == 0) {
             if (CInstance* kit = Kit()) {
                 Call("instance_deactivate_object", {RValue::Real(s_kit)}, kit);
                 Call("instance_change", {RValue::Real(kA), RValue::Real(1)}, kit);
             }
         } else if (draws == 1) {
             Call("instance_activate_all", {}, self);
             Call("room_goto", {RValue::Real(kSecondRoom)}, self);
         }
     },
     nullptr},
    {"changed by the last event of a persistent room", true, nullptr,
     [](CInstance* self, int32_t draws) {
         if (draws == 1) Call("room_goto", {RValue::Real(kSecondRoom)}, self);
     },
     [](CInstance*) { ChangeKit(); }},
};

// Every entry of every object's own list is a live instance of the running
// room of that object, once; every live instance of the room is in its
// object's list. Entries are compared as addresses only, so a freed one is
// never read here.
std::string ListsProblem() {
    std::vector<const CInstance*> live;
    if (g_RunRoom != nullptr) {
        for (const CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next)
            if (i->IsEligible()) live.push_back(i);
    }
    size_t listed = 0;
    for (int32_t o = 0; o < kObjectCount; ++o) {
        const CObject* object = Object_Get(o);
        std::vector<const CInstance*> seen;
        for (auto* node = object->own_instances.Head(); node != nullptr; node = node->next) {
            const CInstance* item = node->item;
            if (std::find(seen.begin(), seen.end(), item) != seen.end())
                return object->name + " holds an instance twice";
            seen.push_back(item);
            const auto at = std::find(live.begin(), live.end(), item);
            if (at == live.end())
                return object->name + " holds an instance that is no live instance of the room";
            if ((*at)->object != object) return object->name + " holds an instance of another object";
            ++listed;
        }
    }
    if (listed != live.size()) return "a live instance is in no object's list";
    return "";
}

class RoomChangeObjectListsTest : public ::testing::TestWithParam<Way> {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
        s_kit = -1;
        s_draws = 0;
    }
    void TearDown() override {
        g_GameDataHooks = GameDataHooks{};
        RunnerHooks_Reset();
    }
};

TEST_P(RoomChangeObjectListsTest, ObjectListsHoldOnlyTheRoomsLiveInstances) {
    const Way& way = GetParam();
    probe_game::Game game("zr_room_change_lists");
    game.description.header.game_name = "lists";
    // obj_a: each step makes another obj_a (outside the room), so its step
    // pass walks its list in every frame of either room.
    const int32_t a_step = game.Code("zal_a_step", [](CInstance* self) {
        Call("instance_create_depth",
             {RValue::Real(300), RValue::Real(1000), RValue::Real(0), RValue::Real(kA)}, self);
    });
    game.description.objects.push_back(datapack::ObjectWithEvents("obj_a", {{ev_step, 0, a_step}}));
    game.description.objects.push_back(datapack::ObjectWithEvents("obj_kit", {}));
    const int32_t create = game.Code("zal_ctrl_create", [](CInstance* self) {
        s_kit = int32_t(Call("instance_create_depth",
                             {RValue::Real(8), RValue::Real(8), RValue::Real(0), RValue::Real(kKit)}, self));
    });
    const int32_t draw = game.Code("zal_ctrl_draw", [&way](CInstance* self) {
        if (way.draw) way.draw(self);
        ++s_draws;
    });
    const int32_t end_step =
        game.Code("zal_ctrl_end_step", [&way](CInstance* self) { way.end_step(self, s_draws); });
    const int32_t room_end = game.Code("zal_ctrl_room_end", [&way](CInstance* self) {
        if (way.room_end) way.room_end(self);
    });
    game.description.objects.push_back(
        datapack::ObjectWithEvents("obj_ctrl", {{ev_create, 0, create},
                                                {ev_draw, 0, draw},
                                                {ev_step, ev_step_end, end_step},
                                                {ev_other, ev_room_end, room_end}}));
    datapack::Room first, second;
    first.name = "rmFirst";
    first.persistent = way.persistent_first_room;
    first.instances = {datapack::RoomInstance{0, 0, kCtrl, 100001}};
    second.name = "rmSecond";
    game.description.rooms = {first, second};
    game.Write();

    RunnerHarness harness({game.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    for (int32_t frame = 0; frame < 4; ++frame) {
        ASSERT_EQ(harness.StepFrames(1), 1);
        ASSERT_EQ(ListsProblem(), "") << "after frame " << frame;
    }
    EXPECT_GE(s_draws, 1);
    harness.End();
}

INSTANTIATE_TEST_SUITE_P(Ways, RoomChangeObjectListsTest, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

} // namespace
