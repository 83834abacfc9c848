#include "tools/datapack/lint/content_lint.h"

#include <algorithm>
#include <map>
#include <set>

namespace datapack {

namespace {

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

constexpr const char* kSounds[] = {"bgmTitle",    "bgmSnow",       "bgmPink",       "musBoss", "bgmFinal",
                                   "bgmPurple",   "sndJump",       "sndBurst",      "sndTalk", "sndPresent",
                                   "sndDuckJump", "sndTalkWiggle", "sndTalkFlower", "sndHurt"};
constexpr int32_t kMusicCount = 6; // sounds 0..5
constexpr int32_t kFinalMusic = 4;
constexpr double kFinalMusicSeconds = 89.0;

constexpr const char* kRooms[] = {"rmInit", "rmGo",     "rmTemplate", "rmSpare", "rmSnow",
                                  "rmPink", "rmPurple", "rmFinal",    "rmTitle"};
// Screens across and down of each room.
constexpr int32_t kRoomScreens[][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {4, 4},
                                       {3, 4}, {4, 4}, {1, 1}, {1, 1}};
constexpr int32_t kFirstWorldRoom = 4, kLastWorldRoom = 6;

constexpr const char* kTilesets[] = {"tsPlain", "tsSnow", "tsPink", "tsPurple", "tsFinal"};

struct ObjectRule {
    const char* name;
    const char* parent;   // "" none
    int32_t sprite, mask; // -1 none / the sprite's own
    bool visible, solid, persistent;
};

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

bool StartsWith(const std::string& text, const char* head) {
    return text.rfind(head, 0) == 0;
}

class Lint {
  public:
    explicit Lint(const GameDescription& g) : g(g) {}

    std::vector<LintFinding> Run() {
        Names();
        Objects();
        Sounds();
        Rooms();
        for (size_t r = 0; r < g.rooms.size(); ++r)
            Checkpoints(r);
        Font();
        Sprites();
        return m_found;
    }

  private:
    void Error(const SourcePlace& at, const std::string& message) {
        m_found.push_back({at.Text(), message, false});
    }
    SourcePlace At(const std::vector<SourcePlace>& places, size_t i) const {
        return i < places.size() ? places[i] : SourcePlace{"(description)", 0};
    }
    int32_t Object(const char* name) const {
        for (size_t i = 0; i < g.objects.size(); ++i)
            if (g.objects[i].name == name) return int32_t(i);
        return -1;
    }
    // True when object o is `ancestor` or descends from it.
    bool Is(int32_t o, int32_t ancestor) const {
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
        for (size_t i = 0; i < g.objects.size(); ++i) {
            const std::string& name = g.objects[i].name;
            if (StartsWith(name, "bgm") || StartsWith(name, "ts"))
                Error(At(g.sources.objects, i), "object " + name +
                                                    " starts with \"bgm\" or \"ts\", names kept for "
                                                    "music and tile sets");
        }
    }

    void Objects() {
        if (g.objects.empty()) return;
        if (g.objects.size() != std::size(kObjects)) {
            Error(At(g.sources.objects, 0), "the game has " + std::to_string(std::size(kObjects)) +
                                                " objects, not " + std::to_string(g.objects.size()));
        }
        for (size_t i = 0; i < g.objects.size() && i < std::size(kObjects); ++i) {
            const datapack::Object& o = g.objects[i];
            const ObjectRule& rule = kObjects[i];
            const SourcePlace at = At(g.sources.objects, i);
            if (o.name != rule.name) {
                Error(at, "object " + std::to_string(i) + " must be " + rule.name + ", not " + o.name);
                continue;
            }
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
            if ((StartsWith(name, "bgm") && int32_t(i) >= kMusicCount) || StartsWith(name, "ts"))
                Error(at,
                      "sound " + name + " starts with \"bgm\" or \"ts\", names kept for music and tile sets");
            if (int32_t(i) == kFinalMusic && i < g.sources.sound_seconds.size() &&
                !(i < g.sources.sound_placeholder.size() && g.sources.sound_placeholder[i]) &&
                g.sources.sound_seconds[i] < kFinalMusicSeconds)
                Error(at, name + " lasts " + std::to_string(g.sources.sound_seconds[i]) +
                              " s; the final fight needs " + "at least 89 s");
        }
    }

