// What the game accepts when it loads its save files. The files lie in the
// player's save area, where anything can change them; a value the game
// would trip over (a room it cannot start in, a present line that would
// become the name of any global variable, a binding that is no number) makes
// the whole file unsound. An unsound file is kept beside as NAME.bad and
// not loaded, so the game goes on as if it were absent.
#pragma once

#include <cstdint>
#include <string>

// The progress map (a ds_map id, as json_decode gives it): the twelve
// progress members with sound values (char_room one of the rooms 4 to 8,
// char_x and char_y finite and inside that room, the flags 0 or 1,
// megapresent 0 to 3, char_max_hp 1 to 99, all whole numbers but the
// position) and present members named as present keys holding 0 or 1.
// Other members are never read back and pass; text that was no JSON
// object does not. `room_now` stands for char_room when the map has none.
bool Save_ProgressIsSound(int32_t map_id, double room_now);

// A present key: "got", a whole number, "_", a whole number, "_" and one of
// rmSnow, rmPink, rmPurple.
bool Save_IsPresentKey(const std::string& text);

// The options map: scale and volume numbers when present, and every
// binding record Action_A_Kind_I that has its Input and Axis members holds
// a text kind and two numbers.
bool Save_OptionsAreSound(int32_t map_id);

// The id names a ds_map.
bool Save_IsMap(int32_t map_id);

// Moves the save-area file to NAME.bad (replacing an older one).
void Save_KeepAsBad(const std::string& name);

// The temporary file a save-area file is written to before it replaces it.
std::string Save_TemporaryName(const std::string& name);
// Renames the temporary file over NAME; false (NAME untouched, one console
// line, the temporary file removed) when it cannot.
bool Save_ReplaceWithTemporary(const std::string& name);
