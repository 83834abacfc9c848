// The game's start-up controller on the built data file, and where a new
// and a continued game put the heroine at her first room start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "tests/game/actors/actor_run.h"

namespace {

using namespace game_manifest;
using namespace game_test;
using zal::Value;

class StartUp : public ActorRun {
  protected:
    // The run as it starts: before its first frame.
    void SetUp() override { LenientGameRun::SetUp(); }
    static int Count(int32_t object) { return Command_InstanceCount(object); }

    // The number saved under the key in the progress file, NaN when absent.
    static double Saved(const std::string& key) {
        std::ifstream in(SaveFile("save.rodoro"));
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        const size_t at = all.find("\"" + key + "\"");
        if (at == std::string::npos) return std::nan("");
        return std::stod(all.substr(all.find(':', at) + 1));
    }

    // The heroine rmGo made at the saved position and sent on to the saved
    // room (two steps after the start).
    CInstance* Arrive(int32_t room) {
        harness->StepFrames(2);
        EXPECT_EQ(g_CurrentRoom, room);
        EXPECT_EQ(Count(kObject_oChar), 1);
        return Instance_Find(nullptr, nullptr, kObject_oChar, 0);
    }
};

TEST_F(StartUp, SetsTheDefaultsMakesTheControllersAndGoesOnAStepLater) {
    EXPECT_EQ(g_CurrentRoom, kRoom_rmInit);
    EXPECT_EQ(Global(kVar_view_width).real(), 320);
    EXPECT_EQ(Global(kVar_view_height).real(), 180);
    EXPECT_EQ(Global(kVar_char_x).real(), 160);
    EXPECT_EQ(Global(kVar_char_y).real(), 90);
    EXPECT_EQ(Global(kVar_char_room).real(), kRoom_rmTitle);
    EXPECT_EQ(Global(kVar_char_max_hp).real(), 1);
    for (int32_t flag : {kVar_megapresent, kVar_fast, kVar_hi, kVar_can_duck, kVar_megaslimey,
                         kVar_megawigglis, kVar_megaflowerfluff, kVar_finalboss})
        EXPECT_EQ(Global(flag).real(), 0);
    EXPECT_EQ(Global(kVar_game_save_file).text(), "save.rodoro");
    EXPECT_EQ(Global(kVar_options_save_file).text(), "options.rodoro");
    EXPECT_EQ(Global(kVar_bgm).real(), -1);
    EXPECT_EQ(Global(kVar_scale).real(), std::min(Global(kVar_max_scale).real(), Global(kVar_scale).real()));
    EXPECT_GE(Global(kVar_zevi_font).real(), 0);
    for (int32_t map : {kVar_game_save_map, kVar_options_save_map, kVar_played_this_frame})
        EXPECT_TRUE(Builtin("ds_exists", {Global(map), 1}).truth());
    EXPECT_TRUE(Builtin("ds_exists", {Global(kVar_present_list), 2}).truth());
    for (int32_t object :
         {kObject_oInput, kObject_oSolid, kObject_oTileGrid, kObject_oCamera, kObject_oTextboxDrawer})
        EXPECT_EQ(Count(object), 1) << object;
    Arrive(kRoom_rmTitle); // a new game goes to the title
    EXPECT_EQ(Count(kObject_oInit), 0);
    for (int32_t object :
         {kObject_oInput, kObject_oSolid, kObject_oTileGrid, kObject_oCamera, kObject_oTextboxDrawer})
        EXPECT_EQ(Count(object), 1) << object; // persistent
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A new game: made in the middle of the title's screen (160, 90), she moves
// onto its checkpoint at her room start there and the game is saved, in
// room 8.
TEST_F(StartUp, ANewGameMovesHerOntoTheTitlesCheckpointAndSaves) {
    CInstance* her = Arrive(kRoom_rmTitle);
    EXPECT_EQ(X(her), 80);
    EXPECT_EQ(Y(her), 152);
    EXPECT_FALSE(Var(her, kVar_init).truth());
    EXPECT_EQ(Saved("char_room"), kRoom_rmTitle);
    EXPECT_EQ(Saved("char_x"), 80);
    EXPECT_EQ(Saved("char_y"), 152);

    // A room start with no checkpoint in view keeps the saved position and
    // saves nothing.
    std::remove(SaveFile("save.rodoro").c_str());
    Builtin("room_goto", {kRoom_rmSpare});
    harness->StepFrames(2);
    ASSERT_EQ(g_CurrentRoom, kRoom_rmSpare);
    her = Instance_Find(nullptr, nullptr, kObject_oChar, 0);
    EXPECT_EQ(X(her), 80);
    EXPECT_EQ(Global(kVar_char_room).real(), kRoom_rmTitle);
    EXPECT_FALSE(std::ifstream(SaveFile("save.rodoro")).good());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A continued game: the saved progress replaces the defaults at start-up,
// and she starts at the checkpoint it names, in its room as the room file
// furnishes it.
TEST_F(StartUp, AContinuedGameStartsAtTheSavedCheckpoint) {
    {
        TestCode code(Instance_GlobalSelf());
        code.global(kVar_char_room) = kRoom_rmFinal;
        code.global(kVar_char_x) = 160;
        code.global(kVar_char_y) = 152;
        code.global(kVar_char_max_hp) = 3;
        // The final room comes only with the three mega presents.
        for (int32_t slot : {kVar_megapresent, kVar_megaslimey, kVar_megawigglis, kVar_megaflowerfluff})
            code.global(slot) = slot == kVar_megapresent ? 3 : 1;
        code.script(zal_Script_save_game);
    }
    harness.reset();
    RunnerHarness::Settings settings;
    settings.game_file = DataFile();
    harness = std::make_unique<RunnerHarness>(settings);
    ASSERT_TRUE(harness->Start());
    EXPECT_EQ(Global(kVar_char_room).real(), kRoom_rmFinal);
    EXPECT_EQ(Global(kVar_char_max_hp).real(), 3);
    CInstance* her = Arrive(kRoom_rmFinal);
    harness->StepFrames(2);
    EXPECT_FALSE(Var(her, kVar_init).truth());
    EXPECT_EQ(X(her), 160);
    EXPECT_EQ(Y(her), 152);
    EXPECT_EQ(Var(her, kVar_hp).real(), 3);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
