// Stages of the way through the game, each from save files of its own and a
// short pilot leg.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

// Whether a present made at (x, y) stands in the room.
bool PresentAt(double x, double y) {
    for (const pilot::ActorView& a : pilot::View_Read().actors)
        if (a.object == game_manifest::kObject_oPresent && a.xstart == x && a.ystart == y) return true;
    return false;
}

// A new game after Ctrl+Shift+K plays as a first start does. From a save
// deep in the village (three hearts, every ability, a boss beaten, the
// mittens on the first screen and the speed shoes collected): the restart,
// the title, Enter; the village's first screen as a new game shows it (the
// mittens back), a new game's heart and abilities and the village's music;
// she runs through the next screen to the speed shoes, back too, and
// collects them; the game saved on the way, and a new run of the program
// resumes from that save.
TEST_F(StageTest, ANewGameAfterCtrlShiftKPlaysAsAFirstStartAndItsSaveResumes) {
    using namespace game_manifest;
    Boot(Progress("\"fast\":1,\"hi\":1,\"can_duck\":1,\"megaslimey\":1,\"megapresent\":1,"
                  "\"got136_152_rmSnow\":1,\"got840_88_rmSnow\":1"),
         "got136_152_rmSnow\ngot840_88_rmSnow\n");
    ASSERT_TRUE(WaitForRoom("rmSnow", 30));
    driver->Hold(Key_FromName("Right"), 20);
    ASSERT_FALSE(PresentAt(136, 152));
    ASSERT_FALSE(PresentAt(840, 88));
    driver->Hold(Key_FromName("Ctrl") | Key_FromName("Shift"), 2);
    driver->Hold(Key_FromName("Ctrl") | Key_FromName("Shift") | Key_FromName("K"), 1);
    ASSERT_TRUE(WaitForRoom("rmTitle", 30)) << driver->LastView().room_name;

    // The title and the village's first screen, frame for frame as the
    // route shows them after a first start.
    driver->Hold(0, 24);
    EXPECT_TRUE(FrameMatches("title"));
    driver->Hold(Key_FromName("Enter"), 1);
    driver->Hold(0, 30);
    ASSERT_TRUE(errors.empty()) << errors.front();
    const GameView arrived = driver->LastView();
    ASSERT_EQ(arrived.room_name, "rmSnow");
    EXPECT_EQ((std::vector<double>{arrived.hero.x, arrived.hero.y}), (std::vector<double>{72, 152}));
    EXPECT_TRUE(FrameMatches("snow-start"));
    EXPECT_TRUE(PresentAt(136, 152));
    EXPECT_TRUE(PresentAt(840, 88));
    EXPECT_EQ(arrived.hero.hp, 1);
    for (const auto& [slot, value] : std::vector<std::pair<int32_t, double>>{{kVar_char_max_hp, 1},
                                                                             {kVar_fast, 0},
                                                                             {kVar_hi, 0},
                                                                             {kVar_can_duck, 0},
                                                                             {kVar_megaslimey, 0},
                                                                             {kVar_megapresent, 0}})
        EXPECT_EQ(pilot::View_Global(slot, -1), value) << "global " << slot;
    const double bgm = pilot::View_Global(kVar_bgm, -1);
    EXPECT_EQ(bgm, Builtin("asset_get_index", {"bgmSnow"}).real());
    EXPECT_TRUE(Builtin("audio_is_playing", {bgm}).truth());

    pilot::Fetch shoes(840, 88, kObject_oPresent);
    bool next_screen = false;
    ASSERT_TRUE(driver->Leg(shoes, 1500,
                            [&](const GameView& v) {
                                next_screen = next_screen || (v.screen_column == 1 && v.screen_row == 0);
                                return pilot::View_Global(kVar_fast) == 1;
                            }))
        << "at " << driver->LastView().hero.x << "," << driver->LastView().hero.y << ": "
        << (errors.empty() ? "" : errors.front());
    driver->Hold(0, 2);
    EXPECT_TRUE(next_screen);
    const double fast_spd = driver->LastView().hero.spd;
    EXPECT_GT(fast_spd, arrived.hero.spd);
    const std::string save = ReadSaveFile("save.rodoro");
    EXPECT_EQ(MembersOtherThan(save, {{"fast", 1},
                                      {"got840_88_rmSnow", 1},
                                      {"got136_152_rmSnow", 0},
                                      {"char_max_hp", 1},
                                      {"hi", 0},
                                      {"can_duck", 0},
                                      {"megaslimey", 0},
                                      {"megapresent", 0},
                                      {"char_room", 4}}),
              std::vector<std::string>())
        << "in save.rodoro: " << save;
    EXPECT_TRUE(Lists(ReadSaveFile("presence.rodoro"), "got840_88_rmSnow"));
    EXPECT_TRUE(errors.empty()) << errors.front();

    // The program again, on the same save files: back at the checkpoint the
    // save names, fast, the shoes gone and the mittens still there.
    EndRun();
    Boot();
    ASSERT_TRUE(WaitForRoom("rmSnow", 30)) << driver->LastView().room_name;
    driver->Hold(0, 2);
    const GameView& resumed = driver->LastView();
    EXPECT_EQ((std::vector<double>{resumed.hero.x, resumed.hero.y}),
              (std::vector<double>{Member(save, "char_x"), Member(save, "char_y")}));
    EXPECT_EQ(resumed.hero.spd, fast_spd);
    EXPECT_EQ(resumed.hero.hp, 1);
    EXPECT_FALSE(PresentAt(840, 88));
    EXPECT_TRUE(PresentAt(136, 152));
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
    Boot(Progress("\"fast\":1,\"char_x\":792,\"char_y\":504"));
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
