// Installs the room loader and hooks for one test and puts every table it
// touched back afterwards, so that later tests see the hooks they set.
#pragma once

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "tests/support/scoped_hooks.h"

class RoomInstallation {
  public:
    RoomInstallation() : m_loader(ChunkDispatch_Find(data_format::kTagROOM)->loader) {
        Room_InstallLoaders();
        Room_InstallCoreHooks();
    }
    ~RoomInstallation() { ChunkDispatch_SetLoader(data_format::kTagROOM, m_loader); }
    RoomInstallation(const RoomInstallation&) = delete;
    RoomInstallation& operator=(const RoomInstallation&) = delete;

  private:
    ScopedHooks<RunnerHooks, InstanceHooks, LayerHooks, RoomPhysicsHooks, GameDataHooks> m_hooks{
        g_RunnerHooks, g_InstanceHooks, g_LayerHooks, g_RoomPhysicsHooks, g_GameDataHooks};
    ChunkLoader m_loader;
};
