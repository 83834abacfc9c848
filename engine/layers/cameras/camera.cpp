/*
 * Turns a camera's rectangle, angle and follow settings into matrices and hands them to the
 * renderer. Update moves the rectangle by script or by following an instance, and Build2DView or
 * Build3DView makes both matrices through SetViewMat and SetProjMat, which bring the inverses and
 * the product into line. CopyViewState and Deserialise take over all six matrices as stored
 * instead. Apply reads the matrices rather than the rectangle, so matrices set by a caller are
 * drawn as given unless the view is dirty; then the rectangle wins.
 */
#include "engine/layers/cameras/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/record_stream.h"
#include "engine/gfx/view/matrices.h"
#include "engine/layers/cameras/camera_manager.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"

namespace {

constexpr float kViewZ = -16000.0f;
constexpr float kFar = 32000.0f;

float Length(float x, float y, float z) {
    const float squared = x * x + y * y + z * z;
    return squared > 0 ? std::sqrt(squared) : 0.0f;
}

} // namespace

// The followed instance: the first live instance of the object, or the
// instance with that id when it is live.
CInstance* Camera_FollowedInstance(int32_t target) {
    if (target < 0) return nullptr;
    if (target >= kInstanceIdBase) {
        CInstance* i = Instance_FindById(target);
        return i != nullptr && i->IsEligible() ? i : nullptr;
    }
    CObject* object = Object_Get(target);
    if (object == nullptr) return nullptr;
    for (auto* node = object->own_instances.Head(); node != nullptr; node = node->next) {
        if (node->item != nullptr && node->item->IsEligible()) return node->item;
    }
    return nullptr;
}

// One axis of following: the view's new position.
float Camera_FollowAxis(float view, float size, float border, float speed, float at, float room_size,
                        bool has_room) {
    float n;
    // With a border of at least half the size there is no free zone, and the view centres on the
    // point. Otherwise it moves only when the point comes nearer than border to an edge: view 0,
    // size 640, border 100 and at 600 give n = 500, so the view stays at first, then 640 < 700
    // moves it to 60.
    if (2.0f * border < size) {
        n = at - border;
        if (view <= n) {
            n = view;
            if (view + size < at + border) n = at + border - size;
        }
    } else {
        n = at - size / 2.0f;
    }
    if (has_room) {
        n = std::max(n, 0.0f);
        // Tested after the lower limit so that it wins: a 640 wide view in a 500 wide room ends at
        // -140, its far edge on the room's edge.
        if (room_size < n + size) n = room_size - size;
    }
    // The speed limit comes last, so a view outside the room comes back over several updates. A
    // move from 0 to 60 at speed 4 stops at 4, and speed 0 holds the axis still.
    if (speed >= 0) n = std::clamp(n, view - speed, view + speed);
    return n;
}

Matrix4 Camera_FlipY() {
    Matrix4 m;
    Matrix_Identity(&m);
    m.m[5] = -1.0f;
    return m;
}

CCamera::CCamera() {
    Matrix_Identity(&m_projection);
    Matrix_Identity(&m_view);
    Matrix_Identity(&m_invProjection);
    Matrix_Identity(&m_invView);
    RecomputeDerived();
}

void CCamera::RecomputeDerived() {
    Matrix_Multiply(&m_viewProjection, m_view, m_projection);
    m_invViewProjection = m_viewProjection;
    Matrix_Inverse(&m_invViewProjection);
    const float* p = m_projection.m;
    const float* v = m_view.m;
    // The zeros rule out shear, perspective and an x or y share in view depth; a rotation within x
    // and y in the view matrix still counts as simple.
    m_simple2D = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 &&
                 v[2] == 0 && v[6] == 0;
}

// The rectangle and the dirty flag stay as they are: on a dirty view the next rebuild replaces
// this matrix.
void CCamera::SetViewMat(const Matrix4& matrix) {
    m_view = matrix;
    m_invView = matrix;
    Matrix_Inverse(&m_invView);
    RecomputeDerived();
}

void CCamera::SetProjMat(const Matrix4& matrix) {
    m_projection = matrix;
    m_invProjection = matrix;
    Matrix_Inverse(&m_invProjection);
    RecomputeDerived();
}

