// Installs the room loader and hooks for one test and puts every table it
// touched back afterwards, so that later tests see the hooks they set.
#pragma once

#include "engine/core/object/instance.h"
#include "engine/core/seams/runner_state.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/base/layer_hooks.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/base/runner_hooks.h"

class RoomInstallation {
  public:
    RoomInstallation()
        : m_runner(g_RunnerHooks), m_room(g_RoomHooks), m_instance(g_InstanceHooks), m_spatial(g_RoomSpatialHooks), m_layers(g_LayerHooks),
          m_physics(g_RoomPhysicsHooks), m_data(g_GameDataHooks), m_rooms(g_Rooms),
          m_loader(ChunkDispatch_Find(data_format::kTagROOM)->loader) {
        Room_InstallLoaders();
    }
    ~RoomInstallation() {
        g_RunnerHooks = m_runner;
        g_RoomHooks = m_room;
        g_InstanceHooks = m_instance;
        g_RoomSpatialHooks = m_spatial;
        g_LayerHooks = m_layers;
        g_RoomPhysicsHooks = m_physics;
        g_GameDataHooks = m_data;
        g_Rooms = m_rooms;
        ChunkDispatch_SetLoader(data_format::kTagROOM, m_loader);
    }
    RoomInstallation(const RoomInstallation&) = delete;
    RoomInstallation& operator=(const RoomInstallation&) = delete;

  private:
    RunnerHooks m_runner;
    RoomHooks m_room;
    InstanceHooks m_instance;
    RoomSpatialHooks m_spatial;
    LayerHooks m_layers;
    RoomPhysicsHooks m_physics;
    GameDataHooks m_data;
    RoomLibrary* m_rooms;
    ChunkLoader m_loader;
};
