/*
 * Holds the renderer's matrices, view rectangle, depth and transform stack in the single static
 * s_m. Changes to the view, projection or world matrix end in GR_SetMatrix or
 * GR_SetViewProjection, which flush the batch, store the slots and let Derive rebuild the products
 * and inform the state manager. Neither marks the cull bounds dirty, so their callers here do that
 * afterwards. GR_UpdateCullBounds then recomputes the bounds at the next request. The transform
 * stack saves world matrices only.
 */
#include "engine/gfx/view/matrices.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/x86_arith.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/state_manager.h"
#include "engine/gfx/device/vertex_batch.h"

namespace {

// Slots 3 and 4 are products of the first three and are written by Derive and the reset. cull is
// valid only while cull_dirty is false, and top is the index of the last pushed entry, -1 when the
// stack is empty.
struct MatrixState {
    Matrix4 slots[5];
    float view_x = 0, view_y = 0, view_w = 0, view_h = 0, view_angle = 0;
    bool orthographic = true;
    float znear = 1.0f, zfar = 32000.0f;
    bool ortho_projection = false;
    bool three_d = false;
    float depth = 0.0f;
    IntRect visible{0, 0, 0, 0};
    IntRect cull{0, 0, 0, 0};
    bool cull_dirty = true;
    Matrix4 stack[kTransformStackSize];
    int32_t top = -1;
};

MatrixState s_m;

// Declared after s_m so that, within this file, s_m is constructed before the reset runs on it.
struct Init {
    Init() { GR_Matrices_Reset(); }
} s_init;

// The second product builds on the first, so the order matters. With row vectors the world matrix
// stands leftmost and applies first.
void Derive() {
    Matrix_Multiply(&s_m.slots[kMatrixWorldView], s_m.slots[kMatrixWorld], s_m.slots[kMatrixView]);
    Matrix_Multiply(&s_m.slots[kMatrixWorldViewProjection], s_m.slots[kMatrixWorldView],
                    s_m.slots[kMatrixProjection]);
    StateManager_SetMatrices(s_m.slots[kMatrixWorld], s_m.slots[kMatrixView], s_m.slots[kMatrixProjection]);
}

// The cull bounds come from the inverse of the world matrix, so each change of it makes them
// stale.
void SetWorld(const Matrix4& world) {
    GR_SetMatrix(kMatrixWorld, world);
    GR_MarkCullBoundsDirty();
}

void AddWorld(const Matrix4& transform) {
    Matrix4 world;
    // The existing matrix is the left factor, so it acts first: after a translation by 10, adding
    // a scale of 2 takes x = 1 to 11 and then 22, not to 12.
    Matrix_Multiply(&world, s_m.slots[kMatrixWorld], transform);
    SetWorld(world);
}

int32_t Truncate(float f) {
    return X86_DoubleToInt32(double(f));
}

// View and projection of the 2D view (x, y, w, h, angle): perspective or
// orthographic with the given projection height.
void ViewMatrices(float x, float y, float w, float h, float angle, bool perspective, float ortho_height,
                  Matrix4* view, Matrix4* projection) {
    const float cx = x + w / 2.0f, cy = y + h / 2.0f;
    // The negated angle turns the up vector: 0 degrees gives (0, 1) and 90 degrees gives about
    // (-1, 0).
    const float a = angle * -kDegreesToRadians;
    const float ux = std::sin(a), uy = std::cos(a);
    if (perspective) {
        // The eye stands w in front of z = 0 and the near plane at distance 1 measures 1 by h / w.
        // For 640 by 480 that is 1 by 0.75, which grows to 640 by 480 at distance 640.
        Matrix_BuildLookAt(view, cx, cy, -w, cx, cy, 0.0f, ux, uy, 0.0f);
        Matrix_BuildPerspective(projection, 1.0f, h / w, 1.0f, 32000.0f);
    } else {
        // With the eye at -16000 and planes at 1 and 32000, the visible depths run from -15999 to
        // 16000. A negative ortho_height flips the y axis.
        Matrix_BuildLookAt(view, cx, cy, -16000.0f, cx, cy, 0.0f, ux, uy, 0.0f);
        Matrix_BuildOrtho(projection, w, ortho_height, 1.0f, 32000.0f);
    }
}

} // namespace

