#include "tools/routefind/pilot/route_finder.h"

#include <cmath>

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
    return {FinalRingLeg(), FinalLeg(), EndingLeg()};
}

std::vector<Leg> RoutePlan() {
    std::vector<Leg> legs = TitleLegs();
    for (std::vector<Leg> (*world)() : {SnowLegs, PinkLegs, PurpleLegs, FinalLegs})
        for (Leg& leg : world())
            legs.push_back(std::move(leg));
    return legs;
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
                if (!driver->Leg(idle, 600, [](const GameView& v) { return v.hero.present && !v.hero.dead; })) break;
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
