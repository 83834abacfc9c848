// Object instance lists across activation, changes of object and the room
// changes that free instances, in a game built by the data-file tool and run
// through the engine's own frames. An instance activated and changed into
// another object in one step, or deactivated and changed in one event and
// activated later, used to be put into its new object's lists twice; the
// room change (or a destroy) then freed it with one entry left, and the next
// step pass over that object read the freed instance (under the asan preset
// the report ends the run). A persistent room's last events could likewise
// leave a kept instance in the running room's lists, and an object given
// another parent left its instances in the old ancestors' lists (and out of
// the new ones'). After every frame the object lists must hold exactly the
// running room's live instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/containers/slinked_list.h"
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

constexpr int32_t kA = 0, kKit = 1, kCtrl = 2, kBase = 3; // obj_a's parent is obj_base
constexpr int32_t kObjectCount = 4;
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
    {"its object leaves its parent, then the room changes", false, nullptr,
     [](CInstance* self, int32_t draws) {
         if (draws == 0) ChangeKit(); // the first obj_a, which makes more
         if (draws != 1) return;
         Call("object_set_parent", {RValue::Real(kA), RValue::Real(-1)}, self);
         Call("room_goto", {RValue::Real(kSecondRoom)}, self);
     },
     nullptr},
    {"its object takes a parent", false, nullptr,
     [](CInstance* self, int32_t draws) {
         if (draws == 1) Call("object_set_parent", {RValue::Real(kKit), RValue::Real(kBase)}, self);
     },
     nullptr},
    {"changed by the last event of a persistent room", true, nullptr,
     [](CInstance* self, int32_t draws) {
         if (draws == 1) Call("room_goto", {RValue::Real(kSecondRoom)}, self);
     },
     [](CInstance*) { ChangeKit(); }},
};

// The own list of every object holds exactly the running room's live
// instances of that object, and its all-instances list those of the object
// and its descendants, each once. Entries are compared as addresses only,
// so a freed one is never read here.
std::string ListProblem(const CObject* object, const SLinkedList<CInstance>& list, bool descendants) {
    std::vector<const CInstance*> expected;
    if (g_RunRoom != nullptr) {
        for (CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next) {
            const bool belongs = descendants
                                     ? Object_IsSelfOrDescendant(i->object, const_cast<CObject*>(object))
                                     : i->object == object;
            if (i->IsEligible() && belongs) expected.push_back(i);
        }
    }
    const std::string which = object->name + (descendants ? "'s all-instances list" : "'s own list");
    std::vector<const CInstance*> seen;
    for (auto* node = list.Head(); node != nullptr; node = node->next) {
        if (std::find(seen.begin(), seen.end(), node->item) != seen.end())
            return which + " holds an instance twice";
        seen.push_back(node->item);
        if (std::find(expected.begin(), expected.end(), node->item) == expected.end())
            return which + " holds an instance that is not one of its live instances";
    }
    if (seen.size() != expected.size()) return which + " misses a live instance";
    return "";
}

std::string ListsProblem() {
    for (int32_t o = 0; o < kObjectCount; ++o) {
        const CObject* object = Object_Get(o);
        for (bool descendants : {false, true}) {
            std::string problem =
                ListProblem(object, descendants ? object->all_instances : object->own_instances, descendants);
            if (!problem.empty()) return problem;
        }
    }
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
    datapack::Object a = datapack::ObjectWithEvents("obj_a", {{ev_step, 0, a_step}});
    a.parent = kBase;
    game.description.objects.push_back(a);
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
    game.description.objects.push_back(datapack::ObjectWithEvents("obj_base", {}));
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
