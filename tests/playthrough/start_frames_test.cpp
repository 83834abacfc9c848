// The first pictures of a new game, from the application surface: the title
// room as the room alone draws it (its tiled backdrop over the room colour,
// its blocks' tiles and the heroine, without the camera's title text), and
// the first screen of the village a moment after Enter, which the route
// takes as its `snow-start` shot.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "game/link/link_rows.h"
#include "tests/playthrough/support/playthrough_run.h"

namespace playthrough {

using namespace game_manifest;
using game_test::TestCode;

namespace {

// The frames of the route from a new game up to its first two shots: the
// title after 24 frames in its room, Enter, then 30 frames in the village.
constexpr int32_t kTitleFrames = 24, kSnowStartFrames = 30;
constexpr double kIdleSprite = 5; // sNimsyIdle, two frames

struct Heroine {
    double sprite = -1, image = -1;
};

Heroine HeroineSprite() {
    TestCode code(Instance_GlobalSelf());
    Heroine h;
    for (CInstance* c : code.with(kObject_oChar)) {
        TestCode her(c);
        h.sprite = her.bvar(kBuiltinVar_sprite_index).get().real();
        h.image = her.bvar(kBuiltinVar_image_index).get().real();
    }
    return h;
}

} // namespace

class StartFrames : public PlaythroughRun {};

// Drawn by the room alone: the camera, which draws the title text and the
// plaque at the end of the frame, is made invisible for one frame.
TEST_F(StartFrames, TheTitleRoomShowsItsBackdropBlocksAndHeroineWithoutTheText) {
    Boot();
    ASSERT_TRUE(WaitForRoom("rmTitle", 30));
    driver->Hold(0, kTitleFrames);
    TestCode code(Instance_GlobalSelf());
    int cameras = 0;
    for (CInstance* c : code.with(kObject_oCamera)) {
        TestCode camera(c);
        camera.bvar(kBuiltinVar_visible) = false;
        ++cameras;
    }
    ASSERT_EQ(cameras, 1);
    driver->Hold(0, 1);
    EXPECT_TRUE(FrameMatches("title-room"));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// rmSnow's screen (0, 0) with its tiles and the heroine standing idle on
// the arrival checkpoint, first frame of her idle sprite; the route written
// on the way replays with both shots.
TEST_F(StartFrames, SnowStartShowsTheVillagesFirstScreenWithTheHeroineIdle) {
    Boot();
    ASSERT_TRUE(WaitForRoom("rmTitle", 30));
    driver->Hold(0, kTitleFrames);
    driver->Shot("title");
    driver->Hold(route::Key_FromName("Enter"), 1);
    driver->Hold(0, kSnowStartFrames);
    driver->Shot("snow-start");
    const pilot::GameView& v = driver->LastView();
    ASSERT_EQ(v.room_name, "rmSnow");
    EXPECT_EQ((std::vector<int32_t>{v.screen_column, v.screen_row}), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ((std::vector<double>{v.hero.x, v.hero.y}), (std::vector<double>{72, 152}));
    EXPECT_TRUE(v.hero.on_ground);
    const Heroine h = HeroineSprite();
    EXPECT_EQ(h.sprite, kIdleSprite);
    EXPECT_EQ(std::fmod(std::floor(h.image), 2.0), 0.0) << "image_index " << h.image;
    EXPECT_TRUE(FrameMatches("snow-start"));
    EXPECT_TRUE(errors.empty()) << errors.front();

    const route::Route written = route;
    Shutdown();
    Boot();
    std::string failure;
    EXPECT_TRUE(pilot::Route_Play(harness.get(), written, Goldens(), &failure)) << failure;
}

} // namespace playthrough
