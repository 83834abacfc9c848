#include "engine/runner/rooms/room_switch.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/memory/memory_manager.h"
#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/process_exit.h"
#include "engine/core/system/random.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/instances/instance_activation.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/rooms/boundary_pass.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "platform/window.h"

RoomSwitchHooks g_RoomSwitchHooks;

namespace {

// An instance brought into this room from the previous one: its creation
// events do not run again.
constexpr uint32_t kInstanceRestored = kInstanceFromRoom;
constexpr uint32_t kInstanceLiveMask = kInstancePersistent | kInstanceMarked | kInstanceDeactivated;

// A copy of a persistent instance kept between a room end and the next room
// start, with the name of the layer it stood on (when it had one).
struct StoredInstance {
    std::unique_ptr<CInstance> copy;
    bool has_layer = false;
    std::string layer_name;
};
// Never destroyed by a static destructor: a copy's destructor leaves the
// collector's sets, the object table and the spatial index, which an exit
// from inside a room change (a fatal error in a Clean Up event) may already
// have destroyed. Copies still stored at such an exit stay reachable; the
// shut-down and the next room start release them.
std::vector<StoredInstance>& s_store = *new std::vector<StoredInstance>;

void RemoveMarked(CRoom* room) {
    if (room != nullptr) room->RemoveMarked();
}

CInstance* FindActiveById(CRoom* room, int32_t id) {
    for (CInstance* i = room->active.head; i != nullptr; i = i->next) {
        if (i->id == id) return i;
    }
    return nullptr;
}

// A new instance with the source's position, id and object and all of its
// state; linked into its object's lists only when asked.
CInstance* CopyInstance(CInstance* source, bool link) {
    auto* copy = new CInstance(source->x, source->y, source->id, source->object_index, link);
    if (g_Version2Mode) copy->depth = source->depth;
    copy->CopyFrom(source, link);
    return copy;
}

// When an ancestor of the object (not the object itself) takes part in the
// collision index, the object is marked as indexed too.
void InheritIndexedFlag(CObject* object) {
    if (object == nullptr) return;
    for (CObject* a = object->parent; a != nullptr; a = a->parent) {
        if ((a->flags & kObjectIndexedForCollisions) != 0) {
            object->flags |= kObjectSpatialIndexed;
            return;
        }
    }
}

// ---- Room start ------------------------------------------------------------------------

// A kept persistent room entered again: its instances exist for the game once more.
void ResumeKeptRoom(CRoom* room) {
    for (CInstance* i = room->active.head; i != nullptr; i = i->next) {
        i->ListUnderObject();
        g_InstanceIdHash.Insert(uint32_t(i->id), i);
        i->instance_flags &= ~kInstanceInSpatialIndex;
        Spatial_AddInstance(i);
    }
    for (CInstance* i = room->deactivated.head; i != nullptr; i = i->next)
        i->instance_flags &= ~kInstanceInSpatialIndex;
    Spatial_Rebuild(false);
}

CLayer* StoredLayer(CRoom* room, const StoredInstance& stored) {
    if (!stored.has_layer || g_RoomSwitchHooks.layer_for_name == nullptr) return nullptr;
    return g_RoomSwitchHooks.layer_for_name(room, stored.layer_name, int32_t(stored.copy->depth));
}

// The persistent instances of the previous room, in stored order.
void BringInPersistentInstances(CRoom* room) {
    std::vector<StoredInstance> store = std::move(s_store);
    s_store.clear();
    for (StoredInstance& stored : store) {
        CInstance* copy = stored.copy.get();
        CLayer* layer = StoredLayer(room, stored);
        CInstance* instance = FindActiveById(room, copy->id);
        if (instance != nullptr) {
            if (g_Version2Mode) {
                instance->depth = copy->depth;
                RunnerHook_Call(g_LayerHooks.remove_instance, room, instance);
            }
            instance->CopyFrom(copy, true);
            instance->ResetPhysics(room);
        } else {
            instance = CopyInstance(copy, true);
            instance->ResetPhysics(room);
            InstanceList_InsertByDepth(&room->active, instance);
            g_InstanceIdHash.Insert(uint32_t(instance->id), instance);
            InheritIndexedFlag(instance->object);
        }
        instance->instance_flags &= ~(kInstanceOnLayer | kInstanceInSpatialIndex);
        instance->layer = layer != nullptr ? RunnerHook_Ask(g_RoomSwitchHooks.layer_id, -1, layer) : -1;
        RunnerHook_Call(g_LayerHooks.add_instance, room, instance);
        if (layer != nullptr && g_LayerHooks.layer_depth != nullptr)
            instance->depth = float(g_LayerHooks.layer_depth(layer));
        // The copy's own box and the index's entry were left behind with the
        // old room; it enters the index here like any placed instance.
        Spatial_AddInstance(instance);
        instance->instance_flags |= kInstanceRestored;
    }
}

void RunCode(CInstance* self, CCode* code) {
    if (code == nullptr) return;
    RValue result;
    Code_ExecuteChecked(self, self, code, &result, 0);
    RValue_Free(&result);
}

// Pre-create, pre-create code, create and creation code, one instance at a
// time in record order, for the instances made from the room's records.
void RunCreationEvents(CRoom* room) {
    const std::vector<int32_t> queue = std::move(room->creation_queue);
    room->creation_queue.clear();
    for (int32_t id : queue) {
        CInstance* instance = Instance_FindById(id);
        if (instance == nullptr) continue;
        if ((instance->instance_flags & kInstanceRestored) != 0) {
            instance->instance_flags &= ~kInstanceRestored;
            continue;
        }
        if (instance->IsMarked()) continue;
        PerformEventObject(instance, instance, instance->object_index, ev_pre_create, 0);
        RunCode(instance, instance->pre_create_code);
        PerformEventObject(instance, instance, instance->object_index, ev_create, 0);
        RunCode(instance, instance->creation_code);
        instance->instance_flags |= kInstanceCreated;
    }
}

void HeadlessExit() {
    std::fflush(stdout);
    if (g_RoomSwitchHooks.headless_exit != nullptr) {
        g_RoomSwitchHooks.headless_exit(g_ExitCode);
        return;
    }
    Process_Exit(g_ExitCode);
}

// The room's creation code, with event_type -2 and event_object and
// event_number -1 while it runs.
void RunRoomCreationCode(CRoom* room) {
    const int32_t saved_object = g_EventObject, saved_type = g_EventType, saved_number = g_EventSubtype;
    g_EventObject = -1;
    g_EventType = kEventTypeRoomCreation;
    g_EventSubtype = -1;
    if (g_GCEnabled) {
        CInstance* global = Instance_GlobalSelf();
        RValue result;
        Code_ExecuteChecked(global, global, room->creation_code, &result, 0);
        RValue_Free(&result);
    } else {
        // A stand-in self that belongs to no object list and no room.
        std::unique_ptr<CInstance> self(new CInstance(0, 0, 0, 0, false));
        RunCode(self.get(), room->creation_code);
    }
    if (g_Headless) HeadlessExit();
    g_EventObject = saved_object;
    g_EventType = saved_type;
    g_EventSubtype = saved_number;
}

// ---- Room end ----------------------------------------------------------------------------

// Every persistent live instance leaves the room as a copy (with the name of
// its layer) and is marked for deletion.
void StorePersistentInstances(CRoom* room) {
    PersistentStore_Clear();
    s_store.reserve(10);
    for (CInstance* i = room->active.head; i != nullptr; i = i->next) {
        if ((i->instance_flags & kInstanceLiveMask) != kInstancePersistent) continue;
        StoredInstance stored;
        stored.copy.reset(CopyInstance(i, false));
        // The copy stands for the instance outside every room: no index
        // entry, no object lists.
        stored.copy->RemoveFromSpatialIndex();
        stored.copy->instance_flags &= ~kInstanceInSpatialIndex;
        if (g_RoomSwitchHooks.instance_layer_name != nullptr)
            stored.has_layer = g_RoomSwitchHooks.instance_layer_name(room, i, &stored.layer_name);
        s_store.push_back(std::move(stored));
        i->instance_flags |= kInstanceMarked;
        ++g_MarkedCount;
    }
}

// A persistent room stays in its slot, but its instances leave the game
// until it is entered again.
void KeepPersistentRoom(CRoom* room) {
    for (CInstance* i = room->active.head; i != nullptr; i = i->next) {
        // Whatever its flags: a change the room's last events made and no
        // flush applied (a deactivation, a change of object) must not bring
        // it back into the running room's object lists.
        i->Unlist();
        Run_DropDeferredChanges(i);
        if (!i->IsEligible()) continue;
        const int32_t layer = i->layer;
        RunnerHook_Call(g_LayerHooks.remove_instance, room, i);
        i->layer = layer;
        g_InstanceIdHash.Delete(uint32_t(i->id));
    }
    RunnerHook_Call(g_RoomSwitchHooks.end_kept_room_layers, room);
    Spatial_Reset();
}

void LogSwitch(int32_t index) {
    const std::string to = Room_Name(index);
    if (g_Version2Mode && g_GeneralHeader.debug_flag == 0) {
        const std::string text = "Room switch from " + std::string(Room_Name(g_CurrentRoom)) + " to " + to;
        RunnerHook_Call(g_DebugHooks.debugger_log_event, 2, text.c_str());
    }
    MemoryManager::LogEvent("SwitchRoom to %s", to.c_str());
}

} // namespace

