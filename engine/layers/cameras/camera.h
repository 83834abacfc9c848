// Cameras: a rectangle of the room (position, size, angle) turned into a
// view matrix and a projection matrix, with the derived matrices kept
// (view x projection and the inverses). A camera can follow an instance
// inside a border at a limited speed, and can run begin, end and update
// scripts. Matrices are rebuilt lazily: position, size and angle setters
// only mark the view dirty; Apply, Update and the matrix accessors rebuild
// first. Row vectors, as in matrix4.h. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gfx/base/matrix4.h"

class CInstance;
class RecordReader;
class RecordWriter;

class CCamera {
  public:
    CCamera();

    void SetViewMat(const Matrix4& matrix);
    void SetProjMat(const Matrix4& matrix);
    // Both matrices for the size and angle, centred on (cx, cy); not dirty.
    void Build2DView(float cx, float cy);
    void Build3DView(float cx, float cy);
    // The builder of the current kind (projection element 11: 0 for 2D),
    // centred on the view rectangle.
    void Rebuild();
    // Makes the camera the device's view and projection and sets the
    // visible rectangle.
    void Apply();
    // Once a frame for the camera of every visible view: the update script,
    // else following the target.
    void Update();
    // Each runs one of the camera's scripts (-1: nothing) and answers whether
    // the camera still exists afterwards. A camera its own script destroys
    // stays in memory until that script has returned, then goes; after a
    // false answer the caller must not touch it again.
    bool RunBeginScript() { return RunScript(begin_script); }
    bool RunEndScript() { return RunScript(end_script); }
    bool RunScript(int32_t script);

    // Copies of the matrices (rebuilt first when dirty); the projection as
    // the device receives it has y negated.
    Matrix4 GetViewMat();
    Matrix4 GetProjMat();
    Matrix4 GetDeviceProjMat();
    Matrix4 GetViewProjMat();
    Matrix4 GetInvViewProjMat();
    // The stored matrices as they stand.
    const Matrix4& ViewMat() const { return m_view; }
    const Matrix4& ProjMat() const { return m_projection; }

    float GetViewX() const { return m_viewX; }
    float GetViewY() const { return m_viewY; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetViewAngle() const { return m_angle; }
    // Without the dirty flag.
    void SetViewX(float v) { m_viewX = v; }
    void SetViewY(float v) { m_viewY = v; }
    void SetViewWidth(float v) { m_viewWidth = v; }
    void SetViewHeight(float v) { m_viewHeight = v; }
    void SetViewAngle(float v) { m_angle = v; }
    void SetViewDirty() { m_viewDirty = true; }
    bool IsViewDirty() const { return m_viewDirty; }
    bool IsSimple2D() const { return m_simple2D; }

    float speed_x = 0, speed_y = 0; // below 0: unlimited
    float border_x = 0, border_y = 0;
    int32_t target = -1; // object index (below 100000) or instance id; -1 none
    int32_t id = -1;
    int32_t begin_script = -1, end_script = -1, update_script = -1;
    bool made_for_room = false; // freed when its room ends
    bool kept = false;          // its persistent room keeps it past room end

    void Serialise(RecordWriter* out) const;
    // False when the data ends early (the camera is then unspecified).
    bool Deserialise(RecordReader* in);

    // Copies every matrix, the rectangle and the angle (the camera state
    // cache).
    void CopyViewState(const CCamera& other);

  private:
    void RecomputeDerived();

    Matrix4 m_projection;
    Matrix4 m_view;
    Matrix4 m_viewProjection;
    Matrix4 m_invProjection;
    Matrix4 m_invView;
    Matrix4 m_invViewProjection;
    float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
    float m_angle = 0;
    bool m_simple2D = true;
    bool m_viewDirty = false;
};

// The instance a camera or view follows: the first live instance of the
// object (target below 100000), or the live instance with that id; null
// for none or a target below 0.
CInstance* Camera_FollowedInstance(int32_t target);
// One axis of following: the view's new position for the followed point
// `at`, kept inside the room when there is one and moved at most `speed`
// (below 0: unlimited). A view wider than the room ends at a negative
// position.
float Camera_FollowAxis(float view, float size, float border, float speed, float at, float room_size,
                        bool has_room);

// The y-negating matrix the device's projection is multiplied by.
Matrix4 Camera_FlipY();