void CCamera::Build2DView(float cx, float cy) {
    const float a = m_angle * -kDegreesToRadians;
    Matrix4 view, projection;
    Matrix_BuildLookAt(&view, cx, cy, kViewZ, cx, cy, 0.0f, std::sin(a), std::cos(a), 0.0f);
    Matrix_BuildOrtho(&projection, m_viewWidth, m_viewHeight, 0.0f, kFar);
    SetViewMat(view);
    SetProjMat(projection);
    m_viewDirty = false;
}

void CCamera::Build3DView(float cx, float cy) {
    const float a = m_angle * -kDegreesToRadians;
    Matrix4 view, projection;
    // The eye stands one view width away from z = 0, where a width of 1 at distance 1 has grown to
    // the view width. For 640 by 360 the projection gets 1 and -0.5625.
    Matrix_BuildLookAt(&view, cx, cy, -m_viewWidth, cx, cy, 0.0f, std::sin(a), std::cos(a), 0.0f);
    // A zero width gives no finite projection: the identity then.
    if (m_viewWidth != 0)
        Matrix_BuildPerspective(&projection, 1.0f, -(m_viewHeight / m_viewWidth), 1.0f, kFar);
    else
        Matrix_Identity(&projection);
    SetViewMat(view);
    SetProjMat(projection);
    m_viewDirty = false;
}

void CCamera::Rebuild() {
    const float cx = m_viewX + m_viewWidth / 2.0f, cy = m_viewY + m_viewHeight / 2.0f;
    if (m_projection.m[11] == 0)
        Build2DView(cx, cy);
    else
        Build3DView(cx, cy);
}

