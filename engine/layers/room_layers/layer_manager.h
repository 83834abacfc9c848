// The layer manager: every operation on a room's layers and elements. Each
// takes the room it acts on and does nothing (giving its failure value: null,
// -1, false) for a null room, layer, element or instance and for ids not in
// the room's maps. No operation raises an error; the two integrity messages
// go to the debug console and change nothing.
//
// Per room the manager keeps (in CRoom): the layer list sorted by depth,
// smallest first, equal depths in insertion order; maps layer id -> layer,
// element id -> element (with a one-entry cache in front) and instance id ->
// instance element. An instance with the on-a-layer flag has exactly one
// instance element in its room, bound to it, on the layer whose id is the
// instance's layer id.
//
// Ids: room data keeps its layer ids (the highest is remembered); a layer
// made at run time takes max(highest loaded, last run-time) + 1. Elements
// take the next value of one counter for every kind. Copies keep their ids.
// The counters restart only when game data is loaded, so ids never repeat
// within a run.
#pragma once

#include <cstdint>

#include "engine/core/containers/hash_map.h"
#include "engine/layers/room_layers/layer_records.h"

class CInstance;
struct CRoom;

struct RoomLayerMaps {
    CHashMap<int32_t, CLayer*> layers{128};
    CHashMap<int32_t, CLayerElement*> elements{128};
    CHashMap<int32_t, CLayerInstanceElement*> instances{128};
};

// The room index chosen by layer_set_target_room, -1 none.
extern int32_t g_LayerTargetRoom;
// layer_force_draw_depth: layers draw at the forced depth while set.
extern bool g_ForceDrawDepth;
extern float g_ForcedDrawDepth;
// Self and other of the layers' begin and end scripts: a placeholder
// instance (id 0, object -1, in no list), made the first time a layer gets
// a script and deleted at room end.
extern CInstance* g_LayerScriptInstance;
// AND-ed into every tilemap cell with the element's own mask.
extern uint32_t g_TilemapGlobalMask;

class CLayerManager {
  public:
    // Pools made on the first call; the layer-script instance deleted; the
    // global tile mask back to 0x7FFFFFFF.
    static void Init();
    // A new game data load: id counters and the target room back to their
    // start values, forced depth off.
    static void ResetForLoad();

    // ---- Lookups ----
    // The room chosen by layer_set_target_room when it exists, else the
    // running room.
    static CRoom* GetTargetRoom();
    static CLayer* GetLayerFromID(CRoom* room, int32_t id);
    static CLayer* GetLayerFromName(CRoom* room, const char* name);
    // The first layer with exactly that depth (and managed, when asked).
    static CLayer* FindLayerAtDepth(CRoom* room, int32_t depth, bool managed_only);
    static CLayerElement* GetElementFromID(CRoom* room, int32_t id, CLayer** layer = nullptr);
    static CLayerElement* FindElementInLayer(CLayer* layer, int32_t id);
    static CLayerElement* FindElementByName(CLayer* layer, const char* name);
    static int32_t GetInstanceLayerID(CRoom* room, int32_t instance_id);

    // ---- Layers ----
    static CLayer* AddLayer(CRoom* room, int32_t depth, const char* name);
    static CLayer* AddManagedLayer(CRoom* room, int32_t depth);
    // Before the first deeper layer, and into the layer map.
    static void InsertLayer(CRoom* room, CLayer* layer);
    static void SetLayerName(CLayer* layer, const char* name);
    // A grown layer goes after the layers of equal depth (merging into an
    // equal managed one when asked and it is managed itself); a shrunk one
    // before them, never merging.
    static void SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
    // Every instance on the layer is destroyed with its destroy event, then
    // the layer goes. A second destroy while one runs does nothing.
    static void DestroyLayer(CRoom* room, int32_t id);
    // Fresh records from the pools (with their defaults).
    static CLayer* NewLayer();
    static CLayerBackgroundElement* NewBackground(); // with a settings block
    static CLayerInstanceElement* NewInstanceElement();
    static CLayerSpriteElement* NewSprite();
    static CLayerTilemapElement* NewTilemap();
    static CLayerParticleElement* AllocParticleSystemElement();
    static CLayerTileElement* NewTile();
    static int32_t NextElementId();

    // ---- Elements ----
    static void InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool at_end);
    // Next element id, inserted (not at the end), ready when asked; the id
    // or -1.
    static int32_t AddNewElement(CRoom* room, CLayer* layer, CLayerElement* element, bool make_ready);
    static int32_t AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool make_ready,
                                        bool use_managed_layer);
    static void MakeElementReady(CRoom* room, CLayer* layer, CLayerElement* element);
    static void RemoveElement(CRoom* room, int32_t id, bool remove_empty_managed_layer,
                              bool destroy_instance);
    // With destroy_instance, the instance with exactly the element's
    // instance id is destroyed with its destroy event. The layer stays.
    static void RemoveElementFromLayer(CRoom* room, CLayer* layer, CLayerElement* element,
                                       bool destroy_instance);
    static void MoveElement(CRoom* room, CLayerElement* element, CLayer* layer);
    // Each size at least 1; the overlapping top-left cells kept.
    static void ResizeTilemap(CLayerTilemapElement* element, int32_t width, int32_t height);

    // ---- Instances ----
    static void AddInstance(CRoom* room, CInstance* instance);
    static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
    static void RemoveInstance(CRoom* room, CInstance* instance);
    static void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
    static void RemoveInstanceIDFromLayer(CRoom* room, CLayer* layer, int32_t instance_id);
    static void ReorderInstanceElement(CRoom* room, CInstance* instance);
    static void MoveDeactivatedToEnd(CLayer* layer);
    static void UpdateInstanceDepth(CRoom* room, CInstance* instance);
    // The unready element named by one instance id names another: a room
    // copy gave the copy of an instance an id of its own.
    static void RenameInstanceElement(CRoom* room, int32_t old_id, int32_t new_id);
    // True unless the instance stands in another room's lists (an instance in
    // no list yet is being placed). A room's layers take, give up and change
    // only such instances: an assigned room resource's instances are reached
    // by id and through their objects while another room runs, and one bound
    // to that room's layers left an element there that outlived it.
    static bool HoldsInstance(const CRoom* room, const CInstance* instance);

    // ---- Room lifecycle (layer_build.cpp) ----
    // Copies of the source's layers and elements (same ids, unready).
    static void CopyLayers(CRoom* room, const CRoom* source);
    // Unready elements made ready, instances without a layer placed,
    // deactivated instances' elements moved to the ends.
    static void PrepareRoom(CRoom* room);
    // Instance elements unbound, every element unready, the layer-script
    // instance deleted.
    static void EndRoom(CRoom* room);
    // Every element and layer removed (no instance destroyed), maps freed.
    static void FreeAllLayers(CRoom* room);

    // The room's maps, made when missing.
    static RoomLayerMaps& Maps(CRoom* room);
    // Called whenever a layer gets a begin or end script other than -1.
    static void NoteLayerScript(int32_t script);
    static void DeleteLayerScriptInstance();
    // Highest layer id read from room data.
    static void NoteLoadedLayerId(int32_t id);
    // Returns an element to its pool (its cell array or settings freed).
    static void FreeElement(CLayerElement* element);
    static void FreeLayer(CLayer* layer);
    // Unlinks the element from its layer's list (count minus one); links it
    // after `after` (null: at the head; count plus one).
    static void UnlinkElement(CLayer* layer, CLayerElement* element);
    static void LinkElementAfter(CLayer* layer, CLayerElement* after, CLayerElement* element);
    static void UnlinkLayer(CRoom* room, CLayer* layer);
};
