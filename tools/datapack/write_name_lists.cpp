// Sounds as far as the tool writes them yet: a SOND chunk holding one record
// per name. Each record has the size of the chunk's records; its first word
// names the sound and the rest is zero, so only the name means anything.
// Written only when the description has sound names.
#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace {

constexpr size_t kSoundRecordWords = 9;   // name, kind, type, file, effects, volume, pan, group, audio index

bool WriteNames(WriteContext& c, uint32_t tag, const std::vector<std::string>& names, size_t record_words) {
    if (names.empty()) return true;
    DataBuilder& out = c.out;
    out.BeginChunk(tag);
    out.U32(uint32_t(names.size()));
    const std::vector<Label> table = out.Table(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) return c.Fail("name %zu of chunk %u is empty", i, tag);
        out.RefAt(table[i], out.Here());
        out.StringRef(names[i]);
        out.Zeros(4 * (record_words - 1));
    }
    return true;
}

} // namespace

bool WriteSoundNames(WriteContext& c) {
    return WriteNames(c, data_format::kTagSOND, c.game.sound_names, kSoundRecordWords);
}

} // namespace datapack
