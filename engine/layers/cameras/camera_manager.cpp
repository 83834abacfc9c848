/*
 * Keeps the game's cameras in an array whose index is the camera's id, and points them at
 * rectangles for drawing. The array owns the cameras; the active pointer and the view slots only
 * refer to them, so FreeSlot clears these before a camera goes and, during a camera script, parks
 * it until EndCameraScript. A game load stages cameras with Deserialise and swaps them in with
 * ApplyStaged, so damaged data leaves the current ones alone. Draw_SetViewThroughCamera shares
 * finished 2D states among cameras through a small cache keyed by rectangle and angle.
 */
#include "engine/layers/cameras/camera_manager.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/value/record_stream.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/rooms/room.h"

int32_t g_DefaultCameraId = -1;

namespace {

struct Manager {
    // Unique pointers let the array grow without moving a camera, so raw pointers from GetCamera
    // survive a CreateCamera.
    std::vector<std::unique_ptr<CCamera>> cameras = std::vector<std::unique_ptr<CCamera>>(1);
    CCamera* active = nullptr;
    std::unique_ptr<CInstance> script_instance;
    CCamera* view_slots[9] = {};
    // Lowest slot CreateCamera looks at; freed slots below it are passed over.
    int32_t first_slot = 0;
    int32_t scripts_running = 0;
    std::vector<std::unique_ptr<CCamera>> destroyed_in_script; // deleted when the scripts return
};

Manager& M() {
    static Manager m;
    return m;
}

void ForgetCamera(CCamera* camera) {
    Manager& m = M();
    if (m.active == camera) m.active = nullptr;
    for (CCamera*& slot : m.view_slots) {
        if (slot == camera) slot = nullptr;
    }
}

void FreeSlot(size_t slot) {
    Manager& m = M();
    if (slot >= m.cameras.size() || m.cameras[slot] == nullptr) return;
    ForgetCamera(m.cameras[slot].get());
    // The move empties the slot, so the reset below then has nothing to delete; with no script
    // running, the reset deletes the camera at once.
    if (m.scripts_running > 0) m.destroyed_in_script.push_back(std::move(m.cameras[slot]));
    m.cameras[slot].reset();
}

} // namespace

CCamera* CCameraManager::CreateCamera() {
    Manager& m = M();
    size_t slot = size_t(std::max(m.first_slot, 0));
    while (slot < m.cameras.size() && m.cameras[slot] != nullptr)
        ++slot;
    // The array was full, or first_slot lies past its end: with first_slot 5 and length 4 the
    // camera goes into slot 4 and the length becomes 8.
    if (slot >= m.cameras.size()) {
        slot = m.cameras.size();
        m.cameras.resize(std::max<size_t>(1, m.cameras.size() * 2));
    }
    m.cameras[slot] = std::make_unique<CCamera>();
    m.cameras[slot]->id = int32_t(slot);
    return m.cameras[slot].get();
}

CCamera* CCameraManager::GetCamera(int32_t id) {
    Manager& m = M();
    if (id < 0 || size_t(id) >= m.cameras.size()) return nullptr;
    return m.cameras[size_t(id)].get();
}

int32_t CCameraManager::FindIndex(int32_t id) {
    return GetCamera(id) != nullptr ? id : -1;
}

void CCameraManager::DestroyCamera(int32_t id) {
    if (GetCamera(id) != nullptr) FreeSlot(size_t(id));
}

void CCameraManager::BeginCameraScript() {
    ++M().scripts_running;
}

void CCameraManager::EndCameraScript() {
    Manager& m = M();
    // With two scripts nested, the first return brings the count to 1 and deletes nothing; the
    // second brings it to 0 and deletes the parked cameras.
    if (m.scripts_running > 0 && --m.scripts_running == 0) m.destroyed_in_script.clear();
}

void CCameraManager::SetActiveCamera(int32_t id) {
    M().active = GetCamera(id);
}

void CCameraManager::SetActiveCamera(CCamera* camera) {
    M().active = camera;
}

CCamera* CCameraManager::GetActiveCamera() {
    return M().active;
}

int32_t CCameraManager::CreateFromRoomView(const RoomView& view) {
    CCamera* c = CreateCamera();
    c->SetViewX(view.xview);
    c->SetViewY(view.yview);
    c->SetViewWidth(view.wview);
    c->SetViewHeight(view.hview);
    c->border_x = float(view.hborder);
    c->border_y = float(view.vborder);
    c->speed_x = float(view.hspeed);
    c->speed_y = float(view.vspeed);
    c->target = view.object;
    c->SetViewAngle(0);
    c->Build2DView(view.xview + view.wview / 2.0f, view.yview + view.hview / 2.0f);
    // Cameras made at run time are looked for after the loaded ones.
    M().first_slot = c->id;
    return c->id;
}

