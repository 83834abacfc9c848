#include "engine/layers/layers_install.h"

#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/view/active_camera.h"
#include "engine/layers/builtins/camera_builtins.h"
#include "engine/layers/builtins/layer_builtins.h"
#include "engine/layers/builtins/legacy_tile_builtins.h"
#include "engine/layers/cameras/camera_manager.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/layers/room_layers/layer_build.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/layers/tilemaps/tilemap.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/rooms/boundary_pass.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_switch.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "platform/display_state.h"

namespace {

void CopyLayers(CRoom* room, const CRoom* source) {
    CLayerManager::CopyLayers(room, source);
}

int32_t LayerDepth(const CLayer* layer) {
    return layer->depth;
}

int32_t LayerId(const CLayer* layer) {
    return layer->id;
}

void MoveToDepthLayer(CInstance* instance) {
    CLayerManager::UpdateInstanceDepth(g_RunRoom, instance);
}

// A new game data load: layer ids and element ids restart, the camera
// manager holds only a new default camera.
void ResetForLoad() {
    CLayerManager::ResetForLoad();
    CLayerManager::Init();
    CCameraManager::Clear();
    CCameraManager::CreateDefaultCamera();
    DrawPipeline_Reset();
}

void PrepareRoom(CRoom* room) {
    CLayerManager::PrepareRoom(room);
    CCameraManager::OnRoomStart(room);
    Draw_UpdateAppSurfaceSize();
}

void CamerasEndRoom(CRoom*) {
    CCameraManager::OnRoomEnd();
}

// Persistent instances keep the name of the layer they stand on, unless it
// has none or the system made it for a depth.
bool InstanceLayerName(CRoom* room, CInstance* instance, std::string* name) {
    if ((instance->instance_flags & kInstanceOnLayer) == 0) return false;
    const CLayer* layer = CLayerManager::GetLayerFromID(room, instance->layer);
    if (layer == nullptr || layer->managed || !layer->name.set) return false;
    *name = layer->name.text;
    return true;
}

CLayer* LayerForName(CRoom* room, const std::string& name, int32_t depth) {
    CLayer* layer = CLayerManager::GetLayerFromName(room, name.c_str());
    return layer != nullptr ? layer : CLayerManager::AddLayer(room, depth, name.c_str());
}

// The boundary pass's view of a camera: one whose view changed since its
// last update is updated first (its update script, or following its target),
// as the frame's view update would. The script may destroy the camera.
bool InverseViewProjection(int32_t camera, float matrix[16]) {
    CCamera* c = CCameraManager::GetCamera(camera);
    if (c == nullptr) return false;
    if (c->IsViewDirty()) {
        c->Update();
        c = CCameraManager::GetCamera(camera);
        if (c == nullptr) return false;
    }
    const Matrix4 m = c->GetInvViewProjMat();
    for (int32_t i = 0; i < 16; ++i)
        matrix[i] = m.m[i];
    return true;
}

// Column-major copies for the window's coordinate conversion: the engine's
// row-vector matrices read as columns are the same 16 floats.
bool CameraMatrices(int32_t camera, float* inverse_view_projection, float* view_projection) {
    CCamera* c = CCameraManager::GetCamera(camera);
    if (c == nullptr) return false;
    const Matrix4 inverse = c->GetInvViewProjMat(), forward = c->GetViewProjMat();
    for (int32_t i = 0; i < 16; ++i) {
        inverse_view_projection[i] = inverse.m[i];
        view_projection[i] = forward.m[i];
    }
    return true;
}

bool ActiveCameraNotSimple2D() {
    const CCamera* c = CCameraManager::GetActiveCamera();
    return c != nullptr && !c->IsSimple2D();
}

// Sprite frames shown by a background or sprite element; 0 when the sprite
// does not exist (its index then stays).
int32_t SpriteFrames(int32_t sprite) {
    const CSprite* s = Sprite_Data(sprite);
    return s != nullptr ? s->frame_count : 0;
}

// Each step: every layer moves by its speeds; background and sprite elements
// advance their image index, tilemaps with an existing tile set their frame.
void UpdateLayers(CRoom* room, double fps) {
    for (CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next) {
        layer->x_offset += layer->hspeed;
        layer->y_offset += layer->vspeed;
        for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
            if (auto* b = LayerElement_As<CLayerBackgroundElement>(e)) {
                CLayerBackgroundData* d = b->data.get();
                if (d == nullptr) continue;
                const int32_t frames = SpriteFrames(d->sprite);
                if (frames > 0)
                    d->image_index =
                        Room_AdvanceElementFrame(d->image_index, d->image_speed, d->speed_type, fps, frames);
            } else if (auto* sp = LayerElement_As<CLayerSpriteElement>(e)) {
                const int32_t frames = SpriteFrames(sp->sprite);
                if (frames > 0)
                    sp->image_index = Room_AdvanceElementFrame(sp->image_index, sp->image_speed,
                                                               sp->speed_type, fps, frames);
            } else if (auto* t = LayerElement_As<CLayerTilemapElement>(e)) {
                TilesetView tileset;
                if (Tileset_Get(t->tileset, &tileset)) Tilemap_Animate(t, tileset, fps);
            }
        }
    }
}

} // namespace

