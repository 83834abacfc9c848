/*
 * Puts the legs of all worlds into one plan, plays a plan through a Driver and explains in words
 * why a leg failed. Route_Find gives each leg a fresh bot per try, restarts after a death once she
 * is back, and stops at the first leg that finds no way. What happened goes into a LegReport as
 * the tries run, and Route_FailureText works from that report alone, not from the game. The small
 * predicates are the tests with which legs recognise their end, and Route_EndingProblems checks
 * the state of the game after the last one.
 */
#include "tools/routefind/pilot/route_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "game/link/link_rows.h"

#include "tools/routefind/pilot/route_bosses.h"
#include "tools/routefind/pilot/route_pink.h"
#include "tools/routefind/pilot/route_purple.h"
#include "tools/routefind/pilot/route_snow.h"

namespace pilot {

// Compares both coordinates exactly, so it suits a place where she comes to rest on known numbers;
// StandingNear is the looser test.
bool View_StandingAt(const GameView& v, const char* room, double x, double y) {
    return v.room_name == room && v.hero.present && v.hero.on_ground && v.hero.x == x && v.hero.y == y;
}

// The points are copied into the factory and again into each Path, so a retry has the whole list
// to choose its nearest point from.
Leg PathLeg(std::string name, std::vector<RunGoal> points, std::function<bool(const GameView&)> done,
            int32_t max_frames) {
    return {.name = std::move(name),
            .bot = [points](int32_t attempt) { return std::make_unique<Path>(points, attempt); },
            .done = std::move(done),
            .max_frames = max_frames};
}

// The returned test keeps the pointer `room`, not a copy of the text, so pass a string literal or
// something that lives as long as the leg. The same goes for StandingNear.
std::function<bool(const GameView&)> StandingIn(const char* room, int32_t column, int32_t row) {
    return [=](const GameView& v) {
        return v.room_name == room && v.screen_column == column && v.screen_row == row && v.hero.on_ground &&
               !v.hero.dead;
    };
}

// Loose in x only: for x 100 she may stand from 94 to 106, but her y must be exact, so a
// neighbouring ledge at another height does not count.
std::function<bool(const GameView&)> StandingNear(const char* room, double x, double y) {
    return [=](const GameView& v) {
        return v.room_name == room && v.hero.present && !v.hero.dead && v.hero.on_ground && v.hero.y == y &&
               std::fabs(v.hero.x - x) <= 6;
    };
}

std::vector<Leg> FinalLegs() {
    return {FinalRingLeg("final-ring"), FinalLeg(), EndingLeg("ending")};
}

// The rows are in playing order, because each leg starts from where the one before left her. The
// file beside each function goes into its legs and comes out again in the failure text, so it must
// follow the function if that moves.
std::vector<Leg> RoutePlan() {
    const struct {
        std::vector<Leg> (*legs)();
        const char* file;
    } kWorlds[] = {{TitleLegs, "route_snow.cpp"},
                   {SnowLegs, "route_snow.cpp"},
                   {PinkLegs, "route_pink.cpp"},
                   {PurpleLegs, "route_purple.cpp"},
                   {FinalLegs, "route_finder.cpp"}};
    std::vector<Leg> legs;
    for (const auto& world : kWorlds)
        for (Leg& leg : world.legs()) {
            leg.file = std::string("tools/routefind/pilot/") + world.file;
            legs.push_back(std::move(leg));
        }
    return legs;
}

// An empty list means that everything holds. The room and actors come from the view, the globals
// from the game itself. Each wanted value differs from the fallback -1, so a global that yields
// the fallback is reported as a problem.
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
    // These are the mega present keys of the arena table in route_bosses.cpp; the two lists must
    // agree.
    for (const char* key : {"got344_328_rmSnow", "got616_152_rmPink", "got944_504_rmPurple"})
        if (View_GlobalNamed(key, -1) != 1) problems.push_back(std::string("global.") + key + " is not 1");
    return problems;
}

