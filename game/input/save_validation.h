// What the game accepts when it loads its save files. The files lie in the
// player's save area, where anything can change them; a value the game
// would trip over (a room it cannot start in, a present line that would
// become the name of any global variable, a binding that is no number) makes
// the whole file unsound. An unsound file is set aside as NAME.bad (or
// NAME.bad.1, NAME.bad.2, ... when earlier copies are there: none is ever
// replaced) with one line on the output console naming the file, the fault
// and the copy, and the game goes on as if the file were absent.
//
// Every check reads its text in one pass, so any length is judged in time
// linear in it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/object/sprite_hooks.h"

// What the game data allows a progress file to hold: the presents the rooms
// place (each known by its key, "got" x "_" y "_" room name, as the present
// makes it), and of the rooms the game plays in (rmSnow to rmTitle) the most
// hearts their heart presents can give, their mega presents, and where the
// heroine may start.
class SaveRules {
  public:
    static SaveRules FromGameData();

    bool IsPresent(std::string_view key) const;
    // Every present's key, in the order the rooms place them.
    const std::vector<std::string>& Presents() const { return m_presentOrder; }
    // 1 and one more for every heart present.
    int32_t MostHearts() const { return 1 + m_hearts; }
    int32_t MegaPresents() const { return m_megas; }
    // (x, y) is where one of the room's checkpoints stands (as every position
    // the game saves is), or the heroine's standing box there lies inside the
    // room clear of every block.
    bool CanStartAt(int32_t room, double x, double y) const;

  private:
    struct Room {
        int32_t index = -1;
        int32_t width = 0, height = 0;
        int32_t columns = 0, rows = 0; // of 16-pixel cells
        std::vector<bool> solid;       // columns x rows, by rows
        std::vector<std::pair<int32_t, int32_t>> checkpoints;
    };
    const Room* RoomOf(int32_t index) const;

    std::unordered_set<std::string> m_presents;
    std::vector<std::string> m_presentOrder;
    int32_t m_hearts = 0;
    int32_t m_megas = 0;
    std::vector<Room> m_rooms;
    bool m_hasStandingBox = false;
    SpriteShape m_standingBox;
};

// A JSON file's one line as json_decode made it: the map (an id), the
// members the text sets to null (which the map leaves out: a null is no
// number, and the checks must not take it for a missing member), and
// whether more lines followed that one (an object spread over several).
struct SaveJson {
    int32_t map = -1;
    std::vector<std::string> nulls;
    bool more_lines = false;
};

// What the game holds where the progress file does not say: the numbers
// the globals of the progress members hold before the load, by member name
// (one that holds no number is not there; a missing room is none, any other
// member 0).
using ProgressNow = std::map<std::string, double>;

// The fault of the progress file, or "" when it is sound: the twelve
// progress members with sound values (char_room one of the rooms 4 to 8;
// char_x and char_y numbers inside that room where she can start; the flags
// 0 or 1; megapresent 0 to the mega presents; char_max_hp 1 to the most
// hearts; all whole numbers but the position), every member whose name
// begins with "got" a present's key holding 0 or 1, and together what the
// game can reach: a mega present is found only behind its beaten boss
// (megapresent at most the mega flags set), and the final room and the
// final boss's defeat come only with every mega present. Other members are
// never read back and pass; text that was no JSON object does not. `now`
// stands for what the file lacks.
std::string Save_ProgressFault(const SaveRules& rules, const SaveJson& json, const ProgressNow& now);

// The fault of the options file, or "": scale and volume numbers when
// present, and every binding record Action_A_Kind_I that has its Input and
// Axis members holds a text kind and two numbers.
std::string Save_OptionsFault(const SaveJson& json);

// The fault of the presents file's line (1-based in the text), or "": each
// line is a present's key.
std::string Save_PresenceLineFault(const SaveRules& rules, int32_t line, const std::string& text);

// The members of the map that are present keys, in the map's order.
std::vector<std::string> Save_PresentKeys(const SaveRules& rules, int32_t map_id);

// The id names a ds_map.
bool Save_IsMap(int32_t map_id);

// Moves the save-area file aside to the first free name of NAME.bad,
// NAME.bad.1, ... (a name taken by anything, a link too, is passed over) and
// prints the line about it, calling the file by its kind ("save file",
// "options file") and saying what is wrong with it ("is damaged (...)",
// "cannot be read (...)"). False when it stays where it is.
bool Save_SetAside(const std::string& name, const char* kind, const std::string& problem);
// The line about such a file that stays where it is, and why it could not
// be moved.
void Save_SayKeptInPlace(const std::string& name, const char* kind, const std::string& problem,
                         const char* why);