void Layers_Install() {
    LayerHooks& l = g_LayerHooks;
    l.build_from_room_data = LayerBuild_FromRoomData;
    l.clear_room_layers = CLayerManager::FreeAllLayers;
    l.copy_layers = CopyLayers;
    l.add_instance = CLayerManager::AddInstance;
    l.add_instance_to_layer = CLayerManager::AddInstanceToLayer;
    l.rename_instance_element = CLayerManager::RenameInstanceElement;
    l.remove_instance = CLayerManager::RemoveInstance;
    l.update_instance_element = CLayerManager::ReorderInstanceElement;
    l.get_instance_layer_id = CLayerManager::GetInstanceLayerID;
    l.get_layer_from_id = CLayerManager::GetLayerFromID;
    l.get_layer_from_name = CLayerManager::GetLayerFromName;
    l.layer_depth = LayerDepth;
    l.update_layers = UpdateLayers;
    l.create_camera_from_view = CCameraManager::CreateFromRoomView;
    l.clone_camera = CCameraManager::CloneCamera;
    l.move_to_depth_layer = MoveToDepthLayer;

    RoomSwitchHooks& r = g_RoomSwitchHooks;
    r.prepare_room = PrepareRoom;
    r.keep_camera = CCameraManager::KeepCamera;
    r.cameras_end_room = CamerasEndRoom;
    r.end_kept_room_layers = CLayerManager::EndRoom;
    r.instance_layer_name = InstanceLayerName;
    r.layer_for_name = LayerForName;
    r.layer_id = LayerId;

    g_GameDataHooks.reset_cameras = ResetForLoad;
    g_BoundaryCameraHooks.inverse_view_projection = InverseViewProjection;
    g_DrawHooks.camera_builtins = InitCameraFunctions;
    g_BuiltinFamilies.layers = [] {
        InitLayerFunctions();
        InitLegacyTileFunctions();
    };

    g_DrawHooks.draw_all = Draw_All;
    g_DrawHooks.warm_up = Draw_WarmUp;
    g_GameVariableHooks.view_current = [] { return g_ViewCurrent; };
    // An instance's `layer`: a layer of the running room, not one the engine
    // made for a depth; writing it moves the instance.
    InstanceVariableHooks& v = g_InstanceVariableHooks;
    v.layer_is_script_layer = [](int32_t id) {
        const CLayer* layer = CLayerManager::GetLayerFromID(g_RunRoom, id);
        return layer != nullptr && !layer->managed;
    };
    v.layer_exists = [](int32_t id) { return CLayerManager::GetLayerFromID(g_RunRoom, id) != nullptr; };
    v.layer_remove_instance = [](CInstance* instance) { CLayerManager::RemoveInstance(g_RunRoom, instance); };
    v.layer_add_instance = [](CInstance* instance, int32_t id) {
        if (CLayer* layer = CLayerManager::GetLayerFromID(g_RunRoom, id))
            CLayerManager::AddInstanceToLayer(g_RunRoom, layer, instance);
    };
    g_GameVariableHooks.application_surface = [] { return g_ApplicationSurface.id; };
    g_ActiveCameraHooks.not_simple_2d = ActiveCameraNotSimple2D;
    platform::g_CameraMatrixHooks.matrices = CameraMatrices;
}
