#include "engine/layers/layers_install.h"

#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/seams/runner_state.h"
#include "engine/layers/builtins/camera_builtins.h"
#include "engine/layers/builtins/layer_builtins.h"
#include "engine/layers/cameras/camera_manager.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/layers/room_layers/layer_build.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/rooms/boundary_pass.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_switch.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/sprites/sprite/sprite_draw_hooks.h"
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

bool InverseViewProjection(int32_t camera, float matrix[16]) {
    CCamera* c = CCameraManager::GetCamera(camera);
    if (c == nullptr) return false;
    const Matrix4 m = c->GetInvViewProjMat();
    for (int32_t i = 0; i < 16; ++i) matrix[i] = m.m[i];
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

} // namespace

void Layers_Install() {
    LayerHooks& l = g_LayerHooks;
    l.build_from_room_data = LayerBuild_FromRoomData;
    l.clear_room_layers = CLayerManager::FreeAllLayers;
    l.copy_layers = CopyLayers;
    l.add_instance = CLayerManager::AddInstance;
    l.add_instance_to_layer = CLayerManager::AddInstanceToLayer;
    l.remove_instance = CLayerManager::RemoveInstance;
    l.update_instance_element = CLayerManager::ReorderInstanceElement;
    l.get_instance_layer_id = CLayerManager::GetInstanceLayerID;
    l.get_layer_from_id = CLayerManager::GetLayerFromID;
    l.get_layer_from_name = CLayerManager::GetLayerFromName;
    l.layer_depth = LayerDepth;
    l.create_camera_from_view = CCameraManager::CreateFromRoomView;
    l.clone_camera = CCameraManager::CloneCamera;
    (void)MoveToDepthLayer;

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
    g_BuiltinFamilies.layers = InitLayerFunctions;

    g_DrawHooks.draw_all = Draw_All;
    g_GameVariableHooks.view_current = [] { return g_ViewCurrent; };
    g_GameVariableHooks.application_surface = [] { return g_ApplicationSurface.id; };
    g_SpriteDrawHooks.camera_not_simple_2d = ActiveCameraNotSimple2D;
    platform::g_CameraMatrixHooks.matrices = CameraMatrices;
}
