// The room resources and the running room as the room builtins and the game
// variables see them (g_Rooms), over the room table; and the installation
// of the ROOM chunk loader and of the room entries of the other hook tables.
#include <algorithm>
#include <string>

#include "engine/core/seams/runner_state.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_order.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/spatial/spatial_index.h"

namespace {

// Presents the room table and the running room behind the RoomLibrary interface, and fills the
// hook tables through which other subsystems reach rooms. The class holds no data: its methods
// look a room up by index or take g_RunRoom, and then forward to the room table or to CRoom. A
// missing room gives false, -1, null or no action. Room_InstallLoaders has to run before g_Rooms
// or the hooks lead here, and the hooks look up the running room at the time of each call.
class RoomTableLibrary final : public RoomLibrary {
  public:
    bool Exists(int32_t room) const override { return Room_Exists(room); }
    std::string Name(int32_t room) const override { return Room_Name(room); }
    int32_t Find(const std::string& name) const override { return Room_Find(name.c_str()); }
    int32_t Add() override { return Room_Add(); }
    bool Assign(int32_t destination, int32_t source) override { return Room_Assign(destination, source); }
    int32_t Duplicate(int32_t room) override { return Room_Duplicate(room); }

    bool Fields(int32_t room, RoomFields* fields) override {
        CRoom* r = Room_Data(room);
        // The caller's fields keep their old contents when there is no such room.
        if (r == nullptr) return false;
        *fields = r->Fields();
        return true;
    }
    void SetCaption(int32_t room, const char* text) override {
        if (CRoom* r = Room_Data(room)) SetText(&r->caption, text);
    }
    void SetCode(int32_t room, const char* text) override {
        if (CRoom* r = Room_Data(room)) SetText(&r->creation_code_name, text);
    }
    int32_t AddInstanceRecord(int32_t room, float x, float y, int32_t object) override {
        CRoom* r = Room_Data(room);
        return r != nullptr ? r->AddInstanceRecord(x, y, object) : -1;
    }
    int32_t AddTileRecord(int32_t room, const RoomTileRecordArgs& t) override {
        CRoom* r = Room_Data(room);
        if (r == nullptr) return -1;
        // The alpha, clamped to 0..1 and scaled to a byte, over a white blend.
        float alpha = t.alpha;
        // NaN fails the comparison and so ends up as 0 too, before the conversion to an integer
        // below, which is undefined for NaN.
        if (!(alpha >= 0.0f)) alpha = 0.0f;
        if (alpha > 1.0f) alpha = 1.0f;
        // An alpha of 0.25 scales to 63.75, is cut to 63 and gives 0x3FFFFFFF.
        const uint32_t colour = (uint32_t(alpha * 255.0f) << 24) | 0xFFFFFF;
        return r->AddTileRecord(t.background, t.left, t.top, t.width, t.height, t.x, t.y, t.depth, t.xscale,
                                t.yscale, colour);
    }
    void ClearTileRecords(int32_t room) override {
        if (CRoom* r = Room_Data(room)) r->ClearTileRecords();
    }

    bool RunningFields(RoomFields* fields) override {
        if (g_RunRoom == nullptr) return false;
        *fields = g_RunRoom->Fields();
        return true;
    }
    const char* RunningCaption() const override {
        // The text stays owned by the room, so the pointer is good only until the caption is
        // replaced or the room cleared.
        return g_RunRoom != nullptr && g_RunRoom->caption != nullptr ? g_RunRoom->caption->c_str() : nullptr;
    }
    void SetRunningCaption(const char* text) override {
        if (g_RunRoom != nullptr) SetText(&g_RunRoom->caption, text);
    }

  private:
    static void SetText(std::string** field, const char* text) {
        // A field without text is null, and deleting null does nothing. A null text leaves the
        // field null again, while an empty one leaves an empty string.
        delete *field;
        *field = text != nullptr ? new std::string(text) : nullptr;
    }
};

// One shared object is enough as it has no state, and its static lifetime lets g_Rooms keep a
// plain pointer to it.
RoomTableLibrary g_RoomTableLibrary;

ChunkResult LoadRooms(DataImage& image, const Chunk& chunk, std::string* error) {
    std::string local;
    // The local string stands in for an omitted error, because the message is read again after
    // loading.
    std::string* message = error != nullptr ? error : &local;
    const bool loaded = Room_Load(image, chunk, message);
    return ChunkResult_From(loaded, *message);
}

InstanceList* ActiveList(CRoom* room) {
    return room != nullptr ? &room->active : nullptr;
}
InstanceList* DeactivatedList(CRoom* room) {
    return room != nullptr ? &room->deactivated : nullptr;
}
CPhysicsWorld* PhysicsWorld(CRoom* room) {
    return room != nullptr ? room->physics_world : nullptr;
}

// Hook and function are separate template types, so that a lambda without captures can be given
// and converts to the hook's own type on assignment.
template <typename Hook, typename Fn> void Fill(Hook& hook, Fn fn) {
    if (hook == nullptr) hook = fn;
}

} // namespace

void Room_InstallLoaders() {
    // These three entries are set outright and replace whatever was there, unlike those passed to
    // Fill.
    ChunkDispatch_SetLoader(data_format::kTagROOM, LoadRooms);
    g_GameDataHooks.reset_rooms = Room_Init;
    g_Rooms = &g_RoomTableLibrary;

    Fill(g_RoomSpatialHooks.add_instance, Spatial_AddInstance);
    Fill(g_RoomSpatialHooks.rebuild, Spatial_Rebuild);
    Fill(g_RoomSpatialHooks.delete_tree, Spatial_DeleteTree);
    Fill(g_InstanceHooks.room_active_list, ActiveList);
    Fill(g_InstanceHooks.room_deactivated_list, DeactivatedList);
    Fill(g_InstanceHooks.room_physics_world, PhysicsWorld);

    // Entries already filled (a test's stand-ins) are left as they are.
    RoomHooks& hooks = g_RoomHooks;
    // A pointer is handed out, not a value, so the caller reaches the running room's own speed
    // field; it is null while no room runs.
    Fill(hooks.running_room_speed, [] { return g_RunRoom != nullptr ? &g_RunRoom->speed : nullptr; });
    Fill(hooks.game_speed_update, GameSpeed_Tick);
    // The rate is read from g_GameSpeed at each call, so a later change of speed is seen without
    // installing again.
    Fill(hooks.game_speed_rate, [] { return float(g_GameSpeed.fps); });
    Fill(hooks.game_speed_fps, GameSpeed_GetFPS);
    // This and the wrappers below test g_RunRoom when called, not when installed, so they follow a
    // change of room and do nothing between rooms.
    Fill(hooks.update_layers, [] {
        if (g_RunRoom != nullptr) g_RunRoom->UpdateLayers();
    });
    Fill(hooks.update_active_lists, [] {
        if (g_RunRoom != nullptr) g_RunRoom->UpdateActiveLists();
    });
    Fill(hooks.unlink_instance, [](CInstance* instance) {
        if (g_RunRoom != nullptr) g_RunRoom->UnlinkInstance(instance);
    });
    Fill(hooks.remove_marked, [] {
        if (g_RunRoom != nullptr) g_RunRoom->RemoveMarked();
    });
    Fill(hooks.scroll_backgrounds, [] {
        if (g_RunRoom != nullptr) g_RunRoom->ScrollBackgrounds();
    });
    Fill(hooks.free_rooms, Room_FreeAll);
    Fill(g_RunnerHooks.room_name, [](int32_t index) { return std::string(Room_Name(index)); });
}
