// Speech bubbles drawn by the textbox drawer: a two-line bubble above one
// speaker and a one-line bubble below another, each with its pointer, the
// bubbles under the texts; a colour command; a bubble whose speaker is gone.
#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "tests/game/dialogue/textbox_run.h"
#include "tests/support/golden_image.h"

namespace {

using dialogue_test::TextboxRun;
using game_test::TestCode;
using namespace game_manifest;
using zal::Value;

constexpr double kSky = 0x806040;

class Bubbles : public TextboxRun {
  protected:
    void SetUp() override {
        TextboxRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        drawer = Place(kObject_oTextboxDrawer, 0, 0);
    }
    // A speaker showing the heart sprite (16 x 16, origin at its centre).
    CInstance* Speaker(double x, double y) {
        CInstance* speaker = Place(kObject_oBounds, float(x), float(y));
        TestCode(speaker).bvar(kBuiltinVar_sprite_index) = Builtin("asset_get_index", {"sHeartPresent"});
        return speaker;
    }
    // The drawer's draw-end event into a picture of the view's top-left
    // corner (the view is at (0, 0)).
    std::vector<uint8_t> Draw(int32_t w, int32_t h) {
        return Picture(w, h, kSky, [&] { TestCode(drawer).event_perform(ev_draw, 73); });
    }
    CInstance* drawer = nullptr;
};

TEST_F(Bubbles, AboveAndBelowTheirSpeakersWithPointers) {
    CInstance* left = Speaker(50, 100);
    CInstance* right = Speaker(130, 24);
    TestCode l(left), r(right);
    CInstance* above = Open(50, l.bvar(kBuiltinVar_bbox_top).get().real() - 4, "Two lines\nof text", 1, left);
    CInstance* below = Open(130, r.bvar(kBuiltinVar_bbox_bottom).get().real(), "\\color{255}Red", 0, right);
    TestCode(above).event_user(0);
    TestCode(below).event_user(0);
    const std::vector<uint8_t> picture = Draw(180, 120);
    EXPECT_TRUE(MatchesGolden("tests/game/dialogue/golden/bubbles.png", picture, 180, 120));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Bubbles, ABubbleFollowsItsSpeakerAcrossButNotUpOrDown) {
    CInstance* speaker = Speaker(60, 100);
    CInstance* box = Open(60, 90, "Hi", 1, speaker);
    TestCode(box).event_user(0);
    const std::vector<uint8_t> before = Draw(140, 120);
    speaker->x += 20;
    const std::vector<uint8_t> moved = Draw(140, 120);
    // The picture moved 20 pixels right: compare the bubble's rows.
    const int32_t top = int32_t(Var(box, kVar_by1).real()), bottom = int32_t(Var(box, kVar_by2).real());
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = 0; x + 20 < 140; ++x) {
            const size_t a = (size_t(y) * 140 + x) * 4, b = (size_t(y) * 140 + x + 20) * 4;
            ASSERT_EQ(before[a], moved[b]) << x << "," << y;
        }
    }
    // A speaker gone: the box at its laid-out place, no pointer.
    Command_DestroyInstance(speaker);
    const std::vector<uint8_t> alone = Draw(140, 120);
    const size_t tip = (size_t(bottom + 2) * 140 + 60) * 4;
    EXPECT_NE(before[tip], alone[tip]); // the pointer below the box is gone
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
