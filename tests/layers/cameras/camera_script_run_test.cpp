// A view's camera destroyed by its own update, begin or end script, in a
// game built by the data-file tool and drawn by the engine's own frame. The
// script runs once; nothing touches the camera after it (the difference
// shows under the asan preset), the frame ends normally, and later frames
// draw the view through the default camera.
#include <gtest/gtest.h>

#include <string>

#include "engine/layers/cameras/camera_manager.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/data_format.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/sprites/support/builtin_values.h"

namespace {

double Number(const char* name, test_support::Args args, CInstance* self) {
    return test_support::CallNumber(name, std::move(args), self);
}

double s_camera = -1;
int32_t s_scriptRuns = 0;
const char* s_setter = nullptr;

TEST(CameraScriptRunTest, AScriptThatDestroysItsOwnCameraIsTheCamerasLastUse) {
    for (const char* setter :
         {"camera_set_update_script", "camera_set_begin_script", "camera_set_end_script"}) {
        SCOPED_TRACE(setter);
        s_camera = -1;
        s_scriptRuns = 0;
        s_setter = setter;
        probe_game::Game game("zr_camera_scripts");
        game.description.header.game_name = "cameras";
        game.description.header.window_width = 16;
        game.description.header.window_height = 16;
        const int32_t destroy = game.Code("scr_destroy", [](CInstance* self) {
            ++s_scriptRuns;
            Number("camera_destroy", {RValue(s_camera)}, self);
        });
        game.description.scripts.push_back({"scr_destroy", destroy});
        const int32_t create = game.Code("create", [](CInstance* self) {
            s_camera = Number("view_get_camera", {RValue(0.0)}, self);
            Number(s_setter, {RValue(s_camera), RValue(0.0)}, self); // script 0
        });
        game.description.objects.push_back(datapack::ObjectWithEvents("oSetter", {{ev_create, 0, create}}));
        datapack::Room room;
        room.name = "rmView";
        room.width = 16;
        room.height = 16;
        room.colour = 0x00C000; // green
        room.flags = data_format::room::kFlagViewsEnabled;
        datapack::RoomView& view = room.views[0];
        view.visible = true;
        view.x = view.y = 0;
        view.width = view.height = 16;
        view.port_x = view.port_y = 0;
        view.port_width = view.port_height = 16;
        probe_game::PlaceOnOneLayer(&room, 0);
        game.description.rooms = {room};
        game.Write();

        RunnerHarness harness({game.file, {}});
        ASSERT_TRUE(harness.Start());
        ASSERT_GE(s_camera, 0);
        ASSERT_EQ(harness.StepFrames(3), 3);
        EXPECT_EQ(s_scriptRuns, 1);
        EXPECT_EQ(CCameraManager::GetCamera(int32_t(s_camera)), nullptr);
        EXPECT_EQ(CCameraManager::GetActiveCamera(), nullptr) << "no camera stays active after the views";
        // The view is still drawn: the room's colour fills the surface.
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> frame = RunnerHarness::FramePixels(&w, &h);
        ASSERT_EQ(frame.size(), size_t(16 * 16 * 4));
        EXPECT_EQ(frame[(8 * 16 + 8) * 4 + 1], 0xC0);
        EXPECT_EQ(frame[(8 * 16 + 8) * 4 + 0], 0);
        harness.End();
    }
}

} // namespace