namespace {

// The frames a death may take until she is back on her checkpoint.
constexpr int32_t kComeBackFrames = 600;

std::string PlaceOf(const GameView& v) {
    return View_Where(v) + " at " + View_Point(v.hero.x, v.hero.y);
}

// Her place and how she was, as a try ended.
std::string EndOf(const GameView& v) {
    if (!v.hero.present) return View_Where(v) + ", with no heroine in the room";
    std::string end = PlaceOf(v) + (v.hero.on_ground ? ", on the ground" : ", in the air");
    if (v.hero.ducking) end += ", ducking";
    if (v.hero.dead) end += ", dead";
    return end;
}

// The last frames of `path` that stay within kStillPixels either side of
// one x and kStillHeight up and down, and that place, into the report.
void NoteStillFrames(const std::vector<std::pair<double, double>>& path, LegReport* report) {
    if (path.empty()) return;
    double left = path.back().first, right = left, top = path.back().second, bottom = top;
    size_t first = path.size() - 1;
    while (first > 0) {
        const auto [x, y] = path[first - 1];
        if (std::max(right, x) - std::min(left, x) > 2 * kStillPixels ||
            std::max(bottom, y) - std::min(top, y) > kStillHeight)
            break;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        --first;
    }
    // Places are taken before frames, so six places in the box mean five frames spent there.
    report->still_frames = int64_t(path.size() - first) - 1;
    char at[96];
    // Names the middle of the box: places from x 100 to 103 give 101.5, printed as 102. The range
    // of her feet is used only if her height changed.
    std::snprintf(at, sizeof at, "x %g (her feet between y %g and %g)", std::round((left + right) / 2),
                  std::round(top), std::round(bottom));
    report->still_at = top == bottom ? View_Point(std::round((left + right) / 2), top) : std::string(at);
}

} // namespace

// Appends one report for each leg it starts, the failed one included, so on false the last report
// is the one to explain. `reports` must not be null; `leg_done` may be empty and runs only for
// legs that succeeded.
bool Route_Find(Driver* driver, const std::vector<Leg>& legs, std::vector<LegReport>* reports,
                const std::function<void(size_t index, const LegReport&)>& leg_done) {
    for (size_t index = 0; index < legs.size(); ++index) {
        const Leg& leg = legs[index];
        reports->push_back(LegReport{.name = leg.name, .file = leg.file, .max_frames = leg.max_frames});
        LegReport& report = reports->back();
        const int64_t start = driver->Frames();
        // Held once, before the first try, and counted against the leg's frames. A leg without a
        // bot is done as soon as its keys have run.
        for (const auto& [keys, frames] : leg.keys)
            driver->Hold(keys, frames);
        bool done = true;
        if (leg.bot) {
            done = false;
            for (int32_t attempt = 0; attempt < kMaxAttempts && !done; ++attempt) {
                std::unique_ptr<Bot> bot = leg.bot(attempt);
                bool died = false;
                // All tries share one budget. With 1200 frames, a first try that dies after 300
                // and a wait of 100 leave 800 for the second.
                const int32_t left = leg.max_frames - int32_t(driver->Frames() - start);
                std::vector<std::pair<double, double>> path; // her place each frame of this try
                report.start = PlaceOf(driver->LastView());
                // Leg returns true for a death as well as for success, and `died` tells them
                // apart. Death is tested first, so a view in which she is dead cannot complete the
                // leg.
                const bool ended = driver->Leg(*bot, left, [&](const GameView& v) {
                    if (v.hero.present) path.emplace_back(v.hero.x, v.hero.y);
                    died = v.hero.present && v.hero.dead;
                    return died || leg.done(v);
                });
                // Asked after the try, so a bot that works through several points names the one it
                // was heading for at the end.
                report.goal = bot->Goal();
                report.try_frames = std::max<int64_t>(int64_t(path.size()) - 1, 0);
                NoteStillFrames(path, &report);
                if (!ended) {
                    // A false from Leg has two causes; the frame count tells a spent budget from a
                    // run that ended early. Neither is worth another try.
                    report.stop = driver->Frames() - start >= leg.max_frames ? LegReport::Stop::kOutOfFrames
                                                                             : LegReport::Stop::kGameStopped;
                    break;
                }
                if (!died) {
                    done = true;
                    break;
                }
                ++report.deaths;
                report.died = PlaceOf(driver->LastView());
                // Holds unless something later replaces it: a wait that fails, or a later try that
                // ends in another way. It is not cleared when a later try succeeds, so read `stop`
                // only when `done` is false.
                report.stop = LegReport::Stop::kEveryTryDied;
                Idle idle; // back on her checkpoint before the next try
                // The wait has its own limit, but its frames still count against the leg. It
                // follows the last allowed death too, so a failed wait there is reported instead
                // of the deaths.
                if (!driver->Leg(idle, kComeBackFrames,
                                 [](const GameView& v) { return v.hero.present && !v.hero.dead; })) {
                    report.stop = LegReport::Stop::kNoComeBack;
                    break;
                }
            }
        }
        // Filled in before the return below, so a failed leg's report also has its frames and end.
        report.frames = driver->Frames() - start;
        report.done = done;
        report.where = View_Where(driver->LastView());
        report.end = EndOf(driver->LastView());
        if (!done) return false;
        // The shot line goes into the route before `leg_done` runs, so the callback finds the leg
        // complete.
        if (!leg.shot.empty()) driver->Shot(leg.shot);
        if (leg_done) leg_done(index, report);
    }
    return true;
}

