// Stages of the way through the game, each from save files of its own and a
// short pilot leg.
#include <gtest/gtest.h>

#include <string>

#include "game/link/link_rows.h"
#include "tests/playthrough/support/playthrough_run.h"

namespace playthrough {

using pilot::GameView;
using route::Key_FromName;

namespace {

// A progress file: the defaults of a new game with the members given
// (`"name":value` pairs joined by commas) in place of theirs.
std::string Progress(const std::string& members) {
    std::string json = "{\"char_max_hp\":3,\"megapresent\":0,\"megaslimey\":0,\"megawigglis\":0,"
                       "\"megaflowerfluff\":0,\"finalboss\":0,\"fast\":0,\"hi\":0,\"can_duck\":0,"
                       "\"char_x\":72,\"char_y\":152,\"char_room\":4}";
    size_t from = 0;
    while (from < members.size()) {
        size_t end = members.find(',', from);
        if (end == std::string::npos) end = members.size();
        const std::string member = members.substr(from, end - from);
        const std::string key = member.substr(0, member.find(':') + 1);
        const size_t at = json.find(key);
        if (at == std::string::npos) {
            json.insert(json.size() - 1, "," + member);
        } else {
            const size_t stop = json.find_first_of(",}", at);
            json.replace(at, stop - at, member);
        }
        from = end + 1;
    }
    return json;
}

// The number a progress file holds for a member, or NaN.
double Member(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
    return std::stod(json.substr(at + name.size() + 3));
}

} // namespace

class StageTest : public PlaythroughRun {};

TEST_F(StageTest, BootShowsTheTitleAndEnterStartsInTheVillageAtItsCheckpoint) {
    Boot();
    ASSERT_TRUE(WaitForRoom("rmTitle", 30));
    driver->Hold(0, 24);
    driver->Shot("title");
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> frame = RunnerHarness::FramePixels(&w, &h);
    EXPECT_EQ(Goldens()("title", frame, w, h), "");
    driver->Hold(Key_FromName("Enter"), 1);
    pilot::RunTo wait({.x = 72});
    ASSERT_TRUE(
        driver->Leg(wait, 60, [&](const GameView& v) { return v.room_name == "rmSnow" && wait.Reached(v); }))
        << driver->LastView().room_name << " at " << driver->LastView().hero.x << ","
        << driver->LastView().hero.y;
    const GameView& v = driver->LastView();
    EXPECT_EQ(v.hero.x, 72);
    EXPECT_EQ(v.hero.y, 152);
    EXPECT_EQ(v.screen_column, 0);
    EXPECT_EQ(v.screen_row, 0);
    const std::string save = ReadSaveFile("save.rodoro");
    EXPECT_EQ(Member(save, "char_room"), 4) << save;
    EXPECT_EQ(Member(save, "char_x"), 72) << save;
    EXPECT_EQ(Member(save, "char_y"), 152) << save;
    EXPECT_TRUE(errors.empty()) << errors.front();

    // The route it wrote replays, title picture included.
    const route::Route written = route;
    Shutdown();
    Boot();
    std::string failure;
    EXPECT_TRUE(pilot::Route_Play(harness.get(), written, Goldens(), &failure)) << failure;
}

TEST_F(StageTest, CtrlShiftKDeletesBothSavesAndShowsTheTitle) {
    Boot(Progress("\"got136_152_rmSnow\":1"), "got136_152_rmSnow\n");
    ASSERT_TRUE(WaitForRoom("rmSnow", 30));
    driver->Hold(0, 10);
    ASSERT_TRUE(SaveFileExists("save.rodoro"));
    ASSERT_TRUE(SaveFileExists("presence.rodoro"));
    driver->Hold(Key_FromName("Ctrl") | Key_FromName("Shift"), 2);
    driver->Hold(Key_FromName("Ctrl") | Key_FromName("Shift") | Key_FromName("K"), 1);
    driver->Hold(0, 1);
    EXPECT_FALSE(SaveFileExists("save.rodoro"));
    EXPECT_FALSE(SaveFileExists("presence.rodoro"));
    ASSERT_TRUE(WaitForRoom("rmTitle", 30)) << driver->LastView().room_name;
    driver->Hold(0, 24);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> frame = RunnerHarness::FramePixels(&w, &h);
    EXPECT_EQ(Goldens()("title", frame, w, h), "");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(StageTest, SpeedShoesOnTheFrozenPondTowerMakeHerFast) {
    Boot(Progress("\"char_x\":664,\"char_y\":152"));
    ASSERT_TRUE(WaitForRoom("rmSnow", 30));
    pilot::RunTo tower({.x = 840, .stand_still = false});
    EXPECT_TRUE(driver->Leg(
        tower, 600, [](const GameView&) { return pilot::View_Global(game_manifest::kVar_fast) == 1; }))
        << "at " << driver->LastView().hero.x << "," << driver->LastView().hero.y;
    driver->Hold(0, 2);
    const GameView& v = driver->LastView();
    EXPECT_EQ(pilot::View_Var(v.hero.id, game_manifest::kVar_spd), 6.25);
    EXPECT_EQ(pilot::View_GlobalNamed("got840_88_rmSnow", -1), 1);
    const std::string save = ReadSaveFile("save.rodoro");
    EXPECT_EQ(Member(save, "fast"), 1) << save;
    EXPECT_EQ(Member(save, "got840_88_rmSnow"), 1) << save;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(StageTest, WithTheShoesSheJumpsTheChasmAndRunsOnIntoTheWrappingWorks) {
    Boot(Progress("\"fast\":1,\"char_x\":744,\"char_y\":504"));
    ASSERT_TRUE(WaitForRoom("rmSnow", 30));
    pilot::RunTo east({.x = 1300, .stand_still = false});
    ASSERT_TRUE(driver->Leg(east, 600, [](const GameView& v) { return v.room_name == "rmPink"; }))
        << "at " << driver->LastView().hero.x << "," << driver->LastView().hero.y;
    driver->Hold(0, 2);
    const GameView& v = driver->LastView();
    EXPECT_EQ(v.screen_column, 0);
    EXPECT_EQ(v.screen_row, 2);
    const std::string save = ReadSaveFile("save.rodoro");
    EXPECT_EQ(Member(save, "char_room"), 5) << save;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Whether she is crawling inside the tunnel of cell columns [first, last] on
// the floor row below `row`: ducking, her box within those columns and below
// the tunnel's ceiling.
bool InTunnel(const GameView& v, int32_t first, int32_t last, int32_t row) {
    const pilot::HeroView& h = v.hero;
    return h.present && h.ducking && h.bbox_left >= first * pilot::kCell &&
           h.bbox_right < (last + 1) * pilot::kCell && h.bbox_top >= row * pilot::kCell &&
           h.bbox_bottom < (row + 1) * pilot::kCell;
}

TEST_F(StageTest, TheDuckShrinesPresentTeachesDuckingAndSheCrawlsTheRibbonMillTunnel) {
    Boot(Progress("\"fast\":1,\"char_room\":5,\"char_x\":616,\"char_y\":328"));
    ASSERT_TRUE(WaitForRoom("rmPink", 30));
    auto can_duck = [](const GameView&) { return pilot::View_Global(game_manifest::kVar_can_duck) == 1; };
    auto standing_at_y = [](double y) {
        return [y](const GameView& v) { return v.hero.on_ground && v.hero.y == y; };
    };
    // The shrine's pedestal; the stockroom's stair hole down to the conveyor
    // end, the stairs down, back left onto the tunnel's roof, off its west end
    // (onto the worm at the mouth) and in, ducking, to the hole at its end.
    pilot::Path course({
        {.x = 480, .stand_still = false, .until = can_duck},
        {.x = 840,
         .tolerance = 2,
         .jump_gaps = false,
         .stand_still = false,
         .until = [](const GameView& v) { return v.screen_row == 2; }},
        {.x = 900, .jump_gaps = false, .stand_still = false, .until = standing_at_y(456)},
        {.x = 560, .jump_gaps = false},
        {.x = 536, .tolerance = 1, .jump_gaps = false, .until = standing_at_y(504)},
        {.x = 600, .jump_gaps = false, .stand_still = false},
    });
    bool taught = false, crawled = false;
    EXPECT_TRUE(driver->Leg(course, 1500,
                            [&](const GameView& v) {
                                taught = taught || can_duck(v);
                                crawled = crawled || InTunnel(v, 34, 36, 31);
                                return v.hero.dead ||
                                       (v.screen_column == 1 && v.screen_row == 3 && v.hero.on_ground);
                            }))
        << "at " << driver->LastView().hero.x << "," << driver->LastView().hero.y;
    EXPECT_TRUE(taught);
    EXPECT_TRUE(crawled);
    EXPECT_FALSE(driver->LastView().hero.dead);
    const std::string save = ReadSaveFile("save.rodoro");
    EXPECT_EQ(Member(save, "can_duck"), 1) << save;
    EXPECT_EQ(Member(save, "char_room"), 5) << save;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(StageTest, DuckingSheCrawlsTheSnowTunnelIntoTheTwilightGarden) {
    Boot(Progress("\"fast\":1,\"can_duck\":1,\"char_x\":232,\"char_y\":680"));
    ASSERT_TRUE(WaitForRoom("rmSnow", 30));
    pilot::RunTo west({.x = -100, .stand_still = false});
    bool crawled = false;
    ASSERT_TRUE(driver->Leg(west, 600,
                            [&](const GameView& v) {
                                crawled = crawled || InTunnel(v, 4, 12, 42);
                                return v.room_name == "rmPurple";
                            }))
        << "at " << driver->LastView().hero.x << "," << driver->LastView().hero.y;
    driver->Hold(0, 2);
    const GameView& v = driver->LastView();
    EXPECT_TRUE(crawled);
    EXPECT_EQ(v.screen_column, 3);
    EXPECT_EQ(v.screen_row, 3);
    EXPECT_EQ(Member(ReadSaveFile("save.rodoro"), "char_room"), 6) << ReadSaveFile("save.rodoro");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace playthrough
