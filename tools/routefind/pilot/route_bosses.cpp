/*
 * Builds the legs for the three arenas and the final room, each one a name, a factory that makes a
 * new bot for every try, a test of the view and a frame budget. The arena legs take their places
 * and globals from one table, so entry, fight and mega present agree on them. They follow one
 * another in that order: the entry leg ends with the fight on, the fight leg with the flag set,
 * and the last with the present taken. A test that must remember something between views keeps it
 * in a shared counter, so copies of a Leg go on with the same count.
 */
#include "tools/routefind/pilot/route_bosses.h"

#include <cmath>
#include <memory>

#include "game/link/link_rows.h"
#include "tools/routefind/bots/pilot_bots.h"
#include "tools/routefind/pilot/platformer.h"

namespace pilot {

namespace {

using namespace game_manifest;

// One row per arena. The trigger may lie on either side of the checkpoint: to the left in A (616
// to 544), to the right in B (344 to 400) and C (656 to 704).
struct Arena {
    char name;
    const char* room;
    double checkpoint_x; // the antechamber's checkpoint
    double trigger_x;    // where the trigger stands
    int32_t flag;        // the mini-boss's global, 1 once beaten
    const char* mega;    // the mega present's key
};

constexpr Arena kArenas[] = {
    {'A', "rmSnow", 616, 544, kVar_megaslimey, "got344_328_rmSnow"},
    {'B', "rmPink", 344, 400, kVar_megawigglis, "got616_152_rmPink"},
    {'C', "rmPurple", 656, 704, kVar_megaflowerfluff, "got944_504_rmPurple"},
};

// A letter that is not in the table gets the row of 'A'. The reference points into a constant with
// static storage, so a bot factory may keep it after the leg is built.
const Arena& ArenaOf(char name) {
    for (const Arena& a : kArenas)
        if (a.name == name) return a;
    return kArenas[0];
}

std::string ArenaName(char name) {
    return std::string("arena ") + name;
}

// The trigger's x is copied into the factory, and each try gets its own bot, so nothing a bot
// remembers from a try that died carries over.
std::function<std::unique_ptr<Bot>(int32_t)> FightBot(double trigger_x) {
    return [trigger_x](int32_t attempt) { return std::make_unique<bots::BossFightBot>(trigger_x, attempt); };
}

// The first live instance of the object in the view, or null.
const ActorView* Find(const GameView& v, int32_t object) {
    for (const ActorView& a : v.actors)
        if (a.object == object) return &a;
    return nullptr;
}

// Descendants of oBoss count too, so one test serves all the arenas; Find, by contrast, matches
// the exact object only.
bool FightOn(const GameView& v) {
    for (const ActorView& a : v.actors)
        if (a.boss_active && View_Descends(a.object, kObject_oBoss)) return true;
    return false;
}

// Stands still on the antechamber's checkpoint first, so the way into the
// trigger (and the frames of the fight's start) do not depend on how she
// came; then the fight bot.
class EntryBot : public Bot {
  public:
    EntryBot(const Arena& arena, int32_t attempt)
        : m_stand({.x = arena.checkpoint_x, .tolerance = 4}, attempt), m_fight(arena.trigger_x, attempt) {}
    route::KeySet Next(const GameView& v) override {
        // Stays set once she has stood there: the fight takes her away from the checkpoint, and
        // testing again would send her back to it. In A she must be on the ground, all but still,
        // between x 612 and 620.
        if (!m_standing && m_stand.Reached(v)) m_standing = true;
        return m_standing ? m_fight.Next(v) : m_stand.Next(v);
    }
    std::string Goal() const override {
        return m_standing ? "the fight" : "the antechamber's checkpoint first: " + m_stand.Goal();
    }

  private:
    RunTo m_stand;
    bots::BossFightBot m_fight;
    bool m_standing = false;
};

// Walks to x 160 and stands.
class ToTheMiddle : public Bot {
  public:
    route::KeySet Next(const GameView& v) override {
        const double off = v.hero.x - 160;
        // Lets go inside the band and turns back if she slides past it: at x 150 she goes right,
        // at 161 no key is held. EndingLeg counts inside the same 2 pixels; with a narrower band
        // there she could rest where no frame counts.
        if (std::fabs(off) < 2) return 0;
        return route::Key_FromName(off < 0 ? "Right" : "Left");
    }
};

} // namespace

Leg ArenaEntryLeg(char name, const std::string& shot) {
    const Arena& arena = ArenaOf(name);
    // The views in a row with the fight on (a death starts the count anew).
    auto on = std::make_shared<int32_t>(0);
    return {.name = ArenaName(name) + ": into the trigger",
            .bot = [&arena](int32_t attempt) { return std::make_unique<EntryBot>(arena, attempt); },
            .done =
                [on](const GameView& v) {
                    *on = FightOn(v) ? *on + 1 : 0;
                    return *on == 2;
                },
            .max_frames = 1200,
            .shot = shot};
}

Leg ArenaLeg(char name) {
    const Arena& arena = ArenaOf(name);
    const int32_t flag = arena.flag;
    // The 20000 frames are for all tries together, since Route_Find counts deaths and the waits
    // after them against the leg.
    return {.name = ArenaName(name) + ": the fight",
            .bot = FightBot(arena.trigger_x),
            .done = [flag](const GameView&) { return View_Global(flag) == 1; },
            .max_frames = 20000};
}

Leg MegaLeg(char name) {
    const Arena& arena = ArenaOf(name);
    const std::string key = arena.mega;
    const bool last = name == 'C';
    return {.name = ArenaName(name) + ": the mega present",
            .bot = FightBot(arena.trigger_x),
            .done =
                [key, last](const GameView& v) {
                    // The third present is judged by the change of room, not by its key, so the
                    // leg ends where FinalRingLeg can begin.
                    if (last) return v.room_name == "rmFinal";
                    return View_GlobalNamed(key) == 1;
                },
            .max_frames = 1500};
}

Leg FinalRingLeg(const std::string& shot) {
    return {.name = "rmFinal: the ring closes",
            .bot = [](int32_t attempt) { return std::make_unique<bots::FinalBot>(attempt); },
            .done =
                [](const GameView& v) {
                    const ActorView* presence = Find(v, kObject_oPresence);
                    // The huge fallback keeps a radius that cannot be read from passing as a
                    // closed ring.
                    return presence != nullptr && View_Var(presence->id, kVar_radius, 1e9) <= 16;
                },
            .max_frames = 900,
            .shot = shot};
}

Leg FinalLeg() {
    return {.name = "rmFinal: the fight",
            .bot = [](int32_t attempt) { return std::make_unique<bots::FinalBot>(attempt); },
            .done = [](const GameView&) { return View_Global(kVar_finalboss) == 1; },
            .max_frames = 6000};
}

Leg EndingLeg(const std::string& shot) {
    // The frames she has stood in the middle.
    auto stood = std::make_shared<int32_t>(0);
    return {.name = "rmFinal: the ending",
            .bot = [](int32_t) { return std::make_unique<ToTheMiddle>(); },
            .done =
                [stood](const GameView& v) {
                    const bool still = v.hero.present && std::fabs(v.hero.x - 160) < 2 && v.hero.hv == 0;
                    *stood = still ? *stood + 1 : 0;
                    // True at the 121st such view in a row, which is 120 frames after the first;
                    // one view off the middle or moving starts the count again.
                    return *stood > 120;
                },
            .max_frames = 600,
            .shot = shot};
}

} // namespace pilot
