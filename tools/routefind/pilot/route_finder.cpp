#include "tools/routefind/pilot/route_finder.h"

#include "game/link/link_rows.h"
#include "tools/routefind/pilot/platformer.h"

namespace pilot {

namespace {

class Idle : public Bot {
  public:
    route::KeySet Next(const GameView&) override { return 0; }
};

std::string Where(const GameView& v) {
    std::string s = v.room_name;
    if (View_IsMultiScreen(v) && v.hero.present)
        s += " " + std::to_string(v.screen_column) + "," + std::to_string(v.screen_row);
    return s;
}

bool StandingAt(const GameView& v, const char* room, double x, double y) {
    return v.room_name == room && v.hero.present && v.hero.on_ground && v.hero.x == x && v.hero.y == y;
}

} // namespace

std::vector<Leg> RoutePlan() {
    using route::Key_FromName;
    std::vector<Leg> legs;
    legs.push_back({.name = "start-up to the title",
                    .bot = [](int32_t) { return std::make_unique<Idle>(); },
                    .done = [](const GameView& v) { return v.room_name == "rmTitle"; },
                    .max_frames = 60});
    legs.push_back({.name = "title: wait", .keys = {{0, 24}}, .shot = "title"});
    legs.push_back({.name = "title: Enter into the village",
                    .keys = {{Key_FromName("Enter"), 1}},
                    .bot = [](int32_t) { return std::make_unique<Idle>(); },
                    .done = [](const GameView& v) { return StandingAt(v, "rmSnow", 72, 152); },
                    .max_frames = 60});
    legs.push_back({.name = "village: look", .keys = {{0, 30}}, .shot = "snow-start"});
    legs.push_back({.name = "Snow (0,0) to the speed shoes in (2,0)",
                    .bot =
                        [](int32_t attempt) {
                            return std::make_unique<RunTo>(RunGoal{.x = 840, .stand_still = false}, attempt);
                        },
                    .done = [](const GameView&) { return View_Global(game_manifest::kVar_fast) == 1; },
                    .max_frames = 1500});
    return legs;
}

bool Route_Find(Driver* driver, const std::vector<Leg>& legs, std::vector<LegReport>* reports) {
    for (const Leg& leg : legs) {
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
        report.where = Where(driver->LastView());
        if (!done) return false;
        if (!leg.shot.empty()) driver->Shot(leg.shot);
    }
    return true;
}

} // namespace pilot
