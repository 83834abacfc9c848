// Collecting presents through the real heroine: she drops onto a present in
// the sandbox room, the present is recorded and saved, stays gone after the
// progress is loaded again, and a heart present raises her hit points.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::WorldRun;

class PresentCollect : public WorldRun {
  protected:
    void SetUp() override {
        WorldRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Goto(kRoom_rmTemplate);
        ClearActors();
        harness->StepFrames(1);
    }
    // The collected present talks in a textbox and its bubble: until the
    // engine registers every builtin the game calls (the layer builtins are
    // the last to come) the talk reports errors, and only the collecting is
    // checked.
    void ExpectNoErrors() {
        if (game_test::UnregisteredBuiltins().empty()) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
    }
    // The heroine dropped from above onto (x, y); frames run until the
    // present `id` is gone (at most two seconds). True when it went.
    bool DropOnto(int32_t present, double x, double y) {
        CInstance* her = Make(kObject_oChar, x, y - 40);
        SetVar(her, kVar_vv, 2);
        for (int frame = 0; frame < 120 && Alive(present); ++frame)
            harness->StepFrames(1);
        return !Alive(present);
    }
};

TEST_F(PresentCollect, ALandingStompCollectsAPresentForGood) {
    const std::string key = "got136_152_rmTemplate";
    const int32_t present = Make(kObject_oPresent, 136, 152)->id;
    ASSERT_TRUE(DropOnto(present, 136, 152)) << "the present was not collected";
    EXPECT_EQ(Builtin("variable_global_get", {key}).real(), 1);
    EXPECT_TRUE(std::filesystem::exists(SaveFile("save.rodoro")));
    EXPECT_TRUE(std::filesystem::exists(SaveFile("presence.rodoro")));

    // The progress read back from the files: the present removes itself at
    // its next creation.
    // The sandbox is no play room, and a progress file naming it is refused
    // on loading: the progress is saved again as if she stood on the title.
    SetGlobal(kVar_char_room, kRoom_rmTitle);
    Call(zal_Script_save_game, Instance_GlobalSelf(), {});
    Builtin("variable_global_set", {key, 0});
    Call(zal_Script_load_game, Instance_GlobalSelf(), {});
    EXPECT_EQ(Builtin("variable_global_get", {key}).real(), 1);
    const int32_t again = Make(kObject_oPresent, 136, 152)->id;
    harness->StepFrames(1);
    EXPECT_FALSE(Alive(again));
    ExpectNoErrors();
}

TEST_F(PresentCollect, AHeartPresentRaisesAndRefillsHitPoints) {
    SetGlobal(kVar_char_max_hp, 3);
    const int32_t heart = Make(kObject_oHeartPresent, 200, 152)->id;
    ASSERT_TRUE(DropOnto(heart, 200, 152)) << "the heart was not collected";
    EXPECT_EQ(Global(kVar_char_max_hp).real(), 4);
    EXPECT_EQ(Var(InstanceOf(Builtin("instance_find", {kObject_oChar, 0})), kVar_hp).real(), 4);
    ExpectNoErrors();
}

} // namespace
