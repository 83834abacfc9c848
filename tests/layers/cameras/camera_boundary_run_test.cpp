// A view's camera moved by a step event, in a game built by the data-file
// tool: the step's outside-view test comes after the step event and before
// the frame's own view update, so it updates the camera whose view is out
// of date first (following its target, or running its update script) and
// tests against where the camera then looks, as the drawing will.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/sprites/support/builtin_values.h"

namespace {

using test_support::CallNumber;
using test_support::Real;

constexpr int32_t kMover = 0, kTarget = 1;
constexpr float kTargetX = 500;

// The ids the outside-view event ran on, frame after frame.
std::vector<int32_t> s_outside;

struct Looking {
    const char* name;
    bool follows; // the view follows oTarget; otherwise the camera's update script looks at it
};

void PrintTo(const Looking& looking, std::ostream* out) {
    *out << looking.name;
}

class CameraBoundaryRunTest : public ::testing::TestWithParam<Looking> {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
        s_outside.clear();
    }
    void TearDown() override {
        g_GameDataHooks = GameDataHooks{};
        RunnerHooks_Reset();
    }
};

TEST_P(CameraBoundaryRunTest, TheOutsideViewTestSeesTheCameraUpdated) {
    const Looking& looking = GetParam();
    probe_game::Game game("zr_camera_boundary");
    game.description.header.game_name = "camera_boundary";
    // The update script looks at the target.
    const int32_t look = game.Code("scr_look", [](CInstance* self) {
        const double camera = CallNumber("view_get_camera", {Real(0)}, self);
        CallNumber("camera_set_view_pos", {Real(camera), Real(kTargetX - 50), Real(0)}, self);
    });
    game.description.scripts.push_back({"scr_look", look});
    // oMover puts the camera back at the room's corner in every step event;
    // its create event gives the camera the update script.
    const int32_t create = game.Code("zal_mover_create", [&looking](CInstance* self) {
        const double camera = CallNumber("view_get_camera", {Real(0)}, self);
        if (!looking.follows) CallNumber("camera_set_update_script", {Real(camera), Real(0)}, self);
    });
    const int32_t step = game.Code("zal_mover_step", [](CInstance* self) {
        const double camera = CallNumber("view_get_camera", {Real(0)}, self);
        CallNumber("camera_set_view_pos", {Real(camera), Real(0), Real(0)}, self);
    });
    game.description.objects.push_back(
        datapack::ObjectWithEvents("oMover", {{ev_create, 0, create}, {ev_step, ev_step_normal, step}}));
    const int32_t outside =
        game.Code("zal_target_outside_view", [](CInstance* self) { s_outside.push_back(self->id); });
    game.description.objects.push_back(
        datapack::ObjectWithEvents("oTarget", {{ev_other, kOtherOutsideView0, outside}}));

    datapack::Room room;
    room.name = "rmWide";
    room.width = 1000;
    room.height = 100;
    room.flags = data_format::room::kFlagViewsEnabled;
    datapack::RoomView& view = room.views[0];
    view.visible = true;
    view.x = view.y = 0;
    view.width = view.height = 100;
    view.port_x = view.port_y = 0;
    view.port_width = view.port_height = 100;
    view.border_x = view.border_y = 100; // centred on what it follows
    view.object = looking.follows ? kTarget : -1;
    // The first oTarget is followed (the first instance of its object); the
    // second stands far from either place the camera looks.
    room.instances = {datapack::RoomInstance{0, 0, kMover, 100001},
                      datapack::RoomInstance{int32_t(kTargetX), 50, kTarget, 100002},
                      datapack::RoomInstance{900, 50, kTarget, 100003}};
    datapack::RoomLayer layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {100001, 100002, 100003};
    room.layers = {layer};
    game.description.rooms = {room};
    game.Write();

    RunnerHarness harness({game.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(3), 3);
    EXPECT_EQ(s_outside, (std::vector<int32_t>{100003, 100003, 100003}))
        << "the view is tested where the camera looks once updated, not where the step event left it";
    harness.End();
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraBoundaryRunTest,
                         ::testing::Values(Looking{"Following", true}, Looking{"UpdateScript", false}),
                         [](const ::testing::TestParamInfo<Looking>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