    // Lints 2, 3 and 7 on the rooms that exist.
    void Rooms() {
        const int32_t block = Object("oBlock"), bounds = Object("oBounds"), exit = Object("oExitControl"),
                      actor = Object("oActor"), present = Object("oPresent"), hazard = Object("oHazard");
        for (size_t r = 0; r < g.rooms.size(); ++r) {
            const Room& room = g.rooms[r];
            const SourcePlace at = At(g.sources.rooms, r);
            if (r < std::size(kRooms) && room.name != kRooms[r])
                Error(at, "room " + std::to_string(r) + " must be " + kRooms[r] + ", not " + room.name);
            if (r < std::size(kRooms)) {
                const int32_t w = kRoomScreens[r][0] * kScreenW, h = kRoomScreens[r][1] * kScreenH;
                if (room.width != w || room.height != h)
                    Error(at, room.name + " must be " + std::to_string(w) + " x " + std::to_string(h) +
                                  " (whole screens of 320 x 180)");
            }
            std::set<int32_t> kinds;
            int32_t bounds_count = 0;
            std::set<std::pair<int32_t, int32_t>> presents;
            const std::vector<SourcePlace>* places =
                r < g.sources.room_instances.size() ? &g.sources.room_instances[r] : nullptr;
            for (size_t i = 0; i < room.instances.size(); ++i) {
                const RoomInstance& n = room.instances[i];
                const SourcePlace here = places != nullptr && i < places->size() ? (*places)[i] : at;
                const std::string name = n.object >= 0 && size_t(n.object) < g.objects.size()
                                             ? g.objects[size_t(n.object)].name
                                             : "?";
                if (n.object == bounds) ++bounds_count;
                if (n.object == exit && (int32_t(r) < kFirstWorldRoom || int32_t(r) > kLastWorldRoom))
                    Error(here, "oExitControl stands only in the world rooms");
                if (block >= 0 && Is(n.object, block)) {
                    kinds.insert(n.object);
                    const float sx = n.scale_x, sy = n.scale_y;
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
                if (present >= 0 && Is(n.object, present) && !presents.insert({n.x, n.y}).second)
                    Error(here, "two presents at (" + std::to_string(n.x) + ", " + std::to_string(n.y) +
                                    ") share one save key");
            }
            if (!kinds.empty() && bounds_count != 1)
                Error(at, room.name + " has blocks and " + std::to_string(bounds_count) +
                              " oBounds; it needs exactly one");
        }
    }

    // Lint 4 on a room with blocks: a flood fill over the cells no block or
    // hazard covers, from the first checkpoint; every screen it reaches
    // holds a checkpoint whose standing box (x-4..x+3, y-12..y+7) is clear.
    void Checkpoints(size_t r) {
        const Room& room = g.rooms[r];
        const int32_t block = Object("oBlock"), hazard = Object("oHazard"),
                      checkpoint = Object("oCheckpoint");
        if (block < 0 || checkpoint < 0 || room.width < kCell || room.height < kCell) return;
        const int32_t cols = room.width / kCell, rows = (room.height + kCell - 1) / kCell;
        std::vector<uint8_t> solid(size_t(cols) * size_t(rows), 0);
        bool any_block = false;
        struct Box {
            int32_t l, t, r, b;
        };
        std::vector<Box> solids;
        std::vector<const RoomInstance*> checkpoints;
        std::vector<size_t> checkpoint_at; // instance positions, for messages
        for (size_t i = 0; i < room.instances.size(); ++i) {
            const RoomInstance& n = room.instances[i];
            const bool is_block = Is(n.object, block), is_hazard = hazard >= 0 && Is(n.object, hazard);
            if (n.object == checkpoint) {
                checkpoints.push_back(&n);
                checkpoint_at.push_back(i);
            }
            if (!is_block && !is_hazard) continue;
            any_block = any_block || is_block;
            const int32_t w = is_block ? int32_t(kCell * n.scale_x) : kCell,
                          h = is_block ? int32_t(kCell * n.scale_y) : kCell;
            solids.push_back({n.x, n.y, n.x + w - 1, n.y + h - 1});
            for (int32_t y = std::max(0, n.y / kCell); y < std::min(rows, (n.y + h + kCell - 1) / kCell); ++y)
                for (int32_t x = std::max(0, n.x / kCell); x < std::min(cols, (n.x + w + kCell - 1) / kCell);
                     ++x)
                    solid[size_t(y) * size_t(cols) + size_t(x)] = 1;
        }
        if (!any_block) return;
        const SourcePlace at = At(g.sources.rooms, r);
        if (checkpoints.empty()) {
            Error(at, room.name + " has blocks but no oCheckpoint");
            return;
        }
        auto clear = [&](const RoomInstance* c) {
            const Box box{c->x - 4, c->y - 12, c->x + 3, c->y + 7};
            for (const Box& s : solids)
                if (box.l <= s.r && s.l <= box.r && box.t <= s.b && s.t <= box.b) return false;
            return true;
        };
        const int32_t screens_x = std::max(1, room.width / kScreenW),
                      screens_y = std::max(1, room.height / kScreenH);
        auto screen_of = [&](int32_t px, int32_t py) {
            return std::min(screens_x - 1, std::max(0, px / kScreenW)) +
                   screens_x * std::min(screens_y - 1, std::max(0, py / kScreenH));
        };
        // Flood fill from the checkpoints' cells; their screens count as reached.
        std::vector<uint8_t> seen(solid.size(), 0), reached(size_t(screens_x * screens_y), 0);
        std::vector<std::pair<int32_t, int32_t>> todo;
        for (size_t i = 0; i < checkpoints.size(); ++i) {
            const RoomInstance* c = checkpoints[i];
            if (!clear(c)) {
                const std::vector<SourcePlace>* places =
                    r < g.sources.room_instances.size() ? &g.sources.room_instances[r] : nullptr;
                Error(places != nullptr && checkpoint_at[i] < places->size() ? (*places)[checkpoint_at[i]]
                                                                             : at,
                      "oCheckpoint at (" + std::to_string(c->x) + ", " + std::to_string(c->y) +
                          ") overlaps a block or hazard with its standing box");
            }
            reached[size_t(screen_of(c->x, c->y))] = 1; // where the heroine arrives
            todo.push_back(
                {std::clamp(c->x / kCell, 0, cols - 1), std::clamp((c->y - 1) / kCell, 0, rows - 1)});
        }
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            const size_t k = size_t(y) * size_t(cols) + size_t(x);
            if (seen[k] != 0 || solid[k] != 0) continue;
            seen[k] = 1;
            reached[size_t(screen_of(x * kCell, y * kCell))] = 1;
            if (x > 0) todo.push_back({x - 1, y});
            if (x + 1 < cols) todo.push_back({x + 1, y});
            if (y > 0) todo.push_back({x, y - 1});
            if (y + 1 < rows) todo.push_back({x, y + 1});
        }
        for (int32_t s = 0; s < screens_x * screens_y; ++s) {
            if (reached[size_t(s)] == 0) continue;
            bool found = false;
            for (const RoomInstance* c : checkpoints)
                found = found || (screen_of(c->x, c->y) == s && clear(c));
            if (!found)
                Error(at,
                      room.name + " screen (" + std::to_string(s % screens_x) + "," +
                          std::to_string(s / screens_x) +
                          ") is reachable but holds no checkpoint whose standing box is clear of blocks and "
                          "hazards");
        }
    }

