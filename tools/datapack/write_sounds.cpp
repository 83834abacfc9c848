// Sounds: SOND (one 36-byte entry per sound), AGRP
// (the audio groups' names) and AUDO (the audio of group 0's sounds, each a
// length word and the file image), in that order so that the groups are known
// when the audio is bound. A sound's audio index counts within its group.
#include <cstring>

#include "tools/datapack/chunk_writers.h"
#include "tools/datapack/datapack.h"

namespace datapack {

namespace {

// The audio index of each sound within its group; -1 for a sound without
// audio data.
std::vector<int32_t> AudioIndexes(const std::vector<Sound>& sounds) {
    std::vector<int32_t> next;
    std::vector<int32_t> index;
    for (const Sound& s : sounds) {
        if (s.group >= int32_t(next.size())) next.resize(size_t(s.group) + 1, 0);
        index.push_back(s.data.empty() ? -1 : next[size_t(s.group)]++);
    }
    return index;
}

void WriteAudioChunk(DataBuilder& out, const std::vector<Sound>& sounds, int32_t group) {
    out.BeginChunk(data_format::kTagAUDO);
    std::vector<const Sound*> members;
    for (const Sound& s : sounds)
        if (s.group == group && !s.data.empty()) members.push_back(&s);
    out.CountedList(members, [&out](const Sound* s, size_t) {
        out.U32(uint32_t(s->data.size()));
        out.Bytes(s->data.data(), s->data.size());
        out.Align4();
    });
}

} // namespace

bool WriteSounds(WriteContext& c) {
    const std::vector<Sound>& sounds = c.game.sounds;
    if (sounds.empty()) return true;
    if (!c.game.sound_names.empty()) return c.Fail("sounds are given both by name only and with their audio");
    const int32_t groups = int32_t(c.game.audio_groups.size());
    for (const Sound& s : sounds) {
        if (s.name.empty()) return c.Fail("a sound has no name");
        if (s.group < 0 || (s.group > 0 && s.group >= groups))
            return c.Fail("sound %s names audio group %d, but there are %d", s.name.c_str(), s.group, groups);
        if (s.data.empty() && s.kind != 100 && !(s.kind > 0 && s.kind < 100))
            return c.Fail("sound %s has no audio data", s.name.c_str());
    }
    const std::vector<int32_t> index = AudioIndexes(sounds);
    // The legacy sound list reads the group word as the preload flag.
    const bool new_audio = (c.game.options.flags & data_format::optn::kNewAudio) != 0;
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagSOND);
    out.CountedList(sounds, [&](const Sound& s, size_t i) {
        out.StringRef(s.name);
        out.I32(s.kind);
        out.StringRef(s.type);
        out.StringRef(s.file);
        out.U32(0); // effects
        out.F32(s.volume);
        out.F32(s.pan);
        out.I32(new_audio ? s.group : int32_t(s.preload));
        out.I32(index[i] < 0 ? 0 : index[i]);
    });
    if (groups > 0) {
        out.BeginChunk(data_format::kTagAGRP);
        out.CountedList(c.game.audio_groups,
                        [&out](const std::string& name, size_t) { out.StringRef(name); });
    }
    WriteAudioChunk(out, sounds, 0);
    return true;
}

bool Datapack_WriteAudioGroup(const GameDescription& game, int32_t group, std::vector<uint8_t>* file,
                              std::string* error) {
    if (group < 1 || group >= int32_t(game.audio_groups.size())) {
        *error = "there is no audio group " + std::to_string(group);
        return false;
    }
    DataBuilder out;
    WriteAudioChunk(out, game.sounds, group);
    return out.Finish(file, error);
}

} // namespace datapack
