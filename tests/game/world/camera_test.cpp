// The camera object on the built data file: the flip-screen view, the
// restart combination, the call to the final room and the title's Enter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::WorldRun;

constexpr int32_t kKeyK = 'K';
constexpr int32_t kShift = 16;
constexpr int32_t kControl = 17;
constexpr int32_t kEnter = 13;
constexpr int32_t ev_room_start = 4;

// What the camera's room start and view moves call, and the screens' text.
const std::initializer_list<const char*> kLayers = {
    "camera_get_view_x", "camera_set_view_pos",  "camera_set_view_size", "layer_set_visible",
    "layer_create",      "layer_tilemap_create", "tilemap_set",          "tilemap_clear"};
const std::initializer_list<const char*> kLayersAndText = {"camera_set_view_size", "layer_set_visible",
                                                           "draw_text", "string_width", "string_height"};

class Camera : public WorldRun {
  protected:
    double ViewX() {
        return Builtin("camera_get_view_x", {BuiltinVar(camera, kBuiltinVar_view_camera, 0)}).real();
    }
    double ViewY() {
        return Builtin("camera_get_view_y", {BuiltinVar(camera, kBuiltinVar_view_camera, 0)}).real();
    }
    // The camera of a room that is already running: made, then its room start.
    void MakeCamera() {
        camera = Make(kObject_oCamera);
        ASSERT_NE(camera, nullptr);
        Perform(camera, ev_other, ev_room_start);
    }
    CInstance* camera = nullptr;
};

