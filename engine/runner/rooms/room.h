// Rooms. One class serves twice: as a room resource (one per room index, read
// from the ROOM chunk and edited by the room builtins, holding the records of
// the instances and tiles placed in it) and as a running room (a copy of a
// resource made when the room is entered, holding live instances, running
// tiles, layers and a physics world).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/room_types.h"
#include "engine/runner/data/data_image.h"

struct CCode;
struct CLayer;
struct CLayerElement;
struct CPhysicsWorld;

// A placed instance: twelve 32-bit words, the same in the game data file and
// in the copies made by room editing.
struct RoomInstanceRecord {
    int32_t x;
    int32_t y;
    int32_t object_index; // negative: no instance is made from the record
    int32_t id;
    int32_t creation_code; // a code id in the file; a room code table index once loaded
    float xscale;
    float yscale;
    float image_speed;
    int32_t image_index;
    uint32_t colour;         // blend in the low 24 bits, alpha 0..255 in the top byte
    float angle;             // degrees
    int32_t pre_create_code; // as creation_code
};
static_assert(sizeof(RoomInstanceRecord) == 48);

// A placed tile: twelve 32-bit words, file and copies.
struct RoomTileRecord {
    int32_t x, y;
    int32_t background;
    int32_t left, top; // source rectangle in the background
    int32_t width, height;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t colour; // blend in the low 24 bits, alpha 0..255 in the top byte
};
static_assert(sizeof(RoomTileRecord) == 48);

// A tile of a running room.
struct RoomTile {
    float x = 0, y = 0;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t blend = 0xFFFFFF; // 24 bits
    float alpha = 1.0f;        // 0..1
    bool visible = true;
};

// The records placed in a room resource: pointers to the records, which lie
// in the loaded game data file or in `copies` when the list holds private
// copies. Lists are shared between a resource and its running copies.
template <typename Record> struct RoomRecordList {
    std::vector<Record*> records;
    std::vector<Record> copies;
    int32_t Count() const { return int32_t(records.size()); }
};
using RoomInstanceRecordList = RoomRecordList<RoomInstanceRecord>;
using RoomTileRecordList = RoomRecordList<RoomTileRecord>;

// The room's layers in depth order; the layer subsystem owns the layers.
struct RoomLayerList {
    CLayer* head = nullptr;
    CLayer* tail = nullptr;
    int32_t count = 0;
};

// The room's maps kept for the layer subsystem (layer id -> layer, element
// id -> element with a one-entry cache, instance id -> element). The layer
// subsystem fills and frees them; rooms only hold them.
struct RoomLayerMaps;

struct CRoom {
    int32_t tile_cache = -1;        // index of the tile last found or added
    std::string* caption = nullptr; // null: none
    int32_t speed = 30;
    int32_t width = 640, height = 480;
    uint8_t persistent = 0;
    uint32_t colour = 0xC0C0C0;
    uint8_t show_colour = 1;
    RoomBackgroundSlot backgrounds[kRoomSlotCount];
    uint8_t views_enabled = 0;
    uint8_t clear_view_background = 0;
    uint8_t clear_display_buffer = 0;
    RoomView views[kRoomSlotCount];
    std::string* creation_code_name = nullptr; // "" when the game has code, else null
    CCode* creation_code = nullptr;            // shared by every copy; never deleted by a room
    bool physics_enabled = false;
    int32_t gravity_x = 0, gravity_y = 0;
    float pixels_to_metres = 0;
    InstanceList active;                    // live instances, by depth
    InstanceList deactivated;               // in deactivation order
    std::vector<int32_t> creation_queue;    // ids made from records on entry, record order
    const uint8_t* source_record = nullptr; // the ROOM record, or a private record
    const uint8_t* record_base = nullptr;   // what the record's offsets are relative to
    CPhysicsWorld* physics_world = nullptr;
    std::vector<RoomTile> tiles;                      // running tiles; capacity kept as the tile capacity
    std::shared_ptr<RoomTileRecordList> tile_records; // null: none
    std::shared_ptr<RoomInstanceRecordList> instance_records; // null: none
    std::string name;
    bool owns_records = false;
    RoomLayerList layers;
    RoomLayerMaps* layer_maps = nullptr; // made and freed by the layer subsystem
    CLayerElement* element_cache = nullptr;

    // Private record storage, when this room's source record is its own (or a
    // record shared from a room that had one).
    std::shared_ptr<std::vector<uint8_t>> private_record;

    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    void Clear();
    // Fills a room resource from the ROOM record at a file offset. Damaged
    // data (an offset or count outside the file) is refused: false with a
    // message, the room cleared.
    bool ReadRecord(DataImage& image, uint32_t record_offset, std::string* error);
    void SetName(const char* text);

    // ---- Instances of a running room (room_running.cpp) ------------------
    CInstance* CreateInstance(float x, float y, int32_t object_index);
    CInstance* CreateInstanceDepth(float x, float y, int32_t depth, int32_t object_index);
    // Null when the layer is null.
    CInstance* CreateInstanceLayer(float x, float y, CLayer* layer, int32_t object_index);
    // Places an instance made elsewhere (an instance copy).
    void AddInstance(CInstance* instance);
    void DeleteInstance(CInstance* instance);
    void DeleteAllActive();
    void DeleteAllDeactivated();
    void UnlinkInstance(CInstance* instance);
    void RemoveMarked();
    void UpdateActiveLists();
    void CleanUpPersistent();

    // Builds this room from another (room_copy.cpp). With `fresh_ids`, every
    // instance placed here (from records or copied) takes a new id instead of
    // the record's or the source instance's; Room_Assign and Room_Duplicate
    // use it so that no two live instances ever share an id. Without it, an
    // instance whose id another instance already holds gets a new id too.
    void CopyFrom(CRoom* source, bool clear_first, bool create_from_records, bool fresh_ids = false);

