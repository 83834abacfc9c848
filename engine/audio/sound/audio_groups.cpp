/*
 * Takes each audio group round a cycle of four states. A load reads and binds the group's file and
 * starts a loader thread, a later tick sees the thread end and marks the group loaded, an unload
 * stops the voices, and a later tick frees the memory. The group table has to exist before the
 * member lists are built from the assets, and a group without members cannot be loaded. The loader
 * never changes the state; it prepares members and writes the progress counters under its thread's
 * lock.
 */
#include "engine/audio/sound/audio_groups.h"
#include "engine/core/system/os_support.h"

#include <cstdio>
#include <cstring>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/audio/sound/sound_playback.h"
#include "engine/audio/sound/sound_state.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/ds/ds_services.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/data_image.h"

namespace {

// Indexed by AudioGroupState, so the order must follow the enum's values 0 to 3.
constexpr const char* kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
// The chunk tag is read at byte 8 and its length at byte 12, so the content starts at 16.
constexpr size_t kGroupFileHeader = 16;

CAudioGroup* Group(int32_t g) {
    return g >= 0 && g < int32_t(g_Audio.groups.size()) ? g_Audio.groups[size_t(g)].get() : nullptr;
}

void SetState(CAudioGroup* group, int32_t state) {
    group->state = state;
    g_DebugConsole->Output("Audio group %d -> %s\n", int(group->index), kStateNames[state]);
}

// Streamed members are counted but not prepared, since AudioGroup_LoadGroup has already done them;
// progress therefore still ends at 100. With three members it runs 33, 66, 100.
uint32_t LoaderThread(Thread* thread) {
    CAudioGroup* group = static_cast<CAudioGroup*>(thread->user_data);
    for (CAudioAsset* sound : group->members) {
        if (!sound->streamed) Audio_PrepareSound(sound, group->index);
        // The lock covers the counters only, so a progress query does not wait while a sound is
        // being prepared.
        MutexGuard hold(thread->term_mutex);
        ++group->members_prepared;
        group->progress = group->member_count > 0 ? group->members_prepared * 100 / group->member_count : 100;
    }
    return 0;
}

// Call only when no voice plays the group's sounds. Mixer buffers and the members' pointers go
// before the file bytes, because a member's data points into file_data and would dangle.
void FinishUnload(CAudioGroup* group) {
    for (CAudioAsset* sound : group->members) {
        g_Audio.ogg.ReleaseSound(sound);
        if (sound->mixer_buffer > 0 && alIsBuffer(uint32_t(sound->mixer_buffer))) {
            const uint32_t id = uint32_t(sound->mixer_buffer);
            alDeleteBuffers(1, &id);
        }
        sound->mixer_buffer = -1;
        sound->data = nullptr;
        sound->compressed_data = nullptr;
        sound->compressed_size = 0;
    }
    group->file_data.clear();
    // Clearing a string keeps its capacity; this asks for the memory itself to be given back.
    group->file_data.shrink_to_fit();
    group->has_file = false;
    SetState(group, kGroupUnloaded);
}

} // namespace

bool AudioGroup_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    g_DebugConsole->Output("AudioGroup_Load()\n");
    ChunkReader r(image, chunk, error);
    uint32_t count = 0;
    if (!r.Word(0, &count, "group count") || !r.Table(4, count, 4, "group offsets")) return false;
    // Filled aside and moved in at the end, so a malformed chunk leaves the current groups as they
    // were.
    std::vector<std::unique_ptr<CAudioGroup>> groups;
    for (uint32_t i = 0; i < count; ++i) {
        auto group = std::make_unique<CAudioGroup>();
        group->index = int32_t(i);
        uint32_t at = 0;
        if (!r.Word(4 + 4 * size_t(i), &at, "group offset")) return false;
        // An offset of 0 still makes a group, with an empty name, so that a group's place in the
        // table stays equal to its id.
        if (at != 0) {
            const char* name = nullptr;
            if (!r.Record(at, 4, "group entry") || !r.Text(image.U32(at), &name, "group name")) return false;
            group->name = name != nullptr ? name : "";
        }
        groups.push_back(std::move(group));
    }
    g_Audio.groups = std::move(groups);
    return true;
}

// Counts the members in one pass and lists them in a second. The lists hold plain pointers into
// the assets, so they must be built again whenever assets are replaced. Sounds whose group is out
// of range belong to no list.
void AudioGroup_BuildMembers() {
    const int32_t count = int32_t(g_Audio.groups.size());
    if (count == 0) return;
    for (auto& g : g_Audio.groups) {
        g->member_count = g->members_listed = 0;
        g->members.clear();
    }
    for (auto& a : g_Audio.assets)
        if (a != nullptr && a->group >= 0 && a->group < count)
            ++g_Audio.groups[size_t(a->group)]->member_count;
    for (auto& a : g_Audio.assets) {
        if (a == nullptr || a->group < 0 || a->group >= count) continue;
        CAudioGroup* g = g_Audio.groups[size_t(a->group)].get();
        if (g->members_listed < g->member_count) {
            g->members.push_back(a.get());
            ++g->members_listed;
        }
    }
}

bool AudioGroup_IsLoaded(int32_t g) {
    if (g == 0) return true;
    const CAudioGroup* group = Group(g);
    return group != nullptr && group->state == kGroupLoaded;
}

bool AudioGroup_IsLoading(int32_t g) {
    const CAudioGroup* group = Group(g);
    return group != nullptr && group->state == kGroupLoading;
}

int32_t AudioGroup_Count() {
    return int32_t(g_Audio.groups.size());
}

