// What the game accepts when it loads its save files. The files lie in the
// player's save area, where anything can change them; a value the game
// would trip over (a room it cannot start in, a present line that would
// become the name of any global variable, a binding that is no number) makes
// the whole file unsound. An unsound file is set aside as NAME.bad (or
// NAME.bad.1, NAME.bad.2, ... when earlier copies are there: none is ever
// replaced) with one line on the output console naming the file, the fault
// and the copy, and the game goes on as if the file were absent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The fault of the progress map (a ds_map id, as json_decode gives it), or
// "" when it is sound: the twelve progress members with sound values
// (char_room one of the rooms 4 to 8, char_x and char_y finite and inside
// that room, the flags 0 or 1, megapresent 0 to 3, char_max_hp 1 to 99, all
// whole numbers but the position) and present members named as present keys
// holding 0 or 1. Other members are never read back and pass; text that was
// no JSON object does not. `room_now` stands for char_room when the map has
// none.
std::string Save_ProgressFault(int32_t map_id, double room_now);

// A present key: "got", a whole number, "_", a whole number, "_" and one of
// rmSnow, rmPink, rmPurple.
bool Save_IsPresentKey(const std::string& text);

// The fault of the options map, or "": scale and volume numbers when
// present, and every binding record Action_A_Kind_I that has its Input and
// Axis members holds a text kind and two numbers.
std::string Save_OptionsFault(int32_t map_id);

// The fault of the presents file's lines (1-based in the text), or "".
std::string Save_PresenceLineFault(int32_t line, const std::string& text);

// The members of the map named as present keys, in the map's order.
std::vector<std::string> Save_PresentKeys(int32_t map_id);

// The id names a ds_map.
bool Save_IsMap(int32_t map_id);

// Moves the save-area file aside to the first free name of NAME.bad,
// NAME.bad.1, ... and prints the line about it.
void Save_SetAside(const std::string& name, const std::string& fault);
