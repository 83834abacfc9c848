// Sounds as far as the tool writes them yet: a SOND chunk holding one record
// per name. Each record has the size of the chunk's records; its first word
// names the sound and the rest is zero, so only the name means anything.
// Written only when the description has sound names.
#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace {

constexpr size_t kSoundRecordWords = 9; // name, kind, type, file, effects, volume, pan, group, audio index

bool WriteNames(WriteContext& c, uint32_t tag, const std::vector<std::string>& names, size_t record_words) {
    if (names.empty()) return true;
    DataBuilder& out = c.out;
    out.BeginChunk(tag);
    return out.CountedList(names, [&](const std::string& name, size_t i) {
        if (name.empty()) return c.Fail("name %zu of chunk %u is empty", i, tag);
        out.StringRef(name);
        out.Zeros(4 * (record_words - 1));
        return true;
    });
}

} // namespace

bool WriteSoundNames(WriteContext& c) {
    return WriteNames(c, data_format::kTagSOND, c.game.sound_names, kSoundRecordWords);
}

} // namespace datapack
