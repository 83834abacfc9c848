// The name lists of sprites, legacy sounds and rooms read from the game data
// while their owners are not installed, and the installation of the chunk
// loaders and reset steps of every list kept here.
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/resources/resource_lists_slots.h"

namespace {

SlotList<void> g_Names[3];

SlotList<void>& Names(NamedResource kind) {
    return g_Names[int(kind)];
}

template <NamedResource kind>
ChunkResult LoadNames(DataImage& image, const Chunk& chunk, std::string* error) {
    SlotList<void>& list = Names(kind);
    list.slots.clear();
    using NoContent = void* (*)(const DataImage&, uint32_t, std::string*);
    const bool loaded = SlotList_LoadChunk(list, image, chunk, error, NoContent{}, "record");
    if (!loaded) list.slots.clear();
    return ChunkResult_From(loaded, error != nullptr ? *error : std::string());
}

template <bool (*Load)(const DataImage&, const Chunk&, std::string*)>
ChunkResult Reader(DataImage& image, const Chunk& chunk, std::string* error) {
    return ChunkResult_From(Load(image, chunk, error), error != nullptr ? *error : std::string());
}

} // namespace

bool ResourceNames_Exists(NamedResource kind, int32_t index) {
    return Names(kind).Exists(index);
}

std::string ResourceNames_Name(NamedResource kind, int32_t index) {
    return Names(kind).Name(index);
}

int32_t ResourceNames_Find(NamedResource kind, const std::string& name) {
    return Names(kind).Find(name);
}

int32_t ResourceNames_Count(NamedResource kind) {
    return Names(kind).Count();
}

void ResourceNames_Clear(NamedResource kind) {
    Names(kind).slots.clear();
}

ChunkResult ResourceNames_LoadSounds(DataImage& image, const Chunk& chunk, std::string* error) {
    return LoadNames<NamedResource::Sound>(image, chunk, error);
}

void ResourceLists_InstallLoaders() {
    ChunkDispatch_SetLoader(data_format::kTagFONT, Reader<Font_Load>);
    ChunkDispatch_SetLoader(data_format::kTagBGND, Reader<Background_Load>);
    // The sprite and sound subsystems install their own loaders before the
    // start pass.
    if (ChunkDispatch_Find(data_format::kTagSPRT)->loader == nullptr)
        ChunkDispatch_SetLoader(data_format::kTagSPRT, LoadNames<NamedResource::Sprite>);
    if (ChunkDispatch_Find(data_format::kTagSOND)->loader == nullptr)
        ChunkDispatch_SetLoader(data_format::kTagSOND, LoadNames<NamedResource::Sound>);
}
