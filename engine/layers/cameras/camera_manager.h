// The camera manager: owns every camera and gives each its id (its slot in
// the camera array), knows the active camera (the one the current view is
// drawn through), keeps one camera per room view, makes the cameras of the
// room views at load time, clones them when a room starts and frees the
// clones when it ends, and writes and reads the cameras of a saved game.
//
// A destroyed camera leaves every view slot that held it; the active camera
// is cleared when it is destroyed, so no pointer outlives its camera. While
// a camera script runs, destroyed cameras are only taken out of the manager
// and are deleted when the outermost camera script returns, so the camera
// whose script it is can still be asked whether it was destroyed.
#pragma once

#include <cstdint>

#include "engine/layers/cameras/camera.h"

class CInstance;
class RecordReader;
class RecordWriter;
struct CRoom;
struct RoomView;

// The default camera, made when game data is loaded; -1 none.
extern int32_t g_DefaultCameraId;

// Saved-game camera ids must lie below this.
constexpr int32_t kMaxSavedCameraId = 4096;

class CCameraManager {
  public:
    static CCamera* CreateCamera();
    static CCamera* GetCamera(int32_t id);
    static int32_t FindIndex(int32_t id);
    // Frees the camera and empties its slot; no-op for an unknown id.
    static void DestroyCamera(int32_t id);
    // Around every camera script (they may nest).
    static void BeginCameraScript();
    static void EndCameraScript();
    static void SetActiveCamera(int32_t id);
    static CCamera* GetActiveCamera();
    static void SetActiveCamera(CCamera* camera);

    static int32_t CreateFromRoomView(const RoomView& view);
    // A copy marked as made for a room; -1 for an unknown id.
    static int32_t CloneCamera(int32_t id);
    static void OnRoomStart(CRoom* room);
    static void OnRoomEnd();
    // A camera a persistent room keeps past its end (not freed with the
    // room's clones) or gives back.
    static void KeepCamera(int32_t id, bool kept);
    static void Clear();
    static void CreateDefaultCamera();
    // The camera-script instance (self and other of camera scripts while the
    // collector is off), null outside a room.
    static CInstance* ScriptInstance();
    // View slot 0 holds the default camera, 1..8 the cameras of views 0..7.
    static CCamera* ViewSlot(int32_t slot);
    static int32_t CameraCount(); // length of the camera array

    // Saved games: the array length, then per slot 0 (empty) or 1 and the
    // camera. Reading stages every camera first (null on damage or an id of
    // kMaxSavedCameraId or more); applying replaces every camera.
    static void Serialise(RecordWriter* out);
    static void* Deserialise(RecordReader* in);
    static void ApplyStaged(void* staged);
    static void DiscardStaged(void* staged);
};

// Points the camera at the rectangle and applies it: a simple 2D camera
// takes its prepared state from a cache of 16 recently seen rectangles.
void Draw_SetViewThroughCamera(float x, float y, float w, float h, float angle, CCamera* camera);
// The same through the default camera, which becomes the active camera.
void Draw_SetDefaultCameraView(float x, float y, float w, float h, float angle);
// Forgets the cached states (a new run).
void CameraCache_Clear();
