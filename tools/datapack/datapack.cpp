/*
 * Runs the chunk writers one after another over a shared context and has the builder join their
 * output into the file. The first writer to fail ends the run, and its message goes to the caller.
 */
#include "tools/datapack/datapack.h"

#include <cstdio>

#include "tools/datapack/chunk_writers.h"

namespace datapack {

bool WriteContext::Fail(const char* format, ...) {
    // Keeps the first message, and returns false in either case so that a writer can return the
    // call itself.
    if (!error.empty()) return false;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    error = text;
    return false;
}

bool WriteContext::CheckCode(int32_t index, const char* what) {
    // -1 passes as well as a real index: with 3 entries, -1 to 2 are accepted.
    if (index < -1 || index >= int32_t(game.code.size())) {
        return Fail("%s names code entry %d, but there are %zu", what, index, game.code.size());
    }
    return true;
}

bool Datapack_Write(const GameDescription& game, std::vector<uint8_t>* file, std::string* error) {
    DataBuilder builder;
    WriteContext c{game, builder, {}, {}, {}, {}, {}, {}, {}};
    const bool written =
        PackTextures(c) && WriteHeader(c) && WriteOptions(c) && WriteLanguages(c) && WriteExtensions(c) &&
        WriteSoundNames(c) && WriteSounds(c) && WriteSprites(c) && WriteBackgrounds(c) && WriteScripts(c) &&
        WriteCodeList(c, data_format::kTagGLOB, game.global_init_code) &&
        WriteCodeList(c, data_format::kTagZREN, game.game_end_code) && WriteShaders(c) && WriteTimelines(c) &&
        WritePaths(c) && WriteFonts(c) && WriteObjects(c) && WriteRooms(c) && WriteTexturePages(c) &&
        WriteCode(c) && WriteVariables(c) && WriteFunctions(c);
    if (!written) {
        *error = c.error;
        return false;
    }
    builder.BeginChunk(data_format::kTagSTRG);
    builder.WriteStringPool();
    // Runs after the pool is written, so it must not bring in a new string, or Finish would fail.
    if (!WriteTextures(c)) {
        *error = c.error;
        return false;
    }
    return builder.Finish(file, error);
}

} // namespace datapack
