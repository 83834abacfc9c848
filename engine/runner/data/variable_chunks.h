// The variable and function references of the game data (VARI and FUNC, each
// in a newer and an older format). Every record names a variable or function
// and the chain of bytecode instructions that refer to it; loading binds the
// name to its run-time id and writes the id into each instruction's operand
// word, in place. Before loading, each operand holds the byte distance to the
// next occurrence of the same name.
//
// Chains are walked with every step checked: an occurrence outside the CODE
// chunk, a chain longer than the code could hold, or one that comes back to
// an occurrence already patched (a cycle, or a word shared by two chains) is
// a damaged file.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/data/data_image.h"

// Where occurrences may lie: the CODE chunk's body. Set before VARI and FUNC
// are read; empty when the file has no CODE chunk (then no chain may have a
// member).
void Occurrences_SetCodeArea(const DataImage& image, const Chunk& code);
void Occurrences_Clear();

// VARI, first pass. In the newer format (data version 15 and later): the
// global, instance (0 means 2) and local counts, then 20-byte records up to
// the end of the body or a record whose name offset is 0. A body under 32
// bytes is ignored; a count below 0 or above 2^20 is damage. A name that no variable table knows ends the
// load with "Error on load\nUnable to find variable %s\n".
bool VARI_Load(DataImage& image, const Chunk& chunk, std::string* error);
// The older format: 12-byte records; every name gets Variable_FindId's id.
bool VARI_LoadOld(DataImage& image, const Chunk& chunk, std::string* error);

// FUNC, second pass: the function records, then (newer format) the
// code-locals list, handed to the variable names. A function name that no
// builtin, script or extension has ends the load with "Error on
// load\nUnable to find function %s\n".
bool FUNC_Load(DataImage& image, const Chunk& chunk, std::string* error);
bool FUNC_LoadOld(DataImage& image, const Chunk& chunk, std::string* error);
