// The OBJT chunk: the objects with their properties, physics settings and
// event lists. Loading builds every object, then links parents, merges the
// event tables and widens collision handlers.
#pragma once

#include <string>

#include "engine/runner/data/chunk_dispatch.h"

// The chunk loader: damaged when a record, list or text lies outside the
// file or a parent chain loops back on itself.
ChunkResult Object_Load(DataImage& image, const Chunk& chunk, std::string* error);