// Changes s_m alone, without a flush or a call to the state manager, which lets it run during
// static initialisation. The view, visible and cull rectangles keep their values.
void GR_Matrices_Reset() {
    for (Matrix4& m : s_m.slots)
        Matrix_Identity(&m);
    for (Matrix4& m : s_m.stack)
        Matrix_Identity(&m);
    s_m.top = -1;
    s_m.three_d = false;
    s_m.depth = 0.0f;
    s_m.orthographic = true;
    s_m.ortho_projection = false;
    s_m.znear = 1.0f;
    s_m.zfar = 32000.0f;
    s_m.cull_dirty = true;
}

void GR_GetMatrix(int32_t slot, Matrix4* out) {
    // For a slot outside 0 to 4, *out is left as the caller had it.
    if (slot >= 0 && slot < 5) *out = s_m.slots[slot];
}

void GR_SetMatrix(int32_t slot, const Matrix4& matrix) {
    // Slots 3 and 4 are refused because the next Derive would overwrite them.
    if (!GpuDevice_Exists() || slot < 0 || slot > 2) return;
    // Vertices already queued were meant for the old matrices, so they go out before the slot
    // changes.
    GR_Batch_Flush();
    s_m.slots[slot] = matrix;
    Derive();
}

// Replaces several matrices with one flush and one Derive, where separate GR_SetMatrix calls would
// repeat both.
void GR_SetViewProjection(const Matrix4* world, const Matrix4* view, const Matrix4* projection) {
    if (!GpuDevice_Exists()) return;
    GR_Batch_Flush();
    if (world != nullptr) s_m.slots[kMatrixWorld] = *world;
    if (view != nullptr) s_m.slots[kMatrixView] = *view;
    if (projection != nullptr) s_m.slots[kMatrixProjection] = *projection;
    Derive();
}

void GR_SetView2D(float x, float y, float w, float h, float angle) {
    // Stored before any device check, so GR_GetView2D returns the latest rectangle even without a
    // device.
    s_m.view_x = x, s_m.view_y = y, s_m.view_w = w, s_m.view_h = h, s_m.view_angle = angle;
    GR_SetVisibleRect(x, y, w, h, angle);
    Matrix4 view, projection;
    const bool perspective = s_m.three_d && g_GpuFlags.perspective;
    // The height is negated outside 3D mode only. The perspective branch ignores this argument.
    ViewMatrices(x, y, w, h, angle, perspective, s_m.three_d ? h : -h, &view, &projection);
    s_m.orthographic = !perspective;
    GR_SetViewProjection(nullptr, &view, &projection);
    GR_MarkCullBoundsDirty();
}

void GR_GetView2D(float* x, float* y, float* w, float* h, float* angle) {
    *x = s_m.view_x, *y = s_m.view_y, *w = s_m.view_w, *h = s_m.view_h, *angle = s_m.view_angle;
}

// Leaves the cull bounds as they are; a caller that changes the rectangle on its own has to call
// GR_MarkCullBoundsDirty too.
void GR_SetVisibleRect(float x, float y, float w, float h, float angle) {
    IntRect& r = s_m.visible;
    if (std::fabs(angle) < 0.001f) {
        // Each edge moves outwards by 0.999 before the conversion, so a partly covered pixel isn't
        // lost: a left edge of 10.5 is converted from 9.501.
        r = {Truncate(x - 0.999f), Truncate(y - 0.999f), Truncate(x + w + 0.999f), Truncate(y + h + 0.999f)};
    } else {
        const float a = angle * kDegreesToRadians;
        const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
        // Size of the upright box around the rotated rectangle, centred on the same point. A 100
        // by 50 view at 90 degrees gives W = 50 and H = 100, so it spans x + 25 to x + 75 and y -
        // 25 to y + 75.
        const float W = c * w + s * h, H = s * w + c * h;
        r = {Truncate((w - W) / 2.0f + x), Truncate((h - H) / 2.0f + y), Truncate((W + w) / 2.0f + x),
             Truncate((H + h) / 2.0f + y)};
    }
}

IntRect GR_GetVisibleRect() {
    return s_m.visible;
}

void GR_SetVisibleBounds(const IntRect& bounds) {
    s_m.visible = bounds;
}

void GR_MarkCullBoundsDirty() {
    s_m.cull_dirty = true;
}

