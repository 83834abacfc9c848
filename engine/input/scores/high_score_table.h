// The table of the ten best scores with their players' names, best first,
// kept in "hiscore.dat" in the save area: loaded at start-up, written back
// at shut-down when it changed. Positions are 1-based; a position outside
// 1..10 answers an empty name and 0.
//
// File: "HISC", the file's length (int32), then ten entries of a name length
// L (int32), L name bytes padded with 0xF0 to a multiple of 4, and the score
// (int32), little endian. A file that is missing, foreign or longer in its
// length field than it is leaves the table as it was; an entry whose name
// length is negative, above 256 or runs past the end stops the reading.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kHighScoreEntries = 10;

void HighScore_Init();  // every entry the empty-entry name and 0
void HighScore_Clear(); // the same; the changed flag stays
// Inserts below the entries of an equal or higher score; a score that beats
// no entry is not entered. Marks the table changed.
void HighScore_Add(const std::string& name, int32_t score);
std::string HighScore_Name(int32_t place);
int32_t HighScore_Value(int32_t place);
bool HighScore_Changed();

// The file's bytes for the table, and the table from them (false, the table
// untouched or partly read as said above, for a file it cannot use).
std::string HighScore_Serialise();
bool HighScore_Deserialise(const std::string& bytes);
void HighScore_Load();
void HighScore_Save();

// The three texts of the table's form; the second is the empty-entry name.
void HighScore_SetStrings(const std::string& caption, const std::string& nobody, const std::string& escape);
