// Boss stages played through the pilot with the route's boss legs: each
// test writes a save for the place the route reaches, starts the game from
// its first room as a player's would, and plays the legs the route finder
// plays there (retries after a death included). The heroine has the max hp
// the route brings: 2 at arena A, 3 at B, 5 at C and the final.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/link/link_rows.h"
#include "tests/playthrough/support/playthrough_run.h"
#include "tools/routefind/pilot/route_bosses.h"

namespace playthrough {

using pilot::GameView;

namespace {

// A progress file: the place, and what the route has by then (`members`:
// max hp, megas, beaten bosses and abilities as "name":value pairs).
std::string Save(const std::string& members, int32_t room, int32_t x, int32_t y) {
    return "{" + members + ",\"char_x\":" + std::to_string(x) + ",\"char_y\":" + std::to_string(y) +
           ",\"char_room\":" + std::to_string(room) + "}";
}

// Before arena A: the shoes.
constexpr const char* kAtArenaA = R"("char_max_hp":2,"megapresent":0,"megaslimey":0,"megawigglis":0,)"
                                  R"("megaflowerfluff":0,"finalboss":0,"fast":1,"hi":0,"can_duck":0)";
// Before arena B: one more heart, arena A won, ducking learnt.
constexpr const char* kAtArenaB = R"("char_max_hp":3,"megapresent":1,"megaslimey":1,"megawigglis":0,)"
                                  R"("megaflowerfluff":0,"finalboss":0,"fast":1,"hi":0,"can_duck":1)";
// Before arena C: five hearts, two arenas won, the high jump.
constexpr const char* kAtArenaC = R"("char_max_hp":5,"megapresent":2,"megaslimey":1,"megawigglis":1,)"
                                  R"("megaflowerfluff":0,"finalboss":0,"fast":1,"hi":1,"can_duck":1)";
constexpr const char* kArenaCWon = R"("char_max_hp":5,"megapresent":2,"megaslimey":1,"megawigglis":1,)"
                                   R"("megaflowerfluff":1,"finalboss":0,"fast":1,"hi":1,"can_duck":1)";
constexpr const char* kAtFinal = R"("char_max_hp":5,"megapresent":3,"megaslimey":1,"megawigglis":1,)"
                                 R"("megaflowerfluff":1,"finalboss":0,"fast":1,"hi":1,"can_duck":1)";

} // namespace

class BossStage : public PlaythroughRun {
  protected:
    // Plays the legs in order as the route finder does; a leg with a shot
    // is compared with its golden there. Prints and returns the reports.
    std::vector<pilot::LegReport> Play(const std::vector<pilot::Leg>& legs) {
        std::vector<pilot::LegReport> reports;
        int32_t lost = 0;
        double last = -1;
        driver->OnFrame([&] {
            const GameView v = pilot::View_Read();
            if (v.hero.present && !v.hero.dead && last >= 0 && v.hero.hp < last)
                lost += int32_t(last - v.hero.hp);
            last = v.hero.present ? v.hero.hp : -1;
        });
        for (const pilot::Leg& leg : legs) {
            lost = 0;
            std::vector<pilot::LegReport> one;
            const bool done = pilot::Route_Find(driver.get(), {leg}, &one);
            reports.push_back(one.back());
            std::printf("%s: %lld frames, %d deaths, %d hp lost, at %s\n", leg.name.c_str(),
                        (long long)one.back().frames, one.back().deaths, lost, one.back().where.c_str());
            std::fflush(stdout);
            if (!done) break;
            if (!leg.shot.empty()) {
                int32_t w = 0, h = 0;
                const std::vector<uint8_t> frame = RunnerHarness::FramePixels(&w, &h);
                EXPECT_EQ(Goldens()(leg.shot, frame, w, h), "") << leg.shot;
            }
        }
        driver->OnFrame({});
        return reports;
    }
    static bool AllDone(const std::vector<pilot::LegReport>& reports, size_t legs) {
        if (reports.size() != legs) return false;
        for (const pilot::LegReport& r : reports)
            if (!r.done) return false;
        return true;
    }
    static int32_t Count(const GameView& v, int32_t object) {
        int32_t n = 0;
        for (const pilot::ActorView& a : v.actors)
            n += a.object == object ? 1 : 0;
        return n;
    }
    // An arena from its antechamber checkpoint: the fight won within
    // 20,000 frames, then the mega present behind the far door.
    void WinArena(char arena, const std::string& room, const std::string& save, int32_t flag,
                  const std::string& mega_key) {
        Boot(save);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitForRoom(room, 600)) << driver->LastView().room_name;
        const std::vector<pilot::Leg> legs = {pilot::ArenaEntryLeg(arena), pilot::ArenaLeg(arena),
                                              pilot::MegaLeg(arena)};
        const std::vector<pilot::LegReport> r = Play(legs);
        ASSERT_GE(r.size(), 2u);
        EXPECT_TRUE(r[0].done && r[1].done)
            << "arena " << arena << " not won: " << r.back().name << " at " << r.back().where;
        EXPECT_LE(r[0].frames + r[1].frames, 20000);
        EXPECT_EQ(pilot::View_Global(flag), 1);
        EXPECT_TRUE(AllDone(r, legs.size())) << "the mega present not reached: at " << r.back().where;
        EXPECT_EQ(pilot::View_GlobalNamed(mega_key, -1), 1);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
};

TEST_F(BossStage, ArenaA) {
    WinArena('A', "rmSnow", Save(kAtArenaA, 4, 616, 328), game_manifest::kVar_megaslimey,
             "got344_328_rmSnow");
}

TEST_F(BossStage, ArenaB) {
    WinArena('B', "rmPink", Save(kAtArenaB, 5, 344, 152), game_manifest::kVar_megawigglis,
             "got616_152_rmPink");
}

TEST_F(BossStage, ArenaC) {
    WinArena('C', "rmPurple", Save(kAtArenaC, 6, 656, 504), game_manifest::kVar_megaflowerfluff,
             "got944_504_rmPurple");
    // The third mega freezes the world; after its bubble the game goes on.
    EXPECT_EQ(pilot::View_Global(game_manifest::kVar_megapresent), 3);
    EXPECT_EQ(driver->LastView().room_name, "rmFinal");
}

// The third mega present from arena C's alcove, the arena already won.
TEST_F(BossStage, ThirdMegaPresent) {
    Boot(Save(kArenaCWon, 6, 920, 504));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForRoom("rmPurple", 600));
    const std::vector<pilot::LegReport> r = Play({pilot::MegaLeg('C')});
    EXPECT_TRUE(AllDone(r, 1)) << "at " << r.back().where;
    EXPECT_EQ(pilot::View_Global(game_manifest::kVar_megapresent), 3);
    EXPECT_EQ(driver->LastView().room_name, "rmFinal");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The final fight from her arrival in rmFinal: the ring closes, the dodger
// outlasts the boss's clock within 6,000 frames, and the room is left as the
// ending is drawn in (no presence, no boss) with her standing in the middle.
// The ring's and the ending's pictures are compared where the whole route
// replays (the route's frames).
TEST_F(BossStage, FinalFightWonByTheDodger) {
    Boot(Save(kAtFinal, 7, 160, 152));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForRoom("rmFinal", 600)) << driver->LastView().room_name;
    const std::vector<pilot::Leg> legs = {pilot::FinalRingLeg(), pilot::FinalLeg(), pilot::EndingLeg()};
    const std::vector<pilot::LegReport> r = Play(legs);
    ASSERT_GE(r.size(), 2u);
    EXPECT_TRUE(r[0].done) << "the ring never closed";
    EXPECT_TRUE(r[1].done) << "the fight was not over after " << r[1].frames << " frames";
    EXPECT_EQ(r[1].deaths, 0);
    EXPECT_LE(r[0].frames + r[1].frames, 6000);
    EXPECT_EQ(pilot::View_Global(game_manifest::kVar_finalboss), 1);
    EXPECT_TRUE(AllDone(r, legs.size()));
    const GameView& v = driver->LastView();
    EXPECT_EQ(v.room_name, "rmFinal");
    EXPECT_EQ(Count(v, game_manifest::kObject_oFinalBoss), 0);
    EXPECT_EQ(Count(v, game_manifest::kObject_oPresence), 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace playthrough
