/*
 * Splits a game data image into its chunks by stepping from header to header, without interpreting
 * their contents. The magic is tested by a separate function, and the walk itself does not look at
 * it. Sizes are checked before the reads and subtractions that depend on them.
 */
#include "engine/runner/data/data_container.h"

#include <cstdint>
#include <cstdio>

#include "engine/runner/data/data_format.h"

namespace df = data_format;

bool Container_HasMagic(const DataImage& image) {
    if (!image.Has(0, 4)) return false;
    const uint32_t magic = image.U32(0);
    return magic == df::kTagForm || magic == df::kTagFormReversed;
}

bool Container_Walk(const DataImage& image, std::vector<Chunk>* chunks, std::string* error) {
    chunks->clear();
    char text[256];
    // Each caller fills text first. Clearing the list means a failed walk never leaves a partial
    // set of chunks behind.
    auto fail = [&] {
        *error = text;
        chunks->clear();
        return false;
    };
    if (image.size < df::kContainerHeaderSize) {
        std::snprintf(text, sizeof text, "the file is %zu bytes long, too short for a game data file",
                      image.size);
        return fail();
    }
    // Chunk offsets are stored in 32 bits; this limit keeps the narrowing cast in the loop
    // lossless.
    if (image.size > UINT32_MAX) {
        std::snprintf(text, sizeof text, "the file is %zu bytes long, more than a game data file can hold",
                      image.size);
        return fail();
    }
    const uint32_t declared = image.U32(4);
    // The subtraction cannot wrap, because shorter files were turned away above.
    if (declared != image.size - df::kContainerHeaderSize) {
        std::snprintf(text, sizeof text,
                      "the container's length field says %u bytes follow it, but the file holds %zu (wrong "
                      "length or truncated file)",
                      declared, image.size - df::kContainerHeaderSize);
        return fail();
    }
    size_t offset = df::kContainerHeaderSize;
    // A file with nothing after the container header succeeds with an empty list.
    while (offset < image.size) {
        if (!image.Has(offset, df::kChunkHeaderSize)) {
            std::snprintf(text, sizeof text,
                          "the chunk header at offset %zu is cut off by the end of the file", offset);
            return fail();
        }
        Chunk chunk;
        chunk.tag = image.U32(offset);
        chunk.length = image.U32(offset + 4);
        chunk.offset = uint32_t(offset + df::kChunkHeaderSize);
        if (!image.Has(chunk.offset, chunk.length)) {
            std::snprintf(text, sizeof text,
                          "chunk %s at offset %zu declares %u bytes but only %zu remain (truncated chunk)",
                          Chunk_TagText(chunk.tag).c_str(), offset, chunk.length, image.size - chunk.offset);
            return fail();
        }
        chunks->push_back(chunk);
        // Continues just past the contents. Since chunk.offset already lies beyond the header,
        // even a chunk of length 0 moves the walk forward and the loop ends.
        offset = size_t(chunk.offset) + chunk.length;
    }
    return true;
}
