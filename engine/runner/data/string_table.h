// The string table of the STRG chunk: a count, then one file offset per
// string. Unlike the string fields of records, each entry points at the
// string's 32-bit byte count; the text begins 4 bytes further on. The
// bytecode's string constants and the debugger read strings by index.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/data/data_image.h"

struct StringTable {
    uint32_t count = 0;
    uint32_t table_offset = 0; // file offset of the first entry
};

extern StringTable g_StringTable;

// Records the table after checking that every entry is a whole string in the
// file; false with a message otherwise (the table is then empty).
bool StringTable_Load(const DataImage& image, const Chunk& chunk, std::string* error);
// The text of string i, or null outside the table.
const char* StringTable_Get(const DataImage& image, uint32_t index);
// Entry i for the bytecode's string constants: false outside the table; an
// entry whose offset is 0 gives a null text.
bool StringTable_Lookup(const DataImage& image, uint32_t index, const char** text);
void StringTable_Clear();
