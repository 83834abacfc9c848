// What rooms need of the layer subsystem (layers, their elements, cameras).
// The layer subsystem fills this table when it starts; until then every
// entry is empty and the room code treats it as "nothing to do": no layers
// are built, no instance is put on a layer, lookups find nothing, and views
// get no camera.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/data/data_image.h"

class CInstance;
struct CRoom;
struct CLayer;
struct RoomView;

struct LayerHooks {
    // Builds the room's layers and elements from the layer list at the file
    // offset (0 builds none). False, with a message in `error`, when the list
    // is damaged.
    bool (*build_from_room_data)(CRoom* room, const DataImage& image, uint32_t layer_list_offset,
                                 std::string* error) = nullptr;
    // Every layer of the room removed with its elements; the room's layer,
    // element and instance-element maps emptied and their storage freed.
    void (*clear_room_layers)(CRoom* room) = nullptr;
    // Copies the source's layers and elements into the room, registering the
    // instance elements by instance id.
    void (*copy_layers)(CRoom* room, const CRoom* source) = nullptr;
    // Puts the instance on a layer when the room uses layers and it is on
    // none yet (its remembered layer, else the first at its depth, else a
    // new layer at that depth).
    void (*add_instance)(CRoom* room, CInstance* instance) = nullptr;
    // Adds an instance element to the layer; the instance takes the layer's
    // id and depth. Nothing for a null room or layer, or an instance already
    // on a layer.
    void (*add_instance_to_layer)(CRoom* room, CLayer* layer, CInstance* instance) = nullptr;
    // The room's unready element named by old_id is named by new_id instead
    // (a copied instance that got an id of its own).
    void (*rename_instance_element)(CRoom* room, int32_t old_id, int32_t new_id) = nullptr;
    // Version-2 data: an instance whose depth changed moves to the managed
    // layer of its new depth (made when missing).
    void (*move_to_depth_layer)(CInstance* instance) = nullptr;
    // Takes the instance's element off its layer and clears its on-layer flag.
    void (*remove_instance)(CRoom* room, CInstance* instance) = nullptr;
    // Moves the instance's element between the active and inactive elements
    // of its layer, following its deactivated flag.
    void (*update_instance_element)(CRoom* room, CInstance* instance) = nullptr;
    // The id of the layer holding the element of that instance id; -1 none.
    int32_t (*get_instance_layer_id)(CRoom* room, int32_t instance_id) = nullptr;
    CLayer* (*get_layer_from_id)(CRoom* room, int32_t layer_id) = nullptr;
    // Names compared without regard to case.
    CLayer* (*get_layer_from_name)(CRoom* room, const char* name) = nullptr;
    int32_t (*layer_depth)(const CLayer* layer) = nullptr;
    // Per step: scrolls every layer of the room and advances its background,
    // sprite and tilemap elements at `fps` frames per second (see
    // Room_AdvanceElementFrame and Room_AdvanceTilemapFrame in room.h).
    void (*update_layers)(CRoom* room, double fps) = nullptr;
    // Cameras: a new camera set up from a view of a room record (its id), and
    // a copy of a camera (its id; -1 when the source does not exist).
    int32_t (*create_camera_from_view)(const RoomView& view) = nullptr;
    int32_t (*clone_camera)(int32_t camera) = nullptr;
    // The GUI size settings back to their defaults (before a game is loaded).
    void (*reset_gui_size)() = nullptr;
};

extern LayerHooks g_LayerHooks;