// ---- Public ------------------------------------------------------------------------------

int32_t PersistentStore_Count() {
    return int32_t(s_store.size());
}

void PersistentStore_Clear() {
    s_store.clear();
}

void Room_Start(int32_t index, bool game_start) {
    g_NewRoom = kRoomChangeNone;
    if (game_start) RunnerHook_Call(g_RunnerHooks.clear_input);
    RunnerHook_Call(g_RoomSwitchHooks.clear_effects);

    CRoom* resource = Room_Data(index);
    if (resource == nullptr) {
        // Nothing to enter (a game without rooms): the game runs without a room.
        g_DebugConsole->Output("Room_Start: there is no room %d\n", index);
        g_RunRoom = nullptr;
        PersistentStore_Clear();
        return;
    }
    g_CurrentRoom = index;
    CRoom* room = RoomSlot_Get(index);
    const bool fresh = room == nullptr;
    if (fresh) {
        room = new CRoom;
        RoomSlot_Set(index, room);
        g_RunRoom = room;
        room->CopyFrom(resource, false, true);
    } else {
        g_RunRoom = room;
        ResumeKeptRoom(room);
    }
    if (Spatial_Tree() == nullptr) Spatial_Rebuild(false);
    RunnerHook_Call(g_RoomSwitchHooks.prepare_room, room);
    RunnerHook_Call(g_RoomSwitchHooks.particles_enter_layers, room);

    BringInPersistentInstances(room);
    if (fresh) RunCreationEvents(room);
    RemoveMarked(room);

    if (game_start) {
        PerformEventAll(ev_other, ev_game_start);
        RemoveMarked(g_RunRoom);
    }
    if (fresh && room->creation_code != nullptr) RunRoomCreationCode(room);
    PerformEventAll(ev_other, ev_room_start);
    RemoveMarked(g_RunRoom);
}

