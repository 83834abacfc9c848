#include "tools/routefind/pilot/route_finder.h"

#include <cmath>

#include "game/link/link_rows.h"

#include "tools/routefind/pilot/route_bosses.h"
#include "tools/routefind/pilot/route_pink.h"
#include "tools/routefind/pilot/route_purple.h"
#include "tools/routefind/pilot/route_snow.h"

namespace pilot {

bool View_StandingAt(const GameView& v, const char* room, double x, double y) {
    return v.room_name == room && v.hero.present && v.hero.on_ground && v.hero.x == x && v.hero.y == y;
}

Leg PathLeg(std::string name, std::vector<RunGoal> points, std::function<bool(const GameView&)> done,
            int32_t max_frames) {
    return {.name = std::move(name),
            .bot = [points](int32_t attempt) { return std::make_unique<Path>(points, attempt); },
            .done = std::move(done),
            .max_frames = max_frames};
}

std::function<bool(const GameView&)> StandingIn(const char* room, int32_t column, int32_t row) {
    return [=](const GameView& v) {
        return v.room_name == room && v.screen_column == column && v.screen_row == row && v.hero.on_ground &&
               !v.hero.dead;
    };
}

std::function<bool(const GameView&)> StandingNear(const char* room, double x, double y) {
    return [=](const GameView& v) {
        return v.room_name == room && v.hero.present && !v.hero.dead && v.hero.on_ground && v.hero.y == y &&
               std::fabs(v.hero.x - x) <= 6;
    };
}

std::vector<Leg> FinalLegs() {
    return {FinalRingLeg("final-ring"), FinalLeg(), EndingLeg("ending")};
}

std::vector<Leg> RoutePlan() {
    std::vector<Leg> legs = TitleLegs();
    for (std::vector<Leg> (*world)() : {SnowLegs, PinkLegs, PurpleLegs, FinalLegs})
        for (Leg& leg : world())
            legs.push_back(std::move(leg));
    return legs;
}

std::vector<std::string> Route_EndingProblems(const GameView& view) {
    using namespace game_manifest;
    std::vector<std::string> problems;
    if (view.room_name != "rmFinal") problems.push_back("the room is " + view.room_name + ", not rmFinal");
    for (const ActorView& a : view.actors) {
        if (a.object == kObject_oPresence) problems.push_back("the presence is still there");
        if (a.object == kObject_oFinalBoss) problems.push_back("the final boss is still there");
    }
    const struct {
        const char* name;
        int32_t slot;
        double value;
    } kGlobals[] = {{"finalboss", kVar_finalboss, 1},
                    {"megapresent", kVar_megapresent, 3},
                    {"megaslimey", kVar_megaslimey, 1},
                    {"megawigglis", kVar_megawigglis, 1},
                    {"megaflowerfluff", kVar_megaflowerfluff, 1},
                    {"fast", kVar_fast, 1},
                    {"hi", kVar_hi, 1},
                    {"can_duck", kVar_can_duck, 1},
                    {"char_max_hp", kVar_char_max_hp, 5}};
    for (const auto& g : kGlobals)
        if (View_Global(g.slot, -1) != g.value)
            problems.push_back(std::string("global.") + g.name + " is " +
                               std::to_string(View_Global(g.slot, -1)));
    for (const char* key : {"got344_328_rmSnow", "got616_152_rmPink", "got944_504_rmPurple"})
        if (View_GlobalNamed(key, -1) != 1) problems.push_back(std::string("global.") + key + " is not 1");
    return problems;
}

bool Route_Find(Driver* driver, const std::vector<Leg>& legs, std::vector<LegReport>* reports,
                const std::function<void(size_t index, const LegReport&)>& leg_done) {
    for (size_t index = 0; index < legs.size(); ++index) {
        const Leg& leg = legs[index];
        reports->push_back(LegReport{.name = leg.name});
        LegReport& report = reports->back();
        const int64_t start = driver->Frames();
        for (const auto& [keys, frames] : leg.keys)
            driver->Hold(keys, frames);
        bool done = true;
        if (leg.bot) {
            done = false;
            for (int32_t attempt = 0; attempt < kMaxAttempts && !done; ++attempt) {
                std::unique_ptr<Bot> bot = leg.bot(attempt);
                bool died = false;
                const int32_t left = leg.max_frames - int32_t(driver->Frames() - start);
                const bool ended = driver->Leg(*bot, left, [&](const GameView& v) {
                    died = v.hero.present && v.hero.dead;
                    return died || leg.done(v);
                });
                if (!ended) break; // out of frames
                if (!died) {
                    done = true;
                    break;
                }
                ++report.deaths;
                Idle idle; // back on her checkpoint before the next try
                if (!driver->Leg(idle, 600, [](const GameView& v) { return v.hero.present && !v.hero.dead; }))
                    break;
            }
        }
        report.frames = driver->Frames() - start;
        report.done = done;
        report.where = View_Where(driver->LastView());
        if (!done) return false;
        if (!leg.shot.empty()) driver->Shot(leg.shot);
        if (leg_done) leg_done(index, report);
    }
    return true;
}

} // namespace pilot
