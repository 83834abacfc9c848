/*
 * Compares a parsed game description with fixed tables of names, objects, rooms, code instances,
 * arenas and gates, and gathers what differs as findings that carry a source place and a warning
 * flag. One Lint object does the work: Run() goes through the flat lists first, then each room,
 * and then the search for what the heroine can reach. Edge and arena checks work on a grid of
 * 16-pixel cells made from a room's instances, while questions of standing and moving go to
 * HeroineReach. Searches are cached per set of abilities and shared by the checkpoint, gate and
 * summary code, so the starting points must be settled before cached results count. Several checks
 * stay quiet for rooms without blocks, so a half-built game can be linted.
 */
#include "tools/datapack/lint/content_lint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "tools/datapack/lint/heroine_reach.h"
#include "tools/datapack/texture_packer.h"

namespace datapack {

namespace {

// A screen is 20 cells across but 11.25 cells down, so a border between two screen rows can cut
// through a row of cells. Pixel row 180, where the second screen row begins, lies inside cell row
// 11 (pixels 176 to 191). Code that turns screens into cell rows therefore has to choose a
// rounding.
constexpr int32_t kScreenW = 320, kScreenH = 180, kCell = 16;

// Sprite names by index; "" marks the reserved slots (sReservedNN).
constexpr const char* kSprites[] = {
    "sBlock",
    "sBossBlock",
    "sFlowerBlock",
    "sSpikes",
    "sFont",
    "sNimsyIdle",
    "sNimsyWalk",
    "sNimsyJump",
    "sNimsyFall",
    "sFolk",
    "sPresent",
    "sHeartPresent",
    "sMegaPresent",
    "sSlimey",
    "sWigglis",
    "sFlowerfluff",
    "sMegaFlowerfluff",
    "sTrigger",
    "sSlimeShot",
    "sFinalShot",
    "sFlowerShot",
    "sWigglisShot",
    "",
    "sBgSnow",
    "sBgPink",
    "sBgPurple",
    "sBgFinal",
    "sBgTitle",
    "sConfigFaceButtons",
    "sStar",
    "sConfigDPad",
    "sNimsyMask",
    "sConfigLStick",
    "sConfigRStick",
    "sConfigHat",
    "",
    "sNimsyDuck",
    "",
    "",
    "",
    "",
    "sMote",
    "sPoof",
    "sPlaque",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "sMegaSlimey",
    "",
    "sMegaWigglis",
    "",
    "",
    "sHeart",
    "sBossPip",
    "sNemesisFront",
    "sNemesisSide",
};

// The position is the sound's index, and Sounds() compares name by name. Index 3 is music too but
// does not start with "bgm", so the prefix test cannot stand in for the index range below.
constexpr const char* kSounds[] = {"bgmTitle",    "bgmSnow",       "bgmPink",       "musBoss", "bgmFinal",
                                   "bgmPurple",   "sndJump",       "sndBurst",      "sndTalk", "sndPresent",
                                   "sndDuckJump", "sndTalkWiggle", "sndTalkFlower", "sndHurt"};
constexpr int32_t kMusicCount = 6; // sounds 0..5
// An index into kSounds: entry 4 is bgmFinal. The message in Sounds() spells out 89 s as text, so
// a change of the length below has to be made there as well.
constexpr int32_t kFinalMusic = 4;
constexpr double kFinalMusicSeconds = 89.0;

// The position is the room number that the exit records use: room 5 is rmPink. kRoomScreens runs
// parallel to this list, so a room added to one needs its entry in the other; Rooms() indexes both
// with the same number.
constexpr const char* kRooms[] = {"rmInit", "rmGo",     "rmTemplate", "rmSpare", "rmSnow",
                                  "rmPink", "rmPurple", "rmFinal",    "rmTitle"};
// Screens across and down of each room.
constexpr int32_t kRoomScreens[][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {4, 4},
                                       {3, 4}, {4, 4}, {1, 1}, {1, 1}};
// An inclusive range of room indices, rmSnow to rmPurple. Rooms() uses it for oExitControl,
// whereas IsWorldRoom() goes by the names in kCodeInstances, so the two have to name the same
// rooms.
constexpr int32_t kFirstWorldRoom = 4, kLastWorldRoom = 6;

// Each of these starts with "ts", the prefix that Names() and Sounds() refuse for sprites, objects
// and sounds.
constexpr const char* kTilesets[] = {"tsPlain", "tsSnow", "tsPink", "tsPurple", "tsFinal"};
constexpr int32_t kTilesetTiles = 16;

// The code-carrying instances of each world room in n order: the kind (T
// text, ! a power-up's text, H/V horizontal/vertical swing, C circle, X exit
// table) and the object (P0..P3 a present of that frame, HP heart, MP mega,
// Sl, Wg, Ff the enemies, EC the exit control).
struct CodeInstanceRule {
    // One record per world room. `instances` is a list of words parted by blanks: the first
    // character is the kind, the rest the object, and a plain present adds its frame digit. "TP2"
    // is a text-carrying present showing frame 2, "HSl" a horizontally swinging oSlimey.
    const char* room;
    const char* instances;
    // "3,2=5,0,2,0" reads as: screen (3,2) of this room leads to room 5, screen (0,2), sideways; a
    // last number other than 0 makes the exit vertical. ExitEdges() parses these strings, and
    // CodeInstances() compares them as text with the values in the room, so their spelling counts
    // too.
    const char* exits[2]; // the exit table's records, SCREEN=ROOM,X,Y,VERTICAL
};
// Word k belongs to the k-th instance with creation code, so inserting or dropping a word shifts
// each one after it. The exits come in pairs that lead back to each other: rmSnow's "3,2=5,0,2,0"
// is answered by rmPink's "0,2=4,3,2,0". Change one side and the other must follow.
constexpr CodeInstanceRule kCodeInstances[] = {
    {"rmSnow",
     "TP0 TP1 TSl TP2 TSl TP0 THP TP1 TSl TP2 TP0 TSl !P1 THP TP2 TP0 TSl THP TP1 TP2 "
     "HSl HSl HSl HSl HSl HSl TMP XEC HSl",
     {"3,2=5,0,2,0", "0,3=6,3,3,0"}},
    {"rmPink",
     "XEC TP0 TP3 TWg TP1 TP2 VWg VWg TP3 TP0 TWg HWg TMP !P2 TP1 TWg TP3 TP0 TP2 TP3 "
     "THP TP3 TP1 TP0 TP2 TP1 TWg TP0 TP3 TP2 TWg THP TP1 TP0 TP2 TP1 TP3 TP3 TP0 THP "
     "TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP3 TP1 TP2 VWg "
     "VWg VWg VWg TP0 VWg TWg TP1 VWg TP2 TP0 TP1 TP2 TWg HWg HWg HWg HWg HWg HWg",
     {"0,2=4,3,2,0", "2,3=6,0,0,1"}},
    {"rmPurple",
     "XEC TP0 TFf TP1 TFf TP2 TMP CFf CFf CFf CFf CFf CFf !P0 CFf CFf CFf CFf CFf CFf "
     "CFf THP TP1 CFf CFf TP2 TP0 TFf CFf CFf THP TP1 TFf TP2 TP0 THP TP1 TFf TP2 TP0",
     {"3,3=4,0,3,0", "0,0=5,2,3,1"}},
};
// Translates the object part of a word once the kind and any frame digit are cut off. A code not
// listed here leaves CodeInstances() with an empty object name, which no properly named object
// matches, so a new code in the room lists needs its row here.
constexpr struct {
    const char* code;
    const char* object;
} kCodeObjects[] = {{"P", "oPresent"},  {"HP", "oHeartPresent"}, {"MP", "oMegaPresent"}, {"Sl", "oSlimey"},
                    {"Wg", "oWigglis"}, {"Ff", "oFlowerfluff"},  {"EC", "oExitControl"}};
// Counted for each shown line, after a script is split at its line breaks, and not for a whole
// script. A line of 55 characters passes and one of 56 is reported.
constexpr size_t kDialogueLineMax = 55;

// The arenas: the mini-boss of each world room and the screen it fights in;
// arena B is open to the room top.
constexpr struct {
    // Found by room name in Arena(), at most one arena a room. The screen is given as across and
    // down and is flattened there, so rmPurple's (2,2) in a room 4 screens wide becomes screen 10.
    const char* room;
    const char* boss;
    int32_t screen_x, screen_y;
    bool open_top;
} kArenas[] = {{"rmSnow", "oMegaSlimey", 1, 1, false},
               {"rmPink", "oMegaWigglis", 1, 0, true},
               {"rmPurple", "oMegaFlowerfluff", 2, 2, false}};

// The heroine starts a new game in this room's screen (0,0); the ability
// sets she holds in the order the game hands them out.
constexpr const char* kStartRoom = "rmSnow";
// Each set adds one ability to the set before. The order matters twice: the last entry is taken as
// "every ability" by position, and Reachability() names the first set that gets to a screen, so
// the smaller sets must come first.
constexpr HeroineAbilities kAbilitySets[] = {{}, {true}, {true, true}, {true, true, true}};
// Lint 10: an entrance farther than this from every checkpoint of its screen.
constexpr double kFarCheckpoint = 200;

// A gate holds when the search with `without` fails to pass it and the search with `with` passes
// it. The kind decides what passing means: reaching a screen, going from that screen straight into
// another room, or standing left of a given x in it.
struct GateRule {
    const char* name;
    const char* ability;
    HeroineAbilities without, with;
    enum Kind { kScreen, kCross, kStand } kind;
    const char* room;           // where the gate leads
    int32_t screen_x, screen_y; // the screen she reaches, leaves in one move for `also`, or stands in
    int32_t local_x_below;      // kStand: left of this local x
    // False makes the search ignore the exits between rooms, so the gate is judged from the
    // starting points by moves alone. It is part of the cache key in Reach().
    bool follow_exits;
    // For kCross this is the room the crossing must end in. For the other kinds it only has to
    // have a map before the gate is checked.
    const char* also; // another room the gate's way needs
};
// In each row the two sets differ by a single ability, the one named in the text, so a gate that
// fails points at that ability. The sets also occur in kAbilitySets, which lets gates that follow
// exits reuse searches already made for the checkpoints.
constexpr GateRule kGates[] = {
    {"the Snow chasm", "speed", {}, {true}, GateRule::kScreen, "rmPink", 0, 2, 0, true, "rmSnow"},
    {"the Pink attic crawl",
     "ducking",
     {true},
     {true, true},
     GateRule::kScreen,
     "rmPink",
     1,
     0,
     0,
     true,
     "rmSnow"},
    {"the Pink mill crawl",
     "ducking",
     {true},
     {true, true},
     GateRule::kScreen,
     "rmPink",
     1,
     3,
     0,
     true,
     "rmSnow"},
    {"the Snow duck tunnel",
     "ducking",
     {true},
     {true, true},
     GateRule::kStand,
     "rmSnow",
     0,
     3,
     64,
     false,
     "rmSnow"},
    {"the Purple wall",
     "the high jump",
     {true, true},
     {true, true, true},
     GateRule::kScreen,
     "rmPurple",
     2,
     2,
     0,
     true,
     "rmSnow"},
    {"the climb from Purple (0,0) to Pink (2,3)",
     "the high jump",
     {true, true},
     {true, true, true},
     GateRule::kCross,
     "rmPurple",
     0,
     0,
     0,
     true,
     "rmPink"},
};

// What an object must look like in the description. `parent` is compared by name, while `sprite`
// and `mask` are compared as indices and have to agree with the order of kSprites.
struct ObjectRule {
    const char* name;
    const char* parent;   // "" none
    int32_t sprite, mask; // -1 none / the sprite's own
    bool visible, solid, persistent;
};

// The position is the object's index. Numbers point into kSprites: oChar shows sprite 5
// (sNimsyIdle) with mask 31 (sNimsyMask). Note the chain oHazard, oActor, oNPC, oEnemy, oBoss:
// actors descend from oHazard, so code that means only the spikes compares the index itself and
// does not ask Is().
constexpr ObjectRule kObjects[] = {
    {"oInit", "", -1, -1, 0, 0, 0},
    {"oInput", "", -1, -1, 0, 0, 1},
    {"oNPC", "oActor", 9, -1, 1, 0, 0},
    {"oTextbox", "", -1, -1, 0, 0, 0},
    {"oTextboxDrawer", "", -1, -1, 1, 0, 1},
    {"oBounds", "", -1, -1, 0, 0, 0},
    {"oBlock", "", 0, -1, 0, 1, 0},
    {"oFinalBlock", "oBlock", 0, -1, 0, 1, 0},
    {"oPinkBlock", "oBlock", 0, -1, 0, 1, 0},
    {"oPurpleBlock", "oBlock", 0, -1, 0, 1, 0},
    {"oSnowBlock", "oBlock", 0, -1, 0, 1, 0},
    {"oBossBlock", "", 1, -1, 0, 0, 0},
    {"oFlowerBossBlock", "oEnemy", 2, -1, 1, 0, 0},
    {"oActor", "oHazard", -1, -1, 1, 0, 0},
    {"oChar", "oActor", 5, 31, 1, 0, 1},
    {"oCheckpoint", "", -1, 31, 0, 0, 0},
    {"oStarIn", "", 29, -1, 1, 0, 0},
    {"oStarOut", "", 29, -1, 1, 0, 0},
    {"oHazard", "", 3, -1, 1, 0, 0},
    {"oEnemy", "oNPC", -1, -1, 1, 0, 0},
    {"oPresent", "oEnemy", 10, -1, 1, 0, 0},
    {"oHeartPresent", "oPresent", 11, -1, 1, 0, 0},
    {"oMegaPresent", "oPresent", 12, -1, 1, 0, 0},
    {"oSlimey", "oEnemy", 13, -1, 1, 0, 0},
    {"oWigglis", "oEnemy", 14, -1, 1, 0, 0},
    {"oFlowerfluff", "oEnemy", 15, -1, 1, 0, 0},
    {"oMegaSlimey", "oBoss", 52, -1, 1, 0, 0},
    {"oMegaWigglis", "oBoss", 54, -1, 1, 0, 0},
    {"oMegaFlowerfluff", "oBoss", 16, -1, 1, 0, 0},
    {"oBossTrigger", "", 17, -1, 0, 0, 0},
    {"oSlimeyProjectile", "oProjectile", 18, -1, 1, 0, 0},
    {"oFinalProjectile", "oProjectile", 19, -1, 1, 0, 0},
    {"oFlowerProjectile", "oProjectile", 20, -1, 1, 0, 0},
    {"oWigglisProjectile", "oProjectile", 21, -1, 1, 0, 0},
    {"oProjectile", "oActor", -1, -1, 1, 0, 0},
    {"oBoss", "oEnemy", -1, -1, 1, 0, 0},
    {"oFinalBoss", "oActor", 59, -1, 1, 0, 0},
    {"oPresence", "", -1, -1, 1, 0, 0},
    {"oTileGrid", "", -1, -1, 0, 0, 1},
    {"oTilesetter", "", -1, -1, 0, 0, 0},
    {"oCamera", "", -1, -1, 1, 0, 1},
    {"oExitControl", "", -1, -1, 0, 0, 0},
    {"oWarning", "", -1, -1, 0, 0, 0},
    {"oSolid", "", -1, -1, 0, 1, 1},
};

// Searching backwards from position 0 can match only at the very start, so the text is not scanned
// any further.
bool StartsWith(const std::string& text, const char* head) {
    return text.rfind(head, 0) == 0;
}

// Holds the state of one lint run. Run() comes first and is meant to be called once per object,
// since findings, gates and code assignments are appended and not reset; GateResults() and
// ReachSummary() then read what it left behind.
class Lint {
  public:
    // Keeps a reference to the description, so that must outlive the object. Pointers into it are
    // stored as well, in m_assignments.
    explicit Lint(const GameDescription& g) : g(g), m_reach(g) {}