void Room_End(bool ending) {
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    for (const RoomView& view : room->views) {
        if (view.camera != -1)
            RunnerHook_Call(g_RoomSwitchHooks.keep_camera, view.camera, room->persistent != 0);
    }
    RunnerHook_Call(g_RoomSwitchHooks.cameras_end_room, room);

    RemoveMarked(room);
    const int32_t pending = g_NewRoom;
    g_NewRoom = kRoomChangeNone; // the events below pass the room-change filter
    PerformEventAll(ev_other, ev_room_end);
    RemoveMarked(room);
    if (ending) {
        room->CleanUpPersistent();
        PerformEventAll(ev_other, ev_game_end);
        RemoveMarked(room);
    }
    g_NewRoom = pending;
    RunnerHook_Call(g_RoomSwitchHooks.particles_leave_layers, room);
    RunnerHook_Call(g_RoomSwitchHooks.clear_virtual_keys);

    StorePersistentInstances(room);
    RemoveMarked(room);
    Instance_MarkCachesStale();

    if (room->persistent == 0) {
        for (int32_t i = 0; i < int32_t(g_RoomSlots.size()); ++i) {
            if (g_RoomSlots[size_t(i)] == room) g_RoomSlots[size_t(i)] = nullptr;
        }
        delete room;
    } else {
        KeepPersistentRoom(room);
    }
    g_RunRoom = nullptr;
    g_DeferredChanges.activation.clear();
}

void SwitchRoom(int32_t index) {
    LogSwitch(index);
    Room_End(false);
    Room_Start(index, false);
}

void StartGame() {
    if (g_Version2Mode) {
        RunnerHook_Call(g_RoomSwitchHooks.set_draw_colour, g_GameOptions.default_draw_colour);
        GameSpeed_SetFPS(g_GeneralHeader.game_speed);
    }
    Random_Seed(0);
    Object_BuildEventLists();
    RunnerHook_Call(g_RoomSwitchHooks.reset_score_and_lives);
    g_CursorSprite = -1;
    g_FrameCounter = 0;
    g_TransitionKind = 0;
    if (!RunnerHook_Ask(g_RoomSwitchHooks.extensions_initialise, true)) return;
    platform::Window_SetCursor(g_GameOptions.show_cursor ? platform::kCursorArrow : platform::kCursorNone);
    RunnerHook_Call(g_RoomSwitchHooks.reset_interpolation);

    RoomSlots_SetLength(0);
    RoomSlots_SetLength(Room_Number());
    PersistentStore_Clear();

    const int32_t first = Room_First();
    g_NewRoom = first;
    Room_Start(first, true);
    if (g_NewRoom >= 0) {
        // A handler of the first room asked for another room: honoured once
        // before the first frame.
        const int32_t next = g_NewRoom;
        LogSwitch(next);
        Room_End(false);
        Room_Start(next, false);
    }
    MemoryManager::DumpTotal();
}

void Room_DestroySlots() {
    RoomSlots_SetLength(0);
    g_RunRoom = nullptr;
}
