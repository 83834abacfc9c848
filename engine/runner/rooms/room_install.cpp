// The installation of the room table: the ROOM chunk loader and the instance
// core's view of rooms.
#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/rooms/room.h"

namespace {

// Connects the room table to its callers through function pointers: the chunk dispatcher, the
// instance core and the runner hooks. The two install functions only store these entries; rooms
// are read or looked up later, when an entry is called.
ChunkResult LoadRooms(DataImage& image, const Chunk& chunk, std::string* error) {
    std::string local;
    // Room_Load is given a string even when the caller passed none, so the result below can be
    // built from the message either way.
    std::string* message = error != nullptr ? error : &local;
    const bool loaded = Room_Load(image, chunk, message);
    return ChunkResult_From(loaded, *message);
}

InstanceList* ActiveList(CRoom* room) {
    return room != nullptr ? &room->active : nullptr;
}
CPhysicsWorld* PhysicsWorld(CRoom* room) {
    return room != nullptr ? room->physics_world : nullptr;
}

} // namespace

void Room_InstallLoaders() {
    ChunkDispatch_SetLoader(data_format::kTagROOM, LoadRooms);
}

void Room_InstallCoreHooks() {
    g_InstanceHooks.room_active_list = ActiveList;
    g_InstanceHooks.room_physics_world = PhysicsWorld;
    g_RunnerHooks.room_name = [](int32_t index) { return std::string(Room_Name(index)); };
}