    // The order of the calls is the order of the findings in the report. It also carries data: the
    // code assignments are grouped before CodeInstances() looks them up, and Reachability() fills
    // the checkpoints, gates and cached searches used afterwards.
    std::vector<LintFinding> Run() {
        Names();
        Objects();
        Sounds();
        Tilesets();
        Rooms();
        // Groups the assignments by code row, keeping their order. A row may have several, such as
        // a script together with an amplitude, and CodeInstances() needs to see them side by side
        // to tell the kind.
        for (const InstanceAssignment& a : g.instance_assignments)
            m_assignments[a.code].push_back(&a);
        for (size_t r = 0; r < g.rooms.size(); ++r) {
            CodeInstances(r);
            ExitEdges(r);
            Arena(r);
            OverHazards(r);
        }
        Reachability();
        Font();
        Sprites();
        return m_found;
    }

    // Filled in by Gates(), which runs from Reachability(). The list stays empty before Run() and
    // also when the game has no oCheckpoint object.
    const std::vector<GateResult>& GateResults() const { return m_gates; }
    // Per set of abilities, the screens reached in each room with a map.
    std::vector<std::string> ReachSummary() {
        std::vector<std::string> out;
        // Reachability() sizes this list only once it has found oCheckpoint. When it is empty
        // there are no starting points, and a summary would report bare zeroes.
        if (m_checkpoints.empty()) return out;
        for (const HeroineAbilities& can : kAbilitySets) {
            // Usually answered from the cache, because Reachability() has already run the same
            // sets with exits followed.
            const ReachResult& found = Reach(can, true);
            std::string line = "reach with " + can.Text() + ":";
            for (size_t r = 0; r < g.rooms.size(); ++r) {
                if (!m_reach.HasMap(int32_t(r))) continue;
                const auto& screens = found.screens[r];
                line += " " + g.rooms[r].name + " " +
                        std::to_string(std::count(screens.begin(), screens.end(), uint8_t(1))) + "/" +
                        std::to_string(screens.size());
                // Only the full set lists the screens left over; for smaller sets an unreached
                // screen is to be expected behind a gate. Comparing addresses works because `can`
                // is a reference into kAbilitySets itself. With every ability and one screen left,
                // a room 4 by 4 would read "15/16 (not (3,3))".
                if (&can != &kAbilitySets[std::size(kAbilitySets) - 1]) continue;
                std::string unreached;
                for (size_t k = 0; k < screens.size(); ++k)
                    if (screens[k] == 0)
                        unreached += (unreached.empty() ? "" : " ") + ScreenText(g.rooms[r], int32_t(k));
                if (!unreached.empty()) line += " (not " + unreached + ")";
            }
            out.push_back(line);
        }
        return out;
    }

  private:
    void Error(const SourcePlace& at, const std::string& message) {
        m_found.push_back({at.Text(), message, false});
    }
    void Warn(const SourcePlace& at, const std::string& message) {
        m_found.push_back({at.Text(), message, true});
    }
    // Source places are kept in lists parallel to the things they describe. A description that
    // brings no places still lints, with its findings put down to "(description)".
    SourcePlace At(const std::vector<SourcePlace>& places, size_t i) const {
        return i < places.size() ? places[i] : SourcePlace{"(description)", 0};
    }
    // Returns -1 for an unknown name. Many callers test for that before they compare, because an
    // instance may itself carry an object index of -1 and would then match.
    int32_t Object(const char* name) const {
        for (size_t i = 0; i < g.objects.size(); ++i)
            if (g.objects[i].name == name) return int32_t(i);
        return -1;
    }
    // True when object o is `ancestor` or descends from it.
    bool Is(int32_t o, int32_t ancestor) const {
        // Walks up the parents. The bound of 64 steps ends the walk if the parents form a ring,
        // and the range test ends it at the root (-1) or at a bad index. With `ancestor` at -1 the
        // answer is false for every object, as o is at least 0 when compared.
        for (int guard = 0; o >= 0 && size_t(o) < g.objects.size() && guard < 64; ++guard) {
            if (o == ancestor) return true;
            o = g.objects[size_t(o)].parent;
        }
        return false;
    }

