// The EXTN chunk of the game data: a table of package records, each with a
// table of file records, each with a table of function records. Every field
// is a little-endian word; records and strings are found by file offset, and
// an offset of 0 means "none".
//   package:  folder name, second text, third text, file count, file offsets
//   file:     file name, finalisation name, initialisation name, kind,
//             function count, function offsets
//   function: name, id, kind, result type, external name, argument count,
//             the argument types
#pragma once

#include <string>

#include "engine/runner/data/chunk_dispatch.h"

constexpr size_t kExtensionPackageHeaderSize = 16;
constexpr size_t kExtensionFileHeaderSize = 20;
constexpr size_t kExtensionFunctionHeaderSize = 24;
// Function ids index tables of (largest id + 1) entries: a larger id marks
// the chunk as damaged.
constexpr int32_t kExtensionMaxFunctionId = 1 << 20;

// Replaces the package list with the chunk's packages. A record or string
// that does not lie wholly in the file refuses the chunk as damaged, with
// the list left empty. A function slot of offset 0 keeps its defaults with
// id -1 (never bound); a negative argument count reads no types.
ChunkResult Extension_Load(DataImage& image, const Chunk& chunk, std::string* error);

// Empties the package list.
void Extension_FreeAll();