int32_t CCameraManager::CloneCamera(int32_t id) {
    CCamera* source = GetCamera(id);
    if (source == nullptr) return -1;
    CCamera* c = CreateCamera();
    c->SetViewX(source->GetViewX());
    c->SetViewY(source->GetViewY());
    c->SetViewWidth(source->GetViewWidth());
    c->SetViewHeight(source->GetViewHeight());
    c->SetViewAngle(source->GetViewAngle());
    c->speed_x = source->speed_x;
    c->speed_y = source->speed_y;
    c->border_x = source->border_x;
    c->border_y = source->border_y;
    c->target = source->target;
    c->begin_script = source->begin_script;
    c->end_script = source->end_script;
    c->update_script = source->update_script;
    // The matrices are copied rather than rebuilt, so ones a caller set are carried over. The
    // setters do not touch the dirty flag, hence its separate copy.
    c->SetViewMat(source->ViewMat());
    c->SetProjMat(source->ProjMat());
    if (source->IsViewDirty()) c->SetViewDirty();
    c->made_for_room = true;
    return c->id;
}

void CCameraManager::OnRoomStart(CRoom* room) {
    Manager& m = M();
    if (m.script_instance == nullptr) m.script_instance = std::make_unique<CInstance>(0, 0, 0, -1, false);
    m.view_slots[0] = GetCamera(g_DefaultCameraId);
    // Slot 0 is taken, so views start at 1 and kRoomSlotCount may be at most 8. An id without a
    // camera leaves null.
    for (int32_t v = 0; v < kRoomSlotCount; ++v)
        m.view_slots[v + 1] = room != nullptr ? GetCamera(room->views[v].camera) : nullptr;
}

void CCameraManager::OnRoomEnd() {
    Manager& m = M();
    // Until the next OnRoomStart, RunScript skips camera scripts while the collector is off.
    m.script_instance.reset();
    for (size_t i = 0; i < m.cameras.size(); ++i) {
        CCamera* c = m.cameras[i].get();
        if (c != nullptr && c->made_for_room && !c->kept) FreeSlot(i);
    }
    for (CCamera*& slot : m.view_slots)
        slot = nullptr;
}

void CCameraManager::KeepCamera(int32_t id, bool kept) {
    if (CCamera* c = GetCamera(id)) c->kept = kept;
}

void CCameraManager::Clear() {
    Manager& m = M();
    m.active = nullptr;
    for (CCamera*& slot : m.view_slots)
        slot = nullptr;
    m.cameras.clear();
    // One empty slot, so ids start at 0 again; the default camera has to be created anew.
    m.cameras.resize(1);
    m.script_instance.reset();
    m.first_slot = 0;
    g_DefaultCameraId = -1;
    CameraCache_Clear();
}

void CCameraManager::CreateDefaultCamera() {
    g_DefaultCameraId = CreateCamera()->id;
}

CInstance* CCameraManager::ScriptInstance() {
    return M().script_instance.get();
}

CCamera* CCameraManager::ViewSlot(int32_t slot) {
    return slot >= 0 && slot < 9 ? M().view_slots[slot] : nullptr;
}

int32_t CCameraManager::CameraCount() {
    return int32_t(M().cameras.size());
}

// ---- Saved games ------------------------------------------------------------------------

namespace {

using StagedCameras = std::pair<int32_t, std::vector<std::unique_ptr<CCamera>>>;

// Bytes of one stored camera: id, six matrices, nine floats, six words.
constexpr uint64_t kCameraBytes = 4 + 6 * 64 + 9 * 4 + 6 * 4;

} // namespace

void CCameraManager::Serialise(RecordWriter* out) {
    Manager& m = M();
    out->WriteS32(int32_t(m.cameras.size()));
    for (const auto& c : m.cameras) {
        out->WriteS32(c != nullptr ? 1 : 0);
        if (c != nullptr) c->Serialise(out);
    }
}

void* CCameraManager::Deserialise(RecordReader* in) {
    int32_t length = 0;
    // Each slot takes at least a 4 byte flag, so a length of 100 needs 400 bytes left. Widening
    // before the multiplication keeps a large length from overflowing.
    if (!in->ReadS32(&length) || length < 0 || uint64_t(length) * 4 > in->Remaining()) return nullptr;
    auto staged = std::make_unique<StagedCameras>();
    staged->first = length;
    for (int32_t i = 0; i < length; ++i) {
        int32_t present = 0;
        if (!in->ReadS32(&present)) return nullptr;
        if (present == 0) continue;
        // One camera takes 4 + 384 + 36 + 24 = 448 bytes; the constant must change together with
        // CCamera::Serialise.
        if (in->Remaining() < kCameraBytes) return nullptr;
        auto camera = std::make_unique<CCamera>();
        if (!camera->Deserialise(in) || camera->id < 0 || camera->id >= kMaxSavedCameraId) return nullptr;
        staged->second.push_back(std::move(camera));
    }
    // The caller now owns the block and must pass it to either ApplyStaged or DiscardStaged, once.
    return staged.release();
}