    // Lint 1: indices and names, and the prefixes asset_get_index would
    // confuse ("bgm" music, "ts" tile sets).
    void Names() {
        for (size_t i = 0; i < g.sprites.size(); ++i) {
            const std::string& name = g.sprites[i].name;
            // Three cases: a named slot wants its name, a "" slot wants "sReserved" and its index
            // (slot 22 wants sReserved22), and an index past the table gives an empty string,
            // which the next test takes as "too many sprites".
            const std::string want =
                i < std::size(kSprites)
                    ? (kSprites[i][0] != 0 ? kSprites[i] : "sReserved" + std::to_string(i))
                    : "";
            if (want.empty())
                Error(At(g.sources.sprites, i), "sprite " + std::to_string(i) + " (" + name +
                                                    ") is past the " + std::to_string(std::size(kSprites)) +
                                                    " sprites of the game");
            else if (name != want)
                Error(At(g.sources.sprites, i),
                      "sprite " + std::to_string(i) + " must be " + want + ", not " + name);
            if (StartsWith(name, "bgm") || StartsWith(name, "ts"))
                Error(At(g.sources.sprites, i), "sprite " + name +
                                                    " starts with \"bgm\" or \"ts\", names kept for "
                                                    "music and tile sets");
        }
        // Only the prefixes are checked here. The objects' exact names are compared in Objects().
        for (size_t i = 0; i < g.objects.size(); ++i) {
            const std::string& name = g.objects[i].name;
            if (StartsWith(name, "bgm") || StartsWith(name, "ts"))
                Error(At(g.sources.objects, i), "object " + name +
                                                    " starts with \"bgm\" or \"ts\", names kept for "
                                                    "music and tile sets");
        }
    }

    void Objects() {
        // A description without objects gets no finding here; one with some of them is held to the
        // full count.
        if (g.objects.empty()) return;
        if (g.objects.size() != std::size(kObjects)) {
            Error(At(g.sources.objects, 0), "the game has " + std::to_string(std::size(kObjects)) +
                                                " objects, not " + std::to_string(g.objects.size()));
        }
        // Compares the rows that both lists have, so a wrong count, reported above, does not hide
        // the differences in the rest.
        for (size_t i = 0; i < g.objects.size() && i < std::size(kObjects); ++i) {
            const datapack::Object& o = g.objects[i];
            const ObjectRule& rule = kObjects[i];
            const SourcePlace at = At(g.sources.objects, i);
            if (o.name != rule.name) {
                Error(at, "object " + std::to_string(i) + " must be " + rule.name + ", not " + o.name);
                // A wrong name usually means the list has shifted. Comparing the parent, sprite
                // and flags with a row meant for another object would only add noise.
                continue;
            }
            // The parent is turned back into a name, so the message can show it. No parent and an
            // index out of range both give "", which equals the table's entry for none.
            const std::string parent =
                o.parent >= 0 && size_t(o.parent) < g.objects.size() ? g.objects[size_t(o.parent)].name : "";
            if (parent != rule.parent)
                Error(at, o.name + "'s parent must be " +
                              (rule.parent[0] ? rule.parent : std::string("none")) + ", not " +
                              (parent.empty() ? "none" : parent));
            if (o.sprite != rule.sprite || o.mask != rule.mask)
                Error(at, o.name + " must have sprite " + std::to_string(rule.sprite) + " and mask " +
                              std::to_string(rule.mask));
            if (o.visible != rule.visible || o.solid != rule.solid || o.persistent != rule.persistent)
                Error(at, o.name + " must be visible " + std::to_string(rule.visible) + ", solid " +
                              std::to_string(rule.solid) + ", persistent " + std::to_string(rule.persistent));
        }
    }

    void Sounds() {
        for (size_t i = 0; i < g.sounds.size(); ++i) {
            const std::string& name = g.sounds[i].name;
            const SourcePlace at = At(g.sources.sounds, i);
            if (i >= std::size(kSounds)) {
                Error(at, "sound " + std::to_string(i) + " (" + name + ") is past the " +
                              std::to_string(std::size(kSounds)) + " sounds of the game");
                continue;
            }
            if (name != kSounds[i])
                Error(at, "sound " + std::to_string(i) + " must be " + kSounds[i] + ", not " + name);
            // "bgm" is allowed only at indices 0 to 5, "ts" at none. This runs beside the name
            // check, so one misnamed sound can get two findings.
            if ((StartsWith(name, "bgm") && int32_t(i) >= kMusicCount) || StartsWith(name, "ts"))
                Error(at,
                      "sound " + name + " starts with \"bgm\" or \"ts\", names kept for music and tile sets");
            // The length is tested only when it is known and the sound is not marked as a
            // placeholder. A track of 88.9 s is reported and one of exactly 89 s passes.
            if (int32_t(i) == kFinalMusic && i < g.sources.sound_seconds.size() &&
                !(i < g.sources.sound_placeholder.size() && g.sources.sound_placeholder[i]) &&
                g.sources.sound_seconds[i] < kFinalMusicSeconds)
                Error(at, name + " lasts " + std::to_string(g.sources.sound_seconds[i]) +
                              " s; the final fight needs " + "at least 89 s");
        }
    }

    // Lint 1 for the tile sets: names by index, each a tile set of 16-pixel
    // tiles, 4 a row, with at least the 16 tiles the autotiler writes, one
    // frame a tile.
    void Tilesets() {
        for (size_t i = 0; i < g.backgrounds.size(); ++i) {
            const Background& b = g.backgrounds[i];
            const SourcePlace at = At(g.sources.backgrounds, i);
            if (i >= std::size(kTilesets)) {
                Error(at, "tile set " + std::to_string(i) + " (" + b.name + ") is past the " +
                              std::to_string(std::size(kTilesets)) + " tile sets of the game");
                continue;
            }
            if (b.name != kTilesets[i])
                Error(at, "tile set " + std::to_string(i) + " must be " + kTilesets[i] + ", not " + b.name);
            // The tile set is optional in a background, so this test has to come before it is
            // dereferenced below.
            if (!b.tileset) {
                Error(at, b.name + " is not a tile set");
                continue;
            }
            const Tileset& t = *b.tileset;
            // The cell size is the same 16 pixels that the block grid uses, so one tile covers one
            // cell of it.
            if (t.tile_width != kCell || t.tile_height != kCell || t.columns != 4 || t.border_x != 0 ||
                t.border_y != 0 || t.frames_per_tile != 1)
                Error(at, b.name + " must have 16 x 16 tiles, 4 a row, no border and one frame a tile");
            if (t.tile_count < kTilesetTiles)
                Error(at, b.name + " has " + std::to_string(t.tile_count) + " tiles; the autotiler writes " +
                              std::to_string(kTilesetTiles));
        }
    }

    // Lints 2, 3 and 7 on the rooms that exist.
    void Rooms() {
        // Each of these is -1 when the object does not exist, and the block, actor, hazard and
        // present tests below guard against that.
        const int32_t block = Object("oBlock"), bounds = Object("oBounds"), exit = Object("oExitControl"),
                      actor = Object("oActor"), present = Object("oPresent"), hazard = Object("oHazard");
        for (size_t r = 0; r < g.rooms.size(); ++r) {
            const Room& room = g.rooms[r];
            const SourcePlace at = At(g.sources.rooms, r);
            if (r < std::size(kRooms) && room.name != kRooms[r])
                Error(at, "room " + std::to_string(r) + " must be " + kRooms[r] + ", not " + room.name);
            if (r < std::size(kRooms)) {
                // The size comes from the room's screens: rmPink with 3 by 4 screens must be 960 x
                // 720. Rooms past the end of the tables have no required size.
                const int32_t w = kRoomScreens[r][0] * kScreenW, h = kRoomScreens[r][1] * kScreenH;
                if (room.width != w || room.height != h)
                    Error(at, room.name + " must be " + std::to_string(w) + " x " + std::to_string(h) +
                                  " (whole screens of 320 x 180)");
            }
            // The distinct block objects in this room. It also tells, after the loop, whether the
            // room has blocks at all and so needs its oBounds.
            std::set<int32_t> kinds;
            int32_t bounds_count = 0;
            std::set<std::pair<int32_t, int32_t>> presents;
            const std::vector<SourcePlace>* places =
                r < g.sources.room_instances.size() ? &g.sources.room_instances[r] : nullptr;
            for (size_t i = 0; i < room.instances.size(); ++i) {
                const RoomInstance& n = room.instances[i];
                // Falls back to the room's own place when the instance has none, so a finding
                // still points somewhere useful.
                const SourcePlace here = places != nullptr && i < places->size() ? (*places)[i] : at;
                const std::string name = n.object >= 0 && size_t(n.object) < g.objects.size()
                                             ? g.objects[size_t(n.object)].name
                                             : "?";
                if (n.object == bounds) ++bounds_count;
                if (n.object == exit && (int32_t(r) < kFirstWorldRoom || int32_t(r) > kLastWorldRoom))
                    Error(here, "oExitControl stands only in the world rooms");
                // Blocks are tested first because they may be scaled, while the branch below
                // insists on scale 1 for actors and hazards.
                if (block >= 0 && Is(n.object, block)) {
                    kinds.insert(n.object);
                    const float sx = n.scale_x, sy = n.scale_y;
                    // CellsOf() multiplies the cell size by the scale, so a whole scale on the
                    // grid makes a block cover whole cells. The cast drops fractions: a scale of
                    // 2.5 becomes 2, differs from itself and is reported. Scales under 1, with
                    // zero and negative ones, fail before that.
                    if (n.x % kCell != 0 || n.y % kCell != 0 || sx < 1 || sy < 1 ||
                        sx != float(int32_t(sx)) || sy != float(int32_t(sy)))
                        Error(here, name + " at (" + std::to_string(n.x) + ", " + std::to_string(n.y) +
                                        ") is off the 16-pixel grid or not scaled by whole positive numbers");
                    if (kinds.size() == 2) Error(here, room.name + " holds two block kinds; a room has one");
                } else if ((actor >= 0 && Is(n.object, actor)) || (hazard >= 0 && Is(n.object, hazard))) {
                    if (n.scale_x != 1 || n.scale_y != 1 || n.angle != 0)
                        Error(here,
                              name + " is placed with scale or angle; actors stand at scale 1, angle 0");
                }
                // The set holds the positions taken by presents, whatever kind of present they
                // are. Inserting a pair that is already there reports false, which marks the
                // second present at that spot and each later one.
                if (present >= 0 && Is(n.object, present) && !presents.insert({n.x, n.y}).second)
                    Error(here, "two presents at (" + std::to_string(n.x) + ", " + std::to_string(n.y) +
                                    ") share one save key");
            }
            // A room without blocks may have any number of oBounds, so rooms that are not built
            // yet pass.
            if (!kinds.empty() && bounds_count != 1)
                Error(at, room.name + " has blocks and " + std::to_string(bounds_count) +
                              " oBounds; it needs exactly one");
        }
    }

