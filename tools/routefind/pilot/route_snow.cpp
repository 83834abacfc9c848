/*
 * Lays out the opening of the route as two lists of legs, each giving a bot, a path or plain keys
 * to play and, where needed, a test that tells when it is done. Nothing is played while the lists
 * are built: the lambdas run later and read the game's state through a GameView or the View_
 * functions. Each leg counts on the hero being where the one before left off, so a leg can't be
 * moved or dropped on its own. In the coordinates y grows downwards: a point in row 0 has y 88,
 * one in row 2 has y 504.
 */
#include "tools/routefind/pilot/route_snow.h"

#include "game/link/link_rows.h"
#include "tools/routefind/pilot/platformer.h"
#include "tools/routefind/pilot/route_bosses.h"

namespace pilot {

std::vector<Leg> TitleLegs() {
    using route::Key_FromName;
    std::vector<Leg> legs;
    legs.push_back({.name = "start-up to the title",
                    .bot = [](int32_t) { return std::make_unique<Idle>(); },
                    .done = [](const GameView& v) { return v.room_name == "rmTitle"; },
                    .max_frames = 60});
    legs.push_back({.name = "title: wait", .keys = {{0, 24}}, .shot = "title"});
    // A change of room is not enough to end this leg: the hero has to stand at (72, 152) in
    // rmSnow, because SnowLegs sets off from there.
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
    // The global fast ends the leg, not a position, so coming near (840, 88) without getting the
    // shoes doesn't count.
    legs.push_back({.name = "Snow (0,0) to the speed shoes in (2,0)",
                    .bot =
                        [](int32_t attempt) {
                            return std::make_unique<Fetch>(840, 88, game_manifest::kObject_oPresent, attempt);
                        },
                    .done = [](const GameView&) { return View_Global(game_manifest::kVar_fast) == 1; },
                    .max_frames = 1500});
    legs.push_back(PathLeg("Snow (2,0) down the Lookout shaft to (3,1)",
                           {{.x = 1144, .jump_gaps = false, .stand_still = false}},
                           StandingIn("rmSnow", 3, 1), 900));
    legs.push_back(PathLeg("Snow (3,1) through the Snowman Yard and down its hole",
                           {{.x = 736, .jump_gaps = false, .stand_still = false}}, StandingIn("rmSnow", 2, 2),
                           1500));
    legs.push_back(
        PathLeg("Snow (2,2) west to the Frost Caves' stairs",
                {{.x = 672, .jump_gaps = false, .y = 504}, {.x = 160, .y = 504}, {.x = 56, .y = 360}},
                StandingNear("rmSnow", 56, 360), 2000));
    // The points only bring the hero to the heart; the leg ends when the game's own global says it
    // was taken.
    legs.push_back(PathLeg(
        "Snow (0,2) up the stairs to the heart in (0,1)",
        {{.x = 88, .y = 328}, {.x = 104, .y = 296}, {.x = 40, .y = 264}},
        [](const GameView&) { return View_GlobalNamed("got48_264_rmSnow") == 1; }, 1500));
    // Down the stairs again, east over the hole down to the Duck Tunnel, to
    // the foot of the ledges under the Snowman Yard's hole.
    legs.push_back(PathLeg("Snow (0,1) back to Chasm West",
                           {{.x = 88, .jump_gaps = false, .y = 328},
                            {.x = 40, .jump_gaps = false, .y = 360},
                            {.x = 72, .jump_gaps = false, .y = 392},
                            {.x = 136, .jump_gaps = false, .y = 504},
                            {.x = 720, .y = 504}},
                           StandingNear("rmSnow", 720, 504), 1500));
    // Each point lies 32 above the one before, from y 488 to y 328, one ledge at a time. Without
    // one of them the next climb would be 64.
    legs.push_back(PathLeg("Snow (2,2) up the ledges to the Snowman Yard",
                           {{.x = 752, .y = 488},
                            {.x = 704, .y = 456},
                            {.x = 656, .y = 424},
                            {.x = 720, .y = 392},
                            {.x = 752, .y = 360},
                            {.x = 680, .y = 328}},
                           StandingNear("rmSnow", 680, 328), 1500));
    legs.push_back(PathLeg("Snow (2,1) to the slime arena's antechamber", {{.x = 616, .y = 328}},
                           StandingNear("rmSnow", 616, 328), 600));
    // These three legs belong together and in this order, and the same letter has to go to all of
    // them.
    legs.push_back(ArenaEntryLeg('A', "arena-a-hud"));
    legs.push_back(ArenaLeg('A'));
    legs.push_back(MegaLeg('A'));
    // After the slime king: down the hole again onto the ledge under it, off
    // its west end (the wall beside it is not to be jumped), down the ledges
    // and across the chasm at full speed, on to the exit into the wrapping
    // works.
    legs.push_back(PathLeg("Snow (1,1) back down the Snowman Yard's hole",
                           {{.x = 752, .jump_gaps = false, .y = 360}}, StandingNear("rmSnow", 752, 360),
                           900));
    // The first step holds Left for 7 frames instead of aiming at a point. The test asks for the
    // hero as well as the room name, so the next leg starts with a hero to steer.
    legs.push_back(PathLeg(
        "Snow (2,2) across the chasm into rmPink",
        {{.keys = route::Key_FromName("Left"), .hold_frames = 7},
         {.x = 672, .jump_gaps = false, .y = 504},
         {.x = 776, .y = 504},
         {.x = 1300, .stand_still = false}},
        [](const GameView& v) { return v.room_name == "rmPink" && v.hero.present; }, 900));
    return legs;
}

} // namespace pilot