void CCameraManager::ApplyStaged(void* staged) {
    std::unique_ptr<StagedCameras> s(static_cast<StagedCameras*>(staged));
    if (s == nullptr) return;
    Manager& m = M();
    m.active = nullptr;
    // These pointers refer to cameras about to be deleted; the slots stay null until the next
    // OnRoomStart.
    for (CCamera*& slot : m.view_slots)
        slot = nullptr;
    m.cameras.clear();
    m.cameras.resize(size_t(std::max(s->first, 1)));
    for (auto& camera : s->second) {
        const size_t id = size_t(camera->id);
        // The stored id decides the slot, and it may exceed the stored length: with length 4, id 6
        // doubles the array to 8 and id 100 grows it to 116. A repeated id replaces the earlier
        // camera.
        if (id >= m.cameras.size()) {
            const size_t doubled = m.cameras.size() * 2;
            m.cameras.resize(doubled > id ? doubled : id + 16);
        }
        m.cameras[id] = std::move(camera);
    }
    CameraCache_Clear();
}

void CCameraManager::DiscardStaged(void* staged) {
    delete static_cast<StagedCameras*>(staged);
}

// ---- Pointing cameras at rectangles -----------------------------------------------------

namespace {

constexpr int32_t kCacheSize = 16;

struct CacheEntry {
    CCamera state;
    int64_t stamp = -1; // -1 unused, else the frame of its last use
};

CacheEntry s_cache[kCacheSize];

bool Near(float a, float b) {
    // The tolerance is absolute: from 128 upwards neighbouring floats lie further apart than this,
    // so larger values must match exactly. NaN matches nothing.
    return std::fabs(a - b) <= 0.00001f;
}

int64_t FrameStamp() {
    return int64_t(GR_Batch_Statistics().frame);
}

} // namespace

void CameraCache_Clear() {
    for (CacheEntry& e : s_cache)
        e.stamp = -1;
}

void Draw_SetViewThroughCamera(float x, float y, float w, float h, float angle, CCamera* camera) {
    if (camera == nullptr) return;
    if (!camera->IsSimple2D()) {
        const float a = angle * -kDegreesToRadians;
        Matrix4 view, projection;
        Matrix_BuildLookAt(&view, x + w / 2.0f, y + h / 2.0f, -w, x + w / 2.0f, y + h / 2.0f, 0.0f,
                           std::sin(a), std::cos(a), 0.0f);
        // A zero width gives no finite projection: the identity then.
        if (w != 0)
            Matrix_BuildPerspective(&projection, 1.0f, -(h / w), 1.0f, 32000.0f);
        else
            Matrix_Identity(&projection);
        camera->SetViewMat(view);
        camera->SetProjMat(projection);
        camera->Apply();
        // Apply gives a perspective view the whole room as its rectangle, so the requested
        // rectangle is set over it, followed by the matrices once more.
        GR_SetView2D(x, y, w, h, angle);
        Matrix4 device = camera->GetDeviceProjMat();
        GR_SetViewProjection(nullptr, &view, &device);
        return;
    }
    const int64_t now = FrameStamp();
    for (CacheEntry& e : s_cache) {
        const CCamera& c = e.state;
        if (e.stamp >= 0 && Near(c.GetViewX(), x) && Near(c.GetViewY(), y) && Near(c.GetViewWidth(), w) &&
            Near(c.GetViewHeight(), h) && Near(c.GetViewAngle(), angle)) {
            e.stamp = now;
            // A cached state depends on the rectangle and angle alone, so another camera can take
            // it. It was stored with the dirty flag off, so Apply does not rebuild.
            camera->CopyViewState(c);
            camera->Apply();
            return;
        }
    }
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->SetViewAngle(angle);
    camera->Build2DView(x + w / 2.0f, y + h / 2.0f);
    camera->Apply();
    CacheEntry* oldest = &s_cache[0];
    for (CacheEntry& e : s_cache) {
        // Unused entries carry -1, below any frame number, so they go first: stamps 12, 9 and -1
        // pick the third. Ties keep the lower index.
        if (e.stamp < oldest->stamp) oldest = &e;
    }
    oldest->state.CopyViewState(*camera);
    oldest->stamp = now;
}

void Draw_SetDefaultCameraView(float x, float y, float w, float h, float angle) {
    CCamera* camera = CCameraManager::GetCamera(g_DefaultCameraId);
    Draw_SetViewThroughCamera(x, y, w, h, angle, camera);
    // With no default camera the call above changes nothing, and the active camera becomes null.
    CCameraManager::SetActiveCamera(camera);
}
