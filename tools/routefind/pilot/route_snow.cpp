#include "tools/routefind/pilot/route_snow.h"

#include "game/link/link_rows.h"
#include "tools/routefind/pilot/platformer.h"

namespace pilot {

std::vector<Leg> TitleLegs() {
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
                    .done = [](const GameView& v) { return View_StandingAt(v, "rmSnow", 72, 152); },
                    .max_frames = 60});
    legs.push_back({.name = "village: look", .keys = {{0, 30}}, .shot = "snow-start"});
    return legs;
}

std::vector<Leg> SnowLegs() {
    std::vector<Leg> legs;
    legs.push_back({.name = "Snow (0,0) to the speed shoes in (2,0)",
                    .bot =
                        [](int32_t attempt) {
                            return std::make_unique<RunTo>(RunGoal{.x = 840, .stand_still = false}, attempt);
                        },
                    .done = [](const GameView&) { return View_Global(game_manifest::kVar_fast) == 1; },
                    .max_frames = 1500});
    return legs;
}

} // namespace pilot