void CCamera::Apply() {
    if (m_viewDirty) Rebuild();
    float x = 0, y = 0, w = 1, h = 1, angle = 0;
    if (m_projection.m[11] == 0) {
        auto T = [this](float px, float py, float pz, float out[3]) {
            out[0] = px, out[1] = py, out[2] = pz;
            Matrix_TransformPoint(m_invViewProjection, &out[0], &out[1], &out[2]);
        };
        // Midpoints of opposite clip space edges, carried back to the room: their distances are
        // the width and height, and (ux, uy) gives the rotation. This works for matrices that did
        // not come from the builders too.
        float a[3], b[3];
        T(1, 0, 0, a);
        T(-1, 0, 0, b);
        w = Length(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        T(0, 1, 0, a);
        T(0, -1, 0, b);
        const float ux = a[0] - b[0], uy = a[1] - b[1];
        h = Length(ux, uy, a[2] - b[2]);
        x = m_invView.m[12] - w / 2.0f;
        y = m_invView.m[13] - h / 2.0f;
        if (h > 0) {
            // acos covers only 0 to 180, so the sign of ux picks the other half: a vector along
            // negative x gives 90 and becomes 270. The clamp absorbs rounding just past 1.
            angle = float(std::acos(std::clamp(uy / h, -1.0f, 1.0f)) * (180.0 / M_PI));
            if (ux / h < 0) angle = 360.0f - angle;
        }
    } else if (g_RunRoom != nullptr) {
        w = float(g_RunRoom->width);
        h = float(g_RunRoom->height);
    }
    // The view rectangle and visible rectangle of the renderer, then the
    // camera's own matrices.
    GR_SetView2D(x, y, w, h, angle);
    Matrix4 projection;
    Matrix_Multiply(&projection, m_projection, Camera_FlipY());
    GR_SetViewProjection(nullptr, &m_view, &projection);
}

void CCamera::Update() {
    if (update_script != -1) {
        // After a false answer this object may already be deleted, so even m_viewDirty must not be
        // read.
        if (!RunScript(update_script)) return;
    } else if (CInstance* i = Camera_FollowedInstance(target)) {
        if ((i->instance_flags & kInstanceBBoxDirty) != 0) i->ComputeBoundingBox(true);
        const float ix = std::floor(i->x), iy = std::floor(i->y);
        const bool has_room = g_RunRoom != nullptr;
        const float room_w = has_room ? float(g_RunRoom->width) : 0,
                    room_h = has_room ? float(g_RunRoom->height) : 0;
        m_viewX = Camera_FollowAxis(m_viewX, m_viewWidth, border_x, speed_x, ix, room_w, has_room);
        m_viewY = Camera_FollowAxis(m_viewY, m_viewHeight, border_y, speed_y, iy, room_h, has_room);
        const float cx = m_viewX + m_viewWidth / 2.0f, cy = m_viewY + m_viewHeight / 2.0f;
        if (m_projection.m[11] == 0)
            Build2DView(cx, cy);
        else
            Build3DView(cx, cy);
    }
    if (m_viewDirty) Rebuild();
}

bool CCamera::RunScript(int32_t script) {
    if (script == -1) return true;
    CInstance* self = g_GCEnabled ? Instance_GlobalSelf() : CCameraManager::ScriptInstance();
    if (self == nullptr) return true;
    const int32_t saved = g_EventObject, own_id = id;
    g_EventObject = id;
    RValue result;
    CCameraManager::BeginCameraScript();
    Script_Perform(script, self, self, 0, &result, nullptr);
    // Asked before EndCameraScript, which may delete this camera. The address decides, not the id:
    // the script may destroy the camera and create another in the same slot, and while the old one
    // is still in memory the two addresses differ. From here on only locals are used.
    const bool exists = CCameraManager::GetCamera(own_id) == this;
    CCameraManager::EndCameraScript();
    RValue_Free(&result);
    g_EventObject = saved;
    return exists;
}

Matrix4 CCamera::GetViewMat() {
    if (m_viewDirty) Rebuild();
    return m_view;
}
Matrix4 CCamera::GetProjMat() {
    if (m_viewDirty) Rebuild();
    return m_projection;
}
Matrix4 CCamera::GetDeviceProjMat() {
    Matrix4 out;
    Matrix_Multiply(&out, GetProjMat(), Camera_FlipY());
    return out;
}
Matrix4 CCamera::GetViewProjMat() {
    if (m_viewDirty) Rebuild();
    return m_viewProjection;
}
Matrix4 CCamera::GetInvViewProjMat() {
    if (m_viewDirty) Rebuild();
    return m_invViewProjection;
}

// Id, follow settings and scripts are left out, so a cached state can go into another camera
// without changing what that camera follows or runs.
void CCamera::CopyViewState(const CCamera& o) {
    m_projection = o.m_projection;
    m_view = o.m_view;
    m_viewProjection = o.m_viewProjection;
    m_invProjection = o.m_invProjection;
    m_invView = o.m_invView;
    m_invViewProjection = o.m_invViewProjection;
    m_viewX = o.m_viewX;
    m_viewY = o.m_viewY;
    m_viewWidth = o.m_viewWidth;
    m_viewHeight = o.m_viewHeight;
    m_angle = o.m_angle;
    m_simple2D = o.m_simple2D;
    m_viewDirty = o.m_viewDirty;
}

// ---- Saved games ------------------------------------------------------------------------

void CCamera::Serialise(RecordWriter* out) const {
    // The order must match Deserialise field by field; made_for_room and kept are not stored.
    out->WriteS32(id);
    for (const Matrix4* m :
         {&m_projection, &m_view, &m_viewProjection, &m_invProjection, &m_invView, &m_invViewProjection}) {
        for (float f : m->m)
            out->WriteF32(f);
    }
    for (float f :
         {m_viewX, m_viewY, m_viewWidth, m_viewHeight, speed_x, speed_y, border_x, border_y, m_angle})
        out->WriteF32(f);
    for (int32_t v :
         {target, begin_script, end_script, update_script, int32_t(m_simple2D), int32_t(m_viewDirty)})
        out->WriteS32(v);
}

bool CCamera::Deserialise(RecordReader* in) {
    // The first failed read turns ok false and the short circuit skips the later reads; fields
    // read so far keep their new values.
    bool ok = in->ReadS32(&id);
    for (Matrix4* m :
         {&m_projection, &m_view, &m_viewProjection, &m_invProjection, &m_invView, &m_invViewProjection}) {
        for (float& f : m->m)
            ok = ok && in->ReadF32(&f);
    }
    for (float* f : {&m_viewX, &m_viewY, &m_viewWidth, &m_viewHeight, &speed_x, &speed_y, &border_x,
                     &border_y, &m_angle}) {
        ok = ok && in->ReadF32(f);
    }
    int32_t simple = 0, dirty = 0;
    for (int32_t* v : {&target, &begin_script, &end_script, &update_script, &simple, &dirty})
        ok = ok && in->ReadS32(v);
    m_simple2D = simple != 0;
    m_viewDirty = dirty != 0;
    return ok;
}