// Expects the report of a failed leg. `leg_number` 0 leaves out the hint on playing the leg alone,
// and an empty `keep_saves` puts the word DIR in its place.
std::string Route_FailureText(const LegReport& r, const std::string& keep_saves, size_t leg_number) {
    using Stop = LegReport::Stop;
    const std::string frames = std::to_string(r.max_frames), tries = std::to_string(kMaxAttempts);
    std::string text = "routefind: the leg \"" + r.name + "\" found no way: ";
    switch (r.stop) {
    case Stop::kOutOfFrames:
        text += "it ran out of its " + frames + " frames";
        break;
    case Stop::kEveryTryDied:
        text += "every one of its " + tries + " tries died";
        break;
    case Stop::kNoComeBack:
        text += "after a death she was not back on her feet within " + std::to_string(kComeBackFrames) +
                " frames";
        break;
    // Takes in kGameStopped and anything not listed above.
    default:
        text += "the game stopped";
        break;
    }
    text += " (" + std::to_string(r.deaths) + (r.deaths == 1 ? " death" : " deaths") + ").\n";
    // Stuck means she spent at least half of the last try in one place up to its end: of 500
    // frames, 250 are enough and 249 are not. A leg that ended in deaths is never called stuck.
    const bool stuck = r.stop == Stop::kOutOfFrames && r.still_frames * 2 >= r.try_frames;
    const std::string goal = r.goal.empty() ? std::string("the leg's end") : r.goal;
    if (stuck)
        text += "  It could not get her from " + r.where + " at " + r.still_at + " to " + goal +
                ".\n  She stayed within " + std::to_string(int(kStillPixels)) +
                " pixels either side of there for the last " + std::to_string(r.still_frames) +
                " frames of its last try, which began in " + r.start + " and ended in " + r.end + ".\n";
    else if (!r.start.empty())
        text += "  Its last try began in " + r.start + " and headed for " + goal + "; it ended in " + r.end +
                ".\n";
    else
        text += "  It ended in " + r.end + ".\n";
    if (!r.died.empty()) text += "  She died last in " + r.died + ".\n";

    // The room is what stands before the first space: "rmSnow 2,1" gives rmSnow.room. In a room of
    // one screen there is no space, and substr then keeps the whole name.
    const std::string level = "content/rooms/" + r.where.substr(0, r.where.find(' ')) + ".room";
    text += "What can be done:\n";
    // Stuck or dying each time points to the level or the leg's points, while running out on the
    // move only asks for more frames. The other stops get neither advice, just the limits below.
    if (stuck || r.stop == Stop::kEveryTryDied)
        text +=
            std::string("  - ") +
            (stuck ? "More frames will not help: the pilot finds no way on from there."
                   : "If she dies at the same place every time, more tries will not help.") +
            " Try it in the game (scripts/run): if she cannot get past there either, the level (" + level +
            ") or the change to how she plays needs another look; if she can, the leg needs another way (its "
            "points and jumps in " +
            r.file + ").\n";
    else if (r.stop == Stop::kOutOfFrames)
        text += "  - She was still on her way: give the leg more frames.\n";
    text += "  - The limits of the search, to widen: the leg's frames (max_frames " + frames + ", in " +
            r.file + ") and tries (kMaxAttempts " + tries +
            ", in tools/routefind/pilot/route_finder.h; each try chooses anew its jump key and how early she "
            "jumps at an edge), and a leap's jump_choices.\n";
    if (leg_number > 0) {
        const std::string dir = keep_saves.empty() ? std::string("DIR") : keep_saves;
        char saves[32];
        // Two digits, one less than the leg's number, so number 5 gives "04". The test for 0 above
        // also keeps the unsigned subtraction from wrapping round.
        std::snprintf(saves, sizeof saves, "%02zu", leg_number - 1);
        text +=
            std::string("  - To work on the leg alone: ") +
            (keep_saves.empty() ? "scripts/route --keep-saves DIR keeps the save files after each leg; then\n"
                                : "\n") +
            "      build/bin/routefind --game build/bin/data.win --save " + dir + "/" + saves +
            ".save --presence " + dir + "/" + saves + ".presence --from \"" + r.name +
            "\"\n    plays on from there, with ROUTEFIND_TRACE=1 printing her place every frame.\n";
    }
    return text;
}

} // namespace pilot
