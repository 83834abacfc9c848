// A small running game for the event tests: objects entered into the real
// object table, handlers whose code entries are test functions, one running
// room with its active list, and instances placed in it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/event_install.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/rooms/room.h"
#include "tests/support/scoped_hooks.h"

namespace events_test {

using Handler = std::function<void(CInstance* self, CInstance* other)>;

// Code entries of the test game: row i of the compiled code table runs the
// world's handler i, as an event and as a script.
constexpr size_t kCodeRows = 512;

class World;
inline World* g_CurrentWorld = nullptr;
void RunCode(size_t index, CInstance* self, CInstance* other);

template <size_t I> void EventRow(CInstance* self, CInstance* other) {
    RunCode(I, self, other);
}
template <size_t I> RValue* ScriptRow(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
    RunCode(I, self, other);
    return result;
}
template <size_t... I> std::array<CompiledCodeEntry, sizeof...(I)> MakeCodeRows(std::index_sequence<I...>) {
    return {{{"zal_test", &ScriptRow<I>, &EventRow<I>}...}};
}
inline std::array<CompiledCodeEntry, kCodeRows> g_CodeRows =
    MakeCodeRows(std::make_index_sequence<kCodeRows>());

class World {
  public:
    World() {
        s_current = this;
        g_CurrentWorld = this;
        m_link.function_count = int32_t(kCodeRows);
        m_link.code_table = g_CodeRows.data();
        Code_SetCompiledLink(&m_link);
        Object_Init();
        Object_InstallHooks();
        Room_InstallCoreHooks();
        TimeLine_Init();
        StepPasses_Reset();
        g_StepInputHooks = {};
        g_RunRoom = &room;
        g_NewRoom = kRoomChangeNone;
        m_savedHeadless = g_Headless;
        g_Headless = true; // error reports never wait for a dialog
        g_EventPassCounter = 0;
        g_EventType = 0;
        g_EventObject = 0;
        g_EventSubtype = 0;
    }

    ~World() {
        // The instances are the world's: the room lets go of them first.
        g_RunRoom = nullptr;
        room.active = InstanceList{};
        room.deactivated = InstanceList{};
        for (CInstance* i : m_instances) {
            g_InstanceIdHash.Delete(uint32_t(i->id));
            delete i;
        }
        TimeLine_Free();
        Object_FreeEventLists();
        Object_Free();
        Code_SetCompiledLink(nullptr);
        g_NewRoom = kRoomChangeNone;
        g_Headless = m_savedHeadless;
        Error_ClearAborting();
        s_current = nullptr;
        g_CurrentWorld = nullptr;
    }

    World(const World&) = delete;
    World& operator=(const World&) = delete;

    CObject* AddObject(int32_t index, int32_t parent_index = -1) {
        auto* object = new CObject;
        object->index = index;
        object->name = "obj" + std::to_string(index);
        object->parent_index = parent_index;
        Object_Enter(object);
        return object;
    }

    // A code entry running fn.
    int32_t Code(Handler fn) {
        m_code.push_back(std::move(fn));
        return int32_t(m_code.size()) - 1;
    }
    void Run(size_t index, CInstance* self, CInstance* other) {
        if (index < m_code.size()) m_code[index](self, other);
    }

    void On(int32_t object_index, int32_t type, int32_t subtype, Handler fn) {
        Object_Get(object_index)->AddOwnEvent(type, subtype, Code(std::move(fn)));
    }

    // A handler that records "<tag>" in the log (with self's id when asked).
    void Log(int32_t object_index, int32_t type, int32_t subtype, const std::string& tag) {
        On(object_index, type, subtype, [this, tag](CInstance*, CInstance*) { log.push_back(tag); });
    }

    // Links parents, merges tables and builds the lists; fails the test on a
    // refused preparation.
    bool Prepare(std::string* error = nullptr) {
        std::string message;
        const bool ok = Object_PrepareEvents(&message);
        if (error != nullptr) *error = message;
        Object_BuildEventLists();
        return ok;
    }

    CInstance* Place(int32_t object_index) {
        auto* i = new CInstance(0, 0, m_nextId++, object_index, true);
        g_InstanceIdHash.Insert(uint32_t(i->id), i);
        m_instances.push_back(i);
        InstanceList_InsertByDepth(&active, i);
        return i;
    }

  private:
    // Declared first: the tables are put back after everything else.
    ScopedHooks<InstanceHooks, RunnerHooks, StepInputHooks> m_hooks{g_InstanceHooks, g_RunnerHooks,
                                                                    g_StepInputHooks};

  public:
    CRoom room;
    InstanceList& active = room.active;
    std::vector<std::string> log;

  private:
    static inline World* s_current = nullptr;
    std::vector<Handler> m_code;
    std::vector<CInstance*> m_instances;
    int32_t m_nextId = 100001;
    CompiledGameLink m_link{};
    bool m_savedHeadless = false;
};

// Events_Install for the life of a test, undone after it.
class ScopedEventsInstall {
  public:
    ScopedEventsInstall() {
        RunnerHooks_Reset();
        Events_Install();
    }
    ~ScopedEventsInstall() {
        RunnerHooks_Reset();
        ChunkDispatch_SetLoader(data_format::kTagOBJT, nullptr);
        ChunkDispatch_SetLoader(data_format::kTagTMLN, nullptr);
        g_GameDataHooks = {};
        g_CodeHooks.free_timelines = nullptr;
    }
    ScopedEventsInstall(const ScopedEventsInstall&) = delete;
    ScopedEventsInstall& operator=(const ScopedEventsInstall&) = delete;
};

inline void RunCode(size_t index, CInstance* self, CInstance* other) {
    if (g_CurrentWorld != nullptr) g_CurrentWorld->Run(index, self, other);
}

} // namespace events_test
