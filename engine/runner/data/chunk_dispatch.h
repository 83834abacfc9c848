// The chunk dispatch table of the game data reader: for every tag the owner
// that loads it. The Runner's own chunks are loaded here; the chunks of other
// subsystems (sprites, sounds, rooms, objects, ...) are loaded by the loader
// their owner installs at start-up. A known tag whose owner has installed
// nothing is logged as not loaded by this build yet and passed over.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/data/data_image.h"

enum class ChunkResult {
    kLoaded,
    kRefused, // the loader's own false (for example an options layout of another version); reading goes on
    kDamaged, // the chunk is damaged: the load ends with the loader's message
};

using ChunkLoader = ChunkResult (*)(DataImage& image, const Chunk& chunk, std::string* error);

struct ChunkRoute {
    uint32_t tag;
    const char* owner;  // who loads it, for messages
    ChunkLoader loader; // null: passed over, or not loaded by this build yet
    bool passed_over;   // read earlier (VARI, STRG) or ignored (DAFL, ...)
};

// The route of a tag, or null for a tag the reader does not know. Tags are
// case-sensitive.
const ChunkRoute* ChunkDispatch_Find(uint32_t tag);

// Installs (or, with null, removes) the loader of another subsystem's chunk.
// False for an unknown tag and for the Runner's own and passed-over chunks.
bool ChunkDispatch_SetLoader(uint32_t tag, ChunkLoader loader);

// The result of a loader that returns false with a message when the chunk is
// damaged and false without one when it refuses it.
ChunkResult ChunkResult_From(bool loaded, const std::string& error);
