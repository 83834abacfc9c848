// Draw events that change the layers they are drawn from, in a game built
// by the data-file tool and drawn by the engine's own frame. Two instance
// layers, Back (depth 100, drawn first) and Front (depth 0), hold two
// instances each; one of them (the mover) changes the layers from its draw
// event. Whatever it does, every instance's draw event runs exactly once in
// the frame, for the draw event of the layer walk and for a draw-begin event
// dispatched over the layers alike.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/sprites/support/builtin_values.h"

namespace {

using test_support::CallBuiltin;
using test_support::Str;

constexpr int32_t kBackMover = 100001, kBackOther = 100002, kFrontMover = 100003, kFrontOther = 100004;

enum class Change { kOwnLayer, kLaterLayer, kEarlierLayer, kDestroyOwnLayer };

struct Row {
    const char* what;
    Change change;
    int32_t mover; // the instance whose draw event changes the layers
};

std::map<int32_t, int32_t> s_draws; // instance id -> draw events run
Change s_change;
int32_t s_mover;

double LayerId(const char* name, CInstance* self) {
    return test_support::CallNumber("layer_get_id", {Str(name)}, self);
}

void Drawn(CInstance* self) {
    // A walk that never ends would call this without end: stop changing
    // anything after a while so that the failure is reported.
    if (++s_draws[self->id] > 20 || self->id != s_mover) return;
    const RValue id(double(self->id));
    RValue r;
    switch (s_change) {
    case Change::kOwnLayer:
        r = CallBuiltin("variable_instance_set", {id, Str("layer"), RValue(double(self->layer))}, self);
        break;
    case Change::kLaterLayer:
        r = CallBuiltin("variable_instance_set", {id, Str("layer"), RValue(LayerId("Front", self))}, self);
        break;
    case Change::kEarlierLayer:
        r = CallBuiltin("variable_instance_set", {id, Str("layer"), RValue(LayerId("Back", self))}, self);
        break;
    case Change::kDestroyOwnLayer:
        r = CallBuiltin("layer_destroy", {RValue(double(self->layer))}, self);
        break;
    }
    RValue_Free(&r);
}

TEST(LayerWalkRunTest, EveryInstanceDrawsOnceWhateverItsDrawEventDoesToLayers) {
    const Row rows[] = {
        {"moves itself onto its own layer", Change::kOwnLayer, kBackMover},
        {"moves itself onto a layer still to come", Change::kLaterLayer, kBackMover},
        {"moves itself onto a layer already drawn", Change::kEarlierLayer, kFrontMover},
        {"destroys its own layer", Change::kDestroyOwnLayer, kBackMover},
    };
    for (const int32_t subtype : {ev_draw_normal, ev_draw_begin}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (subtype == ev_draw_normal ? ", draw" : ", draw begin"));
            s_draws.clear();
            s_change = row.change;
            s_mover = row.mover;
            probe_game::Game game("zr_layer_walk");
            game.description.header.game_name = "walk";
            const int32_t draw = game.Code("draw", Drawn);
            game.description.objects.push_back(
                datapack::ObjectWithEvents("oDrawn", {{ev_draw, subtype, draw}}));
            datapack::Room room;
            room.name = "rmWalk";
            for (int32_t id : {kBackMover, kBackOther, kFrontMover, kFrontOther})
                room.instances.push_back(datapack::RoomInstance{0, 0, 0, id});
            // Each layer draws its other instance first and its mover second.
            datapack::RoomLayer back;
            back.name = "Back";
            back.id = 1;
            back.depth = 100;
            back.instances = {kBackOther, kBackMover};
            datapack::RoomLayer front;
            front.name = "Front";
            front.id = 2;
            front.depth = 0;
            front.instances = {kFrontOther, kFrontMover};
            room.layers = {front, back};
            game.description.rooms = {room};
            game.Write();

            RunnerHarness harness({game.file, {}});
            ASSERT_TRUE(harness.Start());
            ASSERT_EQ(harness.StepFrames(1), 1);
            for (int32_t id : {kBackMover, kBackOther, kFrontMover, kFrontOther})
                EXPECT_EQ(s_draws[id], 1) << "instance " << id;
            harness.End();
        }
    }
}

} // namespace