    // Lint 9: the font.
    void Font() {
        const size_t font = 4;
        if (g.sprites.size() <= font || g.sprites[font].name != "sFont") return;
        const Sprite& s = g.sprites[font];
        const SourcePlace at = At(g.sources.sprites, font);
        const int32_t first = font < g.sources.font_first.size() ? g.sources.font_first[font] : -1;
        if (first != 32) Error(at, "sFont is a font whose first character is 32 (\"font 32 mincrop 3\")");
        if (s.frames.size() != 95) {
            Error(at, "sFont has " + std::to_string(s.frames.size()) + " frames; characters 32..126 need 95");
            return;
        }
        const std::vector<int32_t> advance = ContentLint_GlyphAdvances(s);
        if (advance[0] != 4) Error(at, "sFont's space advances " + std::to_string(advance[0]) + " px, not 4");
        int32_t width = 0;
        for (char c : std::string("NEMESIS"))
            width += advance[size_t(c - 32)];
        width -= 1; // no separation after the last glyph
        if (width > 39)
            Error(at, "\"NEMESIS\" measures " + std::to_string(width) + " px in sFont; at most 39 fit");
    }

    void Sprites() {
        for (size_t i = 0; i < g.sprites.size(); ++i) {
            const Sprite& s = g.sprites[i];
            if (s.name == "sStar" && !(s.speed > 0))
                Error(At(g.sources.sprites, i), "sStar must animate (speed > 0)");
            if (StartsWith(s.name, "sNimsy") && (s.origin_x != 8 || s.origin_y != 16))
                Error(At(g.sources.sprites, i),
                      s.name + "'s origin must be (8, 16) like every sNimsy sprite");
        }
    }

    const GameDescription& g;
    std::vector<LintFinding> m_found;
};

} // namespace

std::vector<int32_t> ContentLint_GlyphAdvances(const Sprite& font) {
    std::vector<int32_t> out;
    for (const Picture& p : font.frames) {
        int32_t left = p.width, right = -1;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                if (p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3] != 0)
                    left = std::min(left, x), right = std::max(right, x);
        const int32_t crop = right < 0 ? 1 : right - left + 1;
        out.push_back(std::max(crop, std::min(font.min_crop_width, p.width)) + 1);
    }
    return out;
}

std::vector<LintFinding> ContentLint_Run(const GameDescription& game) {
    return Lint(game).Run();
}

} // namespace datapack
