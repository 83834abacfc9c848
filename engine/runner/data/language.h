// The language table of the LANG chunk: entry identifiers and, per language,
// its name, region and the entries' texts. Every text points into the loaded
// game data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/runner/data/data_image.h"

struct LanguageRecord {
    const char* name = nullptr;
    const char* region = nullptr;
    std::vector<const char*> entries; // one per entry identifier
};

struct LanguageTable {
    std::vector<const char*> identifiers;
    std::vector<LanguageRecord> languages;
    int32_t current = -1; // 0 after a load with entries, -1 when empty
};

extern LanguageTable g_Languages;

// Reads LANG. A language or entry count of 0 or below empties the table. A
// count, offset or text outside the chunk or the file is refused with a
// message in error (the table is then empty).
bool Language_Load(const DataImage& image, const Chunk& chunk, std::string* error);
void Language_Clear();