// True means only that the load has begun; AudioGroup_Tick completes it. Every failure returns
// before the state changes, so the group stays unloaded and can be tried again.
bool AudioGroup_LoadGroup(int32_t g) {
    CAudioGroup* group = Group(g);
    if (!Audio_ManagerOn() || g == 0 || group == nullptr || group->member_count <= 0 ||
        group->state != kGroupUnloaded)
        return false;
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", int(g));
    std::string data;
    if (!Runner_ReadBundleFile(name, data)) {
        g_DebugConsole->Output("Failed to load %s\n", name);
        return false;
    }
    uint32_t length = 0;
    // A file shorter than the header leaves the length at 0, and the size test comes first below,
    // so the tag is not read past the end.
    if (data.size() >= kGroupFileHeader) std::memcpy(&length, data.data() + 12, 4);
    if (data.size() < kGroupFileHeader || std::memcmp(data.data() + 8, "AUDO", 4) != 0 || length == 0) {
        g_DebugConsole->Output("Format error loading %s\n", name);
        return false;
    }
    // The file moves into the group before its address is taken, since the members' data will
    // point into this very string for as long as the group is loaded.
    group->file_data = std::move(data);
    std::string error;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(group->file_data.data());
    if (!Audio_WAVs(base, group->file_data.size(), kGroupFileHeader, length, g, &error)) {
        g_DebugConsole->Output("Format error loading %s: %s\n", name, error.c_str());
        // Binding may have stopped half way, so every member's pointer is dropped before the bytes
        // are.
        for (CAudioAsset* sound : group->members)
            sound->data = nullptr;
        group->file_data.clear();
        return false;
    }
    group->has_file = true;
    // A streamed member takes nothing from the file, and its path is the
    // main thread's (plays and length queries find it): it is prepared here,
    // the others on the loader.
    for (CAudioAsset* sound : group->members)
        if (sound->streamed) Audio_PrepareSound(sound, g);
    SetState(group, kGroupLoading);
    // Reset before the thread starts, because from then on the loader writes both counters.
    group->members_prepared = 0;
    group->progress = 0;
    if (group->loader == nullptr) group->loader = std::make_unique<Thread>();
    if (!group->loader->Start(LoaderThread, group, "Audio group load thread", kThreadPriorityNormal))
        LoaderThread(group->loader.get()); // no thread to be had: prepare here
    return true;
}

// Only asks the voices to stop; the memory stays until AudioGroup_Tick finds none active. Group 0
// and a group still loading are refused.
bool AudioGroup_Unload(int32_t g) {
    CAudioGroup* group = Group(g);
    if (!Audio_ManagerOn() || g < 1 || group == nullptr || group->state != kGroupLoaded) return false;
    SetState(group, kGroupUnloading);
    Audio_StopGroup(g);
    return true;
}

double AudioGroup_GetProgress(int32_t g) {
    if (g == 0) return 100.0;
    CAudioGroup* group = Group(g);
    if (group == nullptr) return 0.0;
    if (group->state == kGroupLoaded) return 100.0;
    if (group->state == kGroupLoading && group->loader != nullptr) {
        MutexGuard hold(group->loader->term_mutex);
        return double(group->progress);
    }
    return 0.0;
}

std::string AudioGroup_GetName(int32_t g) {
    const CAudioGroup* group = Group(g);
    return group != nullptr ? group->name : "<undefined>";
}

// Must run regularly, as both loads and unloads are completed here. Group 0 takes no part, so the
// loop starts at 1.
void AudioGroup_Tick() {
    for (int32_t g = 1; g < int32_t(g_Audio.groups.size()); ++g) {
        CAudioGroup* group = g_Audio.groups[size_t(g)].get();
        if (group->state == kGroupUnloading && Audio_HasActiveVoiceInGroup(g)) {
            FinishUnload(group);
        } else if (group->state == kGroupLoading && group->loader != nullptr &&
                   group->loader->running.load() == 0) {
            // The state is set before the event is posted, so the game already finds the group
            // loaded when it handles the event.
            SetState(group, kGroupLoaded);
            group->loader->WaitForExit();
            const int32_t map =
                DsMap_CreateFromPairs({{"type", 0, "audiogroup_load"}, {"group_id", double(g), nullptr}});
            Async_PostEvent(map, ev_save_load);
        }
    }
}

void AudioGroup_FreeAll() {
    // A running loader still writes to its group and sounds, so each is waited for before the
    // groups are destroyed.
    for (auto& g : g_Audio.groups)
        if (g->loader != nullptr) g->loader->WaitForExit();
    g_Audio.groups.clear();
}

void Audio_StopGroup(int32_t g) {
    if (!Audio_ManagerOn()) return;
    for (auto& v : g_Audio.voices) {
        const CAudioAsset* s = v->active ? Audio_GetSound(v->sound_id) : nullptr;
        // Buffer sounds and queues keep the default group 0; without the id test, stopping group 0
        // would stop them too.
        if (s != nullptr && s->group == g && v->sound_id < kBufferSoundBase) Audio_StopVoice(v.get(), false);
    }
}

// Sets the gain of the sounds, not of single voices, and does so whether or not the group is
// loaded.
void Audio_SetGroupGain(int32_t g, float gain, int32_t ms) {
    for (size_t i = 0; i < g_Audio.assets.size(); ++i)
        if (g_Audio.assets[i] != nullptr && g_Audio.assets[i]->group == g)
            Audio_SetGain(int32_t(i), gain, ms);
}

bool Audio_HasActiveVoiceInGroup(int32_t g) {
    for (auto& v : g_Audio.voices) {
        const CAudioAsset* s = v->active ? Audio_GetSound(v->sound_id) : nullptr;
        if (s != nullptr && s->group == g && v->sound_id < kBufferSoundBase) return false;
    }
    return true;
}
