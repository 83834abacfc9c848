// The PATH chunk loader.
#pragma once

#include <string>

#include "engine/runner/data/chunk_dispatch.h"

// Fills the path table from the chunk (one slot per entry). Damaged, leaving
// no paths, when the table, a record, its points or its name lie outside the
// file.
ChunkResult Path_LoadChunk(DataImage& image, const Chunk& chunk, std::string* error);