// Takes the visible rectangle back through the inverse world matrix, using x and y only. With a
// world scale of 2, a visible range of 0 to 100 becomes 0 to 50.
IntRect GR_UpdateCullBounds() {
    if (!s_m.cull_dirty) return s_m.cull;
    Matrix4 inverse = s_m.slots[kMatrixWorld];
    Matrix_Inverse(&inverse);
    const IntRect& v = s_m.visible;
    const float corners[4][2] = {{float(v.left), float(v.top)},
                                 {float(v.right), float(v.top)},
                                 {float(v.right), float(v.bottom)},
                                 {float(v.left), float(v.bottom)}};
    // Starts inside out so that the first corner sets all four edges. All corners are needed
    // because a rotation or a negative scale changes which one is outermost.
    IntRect c{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& p : corners) {
        const int32_t x = Truncate(p[0] * inverse.m[0] + p[1] * inverse.m[4] + inverse.m[12]);
        const int32_t y = Truncate(p[0] * inverse.m[1] + p[1] * inverse.m[5] + inverse.m[13]);
        c.left = std::min(c.left, x), c.top = std::min(c.top, y);
        c.right = std::max(c.right, x), c.bottom = std::max(c.bottom, y);
    }
    s_m.cull = c;
    s_m.cull_dirty = false;
    return c;
}

bool GR_IsOrthographic() {
    return s_m.orthographic;
}
// Holds the value last given to GR_SetProjectionExt, or 1 after a reset; the other projection
// functions leave it alone.
float GR_GetNearPlane() {
    return s_m.znear;
}
float GR_GetFarPlane() {
    return s_m.zfar;
}
// Separate from GR_IsOrthographic: GR_SetView2D updates that one but not this flag.
bool GR_GetOrthoProjectionFlag() {
    return s_m.ortho_projection;
}
void GR_SetOrthoProjectionFlag(bool on) {
    s_m.ortho_projection = on;
}

// Replaces the view matrix only; the projection and its flags stay as they were.
void GR_SetProjection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                      float uz) {
    Matrix4 view;
    Matrix_BuildLookAt(&view, fx, fy, fz, tx, ty, tz, ux, uy, uz);
    GR_SetMatrix(kMatrixView, view);
    GR_MarkCullBoundsDirty();
}

void GR_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                         float uz, float angle, float aspect, float znear, float zfar) {
    Matrix4 view, projection;
    Matrix_BuildLookAt(&view, fx, fy, fz, tx, ty, tz, ux, uy, uz);
    GR_SetMatrix(kMatrixView, view);
    s_m.orthographic = false;
    s_m.znear = znear;
    s_m.zfar = zfar;
    Matrix_BuildPerspectiveFov(&projection, angle * kDegreesToRadians, aspect, znear, zfar);
    GR_SetMatrix(kMatrixProjection, projection);
    s_m.ortho_projection = false;
    GR_MarkCullBoundsDirty();
}

void GR_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
    Matrix4 view, projection;
    // Always passes -h, so y grows downwards in 3D mode too, unlike in GR_SetView2D. The stored
    // view and visible rectangle aren't updated.
    ViewMatrices(x, y, w, h, angle, false, -h, &view, &projection);
    GR_SetViewProjection(nullptr, &view, &projection);
    s_m.orthographic = true;
    s_m.ortho_projection = true;
    GR_MarkCullBoundsDirty();
}

void GR_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
    Matrix4 view, projection;
    ViewMatrices(x, y, w, h, angle, true, h, &view, &projection);
    GR_SetViewProjection(nullptr, &view, &projection);
    s_m.orthographic = false;
    s_m.ortho_projection = false;
    GR_MarkCullBoundsDirty();
}

// Takes effect at the next GR_SetView2D, and only in 3D mode.
void GR_SetPerspective(bool on) {
    g_GpuFlags.perspective = on;
}

void GR_SetDepth(float z) {
    if (!s_m.three_d && !g_Version2Mode) {
        s_m.depth = 0.0f;
        return;
    }
    // The range matches the orthographic eye at z = -16000, whose far plane lies 32000 beyond it.
    s_m.depth = std::clamp(z, -16000.0f, 16000.0f);
}

float GR_GetDepth() {
    return s_m.depth;
}

