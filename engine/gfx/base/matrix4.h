// Matrix4: the 4 x 4 float matrix of the graphics layer and its builders.
//
// Element k is row k / 4, column k % 4. Points are row vectors multiplied
// from the left: x' = x m0 + y m4 + z m8 + m12 (translation in m12..m14), so
// a x b applies a first. Every builder writes all 16 elements. Angles of the
// rotation builders are degrees, turned into radians with the float
// kDegreesToRadians; the projection builders give the identity when width
// (or the field of view) or height (or the aspect) is exactly 0, or when
// near equals far.
#pragma once

#include <cstdint>

struct Matrix4 {
    float m[16];
};

constexpr float kDegreesToRadians = 0.017453292f;

void Matrix_Identity(Matrix4* out);
// out = a x b; out may not be a or b.
void Matrix_Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b);
// Left-handed view from `from` towards `to`.
void Matrix_BuildLookAt(Matrix4* out, float fx, float fy, float fz, float tx, float ty, float tz, float ux,
                        float uy, float uz);
void Matrix_BuildOrtho(Matrix4* out, float width, float height, float znear, float zfar);
void Matrix_BuildPerspective(Matrix4* out, float width, float height, float znear, float zfar);
// Vertical field of view in radians.
void Matrix_BuildPerspectiveFov(Matrix4* out, float fov, float aspect, float znear, float zfar);
void Matrix_BuildRotationX(Matrix4* out, float degrees);
void Matrix_BuildRotationY(Matrix4* out, float degrees);
void Matrix_BuildRotationZ(Matrix4* out, float degrees);
// The axis is normalised in place (the caller's vector changes); turns the
// other way from the X, Y and Z builders for the same angle.
void Matrix_BuildRotationAxis(Matrix4* out, float axis[3], float degrees);
// Translation, rotations (radians) and scales composed into one transform.
void Matrix_Build(Matrix4* out, float x, float y, float z, float ax, float ay, float az, float sx, float sy,
                  float sz);
// In place by cofactors; a determinant of exactly 0 leaves the matrix as it
// was and answers false.
bool Matrix_Inverse(Matrix4* matrix);
// (x, y, z, 1) x m, without division by w.
void Matrix_TransformPoint(const Matrix4& m, float* x, float* y, float* z);

// The six clip planes (a, b, c, d) of a view-projection matrix, in the order
// left, right, top, bottom, near, far, each normalised by |(a, b, c)|. A
// point is inside a plane when a x + b y + c z + d >= 0.
struct FrustumPlanes {
    float plane[6][4];
};
void Frustum_FromMatrix(FrustumPlanes* out, const Matrix4& m);
