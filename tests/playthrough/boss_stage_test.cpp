// Boss stages played by the bots from save files written for them: the game
// starts from its first room as a player's would, loads the save, and the
// bot plays until the fight is won or the frame bound runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/seams/runner_state.h"
#include "engine/runner/base/frame_state.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "game/link/game_link.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"
#include "tests/playthrough/bots/boss_bots.h"
#include "tests/playthrough/bots/final_dodger.h"
#include "tests/playthrough/bots/game_view.h"
#include "tests/playthrough/bots/key_driver.h"
#include "tests/support/golden_image.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;

class BossStage : public game_test::RunBase {
  protected:
    void SetUp() override {
        const std::vector<std::string>& missing = game_test::UnregisteredBuiltins();
        if (!missing.empty()) GTEST_SKIP() << "the game calls builtins the engine does not register";
        IsolateSaveArea();
    }
    // The progress file, as the game writes it: one line of JSON.
    static void WriteSave(const std::string& json) {
        const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "rodoro";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "save.rodoro", std::ios::binary) << json;
    }
    void Start() {
        Game_Install();
        RunnerHarness::Settings settings;
        settings.game_file = game_test::DataFile();
        harness = std::make_unique<RunnerHarness>(settings);
        ASSERT_TRUE(harness->Start());
        CatchErrors();
    }
    static zal::Value Global(int32_t slot) {
        TestCode code(Instance_GlobalSelf());
        return code.global(slot).get();
    }
    // A mini-boss's fight is on.
    static bool FightOn() {
        TestCode code(Instance_GlobalSelf());
        for (CInstance* i : code.with(kObject_oBoss)) {
            TestCode boss(i);
            if (boss.var(kVar_boss_active).get().truth()) return true;
        }
        return false;
    }
    // The radius of the presence's ring, or a large number without one.
    static double PresenceRadius() {
        TestCode code(Instance_GlobalSelf());
        for (CInstance* i : code.with(kObject_oPresence)) {
            TestCode presence(i);
            return presence.var(kVar_radius).get().real();
        }
        return 1e9;
    }
    static int Count(int32_t object) {
        TestCode code(Instance_GlobalSelf());
        int n = 0;
        for (CInstance* i : code.with(object)) {
            (void)i;
            ++n;
        }
        return n;
    }
    // Runs frames with no keys until `done` or the bound.
    int RunUntil(int bound, const std::function<bool()>& done) {
        for (int n = 0; n < bound; ++n) {
            if (done()) return n;
            if (harness->StepFrames(1) != 1) return -1;
        }
        return done() ? bound : -1;
    }
    // The frame as drawn into the application surface (the room, then the
    // HUD and the title and ending screens drawn at the end).
    static std::vector<uint8_t> Frame(int32_t w, int32_t h) {
        return GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, w, h);
    }

    // Plays the bot from the saved place until `done` or `bound` frames;
    // the frames used, the hit points lost and the deaths.
    struct Played {
        int frames = 0, lost = 0, deaths = 0;
    };
    template <class Bot>
    Played Play(Bot& bot, int bound, const std::function<bool()>& done) {
        Played p;
        int last = -1;
        bool was_dead = false;
        for (; p.frames < bound && !done(); ++p.frames) {
            const bots::World world = bots::ReadWorld(keys.Held());
            if (last >= 0 && world.hero.hp < last && !world.hero.dead) p.lost += last - world.hero.hp;
            if (world.hero.dead && !was_dead) ++p.deaths;
            was_dead = world.hero.dead;
            last = world.hero.hp;
            keys.Hold(bot.Decide(world));
            if (harness->StepFrames(1) != 1) break;
        }
        keys.ReleaseAll();
        return p;
    }
    // A mini-boss arena from its antechamber with 10 hit points.
    // `golden`: the frame the cage has closed on, with the boss's HUD.
    void WinArena(const char* arena, int32_t room, int x, int y, double trigger_x, int32_t flag,
                  const char* golden = nullptr) {
        WriteSave("{\"char_max_hp\":10,\"char_room\":" + std::to_string(room) + ",\"char_x\":" +
                  std::to_string(x) + ",\"char_y\":" + std::to_string(y) + "}");
        Start();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_GE(RunUntil(600, [&] { return g_CurrentRoom == room && Count(kObject_oChar) > 0; }), 0);
        bots::BossBot bot(trigger_x);
        int fight_frames = 0;
        const Played p = Play(bot, 20000, [&] {
            if (golden != nullptr && FightOn() && ++fight_frames == 2) {
                const std::vector<uint8_t> frame = Frame(320, 180);
                EXPECT_TRUE(MatchesGolden(std::string("tests/playthrough/golden/") + golden + ".png", frame.data(),
                                          320, 180));
            }
            return Global(flag).truth();
        });
        if (golden != nullptr) EXPECT_GE(fight_frames, 2) << "the fight never started";
        std::printf("arena %s: %d frames, %d hit points lost, %d deaths\n", arena, p.frames, p.lost, p.deaths);
        std::fflush(stdout);
        EXPECT_TRUE(Global(flag).truth()) << "arena " << arena << " not won in " << p.frames << " frames";
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    bots::KeyDriver keys;
};