    // The right and bottom edges are inclusive. A block at (32, 16) scaled 2 by 1 gives l 32, t
    // 16, r 63 and b 31.
    struct Box {
        int32_t l, t, r, b;
    };
    // Bits, not numbers, as one cell can be covered by several things at once. Callers join them
    // into a mask of what counts as a wall.
    enum : uint8_t { kCellBlock = 1, kCellHazard = 2, kCellBossBlock = 4 };
    // A room's 16-pixel cells and what covers each: blocks (as scaled),
    // unit hazards and unit boss blocks.
    struct Cells {
        int32_t cols = 0, rows = 0;
        std::vector<uint8_t> cover;
        std::vector<Box> solids; // the blocks' and hazards' boxes in pixels
        bool any_block = false;
        // A cell outside the room reads as 0, the same as an empty one. Code that must not leave
        // the room, such as Fill(), tests the bounds itself.
        uint8_t At(int32_t x, int32_t y) const {
            return x < 0 || y < 0 || x >= cols || y >= rows ? 0 : cover[size_t(y) * size_t(cols) + size_t(x)];
        }
    };
    // Marks each cell that a block, hazard or boss block touches, even in part. Blocks are taken
    // with their descendants; the other two only by their exact object.
    Cells CellsOf(const Room& room) const {
        const int32_t block = Object("oBlock"), hazard = Object("oHazard"), boss_block = Object("oBossBlock");
        Cells c;
        // Part columns are dropped, part rows are kept: a room 180 pixels high gets 12 rows, the
        // last of them only 4 pixels inside the room.
        c.cols = std::max(0, room.width / kCell);
        c.rows = std::max(0, (room.height + kCell - 1) / kCell);
        c.cover.assign(size_t(c.cols) * size_t(c.rows), 0);
        for (const RoomInstance& n : room.instances) {
            // Hazards are compared by index on purpose. Actors descend from oHazard in the game's
            // table, so asking Is() here would turn every enemy and present into a spiked cell.
            const uint8_t what = block >= 0 && Is(n.object, block)           ? kCellBlock
                                 : hazard >= 0 && n.object == hazard         ? kCellHazard
                                 : boss_block >= 0 && n.object == boss_block ? kCellBossBlock
                                                                             : 0;
            if (what == 0) continue;
            const int32_t w = what == kCellBlock ? int32_t(kCell * n.scale_x) : kCell,
                          h = what == kCellBlock ? int32_t(kCell * n.scale_y) : kCell;
            // Boss blocks go into the grid but not into this list, since they count only while an
            // arena is shut.
            if (what != kCellBossBlock) c.solids.push_back({n.x, n.y, n.x + w - 1, n.y + h - 1});
            c.any_block = c.any_block || what == kCellBlock;
            // The first cell is rounded down and the end rounded up, then both are clipped to the
            // room. A unit hazard at x 24 starts in cell 1 and ends before (24 + 16 + 15) / 16 =
            // 3, so it covers cells 1 and 2.
            for (int32_t y = std::max(0, n.y / kCell); y < std::min(c.rows, (n.y + h + kCell - 1) / kCell);
                 ++y)
                for (int32_t x = std::max(0, n.x / kCell);
                     x < std::min(c.cols, (n.x + w + kCell - 1) / kCell); ++x)
                    c.cover[size_t(y) * size_t(c.cols) + size_t(x)] |= what;
        }
        return c;
    }
    // At least 1, even for a room narrower than a screen, so that ScreenText() can divide by it
    // and the clamp in ScreenOf() has a valid range.
    static int32_t ScreensX(const Room& room) { return std::max(1, room.width / kScreenW); }
    static int32_t ScreensY(const Room& room) { return std::max(1, room.height / kScreenH); }
    // The screen (across + screens across * down) a pixel lies in, clamped to the room.
    static int32_t ScreenOf(const Room& room, int32_t px, int32_t py) {
        // In a room 3 screens wide, pixel (650, 190) is in column 2 of row 1, so screen 2 + 3 * 1
        // = 5. Points outside the room count for the nearest border screen.
        return std::clamp(px / kScreenW, 0, ScreensX(room) - 1) +
               ScreensX(room) * std::clamp(py / kScreenH, 0, ScreensY(room) - 1);
    }
    // The reverse of ScreenOf(): screen 5 in a room 3 screens wide is shown as "(2,1)".
    static std::string ScreenText(const Room& room, int32_t screen) {
        return "(" + std::to_string(screen % ScreensX(room)) + "," + std::to_string(screen / ScreensX(room)) +
               ")";
    }
    // The cells a flood fill reaches over cells none of `walls` covers.
    static std::vector<uint8_t> Fill(const Cells& c, uint8_t walls,
                                     std::vector<std::pair<int32_t, int32_t>> todo) {
        // One entry per cell, 1 where the fill came. If the starting cell is a wall or lies
        // outside the room the result is all zeroes, which Arena() relies on.
        std::vector<uint8_t> seen(c.cover.size(), 0);
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            // Neighbours are pushed without a check and sorted out here. The bounds have to be
            // tested before the index is worked out, since x = -1 would otherwise land in the row
            // above.
            if (x < 0 || y < 0 || x >= c.cols || y >= c.rows) continue;
            const size_t k = size_t(y) * size_t(c.cols) + size_t(x);
            // The seen mark is what ends the fill: a cell may be pushed by several neighbours but
            // spreads only once.
            if (seen[k] != 0 || (c.cover[k] & walls) != 0) continue;
            seen[k] = 1;
            todo.insert(todo.end(), {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
        }
        return seen;
    }
    // The place of instance i of room r, or the room's own place when the description has none for
    // it.
    SourcePlace InstancePlace(size_t r, size_t i) const {
        if (r < g.sources.room_instances.size() && i < g.sources.room_instances[r].size())
            return g.sources.room_instances[r][i];
        return At(g.sources.rooms, r);
    }

    // Lint 4: the heroine's reach. From her start (the arrival screen of
    // rmSnow, and the checkpoints of the single-screen rooms) the search
    // follows her moves and the exits between rooms, once for each set of
    // abilities she can hold; every screen it reaches needs a checkpoint
    // whose standing box is clear and stands on a floor.
    void Reachability() {
        // Without this object the whole search is skipped, and with it the gates and the warnings
        // about far checkpoints.
        const int32_t checkpoint = Object("oCheckpoint");
        if (checkpoint < 0) return;
        // One list for each room, with or without a map, so that later code can index it by room
        // number.
        m_checkpoints.assign(g.rooms.size(), {});
        // Two groups of starting points: those the search may use from the beginning, and
        // checkpoints of world rooms that are used only if the room turns out to be cut off.
        std::vector<ReachPoint> starts, fallback;
        for (size_t r = 0; r < g.rooms.size(); ++r) {
            const Room& room = g.rooms[r];
            if (!m_reach.HasMap(int32_t(r))) continue;
            std::vector<size_t> points;
            for (size_t i = 0; i < room.instances.size(); ++i)
                if (room.instances[i].object == checkpoint) points.push_back(i);
            if (points.empty()) {
                Error(At(g.sources.rooms, r), room.name + " has blocks but no oCheckpoint");
                continue;
            }
            const bool world = IsWorldRoom(room);
            bool arrival = false;
            for (size_t i : points) {
                const RoomInstance& c = room.instances[i];
                const std::string where =
                    "oCheckpoint at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
                // Only a checkpoint that passes both tests is kept as one that can serve a screen.
                // The starting points below take in the failing ones too, so one bad checkpoint
                // does not stop the search of its room.
                if (!m_reach.BoxClear(int32_t(r), c.x, c.y))
                    Error(InstancePlace(r, i), where + " overlaps a block or hazard with its standing box");
                else if (!m_reach.OnFloor(int32_t(r), c.x, c.y))
                    Error(InstancePlace(r, i), where + " does not stand on a floor");
                else
                    m_checkpoints[r].push_back({int32_t(r), c.x, c.y});
                const ReachPoint p{int32_t(r), c.x, c.y};
                // The single-screen rooms start at each of their checkpoints. Of the world rooms,
                // only checkpoints in screen 0 of kStartRoom count; the rest have to be reached by
                // playing.
                if (!world || (room.name == kStartRoom && m_reach.ScreenOf(int32_t(r), c.x, c.y) == 0)) {
                    starts.push_back(p);
                    arrival = true;
                } else {
                    fallback.push_back(p);
                }
            }
            if (room.name == kStartRoom && !arrival)
                Error(At(g.sources.rooms, r), room.name + " has no checkpoint in its arrival screen (0,0)");
        }
        // A world room the search never enters from the start (its way in
        // is not built yet, or the start's room is not) is searched from
        // its own checkpoints.
        const int32_t start_room = RoomIndex(kStartRoom);
        // Reach() reads its starting points from this member, so it is set before the first
        // search. More points may be added below, and then the cache has to be thrown away.
        m_starts = starts;
        // A reference into the cache, good until the clear() below. The fullest set is used, so a
        // room it does not enter is not entered with fewer abilities either.
        const ReachResult& all = Reach(kAbilitySets[std::size(kAbilitySets) - 1], true);
        // A room counts as cut off when none of its screens was reached. Its checkpoints then
        // become starting points of their own, so its inner screens and gates still get checked.
        for (const ReachPoint& p : fallback) {
            if (std::find(all.screens[size_t(p.room)].begin(), all.screens[size_t(p.room)].end(), 1) !=
                all.screens[size_t(p.room)].end())
                continue;
            // Reported only if the start room has a map to start from; otherwise each other room
            // would look unreachable without being at fault.
            if (m_reach.HasMap(start_room) && p.room != start_room)
                Error(At(g.sources.rooms, size_t(p.room)), g.rooms[size_t(p.room)].name +
                                                               " is never reached from " + kStartRoom +
                                                               "'s start, even with every ability");
            m_starts.push_back(p);
        }
        // The cache key does not include the starting points, so results found with the shorter
        // list would be wrong from here on. `all` must not be used after this.
        if (m_starts.size() != starts.size()) m_cache.clear();
        // Room and screen pairs already judged. Since the sets grow, a screen is judged with the
        // smallest set that reaches it, and later sets do not repeat the finding.
        std::set<std::pair<size_t, size_t>> told;
        for (const HeroineAbilities& can : kAbilitySets) {
            const ReachResult& found = Reach(can, true);
            for (size_t r = 0; r < found.screens.size(); ++r)
                for (size_t screen = 0; screen < found.screens[r].size(); ++screen) {
                    if (found.screens[r][screen] == 0 || !told.insert({r, screen}).second) continue;
                    bool ok = false;
                    // Only the checkpoints that stand clear and on a floor are in this list, so a
                    // badly placed one does not serve its screen.
                    for (const ReachPoint& c : m_checkpoints[r])
                        ok = ok || size_t(m_reach.ScreenOf(int32_t(r), c.x, c.y)) == screen;
                    if (!ok)
                        Error(At(g.sources.rooms, r), g.rooms[r].name + " screen " +
                                                          ScreenText(g.rooms[r], int32_t(screen)) +
                                                          " is reachable (abilities: " + can.Text() +
                                                          ") but holds no checkpoint whose standing box is "
                                                          "clear of blocks and hazards");
                }
        }
        // These two come last because they read searches made with the final starting points.
        Gates();
        FarCheckpoints(Reach(kAbilitySets[std::size(kAbilitySets) - 1], true));
    }

    // Runs a search the first time a combination is asked for and hands out the stored result
    // afterwards. The reference stays good when other results are added, as a std::map does not
    // move its entries, but not across the clear() in Reachability().
    const ReachResult& Reach(const HeroineAbilities& can, bool follow_exits) {
        // One bit for each ability and one for the exits: speed and ducking with exits followed
        // gives 1 + 2 + 8 = 11. A new ability needs its own bit, or two different sets would share
        // one result.
        const int key = (can.fast ? 1 : 0) | (can.duck ? 2 : 0) | (can.high ? 4 : 0) | (follow_exits ? 8 : 0);
        auto found = m_cache.find(key);
        if (found == m_cache.end())
            found = m_cache.emplace(key, m_reach.Fill(m_starts, can, follow_exits)).first;
        return found->second;
    }

    // The gates of the world: each closed without its ability and open
    // with it. A gate whose rooms have no map yet is not checked.
    void Gates() {
        for (const GateRule& gate : kGates) {
            GateResult result{gate.name, gate.ability, GateResult::kUnchecked};
            const int32_t target = RoomIndex(gate.room);
            // All the rooms involved need a map. GateOpen() and Path() index the rooms by number
            // without a test of their own, so they rely on this check.
            const bool ready = m_reach.HasMap(RoomIndex(kStartRoom)) && m_reach.HasMap(target) &&
                               m_reach.HasMap(RoomIndex(gate.also));
            if (ready) {
                // Two searches per gate, with exits followed or not as the rule says. Both answers
                // are needed: a gate that is closed in both is as wrong as one that is open in
                // both.
                const bool closed = !GateOpen(gate, Reach(gate.without, gate.follow_exits));
                const bool open = GateOpen(gate, Reach(gate.with, gate.follow_exits));
                // Being open without the ability is looked at first, so it is the state given even
                // when the second search fails as well.
                result.state = closed && open ? GateResult::kHolds
                               : !closed      ? GateResult::kOpenWithout
                                              : GateResult::kClosedWith;
                if (result.state != GateResult::kHolds)
                    Error(At(g.sources.rooms, size_t(target)),
                          std::string("the gate ") + gate.name + " is " +
                              (!closed
                                   ? "open without " + std::string(gate.ability) + Path(gate, gate.without)
                                   : "closed even with " + std::string(gate.ability)));
            }
            // Each gate is added, the unchecked ones too, so the report lists them in the order of
            // kGates.
            m_gates.push_back(result);
        }
    }
    // The last standing positions on her way through a gate left open.
    std::string Path(const GateRule& gate, const HeroineAbilities& can) {
        // The same search that showed the gate open, taken from the cache. `came_from` links each
        // standing position to the one before it, with a negative number at a starting point.
        const ReachResult& found = Reach(can, gate.follow_exits);
        const int32_t room = RoomIndex(gate.room),
                      screen = gate.screen_x + ScreensX(g.rooms[size_t(room)]) * gate.screen_y;
        int32_t at = -1;
        for (size_t k = 0; k < found.standing.size() && at < 0; ++k) {
            const ReachPoint& p = found.standing[k];
            // A starting point has no position before it and stands in for itself here. For a
            // crossing the gate's screen is where the step began, so the earlier position is
            // compared with the screen and the later one with the other room.
            const ReachPoint& from = found.came_from[k] >= 0 ? found.standing[size_t(found.came_from[k])] : p;
            const bool cross = gate.kind == GateRule::kCross;
            const ReachPoint& check = cross ? from : p;
            if (check.room == room && m_reach.ScreenOf(room, check.x, check.y) == screen &&
                (!cross || p.room == RoomIndex(gate.also)))
                at = int32_t(k);
        }
        std::vector<std::string> steps;
        // Follows the links backwards from the position found, 8 steps at most, so the message
        // stays short. The steps come out last first and are turned round below.
        for (int n = 0; at >= 0 && n < 8; ++n, at = found.came_from[size_t(at)]) {
            const ReachPoint& p = found.standing[size_t(at)];
            // Positions outside the gate's room are shown with their room's name, since
            // coordinates alone would be read as belonging to that room.
            steps.push_back((p.room == room ? "" : g.rooms[size_t(p.room)].name + " ") + "(" +
                            std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
        }
        std::string text;
        for (auto k = steps.rbegin(); k != steps.rend(); ++k)
            text += (text.empty() ? "" : " -> ") + *k;
        return text.empty() ? "" : ": standing at ... " + text;
    }

    // The test that decides a gate, given a finished search. The gate's room must exist, because
    // it is used as an index.
    bool GateOpen(const GateRule& gate, const ReachResult& found) const {
        const int32_t room = RoomIndex(gate.room);
        const Room& r = g.rooms[size_t(room)];
        const int32_t screen = gate.screen_x + ScreensX(r) * gate.screen_y;
        switch (gate.kind) {
        case GateRule::kScreen:
            return found.screens[size_t(room)][size_t(screen)] != 0;
        case GateRule::kCross:
            // A crossing is a pair of positions on both sides of an exit. It must begin in the
            // gate's screen and end in the other room; merely reaching that room some other way
            // does not open the gate.
            for (const auto& [from, to] : found.crossings)
                if (from.room == room && m_reach.ScreenOf(room, from.x, from.y) == screen &&
                    to.room == RoomIndex(gate.also))
                    return true;
            return false;
        case GateRule::kStand:
            // The position is made local to the screen across before it is compared. For the Snow
            // duck tunnel, screen 0 and limit 64, standing at x 63 opens the gate and x 64 does
            // not.
            for (const ReachPoint& p : found.standing)
                if (p.room == room && m_reach.ScreenOf(room, p.x, p.y) == screen &&
                    p.x - gate.screen_x * kScreenW < gate.local_x_below)
                    return true;
            return false;
        }
        // Each kind returns inside the switch; this line gives the function a value on the path
        // the compiler sees after it.
        return false;
    }

    // Lint 10 (warnings): a reached screen entered from a side where no
    // checkpoint lies near: a death there sends her far back.
    void FarCheckpoints(const ReachResult& found) {
        for (size_t r = 0; r < found.entries.size(); ++r)
            for (size_t screen = 0; screen < found.entries[r].size(); ++screen) {
                // One entry for each side is measured, the first in the search's order, so a wide
                // opening does not give a warning for every position in it.
                std::set<char> sides;
                for (const ReachPoint& e : found.entries[r][screen]) {
                    const int32_t lx = e.x - int32_t(screen % size_t(ScreensX(g.rooms[r]))) * kScreenW,
                                  ly = e.y - int32_t(screen / size_t(ScreensX(g.rooms[r]))) * kScreenH;
                    // The side strips, 16 pixels wide, are tested before the height. An entry at
                    // local (10, 20) is therefore 'L' although it is near the top, and anything
                    // between x 16 and 303 is 'T' or 'B' by its half of the screen.
                    const char side = lx < kCell               ? 'L'
                                      : lx >= kScreenW - kCell ? 'R'
                                      : ly < kScreenH / 2      ? 'T'
                                                               : 'B';
                    if (!sides.insert(side).second) continue;
                    // Stays -1 if the screen has no sound checkpoint. No warning follows then, as
                    // Reachability() reports that case as an error.
                    double best = -1;
                    for (const ReachPoint& c : m_checkpoints[r])
                        if (size_t(m_reach.ScreenOf(int32_t(r), c.x, c.y)) == screen) {
                            // Straight-line distance, not the way she has to walk. From an entry
                            // at (8, 90) to a checkpoint at (250, 90) it is 242, more than the
                            // limit of 200.
                            const double d = std::hypot(double(c.x - e.x), double(c.y - e.y));
                            if (best < 0 || d < best) best = d;
                        }
                    if (best > kFarCheckpoint)
                        Warn(At(g.sources.rooms, r),
                             g.rooms[r].name + " screen " + ScreenText(g.rooms[r], int32_t(screen)) +
                                 " is entered at (" + std::to_string(e.x) + ", " + std::to_string(e.y) +
                                 ") with no checkpoint within " + std::to_string(int(kFarCheckpoint)) +
                                 " px");
                }
            }
    }

    // Lint 10 (warnings): an instance placed over a hazard.
    void OverHazards(size_t r) {
        const Room& room = g.rooms[r];
        const int32_t hazard = Object("oHazard"), block = Object("oBlock"),
                      checkpoint = Object("oCheckpoint");
        if (hazard < 0) return;
        for (size_t i = 0; i < room.instances.size(); ++i) {
            const RoomInstance& n = room.instances[i];
            // Left out are the hazards themselves, blocks, checkpoints, invisible objects and
            // instances with a bad object index. The range tests come before the object is looked
            // up to see if it is visible.
            if (n.object == hazard || n.object < 0 || (block >= 0 && Is(n.object, block)) ||
                n.object == checkpoint || size_t(n.object) >= g.objects.size() ||
                !g.objects[size_t(n.object)].visible)
                continue;
            // Only the instance's own position is tested against the hazard's 16 x 16 box, not its
            // sprite, so one standing beside a hazard gives no warning. The break keeps it to one
            // warning per instance.
            for (const RoomInstance& h : room.instances)
                if (h.object == hazard && n.x >= h.x && n.x < h.x + kCell && n.y >= h.y &&
                    n.y < h.y + kCell) {
                    Warn(InstancePlace(r, i), g.objects[size_t(n.object)].name + " at (" +
                                                  std::to_string(n.x) + ", " + std::to_string(n.y) +
                                                  ") stands over a hazard");
                    break;
                }
        }
    }

    bool IsWorldRoom(const Room& room) const { return CodeRule(room) != nullptr; }
    // Returns -1 for a name no room has. Gates() settles that through its map check before the
    // number is used as an index.
    int32_t RoomIndex(const char* name) const {
        for (size_t r = 0; r < g.rooms.size(); ++r)
            if (g.rooms[r].name == name) return int32_t(r);
        return -1;
    }

    // Goes by the room's name, not its index, so a room in the wrong place is still checked
    // against its own list.
    const CodeInstanceRule* CodeRule(const Room& room) const {
        for (const CodeInstanceRule& rule : kCodeInstances)
            if (room.name == rule.room) return &rule;
        return nullptr;
    }

    // Lint 8 (and the exit tables of lint 5): the code-carrying instances of
    // a world room in n order, their objects, and, where the room file gives
    // their values, their kinds, present frames, exit records and dialogue.
    void CodeInstances(size_t r) {
        const Room& room = g.rooms[r];
        const CodeInstanceRule* rule = CodeRule(room);
        if (rule == nullptr) return;
        std::vector<std::string> want;
        // Splits the list into words at the blanks: j runs to the end of the word and then over
        // the blanks, where the next word begins. Runs of blanks make no empty words, which
        // matters because the code below reads characters 0 and 1 of each.
        for (size_t i = 0, j; rule->instances[i] != 0; i = j) {
            j = i;
            while (rule->instances[j] != 0 && rule->instances[j] != ' ')
                ++j;
            want.emplace_back(rule->instances + i, j - i);
            while (rule->instances[j] == ' ')
                ++j;
        }
        // Positions in the room's instance list, in order. The k-th of them is held against word
        // k, and findings can still point at the instance itself.
        std::vector<size_t> coded;
        for (size_t i = 0; i < room.instances.size(); ++i)
            if (room.instances[i].creation_code >= 0) coded.push_back(i);
        if (coded.size() != want.size())
            Error(At(g.sources.rooms, r), room.name + " has " + std::to_string(coded.size()) +
                                              " instances with creation code; the game's code has " +
                                              std::to_string(want.size()));
        for (size_t k = 0; k < coded.size() && k < want.size(); ++k) {
            const RoomInstance& n = room.instances[coded[k]];
            const SourcePlace here = InstancePlace(r, coded[k]);
            const std::string who = room.name + "_" + std::to_string(k);
            const char kind = want[k][0];
            // Cuts the kind off the front and the frame digit off a plain present. "TP2" gives
            // "P", as its second letter is P and it is 3 long; "THP" is also 3 long but keeps two
            // letters, giving "HP".
            const std::string code = want[k].substr(1, want[k][1] == 'P' && want[k].size() == 3 ? 1 : 2);
            std::string object;
            for (const auto& o : kCodeObjects)
                if (code == o.code) object = o.object;
            const std::string name =
                n.object >= 0 && size_t(n.object) < g.objects.size() ? g.objects[size_t(n.object)].name : "?";
            // With the wrong object the remaining checks would compare values meant for something
            // else, so the instance is left at that.
            if (name != object) {
                Error(here, who + " must be an " + object + ", not " + name);
                continue;
            }
            const auto found = m_assignments.find(n.creation_code);
            if (found == m_assignments.end()) continue; // written without its values (a manifest room block)
            // Only plain presents have a frame digit in their word: "TP2" asks for frame 2.
            if (code == "P" && n.image_index != want[k][2] - '0')
                Error(here, who + " must show frame " + want[k].substr(2) + ", not " +
                                std::to_string(n.image_index));
            // The kind is worked out from the names assigned: text unless a swing, circle or exit
            // is found. An exit wins over the others wherever it stands; among the amplitudes the
            // first one counts.
            char has = 'T';
            std::vector<std::string> exits;
            const InstanceAssignment* script = nullptr;
            for (const InstanceAssignment* a : found->second) {
                if (a->name == "exit") has = 'X', exits.push_back(a->value);
                if (a->name == "hamp" && has == 'T') has = 'H';
                if (a->name == "vamp" && has == 'T') has = 'V';
                if (a->name == "amp" && has == 'T') has = 'C';
                if (a->name == "script") script = a;
            }
            // A power-up has the same assignments as a text instance, so '!' is compared as 'T'.
            // What sets it apart is that its script may hold commands, which Dialogue() looks at.
            if (has != (kind == '!' ? 'T' : kind))
                Error(here,
                      who + " must be a " + KindText(kind) + " instance, not a " + KindText(has) + " one");
            if (kind == 'X') {
                // Both lists are sorted, so the order of the records in the room does not matter.
                // Their number and exact text do: an extra, absent or differently spelled record
                // makes the lists unequal.
                std::vector<std::string> table(std::begin(rule->exits), std::end(rule->exits));
                std::sort(table.begin(), table.end());
                std::sort(exits.begin(), exits.end());
                if (exits != table)
                    Error(here, who + " must hold the exit records " + table[0] + " and " + table[1]);
            } else if (script == nullptr) {
                Error(here, who + " has no script");
            } else {
                Dialogue(here, who, script->value, kind == '!');
            }
        }
    }

    // The words for the messages. '!' falls to the default and reads as "text", in line with how
    // the kinds are compared.
    static const char* KindText(char kind) {
        switch (kind) {
        case 'H':
            return "horizontal swing";
        case 'V':
            return "vertical swing";
        case 'C':
            return "circle";
        case 'X':
            return "exit table";
        default:
            return "text";
        }
    }

    // The dialogue lint: script lines joined by "\r\n", shown lines split
    // further at "\n"; "!" lines are commands, kept for the power-ups.
    void Dialogue(const SourcePlace& here, const std::string& who, const std::string& script, bool power_up) {
        // Two nested splits: the outer loop takes script lines, the inner one the lines shown
        // within each. Both take the piece first and test for the end after it, so the last piece,
        // which has no break behind it, is checked like the others.
        size_t start = 0;
        for (;;) {
            const size_t cut = script.find("\r\n", start);
            const std::string line = script.substr(start, cut == std::string::npos ? cut : cut - start);
            // Only a script line is looked at for '!'. A shown line after a plain "\n" that starts
            // with '!' is treated as text. Commands skip the checks on length and characters
            // below.
            if (!line.empty() && line[0] == '!') {
                if (!power_up) Error(here, who + "'s script runs a command (\"!\"); only the power-ups do");
            } else {
                size_t from = 0;
                for (;;) {
                    const size_t lf = line.find('\n', from);
                    const std::string shown = line.substr(from, lf == std::string::npos ? lf : lf - from);
                    const std::string quoted = "\"" + shown + "\"";
                    // Bytes above 126 are caught whether char is signed or not, as signed ones
                    // turn negative and so are under 32. A stray "\r" that is not part of a line
                    // break ends up here as well.
                    if (std::any_of(shown.begin(), shown.end(), [](char c) { return c < 32 || c > 126; }))
                        Error(here, who + "'s line " + quoted + " holds a character outside printable ASCII");
                    if (shown.find_first_of("\\{}") != std::string::npos)
                        Error(here, who + "'s line " + quoted + " holds a backslash or a brace");
                    if (shown.size() > kDialogueLineMax)
                        Error(here, who + "'s line " + quoted + " is " + std::to_string(shown.size()) +
                                        " characters; the text box shows " +
                                        std::to_string(kDialogueLineMax));
                    if (!shown.empty() && (shown.front() == ' ' || shown.back() == ' '))
                        Error(here, who + "'s line " + quoted + " starts or ends with a blank");
                    // The first word, or the whole line when it has no blank. "Note: hello" gives
                    // "Note:" and is reported, while a colon later in the line is accepted.
                    const std::string first = shown.substr(0, shown.find(' '));
                    if (!first.empty() && first.back() == ':')
                        Error(here, who + "'s line " + quoted + " starts with a word ending in \":\"");
                    if (lf == std::string::npos) break;
                    from = lf + 1;
                }
            }
            if (cut == std::string::npos) break;
            // Steps over both characters of the "\r\n".
            start = cut + 2;
        }
    }

    // The openings of a screen's edge: for a side edge the floors (local y)
    // that carry 3 open cells through the 4 cell columns next to it, for the
    // top or bottom edge the runs (local first and last column) of 3 or
    // more columns open through the 3 cell rows next to it (a landing may
    // lie right under an opening in the room's top).
    static constexpr int32_t kEdgeRows = 3;
    // Gives positions local to the screen, so the lists from two rooms can be compared directly.
    // For side edges the second number of each pair is 0 and unused.
    static std::vector<std::pair<int32_t, int32_t>> Openings(const Room& room, const Cells& c, int32_t sx,
                                                             int32_t sy, char side) {
        std::vector<std::pair<int32_t, int32_t>> out;
        // Boss blocks count as open here: an exit is judged by what stays in its place, not by an
        // arena's doors.
        auto open = [&](int32_t x, int32_t y) { return (c.At(x, y) & (kCellBlock | kCellHazard)) == 0; };
        if (side == 'L' || side == 'R') {
            // The columns are those at the room's own left or right border, whatever sx is, so a
            // side opening makes sense only for a screen that touches that border.
            const int32_t first = side == 'L' ? 0 : c.cols - 4;
            // Starts at row 3, so the three cells over a floor are inside the room.
            for (int32_t y = 3; y < c.rows; ++y) {
                // Keeps the floors whose top edge is within this screen. With sy 2 the screen
                // covers pixels 360 to 539, so a floor in row 30, at pixel 480, counts and is
                // stored as 480 - 360 = 120.
                if (y * kCell < sy * kScreenH || y * kCell >= (sy + 1) * kScreenH) continue;
                bool ok = true;
                for (int32_t x = first; x < first + 4; ++x)
                    ok = ok && (c.At(x, y) & kCellBlock) != 0 && open(x, y - 1) && open(x, y - 2) &&
                         open(x, y - 3);
                if (ok) out.push_back({y * kCell - sy * kScreenH, 0});
            }
        } else {
            const int32_t first = side == 'T' ? 0 : c.rows - kEdgeRows;
            int32_t run = 0;
            // Runs one column past the screen. That extra column is never open, so it closes a run
            // reaching up to the screen's right border, which would otherwise be lost.
            for (int32_t x = sx * (kScreenW / kCell); x <= (sx + 1) * (kScreenW / kCell); ++x) {
                bool ok = x < std::min(c.cols, (sx + 1) * (kScreenW / kCell));
                for (int32_t y = first; ok && y < first + kEdgeRows; ++y)
                    ok = open(x, y);
                if (ok) {
                    ++run;
                    continue;
                }
                const int32_t local = x - sx * (kScreenW / kCell);
                // When x stops at local column 8 after columns 5, 6 and 7, the run is 3 and the
                // pair is (5, 7), both ends included. Narrower gaps are dropped.
                if (run >= 3) out.push_back({local - run, local - 1});
                run = 0;
            }
        }
        return out;
    }
    // Words a list from Openings() for a message. `vertical` must match the side it was made for,
    // as it tells whether the pairs are columns or floors.
    static std::string OpeningsText(const std::vector<std::pair<int32_t, int32_t>>& openings, bool vertical) {
        if (openings.empty()) return "no opening";
        std::string text;
        for (const auto& [a, b] : openings)
            text += (text.empty() ? "" : ", ") +
                    (vertical ? "columns " + std::to_string(a) + "-" + std::to_string(b)
                              : "floor " + std::to_string(a));
        return text;
    }

    // Lint 5: each exit of a world room's table leaves through an opening of
    // its screen's edge, and the edge it arrives at in the other room has the
    // same openings (floors, or columns for a vertical exit). Rooms without
    // blocks (no map yet) are left out.
    void ExitEdges(size_t r) {
        const Room& room = g.rooms[r];
        const CodeInstanceRule* rule = CodeRule(room);
        if (rule == nullptr) return;
        const Cells cells = CellsOf(room);
        if (!cells.any_block) return;
        // Findings point at the exit control if the room has one, since that instance holds the
        // table, and at the room otherwise.
        SourcePlace at = At(g.sources.rooms, r);
        for (size_t i = 0; i < room.instances.size(); ++i)
            if (room.instances[i].object == Object("oExitControl")) at = InstancePlace(r, i);
        // Run from here because it needs the same grid and the same exits.
        ClosedEdges(r, cells, *rule);
        for (const char* record : rule->exits) {
            int32_t sx = 0, sy = 0, to = 0, dx = 0, dy = 0, vertical = 0;
            if (std::sscanf(record, "%d,%d=%d,%d,%d,%d", &sx, &sy, &to, &dx, &dy, &vertical) != 6) continue;
            if (to < 0 || size_t(to) >= g.rooms.size()) continue;
            const Room& other = g.rooms[size_t(to)];
            const Cells other_cells = CellsOf(other);
            // The side follows from the flag and the screen's place in the room. rmPink's
            // "2,3=6,0,0,1" is vertical and not in screen row 0, so she leaves through the bottom
            // and arrives at the top of rmPurple's screen (0,0). "0,2=4,3,2,0" goes out on the
            // left and in on the right.
            const char side = vertical != 0 ? (sy == 0 ? 'T' : 'B') : (sx == 0 ? 'L' : 'R');
            const char arrival = side == 'T' ? 'B' : side == 'B' ? 'T' : side == 'L' ? 'R' : 'L';
            const auto leave = Openings(room, cells, sx, sy, side);
            const std::string where =
                room.name + " screen (" + std::to_string(sx) + "," + std::to_string(sy) + ")";
            const std::string edge = side == 'T'   ? "top"
                                     : side == 'B' ? "bottom"
                                     : side == 'L' ? "left"
                                                   : "right";
            if (leave.empty()) {
                Error(at, where + " has no exit opening on its " + edge + " edge (3 open cells " +
                              (vertical != 0 ? "wide through the 3 cell rows"
                                             : "over one floor through the 4 cell columns") +
                              " next to it)");
                continue;
            }
            // The side she leaves by has been checked by now; the comparison has to wait until the
            // other room has blocks.
            if (!other_cells.any_block) continue;
            const auto arrive = Openings(other, other_cells, dx, dy, arrival);
            // The lists must match entry for entry. A floor at 120 on one side and 136 on the
            // other is reported, and so is an extra opening that only one room has.
            if (arrive != leave)
                Error(at, where + " leaves at " + OpeningsText(leave, vertical != 0) + " but arrives in " +
                              other.name + " screen (" + std::to_string(dx) + "," + std::to_string(dy) +
                              ") at " + OpeningsText(arrive, vertical != 0));
        }
    }

    // Lint 5: the left, right and bottom edges of a world room are lined
    // with blocks but where an exit of its table leads out (the top may
    // stay open: the room's edge stops her there). One finding per screen
    // edge, at its first open cell.
    void ClosedEdges(size_t r, const Cells& cells, const CodeInstanceRule& rule) {
        const Room& room = g.rooms[r];
        // The bottom row is the one holding the room's last pixel line: for 720 pixels, 719 / 16 =
        // 44.
        const int32_t across = kScreenW / kCell, last_row = (room.height - 1) / kCell;
        // Reads the table's text once more to see whether an exit leaves this screen in this
        // direction. An edge with an exit is not examined for gaps at all; ExitEdges() looks at
        // its openings.
        auto exit_at = [&](int32_t sx, int32_t sy, bool vertical) {
            for (const char* record : rule.exits) {
                int32_t ex = 0, ey = 0, to = 0, dx = 0, dy = 0, v = 0;
                if (std::sscanf(record, "%d,%d=%d,%d,%d,%d", &ex, &ey, &to, &dx, &dy, &v) == 6 && ex == sx &&
                    ey == sy && (v != 0) == vertical)
                    return true;
            }
            return false;
        };
        auto report = [&](const char* edge, int32_t x, int32_t y) {
            Error(At(g.sources.rooms, r), room.name + "'s " + edge + " edge is open at cell (" +
                                              std::to_string(x) + ", " + std::to_string(y) + ") of screen " +
                                              ScreenText(room, ScreenOf(room, x * kCell, y * kCell)) +
                                              ", where no exit leads out");
        };
        for (int32_t sy = 0; sy < ScreensY(room); ++sy)
            for (const auto& [edge, x] :
                 {std::pair<const char*, int32_t>{"left", 0}, {"right", cells.cols - 1}}) {
                // Turns the edge's column into a screen: 0 on the left, and for a room 80 cells
                // wide 79 / 20 = 3 on the right.
                const int32_t sx = x / across;
                if (exit_at(sx, sy, false)) continue;
                // The range takes in the rows a screen border cuts through. Screen row 1 gives
                // rows 11 to 22, and row 11 also belongs to screen row 0, so a gap in it counts
                // for both unless an exit excuses the screen.
                for (int32_t y = sy * kScreenH / kCell;
                     y < std::min(cells.rows, ((sy + 1) * kScreenH + kCell - 1) / kCell); ++y)
                    if ((cells.At(x, y) & kCellBlock) == 0 && y * kCell + kCell > sy * kScreenH) {
                        report(edge, x, y);
                        break;
                    }
            }
        // Only the lowest row of screens has a bottom edge that leads out of the room, so the
        // exits are asked for that row.
        for (int32_t sx = 0; sx < ScreensX(room); ++sx) {
            if (exit_at(sx, ScreensY(room) - 1, true)) continue;
            for (int32_t x = sx * across; x < (sx + 1) * across && x < cells.cols; ++x)
                if ((cells.At(x, last_row) & kCellBlock) == 0) {
                    report("bottom", x, last_row);
                    break;
                }
        }
    }

    // Lint 6: at most one mini-boss a room; a world room with its map holds
    // its arena: boss, triggers and boss blocks in the arena's screen, a free
    // column between each trigger and the nearest door, and, with the doors
    // shut, a fill from the boss that stays in the screen (and, for the arena
    // open to the room top, meets no solid above the interior).
    void Arena(size_t r) {
        const Room& room = g.rooms[r];
        const int32_t boss_kind = Object("oBoss"), trigger = Object("oBossTrigger"),
                      boss_block = Object("oBossBlock");
        // Without oBoss nothing could be told to be a boss, so no room is checked.
        if (boss_kind < 0) return;
        std::vector<size_t> bosses, triggers, doors;
        for (size_t i = 0; i < room.instances.size(); ++i) {
            const int32_t o = room.instances[i].object;
            if (Is(o, boss_kind)) bosses.push_back(i);
            if (o == trigger) triggers.push_back(i);
            if (o == boss_block) doors.push_back(i);
        }
        // Stands before the search for the arena rule, so it holds in every room, also in those
        // without an arena.
        if (bosses.size() > 1)
            Error(InstancePlace(r, bosses[1]), room.name + " holds two mini-bosses; a room has one");
        const auto rule = std::find_if(std::begin(kArenas), std::end(kArenas),
                                       [&](const auto& a) { return room.name == a.room; });
        const Cells cells = CellsOf(room);
        if (rule == std::end(kArenas) || !cells.any_block) return;
        const SourcePlace at = At(g.sources.rooms, r);
        // The empty test comes first, as the name is read from the first boss. The rest of the
        // check depends on that boss, so it ends here if it is the wrong one.
        if (bosses.empty() || g.objects[size_t(room.instances[bosses[0]].object)].name != rule->boss) {
            Error(at, room.name + " has no " + rule->boss + " for its arena");
            return;
        }
        const RoomInstance& boss = room.instances[bosses[0]];
        const int32_t arena = rule->screen_x + ScreensX(room) * rule->screen_y;
        if (triggers.empty()) Error(at, room.name + " has no oBossTrigger for its arena");
        // Bosses, triggers and doors alike must be in the arena's screen, so they are gone through
        // as one list.
        std::vector<size_t> parts = bosses;
        parts.insert(parts.end(), triggers.begin(), triggers.end());
        parts.insert(parts.end(), doors.begin(), doors.end());
        for (size_t i : parts) {
            const RoomInstance& n = room.instances[i];
            if (ScreenOf(room, n.x, n.y) != arena)
                Error(InstancePlace(r, i), g.objects[size_t(n.object)].name + " at (" + std::to_string(n.x) +
                                               ", " + std::to_string(n.y) +
                                               ") stands outside the arena's screen " +
                                               ScreenText(room, arena));
        }
        for (size_t t : triggers)
            for (size_t d : doors) {
                const RoomInstance &tr = room.instances[t], &door = room.instances[d];
                // Compares columns, not pixels. A trigger at x 64 (column 4) and a door at x 96
                // (column 6) leave column 5 free; a door at x 80 is in column 5 and is reported.
                // Height plays no part.
                if (std::abs(tr.x / kCell - door.x / kCell) < 2)
                    Error(InstancePlace(r, t),
                          "oBossTrigger at (" + std::to_string(tr.x) + ", " + std::to_string(tr.y) +
                              ") has no free column between it and the oBossBlock at (" +
                              std::to_string(door.x) + ", " + std::to_string(door.y) + ")");
            }
        // The doors are walls here, so this is the space left to the boss once they shut. Hazards
        // do not stop the fill. The start is taken one pixel above the boss's position: for a boss
        // at y 176 on a floor in row 11, 175 / 16 gives row 10, the open cell over the floor.
        const std::vector<uint8_t> inside =
            Fill(cells, kCellBlock | kCellBossBlock, {{boss.x / kCell, (boss.y - 1) / kCell}});
        std::vector<int32_t> bottom(size_t(cells.cols), -1); // the last row the fill reached in each column
        bool escaped = false, any = false;
        for (size_t k = 0; k < inside.size(); ++k) {
            if (inside[k] == 0) continue;
            any = true;
            const int32_t x = int32_t(k % size_t(cells.cols)), y = int32_t(k / size_t(cells.cols));
            // Cells are visited row by row, so the last value written for a column is its lowest
            // row reached. Columns the fill did not touch keep -1 and are passed over below.
            bottom[size_t(x)] = y;
            // A cell belongs to the screen holding its top left corner. For the arena in screen
            // (1,1), row 11 begins at pixel 176 and so counts as the screen above; a fill that
            // gets that far has left. Only the first such cell is reported.
            if (!escaped && ScreenOf(room, x * kCell, y * kCell) != arena) {
                escaped = true;
                Error(InstancePlace(r, bosses[0]),
                      room.name + "'s arena is open with its doors shut: " + rule->boss +
                          " gets out of screen " + ScreenText(room, arena) + " at cell (" +
                          std::to_string(x) + ", " + std::to_string(y) + ")");
            }
        }
        if (!any) Error(InstancePlace(r, bosses[0]), std::string(rule->boss) + " starts inside a block");
        // Open to the top: every column of the interior is open from row 0 down.
        for (int32_t x = 0; rule->open_top && x < cells.cols; ++x)
            for (int32_t y = 0; y < bottom[size_t(x)]; ++y)
                if (inside[size_t(y) * size_t(cells.cols) + size_t(x)] == 0) {
                    // For each column, the cells between the room's top and the lowest row reached
                    // must all belong to the fill. A solid cell in between, such as a ledge, is
                    // reported.
                    Error(InstancePlace(r, bosses[0]),
                          room.name + "'s arena is open to the room top, but cell (" + std::to_string(x) +
                              ", " + std::to_string(y) + ") above its interior is solid");
                    // Ends the outer loop too, as the break leaves only the inner one; the room
                    // gets a single finding for this.
                    x = cells.cols;
                    break;
                }
    }

    // Lint 9: the font.
    void Font() {
        const size_t font = 4;
        // Looks only at slot 4 and only under its proper name. A font in another slot or with
        // another name is already reported by Names().
        if (g.sprites.size() <= font || g.sprites[font].name != "sFont") return;
        const Sprite& s = g.sprites[font];
        const SourcePlace at = At(g.sources.sprites, font);
        const int32_t first = font < g.sources.font_first.size() ? g.sources.font_first[font] : -1;
        if (first != 32) Error(at, "sFont is a font whose first character is 32 (\"font 32 blank 3\")");
        // 126 - 32 + 1 = 95. The return protects the lookups below, which use a character minus 32
        // as the index of its frame.
        if (s.frames.size() != 95) {
            Error(at, "sFont has " + std::to_string(s.frames.size()) + " frames; characters 32..126 need 95");
            return;
        }
        const std::vector<int32_t> advance = ContentLint_GlyphAdvances(s);
        // Frame 0 is character 32, the space: 3 blank pixels and 1 of separation make the 4.
        if (advance[0] != 4) Error(at, "sFont's space advances " + std::to_string(advance[0]) + " px, not 4");
        int32_t width = 0;
        for (char c : std::string("NEMESIS"))
            width += advance[size_t(c - 32)];
        width -= 1; // no separation after the last glyph
        // Were each of the seven letters 5 pixels wide, they would advance 6 each, and 42 - 1 = 41
        // would be too wide.
        if (width > 39)
            Error(at, "\"NEMESIS\" measures " + std::to_string(width) + " px in sFont; at most 39 fit");
    }

    void Sprites() {
        for (size_t i = 0; i < g.sprites.size(); ++i) {
            const Sprite& s = g.sprites[i];
            // Written as a negation, so zero and negative speeds are both reported.
            if (s.name == "sStar" && !(s.speed > 0))
                Error(At(g.sources.sprites, i), "sStar must animate (speed > 0)");
            // Goes by the prefix, so it takes in the mask sprite as well as the visible poses.
            if (StartsWith(s.name, "sNimsy") && (s.origin_x != 8 || s.origin_y != 16))
                Error(At(g.sources.sprites, i),
                      s.name + "'s origin must be (8, 16) like every sNimsy sprite");
        }
    }

    // Not owned. It is declared before m_reach and the stored pointers lead into it.
    const GameDescription& g;
    const HeroineReach m_reach;
    // Set and extended only in Reachability(). The cache holds results for exactly this list, so
    // changing it calls for clearing the cache.
    std::vector<ReachPoint> m_starts;
    std::map<int, ReachResult> m_cache;                 // by abilities and whether exits are followed
    std::vector<std::vector<ReachPoint>> m_checkpoints; // per room, the sound ones
    std::vector<GateResult> m_gates;
    std::vector<LintFinding> m_found;
    std::map<int32_t, std::vector<const InstanceAssignment*>> m_assignments; // by code row
};

} // namespace

// One advance per frame, in frame order: the width left after trimming and 1 pixel of separation.
// A glyph 5 pixels wide advances 6. Font() takes the last pixel off again when it measures a word.
std::vector<int32_t> ContentLint_GlyphAdvances(const Sprite& font) {
    std::vector<int32_t> out;
    for (const Picture& p : font.frames)
        out.push_back(TexturePacker_Trim(p, font.blank_width).width + 1);
    return out;
}

// For callers that want only the findings. The list is returned by value, so it outlives the
// temporary Lint.
std::vector<LintFinding> ContentLint_Run(const GameDescription& game) {
    return Lint(game).Run();
}

std::string GateResult::Text() const {
    switch (state) {
    case kHolds:
        return "gate " + name + ": closed without " + ability + ", open with it";
    case kOpenWithout:
        return "gate " + name + ": OPEN without " + ability;
    case kClosedWith:
        return "gate " + name + ": CLOSED even with " + ability;
    // Leaves the switch for the return below, which serves as the text for an unchecked gate.
    case kUnchecked:
        break;
    }
    return "gate " + name + ": not checked (its rooms have no map yet)";
}

LintReport ContentLint_Report(const GameDescription& game) {
    Lint lint(game);
    LintReport report;
    // Has to come first: the gates and the summary are read from what this call leaves in the
    // object.
    report.findings = lint.Run();
    report.gates = lint.GateResults();
    report.reach = lint.ReachSummary();
    return report;
}

} // namespace datapack