TEST_F(Camera, TheViewJumpsToThePlayersScreenAndRepaintsIt) {
    if (std::string m = Unregistered(kLayers); !m.empty()) GTEST_SKIP() << "unregistered: " << m;
    Goto(kRoom_rmSnow); // 4 x 4 screens of 320 x 180
    ClearActors();
    MakeCamera();
    EXPECT_EQ(ViewX(), -1);
    EXPECT_EQ(ViewY(), -1);
    CInstance* tiler = Make(kObject_oTilesetter, 0, 0, -100);
    SetVar(tiler, kVar_ts, Builtin("asset_get_index", {"tsSnow"}));
    SetVar(tiler, kVar_block, kObject_oSnowBlock);
    CInstance* player = Make(kObject_oChar, 10, 10);
    // The first step after the room start moves the view even onto screen
    // (0, 0) and raises the screen change.
    Perform(camera, ev_step, ev_step_normal);
    EXPECT_EQ(ViewX(), 0);
    EXPECT_EQ(ViewY(), 0);
    EXPECT_EQ(Var(tiler, kVar_init).real(), 0) << "the autotiler did not repaint";
    const struct {
        double x, y;
        double view_x, view_y;
        bool repaint;
    } moves[] = {
        {319.5, 179.5, 0, 0, false},  // still the first screen
        {320, 10, 320, 0, true},      // a border belongs to the screen on its right
        {700, 400, 640, 360, true},   //
        {-1, 400, 640, 360, false},   // left of the room: the view stays
        {1280, 400, 640, 360, false}, // at the room's right edge: stays
        {1279, 719, 960, 540, true},  // the last screen
        {700, 720, 960, 540, false},  // below the room: stays
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << "player at " << m.x << "," << m.y);
        SetGlobal(kVar_tile_xp, -999);
        SetBuiltinVar(player, kBuiltinVar_x, m.x);
        SetBuiltinVar(player, kBuiltinVar_y, m.y);
        Perform(camera, ev_step, ev_step_normal);
        EXPECT_EQ(ViewX(), m.view_x);
        EXPECT_EQ(ViewY(), m.view_y);
        EXPECT_EQ(Global(kVar_tile_xp).real(), m.repaint ? m.view_x : -999);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Camera, CtrlShiftKErasesTheProgressAndStartsOverInRoomZero) {
    Goto(kRoom_rmSpare);
    camera = Make(kObject_oCamera);
    const int32_t grid_keeper = Make(kObject_oTileGrid)->id; // persistent too
    const double list = Global(kVar_present_list).real();
    for (const char* key : {"got1_2_rmSnow", "got3_4_rmPink"}) {
        Builtin("ds_list_add", {list, key});
        Builtin("variable_global_set", {key, 1});
    }
    for (const char* file : {"save.rodoro", "presence.rodoro"})
        std::ofstream(SaveFile(file)) << "x\n";

    // K first and the modifiers after: K is not newly pressed with them.
    Keys({kKeyK});
    harness->StepFrames(1);
    Keys({kControl, kShift});
    harness->StepFrames(1);
    EXPECT_TRUE(Alive(camera->id));
    EXPECT_EQ(g_CurrentRoom, kRoom_rmSpare);

    const int32_t camera_id = camera->id;
    Keys({}, {kKeyK});
    harness->StepFrames(1);
    Keys({kKeyK});
    harness->StepFrames(1);
    EXPECT_EQ(g_CurrentRoom, 0);
    EXPECT_FALSE(Alive(camera_id));
    EXPECT_FALSE(Alive(grid_keeper));
    for (const char* file : {"save.rodoro", "presence.rodoro"})
        EXPECT_FALSE(std::filesystem::exists(SaveFile(file))) << file;
    for (const char* key : {"got1_2_rmSnow", "got3_4_rmPink"})
        EXPECT_EQ(Builtin("variable_global_get", {key}).real(), 0) << key;
    // The start-up in room 0 makes the present list again, empty, and a list
    // of its own: the new input controller keeps its six actions.
    EXPECT_EQ(Builtin("ds_list_size", {Global(kVar_present_list)}).real(), 0) << "the present list was kept";
    game_test::TestCode code(Instance_GlobalSelf());
    const zal::Value actions = code.on(kObject_oInput).var(kVar_action_list);
    EXPECT_NE(Global(kVar_present_list).real(), actions.real());
    EXPECT_EQ(Builtin("ds_list_size", {actions}).real(), 6);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Three mega presents call the final room once no textbox is open, with the
// player at the bottom middle of the screen; without a player nothing moves.
TEST_F(Camera, ThreeMegaPresentsCallTheFinalRoomOnceTheTextboxCloses) {
    if (std::string m = Unregistered(kLayers); !m.empty()) GTEST_SKIP() << "unregistered: " << m;
    Goto(kRoom_rmSpare);
    MakeCamera();
    SetGlobal(kVar_megapresent, 3);
    harness->StepFrames(2);
    EXPECT_EQ(g_CurrentRoom, kRoom_rmSpare) << "called without a player";
    const int32_t player = Make(kObject_oChar, 40, 40)->id;
    SetVar(Instance_FindById(player), kVar_hv, 2);
    const int32_t textbox = Make(kObject_oTextbox)->id;
    harness->StepFrames(2);
    EXPECT_EQ(g_CurrentRoom, kRoom_rmSpare) << "called while a textbox is open";
    Builtin("instance_destroy", {textbox}, Instance_GlobalSelf());
    harness->StepFrames(1);
    EXPECT_EQ(g_CurrentRoom, kRoom_rmFinal);
    // A persistent instance is carried into the new room as a new record.
    CInstance* arrived = Instance_FindById(player);
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(BuiltinVar(arrived, kBuiltinVar_x).real(), 160);
    EXPECT_EQ(BuiltinVar(arrived, kBuiltinVar_y).real(), 152);
    EXPECT_EQ(Var(arrived, kVar_hv).real(), 0);
    EXPECT_EQ(Var(arrived, kVar_vv).real(), 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Camera, TheTitlesEnterLeadsToTheFirstWorldWithOrWithoutAPlayer) {
    if (std::string m = Unregistered(kLayersAndText); !m.empty()) GTEST_SKIP() << "unregistered: " << m;
    for (const bool with_player : {false, true}) {
        SCOPED_TRACE(with_player ? "with a player" : "without a player");
        Goto(kRoom_rmTitle);
        ClearActors();
        MakeCamera();
        const int32_t player = with_player ? Make(kObject_oChar, 160, 152)->id : -1;
        harness->StepFrames(2);
        EXPECT_EQ(g_CurrentRoom, kRoom_rmTitle);
        Keys({kEnter});
        harness->StepFrames(1);
        Keys({}, {kEnter});
        EXPECT_EQ(g_CurrentRoom, kRoom_rmSnow);
        if (with_player) {
            // The Enter set her first placement pending; the room start
            // used it on the first screen's checkpoint.
            CInstance* her = Instance_FindById(player);
            EXPECT_EQ(Var(her, kVar_init).real(), 0);
            EXPECT_EQ(BuiltinVar(her, kBuiltinVar_x).real(), 72);
            EXPECT_EQ(BuiltinVar(her, kBuiltinVar_y).real(), 152);
        }
        Builtin("instance_destroy", {kObject_oCamera}, Instance_GlobalSelf());
        Builtin("instance_destroy", {kObject_oChar}, Instance_GlobalSelf());
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