TEST_F(BossStage, FinalFightWonByTheDodger) {
    WriteSave(R"({"char_max_hp":99,"megapresent":3,"megaslimey":0,"megawigglis":0,"megaflowerfluff":0,)"
              R"("finalboss":0,"fast":0,"hi":0,"can_duck":0,"char_x":160,"char_y":152,"char_room":7})");
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(RunUntil(600, [] { return g_CurrentRoom == kRoom_rmFinal && Count(kObject_oChar) > 0; }), 0)
        << "the save did not lead to the final room (room " << g_CurrentRoom << ")";
    bots::FinalDodger dodger;
    int frames = 0, hits = 0, last_hp = -1;
    bool ring_shot = false;
    for (; frames < 6000 && !Global(kVar_finalboss).truth(); ++frames) {
        // The ring half closed: the three motes around the presence and the
        // coming boss's 32 pips.
        if (!ring_shot && PresenceRadius() <= 16) {
            ring_shot = true;
            const std::vector<uint8_t> ring = Frame(320, 180);
            EXPECT_TRUE(MatchesGolden("tests/playthrough/golden/final-ring.png", ring.data(), 320, 180));
        }
        const bots::World world = bots::ReadWorld(keys.Held());
        if (last_hp >= 0 && world.hero.hp < last_hp) hits += last_hp - world.hero.hp;
        last_hp = world.hero.hp;
        keys.Hold(dodger.Decide(world));
        ASSERT_EQ(harness->StepFrames(1), 1);
        ASSERT_EQ(g_CurrentRoom, kRoom_rmFinal);
    }
    keys.ReleaseAll();
    EXPECT_TRUE(ring_shot);
    EXPECT_TRUE(Global(kVar_finalboss).truth()) << "the fight was not over after " << frames << " frames";
    std::printf("final fight: %d frames, %d hit points lost\n", frames, hits);
    std::fflush(stdout);
    EXPECT_EQ(Count(kObject_oFinalBoss), 0);
    // She walks to the middle and stands, so the picture does not depend on
    // where the fight left her.
    for (int n = 0; n < 240; ++n) {
        const bots::World w = bots::ReadWorld(keys.Held());
        const double off = w.hero.x - 160;
        keys.Hold(std::fabs(off) < 2 ? 0u : off < 0 ? uint32_t(bots::kRight) : uint32_t(bots::kLeft));
        ASSERT_EQ(harness->StepFrames(1), 1);
    }
    keys.ReleaseAll();
    harness->StepFrames(120);
    const std::vector<uint8_t> ending = Frame(320, 180);
    EXPECT_TRUE(MatchesGolden("tests/playthrough/golden/ending.png", ending.data(), 320, 180));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The arenas from their antechambers (the checkpoint by the first door).
TEST_F(BossStage, ArenaA) {
    WinArena("A", kRoom_rmSnow, 616, 328, 544, kVar_megaslimey, "arena-a-hud");
}
TEST_F(BossStage, ArenaB) {
    WinArena("B", kRoom_rmPink, 344, 152, 400, kVar_megawigglis);
}
TEST_F(BossStage, ArenaC) {
    WinArena("C", kRoom_rmPurple, 656, 504, 704, kVar_megaflowerfluff);
}

// The third mega present, collected in arena C's alcove, freezes the world,
// and after its bubble the game goes on to the final room.
TEST_F(BossStage, ThirdMegaPresent) {
    WriteSave(R"({"megapresent":2,"megaflowerfluff":1,"char_room":6,"char_x":920,"char_y":504})");
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(RunUntil(600, [] { return g_CurrentRoom == kRoom_rmPurple && Count(kObject_oChar) > 0; }), 0);
    bots::BossBot bot(944);
    const Played p = Play(bot, 3000, [] { return g_CurrentRoom == kRoom_rmFinal; });
    std::printf("third mega: %d frames to the final room\n", p.frames);
    EXPECT_EQ(Global(kVar_megapresent).real(), 3);
    EXPECT_EQ(g_CurrentRoom, kRoom_rmFinal);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
