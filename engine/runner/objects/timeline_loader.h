// The TMLN chunk: the timelines with their moments, each moment a time and
// the action list naming its code entry.
#pragma once

#include <string>

#include "engine/runner/data/chunk_dispatch.h"

// The chunk loader: damaged when a record, list or name lies outside the
// file.
ChunkResult TimeLine_Load(DataImage& image, const Chunk& chunk, std::string* error);
