/*
 * Keeps the table of streams and passes sync-group calls on to the Ogg layer, g_Audio.ogg. A
 * stream is a CAudioAsset in g_Audio.streams, and its id is kStreamBase plus its slot, so a record
 * must not move to another slot while its id is in use. Creating one only stores the path of the
 * file; destroying one stops its voices and marks the record. Each entry point first asks
 * Audio_ManagerOn and does nothing but give its failure value when that is false.
 */
#include "engine/audio/sound/streams.h"
#include "engine/core/subsystem_hooks/game_file_paths.h"
#include "engine/core/system/os_support.h"

#include "engine/audio/sound/audio_groups.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_playback.h"
#include "engine/audio/sound/sound_state.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"

// The lowest empty slot is taken before the table grows, so a new stream can get an id that an
// earlier one had. With slots 0 and 2 filled, the new stream goes in slot 1 and its id is 300001.
int32_t Audio_CreateStream(const std::string& name) {
    if (!Audio_ManagerOn()) return -1;
    // The file is only found here; the channels that play the stream open
    // it and read it a piece at a time.
    std::string path = Runner_SaveFilePath(name);
    if (path.empty()) path = Runner_BundleFilePath(name);
    if (path.empty()) {
        g_DebugConsole->Output("audio_create_stream : could not file file '%s'\n", name.c_str());
        return -1;
    }
    auto& table = g_Audio.streams;
    size_t slot = 0;
    while (slot < table.size() && table[slot] != nullptr)
        ++slot;
    // Stream ids must stay below the voice ids: slot 99999 gives 399999, the last one, and the
    // next would read as a voice id.
    if (slot >= size_t(kVoiceBase - kStreamBase)) return -1;
    if (slot == table.size()) table.emplace_back();
    auto s = std::make_unique<CAudioAsset>();
    s->file_name = path;
    s->resolved_path = path;
    s->mixer_buffer = 0;
    s->channels = 1;
    // The file has not been opened, so its length is not known yet.
    s->length = 0.0f;
    s->streamed = s->compressed = true;
    s->gain.store(1.0f);
    s->pitch = 1.0f;
    table[slot] = std::move(s);
    const int32_t id = kStreamBase + int32_t(slot);
    g_DebugConsole->Output("create stream %d\n", int(id));
    return id;
}

int32_t Audio_DestroyStream(int32_t id) {
    if (!Audio_ManagerOn()) return -1;
    if (!Audio_IsStreamId(id)) {
        g_DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", int(id));
        return -1;
    }
    const size_t slot = size_t(id - kStreamBase);
    if (slot >= g_Audio.streams.size() || g_Audio.streams[slot] == nullptr) return -1;
    CAudioAsset* s = g_Audio.streams[slot].get();
    // The stream's voices stop now; a sync group keeps it as a member until
    // the group is destroyed. The record itself goes once nothing reads it
    // (Audio_ReleaseDestroyedStreams).
    for (auto& v : g_Audio.voices)
        if (v->active && v->sound_id == id) Audio_StopVoice(v.get(), true);
    // The slot stays filled, so Audio_CreateStream cannot give this id to a new stream while the
    // old record is still there.
    s->destroyed = true;
    return 1;
}

int32_t Audio_CreateSyncGroup(bool looping) {
    if (!Audio_ManagerOn()) return -1;
    const int32_t id = g_Audio.ogg.CreateSyncGroup(looping);
    Audio_CheckError("Audio_CreateSyncGroup");
    return id;
}

void Audio_DestroySyncGroup(int32_t group) {
    if (Audio_ManagerOn()) g_Audio.ogg.DestroySyncGroup(group);
}

// The sound must play through the Ogg layer and its audio group must be loaded; each check that
// fails logs its reason and gives -1.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound) {
    if (!Audio_ManagerOn()) return -1;
    CAudioAsset* s = Audio_GetSound(sound);
    if (s == nullptr) {
        g_DebugConsole->Output("Error: no sound exists for soundid %d\n", int(sound));
        return -1;
    }
    if (!s->PlaysThroughOgg()) {
        g_DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(s->group)) {
        g_DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(sound).c_str(),
                               int(s->group));
        return -1;
    }
    if (s->streamed) Audio_ResolveStreamFile(s);
    return g_Audio.ogg.PlaySound(-1, s, false, 0.0f, 1, group);
}

void Audio_StartSyncGroup(int32_t group) {
    if (Audio_ManagerOn()) g_Audio.ogg.PlaySyncGroup(group);
}

void Audio_PauseSyncGroup(int32_t group) {
    if (Audio_ManagerOn()) g_Audio.ogg.PauseSyncGroup(group);
}

void Audio_ResumeSyncGroup(int32_t group) {
    if (Audio_ManagerOn()) g_Audio.ogg.ResumeSyncGroup(group);
}

void Audio_StopSyncGroup(int32_t group) {
    if (Audio_ManagerOn()) g_Audio.ogg.StopSyncGroup(group);
}

// With the manager off the position is -1.0, which cannot be mistaken for the start of the group
// at 0.
double Audio_GetSyncGroupTrackPos(int32_t group) {
    return Audio_ManagerOn() ? g_Audio.ogg.GetSyncGroupPosition(group) : -1.0;
}

bool Audio_SyncGroupIsPlaying(int32_t group) {
    return Audio_ManagerOn() && g_Audio.ogg.IsSyncGroupPlaying(group);
}
