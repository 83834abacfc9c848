// Starting the game, entering and leaving rooms, and ending the game.
//
// Entering a fresh room copies its resource into a new room object in the
// room slot of its index; every instance made from the room's records then
// gets, one instance at a time, pre-create, its pre-create code, create and
// its creation code; then the game-start event (only when the game starts),
// the room's creation code and the room-start event. A persistent room
// entered again is resumed as it was left, with only the room-start event.
// Persistent instances travel from one room to the next as copies kept
// between the room end and the next room start.
#pragma once

#include <cstdint>
#include <string>

class CInstance;
struct CLayer;
struct CRoom;

void StartGame();
void Room_Start(int32_t index, bool game_start);
void Room_End(bool ending);
void SwitchRoom(int32_t index);
// Every room slot destroyed and emptied; no running room.
void Room_DestroySlots();

// The persistent instances kept between a room end and the next room start.
int32_t PersistentStore_Count();
// Deletes every kept copy.
void PersistentStore_Clear();

// What entering and leaving rooms needs of subsystems that build on the
// Runner (layers, cameras, particles, drawing, input, extensions, scores).
// An entry left empty is passed over.
struct RoomSwitchHooks {
    // Game start: extensions initialised (false: a function could not be
    // located and no room is entered), score 0 and lives -1, the default
    // draw colour of version-2 data.
    bool (*extensions_initialise)() = nullptr;
    void (*reset_score_and_lives)() = nullptr;
    void (*set_draw_colour)(uint32_t colour) = nullptr;
    // Texture interpolation back to the run's setting.
    void (*reset_interpolation)() = nullptr;
    // Room start: the two particle systems of the effect builtins cleared;
    // the room's cameras, layers and their particle systems set up and the
    // application surface sized for it.
    void (*clear_effects)() = nullptr;
    void (*prepare_room)(CRoom* room) = nullptr;
    void (*particles_enter_layers)(CRoom* room) = nullptr;
    // Room end: a view's camera kept (persistent room) or not and the camera
    // manager leaves the room, before the room-end events; after them the
    // particle systems leave the room's layers and the on-screen virtual
    // keys are cleared; the layers of a kept persistent room end.
    void (*keep_camera)(int32_t camera, bool kept) = nullptr;
    void (*cameras_end_room)(CRoom* room) = nullptr;
    void (*particles_leave_layers)(CRoom* room) = nullptr;
    void (*clear_virtual_keys)() = nullptr;
    void (*end_kept_room_layers)(CRoom* room) = nullptr;
    // Persistent instances: the name of the layer the instance stands on,
    // unless it stands on none or on a layer made at run time (false); the
    // layer of that name in the room (names compared without regard to
    // case), made at the depth when the room has none.
    bool (*instance_layer_name)(CRoom* room, CInstance* instance, std::string* name) = nullptr;
    CLayer* (*layer_for_name)(CRoom* room, const std::string& name, int32_t depth) = nullptr;
    int32_t (*layer_id)(const CLayer* layer) = nullptr;
    // A headless run ends the process right after the first room creation
    // code that runs, with the current exit code. Unset: Process_Exit.
    void (*headless_exit)(int32_t exit_code) = nullptr;
};
extern RoomSwitchHooks g_RoomSwitchHooks;