// An actual change in either direction turns perspective back on, overriding an earlier
// GR_SetPerspective(false). The matrices stay until the next view or projection call.
void GR_Set3DMode(bool on) {
    if (s_m.three_d == on) return;
    GR_Batch_Flush();
    s_m.three_d = on;
    g_GpuFlags.perspective = true;
    GR_SetHiddenSurfaceRemoval(on, on);
}

bool GR_Get3DMode() {
    return s_m.three_d;
}

// Applies the world matrix in place, without view or projection.
void GR_TransformVertex(float* x, float* y, float* z) {
    Matrix_TransformPoint(s_m.slots[kMatrixWorld], x, y, z);
}

namespace {

Matrix4 Translation(float x, float y, float z) {
    Matrix4 m;
    Matrix_Identity(&m);
    // Row vectors put the translation in the last row, elements 12 to 14.
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

Matrix4 Scaling(float x, float y, float z) {
    Matrix4 m;
    Matrix_Identity(&m);
    m.m[0] = x, m.m[5] = y, m.m[10] = z;
    return m;
}

Matrix4 Rotation(void (*build)(Matrix4*, float), float angle) {
    Matrix4 m;
    build(&m, angle);
    return m;
}

// The axis builder turns the other way: the transforms pass -angle.
Matrix4 AxisRotation(float x, float y, float z, float angle) {
    float axis[3] = {x, y, z};
    Matrix4 m;
    Matrix_BuildRotationAxis(&m, axis, -angle);
    return m;
}

} // namespace

void GR_Transform_SetIdentity() {
    // A scale of 1 on each axis is the identity matrix.
    SetWorld(Scaling(1.0f, 1.0f, 1.0f));
}
void GR_Transform_SetTranslation(float x, float y, float z) {
    SetWorld(Translation(x, y, z));
}
void GR_Transform_SetScaling(float x, float y, float z) {
    SetWorld(Scaling(x, y, z));
}
void GR_Transform_SetRotationX(float angle) {
    SetWorld(Rotation(Matrix_BuildRotationX, angle));
}
void GR_Transform_SetRotationY(float angle) {
    SetWorld(Rotation(Matrix_BuildRotationY, angle));
}
void GR_Transform_SetRotationZ(float angle) {
    SetWorld(Rotation(Matrix_BuildRotationZ, angle));
}
void GR_Transform_SetRotationAxis(float x, float y, float z, float angle) {
    SetWorld(AxisRotation(x, y, z, angle));
}
void GR_Transform_AddTranslation(float x, float y, float z) {
    AddWorld(Translation(x, y, z));
}
void GR_Transform_AddScaling(float x, float y, float z) {
    AddWorld(Scaling(x, y, z));
}
void GR_Transform_AddRotationX(float angle) {
    AddWorld(Rotation(Matrix_BuildRotationX, angle));
}
void GR_Transform_AddRotationY(float angle) {
    AddWorld(Rotation(Matrix_BuildRotationY, angle));
}
void GR_Transform_AddRotationZ(float angle) {
    AddWorld(Rotation(Matrix_BuildRotationZ, angle));
}
void GR_Transform_AddRotationAxis(float x, float y, float z, float angle) {
    AddWorld(AxisRotation(x, y, z, angle));
}

// Drops the saved entries but leaves the current world matrix in force.
void GR_TransformStack_Clear() {
    s_m.top = -1;
}

bool GR_TransformStack_Empty() {
    return s_m.top < 0;
}

bool GR_TransformStack_Push() {
    // At top = 50 all 51 entries are taken; nothing is saved and the world matrix is unchanged.
    if (s_m.top >= kTransformStackSize - 1) return false;
    s_m.stack[++s_m.top] = s_m.slots[kMatrixWorld];
    return true;
}

bool GR_TransformStack_Pop() {
    if (s_m.top < 0) return false;
    // The entry is still intact after the decrement, so SetWorld can read it by reference.
    SetWorld(s_m.stack[s_m.top--]);
    return true;
}

// Restores the last saved matrix but keeps it on the stack, so it can be restored again.
bool GR_TransformStack_Top() {
    if (s_m.top < 0) return false;
    SetWorld(s_m.stack[s_m.top]);
    return true;
}

// Removes the last saved matrix without touching the world matrix.
bool GR_TransformStack_Discard() {
    if (s_m.top < 0) return false;
    --s_m.top;
    return true;
}