    // ---- Running tiles (room_tiles.cpp) -------------------------------------
    int32_t AddTile(const RoomTile& tile);
    void SetTileCount(int32_t capacity);
    void DeleteTile(int32_t index);
    void DeleteTilesAt(float depth, float x, float y);
    void DeleteTilesAtDepth(float depth);
    int32_t FindTile(int32_t id);
    int32_t FindTileAt(float depth, float x, float y);
    void HideTilesAtDepth(float depth);
    void ShowTilesAtDepth(float depth);
    void ShiftTilesAtDepth(float depth, float dx, float dy);
    void SetTileDepth(float old_depth, float new_depth);
    void SortTiles();
    int32_t TileCount() const { return int32_t(tiles.size()); }

    // ---- Per step ----------------------------------------------------------
    void ScrollBackgrounds();
    void UpdateLayers();

    // ---- Record editing (room_table.cpp) -------------------------------------
    int32_t AddInstanceRecord(float x, float y, int32_t object_index);
    int32_t AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height,
                          int32_t x, int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
    void ClearTileRecords();
    void InitEmptyRecord();

    // The fields the builtin variables and room builtins edit in place.
    RoomFields Fields();

  private:
    void ClearContents(bool rebuild_index);
};

// ---- Layer animation arithmetic, shared with the layer subsystem ------------

// A background or sprite element's image index after one step: speed type 1
// is frames per step, otherwise frames per second at `fps` (no advance when
// fps is 0); wrapped once into 0..frames.
float Room_AdvanceElementFrame(float index, float speed, int32_t speed_type, double fps, int32_t frames);
// A tilemap's animation frame after one step.
float Room_AdvanceTilemapFrame(float frame, int32_t frame_time_us, int32_t frame_count, double fps);

// ---- The room table (room_table.cpp) -------------------------------------------

// Number of instances marked for deletion since the last removal pass.
extern int32_t g_MarkedCount;
// The room code table is the code module's table (Code_AddEntry): the ROOM
// reader adds two entries per instance record, creation code first.

void Room_Init();
// The ROOM chunk loader, installed by Room_InstallLoaders.
bool Room_Load(DataImage& image, const Chunk& chunk, std::string* error);
bool Room_Prepare();
void Room_FreeTables();
void Room_FreeAll();
CRoom* Room_Data(int32_t index);
bool Room_Exists(int32_t index);
int32_t Room_Number();
const char* Room_Name(int32_t index); // "<undefined>" when out of range or empty
int32_t Room_Find(const char* name);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t source);
bool Room_Assign(int32_t target, int32_t source);
// Destroys the resources Room_Assign replaced since the last call; only
// while no event pass runs (the start of a frame).
void Room_FreeRetired();

struct RoomTileRecordArgs {
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t x = 0, y = 0, depth = 0;
    float xscale = 1.0f, yscale = 1.0f, alpha = 1.0f;
};

// Room resources edited by the room builtins; each does nothing (or answers
// false or -1) for a room that does not exist.
bool Room_Fields(int32_t room, RoomFields* fields); // edited in place
void Room_SetCaption(int32_t room, const char* text);
void Room_SetCode(int32_t room, const char* text);
int32_t Room_AddInstanceRecord(int32_t room, float x, float y, int32_t object);
int32_t Room_AddTileRecord(int32_t room, const RoomTileRecordArgs& tile);
void Room_ClearTileRecords(int32_t room);
// The running room's fields and caption; false / null without one.
bool Room_RunningFields(RoomFields* fields);
const char* Room_RunningCaption();
void Room_SetRunningCaption(const char* text);
int32_t Room_CountExisting();
// The running room's live and deactivated instances; null without one.
inline InstanceList* Room_ActiveList() {
    return g_RunRoom != nullptr ? &g_RunRoom->active : nullptr;
}
inline InstanceList* Room_DeactivatedList() {
    return g_RunRoom != nullptr ? &g_RunRoom->deactivated : nullptr;
}

// ---- Room slots: the running room object of each room index ----------------

// A slot holds the running room while it runs and keeps a persistent room
// after it ends. Room_FreeTables destroys them all.
extern std::vector<CRoom*> g_RoomSlots;
CRoom* RoomSlot_Get(int32_t index); // null outside or empty
// Puts the room in the slot, growing the slots to index + 1; false for a
// negative index. The previous occupant is not deleted.
bool RoomSlot_Set(int32_t index, CRoom* room);
// Length n; new slots empty. n = 0 deletes every room held.
void RoomSlots_SetLength(int32_t n);

// ---- Hooks for subsystems above the Runner ----------------------------------

// Physics worlds (physics subsystem). Without them a room's physics settings
// are kept but no world exists.
struct RoomPhysicsHooks {
    CPhysicsWorld* (*create_world)(float pixels_to_metres, int32_t update_speed) = nullptr;
    CPhysicsWorld* (*copy_world)(const CPhysicsWorld* source) = nullptr;
    void (*destroy_world)(CPhysicsWorld* world) = nullptr;
    void (*set_gravity)(CPhysicsWorld* world, float x, float y) = nullptr;
    // Steps the running room's world once at the frame rate, in place of the
    // motion pass.
    void (*step)(int32_t rate, bool any_on_path) = nullptr;
};
extern RoomPhysicsHooks g_RoomPhysicsHooks;

// Installs the ROOM chunk loader.
void Room_InstallLoaders();
// Fills the instance core's view of rooms (a room's active and deactivated
// lists and physics world) and the room names of error reports.
void Room_InstallCoreHooks();
